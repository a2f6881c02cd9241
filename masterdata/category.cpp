#include "masterdata/category.h"

ListEditorConfig category_window::config(Kind kind)
{
    ListEditorConfig c;
    switch (kind) {
    case Cash:
        c.objectName = QStringLiteral("category_cash");
        c.title = QStringLiteral("资金分类");
        c.labels = QStringList{QStringLiteral(" 资 金 分 类")};
        c.addText = QStringLiteral("添加");
        c.table = QStringLiteral("category");
        c.right = QStringLiteral("资产类别编辑");
        c.inUseTable = QStringLiteral("info");
        break;
    case Supplier:
        c.objectName = QStringLiteral("category_supplier");
        c.title = QStringLiteral("供应商分类");
        c.labels = QStringList{QStringLiteral("  类 别：")};
        c.addText = QStringLiteral("确定");
        c.table = QStringLiteral("category_supplier");
        c.right = QStringLiteral("供应商类别编辑");
        c.inUseTable = QStringLiteral("supplier");
        break;
    case Customer:
        c.objectName = QStringLiteral("category_customer");
        c.title = QStringLiteral("客户分类");
        c.labels = QStringList{QStringLiteral("  类 别：")};
        c.addText = QStringLiteral("确定");
        c.table = QStringLiteral("category_customer");
        c.right = QStringLiteral("客户类别编辑");
        c.inUseTable = QStringLiteral("customer");
        break;
    }
    c.deleteText = QStringLiteral("删除");
    c.columns = QStringList{QStringLiteral("name")};
    c.headers = QStringList{c.title};
    c.widths = {200};
    c.duplicateText = QStringLiteral("用户名重复！");
    c.inUseColumn = QStringLiteral("category");
    c.inUseText = QStringLiteral("[%1]类别已经使用，不能删除！");
    return c;
}

category_window::category_window(Kind kind, QWidget *parent) : list_editor(config(kind), parent)
{
}
