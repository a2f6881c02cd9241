/*
 * Builds the list-editor configuration for each category kind from one row of a text table indexed
 * by the Kind enum. The three windows differ only in their texts, the table they edit and the
 * table whose rows mark an entry as in use. Every kind edits a single `name` column whose header
 * is its title.
 */
#include "masterdata/category.h"

namespace {

struct KindTexts {
    const char *objectName;
    const char *title;       // also the header of the name column
    const char *label;
    const char *addText;
    const char *table;
    const char *right;
    const char *usedBy;      // the table whose `category` names the entries
};

// Rows follow the Kind enum's order (Cash, Supplier, Customer), because config indexes this array
// by kind.
const KindTexts kKinds[] = {
    {"category_cash", "资金分类", " 资 金 分 类", "添加", "category", "资产类别编辑", "info"},
    {"category_supplier", "供应商分类", "  类 别：", "确定", "category_supplier", "供应商类别编辑", "supplier"},
    {"category_customer", "客户分类", "  类 别：", "确定", "category_customer", "客户类别编辑", "customer"},
};

} // namespace

ListEditorConfig category_window::config(Kind kind)
{
    const KindTexts &k = kKinds[kind];
    ListEditorConfig c;
    c.objectName = QString::fromUtf8(k.objectName);
    c.title = QString::fromUtf8(k.title);
    c.labels = QStringList{QString::fromUtf8(k.label)};
    c.addText = QString::fromUtf8(k.addText);
    c.deleteText = QStringLiteral("删除");
    c.right = QString::fromUtf8(k.right);
    c.table = QString::fromUtf8(k.table);
    c.columns = QStringList{QStringLiteral("name")};
    c.headers = QStringList{c.title};
    c.widths = {200};
    c.duplicateText = QStringLiteral("用户名重复！");
    c.inUseTable = QString::fromUtf8(k.usedBy);
    // Deletion is refused while any row of the usedBy table holds the entry's name in its category
    // column. keyColumn and messageColumn keep their default 0, which is the name.
    c.inUseColumn = QStringLiteral("category");
    c.inUseText = QStringLiteral("[%1]类别已经使用，不能删除！");
    return c;
}

category_window::category_window(Kind kind, QWidget *parent) : ListEditor(config(kind), parent)
{
}
