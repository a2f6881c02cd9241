/*
 * Builds the payables tracking window by describing the supplier side to TrackingWindow. The party
 * table and its code and name columns come from party_side::suppliers, while the ledger table is
 * payment and the funds column is pay. It also supplies the headings, widths and totals formats of
 * the summary, detail and month views. The constructor hands over the form's widgets, calls
 * setUpTracking, and then sets the title.
 */
#include "ledger/payment_info.h"
#include "ui_payment_info.h"

#include "common/party_side.h"

namespace {

TrackingWindow::Side supplierSide()
{
    TrackingWindow::Side s;
    const PartySide &party = party_side::suppliers;
    s.partyTable = party.table;
    s.codeColumn = party.idColumn;
    s.nameColumn = party.nameColumn;
    s.ledgerTable = QStringLiteral("payment");
    s.fundsColumn = QStringLiteral("pay");
    s.categoryAll = QStringLiteral("全部");
    s.summary = {{QStringLiteral("供应商"), QStringLiteral("应付金额"), QStringLiteral("付款周期"),
                  QStringLiteral("未付款天数"), QStringLiteral("是否正常"), QStringLiteral("应付类别"),
                  QStringLiteral("对账员")},
                 {200, 100, 100, 100, 100},
                 QStringLiteral("应付总金额%1元"),
                 {1}};
    const QStringList rows{QStringLiteral("供应商"),   QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                           QStringLiteral("应付金额"), QStringLiteral("发票金额"), QStringLiteral("付款金额"),
                           QStringLiteral("应付类别"), QStringLiteral("操作员")};
    const QString totals = QStringLiteral("应付总金额%1元，发票总金额%2元，付款总金额%3元");
    // Entries 3, 4 and 5 of the heading list are the three amounts named in the totals text, in
    // the order of its %1, %2 and %3.
    s.details = {rows, {200, 100, 100, 100, 100, 100, 100, 100}, totals, {3, 4, 5}};
    // The month view uses the same headings, widths and totals as the details.
    s.month = s.details;
    return s;
}

} // namespace

payment_info::payment_info(QWidget *parent) : TrackingWindow(supplierSide(), parent), ui(new Ui::payment_info)
{
    ui->setupUi(this);
    // The widgets must be bound before setUpTracking, which drives them.
    Widgets w;
    w.view = ui->tableView;
    w.totals = ui->label_4;
    w.progress = ui->progressBar;
    w.kind = ui->comboBox;
    w.cooperate = ui->comboBox_2;
    w.overdue = ui->comboBox_3;
    w.positive = ui->comboBox_4;
    w.category = ui->comboBox_5;
    w.party = ui->comboBox_6;
    w.date = ui->dateEdit;
    bindWidgets(w);
    setUpTracking();
    setWindowTitle(QStringLiteral("应付款跟踪"));
}

payment_info::~payment_info()
{
    delete ui;
}
