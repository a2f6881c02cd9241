/*
 * Configures the list editor for employees: two columns, code and name. When adding, both are
 * required and each is checked for duplicates.
 */
#include "masterdata/employee.h"

ListEditorConfig employee::config()
{
    ListEditorConfig c;
    c.objectName = QStringLiteral("employee");
    c.title = QStringLiteral("员工管理");
    c.labels = QStringList{QStringLiteral("工号"), QStringLiteral("姓名")};
    c.addText = QStringLiteral("添加");
    c.deleteText = QStringLiteral("删除");
    c.right = QStringLiteral("员工编辑");
    c.table = QStringLiteral("employee");
    c.columns = QStringList{QStringLiteral("employee_id"), QStringLiteral("employee_name")};
    c.headers = QStringList{QStringLiteral("代号"), QStringLiteral("姓名")};
    c.widths = {100, 200};
    c.duplicateText = QStringLiteral("代号或姓名重复！");
    // An employee is in use while any customer's salesman column holds its name. keyColumn 1
    // selects employee_name for the use test and for the delete, and messageColumn 0 puts the code
    // into the refusal text.
    c.inUseTable = QStringLiteral("customer");
    c.inUseColumn = QStringLiteral("salesman");
    c.keyColumn = 1;
    c.messageColumn = 0;
    c.inUseText = QStringLiteral("[%1]用户已经使用，不能删除！");
    return c;
}

employee::employee(QWidget *parent) : ListEditor(config(), parent)
{
}
