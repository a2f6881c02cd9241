/*
 * Sets up the receipt write-off window. A spec naming the customer side, the SQL expression for a
 * line's value and the grid headers is handed to WriteOffWindow, and the header's query and
 * write-off calls run on it.
 */
#include "sales/sell_ispay.h"
#include "ui_sell_ispay.h"

namespace {

WriteOffWindow::Spec receiptSpec()
{
    WriteOffWindow::Spec s;
    s.title = QStringLiteral("应收账款");
    s.party = party_side::customers;
    // Extra quantities and extra unit prices count, empty extras as 0.
    s.lineValue = QStringLiteral("(%1quantity+coalesce(%1ispay,0))*%1price+%1quantity*coalesce(%1price_add,0)");
    s.partyHeaders = QStringList{QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("送货单数量"),
                      QStringLiteral("金额")};
    s.documentHeaders = QStringList{QStringLiteral("送货单号"), QStringLiteral("日期"),   QStringLiteral("品种数量"),
                         QStringLiteral("金额"),     QStringLiteral("未回款天数"), QStringLiteral("经办人"),
                         QStringLiteral("选择")};
    return s;
}

} // namespace

sell_ispay::sell_ispay(QWidget *parent) : WriteOffWindow(receiptSpec(), parent), ui(new Ui::sell_ispay)
{
    ui->setupUi(this);
    // This runs after setupUi, because the widgets handed over exist only once the form is built.
    setUpWindow(formWidgets(ui));
}

sell_ispay::~sell_ispay()
{
    delete ui;
}
