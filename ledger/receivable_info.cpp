/*
 * Sets up the customer side of the tracking window. customerSide fills a Side with the customer
 * party table's columns, the receivable ledger, the income funds column and the three report
 * shapes, and the constructor hands it to TrackingWindow. The order matters: setupUi must create
 * the widgets before bindWidgets copies their pointers, and setUpTracking needs them bound because
 * it fills their lists and runs the first summary.
 */
#include "ledger/receivable_info.h"
#include "ui_receivable_info.h"

#include "common/party_side.h"

namespace {

TrackingWindow::Side customerSide()
{
    TrackingWindow::Side s;
    const PartySide &party = party_side::customers;
    s.partyTable = party.table;
    s.codeColumn = party.idColumn;
    s.nameColumn = party.nameColumn;
    s.ledgerTable = QStringLiteral("receivable");
    s.fundsColumn = QStringLiteral("income");
    // Turns on the customer-only parts: the details' discount, receipt date, days, settled and
    // remarks columns, and the summary's range, latest receipt and area columns.
    s.receipts = true;
    s.categoryAll = QStringLiteral("--全部--");
    // Widths cover only the first six of the eleven headings. Sums {1} puts the 应收金额 column into
    // the single %1.
    s.summary = {{QStringLiteral("客户"), QStringLiteral("应收金额"), QStringLiteral("回款周期"),
                  QStringLiteral("未回款天数"), QStringLiteral("是否正常"), QStringLiteral("未回区间"),
                  QStringLiteral("最近回款日"), QStringLiteral("30日内回款"), QStringLiteral("应收类别"),
                  QStringLiteral("对账员"), QStringLiteral("所属区域")},
                 {200, 100, 100, 100, 100, 100},
                 QStringLiteral("应收总金额%1元"),
                 {1}};
    // Sums {3, 5, 6} fill %1, %2 and %3 with the 应收金额, 发票金额 and 回款金额 columns, in that order.
    s.details = {{QStringLiteral("客户"), QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                  QStringLiteral("应收金额"), QStringLiteral("折扣"), QStringLiteral("发票金额"),
                  QStringLiteral("回款金额"), QStringLiteral("回款日期"), QStringLiteral("回款天数"),
                  QStringLiteral("是否结清"), QStringLiteral("备注"), QStringLiteral("应收类别"),
                  QStringLiteral("操作员")},
                 {200, 100, 100, 70, 70, 70, 70, 100, 70, 70, 150, 70, 70},
                 QStringLiteral("应收总金额%1元，发票总金额%2元，回款总金额%3元"),
                 {3, 5, 6}};
    s.month = {{QStringLiteral("客户"), QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                QStringLiteral("应收金额"), QStringLiteral("发票金额"), QStringLiteral("回款金额"),
                QStringLiteral("应收类别"), QStringLiteral("操作员")},
               {200, 100, 100, 100, 100, 100, 100, 100},
               QStringLiteral("应收总金额%1元，发票总金额%2元，回款总金额%3元"),
               {3, 4, 5}};
    return s;
}

} // namespace

receivable_info::receivable_info(QWidget *parent)
    : TrackingWindow(customerSide(), parent), ui(new Ui::receivable_info)
{
    ui->setupUi(this);
    Widgets w;
    w.view = ui->tableView;
    w.totals = ui->label_4;
    w.progress = ui->progressBar;
    w.kind = ui->comboBox;
    w.cooperate = ui->comboBox_2;
    w.overdue = ui->comboBox_3;
    w.positiveOf = ui->comboBox_9;
    w.positive = ui->comboBox_4;
    w.area = ui->comboBox_5;
    w.category = ui->comboBox_6;
    w.settled = ui->comboBox_10;
    w.party = ui->comboBox_8;
    w.date = ui->dateEdit;
    w.accountant = ui->comboBox_7;
    bindWidgets(w);
    setUpTracking();
    setWindowTitle(QStringLiteral("应收款跟踪"));
}

receivable_info::~receivable_info()
{
    delete ui;
}
