/*
 * Payables write-off window: the shared write-off window, set up with a spec for the supplier
 * side, its grid headers and a line value.
 */
#include "purchasing/purchar_ispay.h"
#include "ui_purchar_ispay.h"

namespace {

WriteOffWindow::Spec payablesSpec()
{
    WriteOffWindow::Spec s;
    s.title = QStringLiteral("应付账款");
    s.party = party_side::suppliers;
    // A line's value is its quantity times its price.
    s.lineValue = QStringLiteral("%1quantity*%1price");
    // There are four headers for the supplier grid and seven for the grid of one supplier's
    // orders.
    s.partyHeaders = QStringList{QStringLiteral("供应商编号"), QStringLiteral("供应商名称"), QStringLiteral("采购单数量"),
                                 QStringLiteral("金额")};
    // The first column shows the purchase-order number under the header the window has always had.
    s.documentHeaders = QStringList{QStringLiteral("送货单号"), QStringLiteral("日期"),     QStringLiteral("品种数量"),
                                    QStringLiteral("金额"),     QStringLiteral("未付款天数"), QStringLiteral("经办人"),
                                    QStringLiteral("选择")};
    return s;
}

} // namespace

purchar_ispay::purchar_ispay(QWidget *parent) : WriteOffWindow(payablesSpec(), parent), ui(new Ui::purchar_ispay)
{
    ui->setupUi(this);
    setUpWindow(formWidgets(ui));
}

purchar_ispay::~purchar_ispay()
{
    delete ui;
}
