/*
 * Builds the receivables ledger window over the receivable table, with extras beyond the shared
 * ledger operations. Its Spec adds a discount and a commission date to the period, customer and
 * binding columns. Commission dates are stamped on funds-bound rows or reset on one row, as
 * unsaved grid edits that 保存 writes. From a row's discount, a company-dealings payable is inserted
 * straight into the payment table for the party named in its remarks. Periods can also be imported
 * from CSV when the user holds the import right.
 */
#include "ledger/receivable.h"
#include "ui_receivable.h"

#include "csv/import.h"
#include "common/party_side.h"
#include "common/numbers.h"
#include "common/rights.h"
#include "process/clock.h"
#include "process/dialogs.h"
#include "sql/sql.h"
#include "ledger/cell_editors.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_rules.h"

#include <QAction>

namespace {

// Unlike payables, the period dates can be edited in the grid and are checked as dates at save,
// and both the amount and the discount are read as typed numbers.
LedgerWindow::Spec receivableSpec()
{
    LedgerWindow::Spec s;
    s.table = QStringLiteral("receivable");
    LedgerWindow::Columns &c = s.col;
    c.begin = 0;
    c.end = 1;
    c.company = 2;
    c.money = 3;
    c.discount = 4;
    c.invoiceId = 5;
    c.infoId = 6;
    c.interest = 7;
    c.remarks = 8;
    c.commission = 9;
    c.kind = 10;
    c.enteredBy = 11;
    c.auditor = 12;
    s.headers = QStringList{QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("购货单位"),
                            QStringLiteral("金额"),     QStringLiteral("折扣"),     QStringLiteral("发票流水号"),
                            QStringLiteral("资金流水号"), QStringLiteral("利息"),   QStringLiteral("备注"),
                            QStringLiteral("提成日期"), QStringLiteral("付款类别"), QStringLiteral("录入"),
                            QStringLiteral("审核")};
    s.wideColumns = {2};
    // The commission date (9) is read-only, so only stamp_commission_dates and
    // reset_commission_date change it.
    s.readOnlyColumns = {2, 7, 9, 10, 11, 12};
    s.amountColumns = {3, 4};
    s.dateColumns = {0, 1};
    s.requiredColumns = {3, 4, 5};
    s.periodColumn = QStringLiteral("date_end");
    s.kindColumn = QStringLiteral("inout_category");
    s.queryFields = {{QStringLiteral("公司"), QStringLiteral("company"), false},
                     {QStringLiteral("金额"), QStringLiteral("money"), true},
                     {QStringLiteral("提成日期"), QStringLiteral("date_commision"), false}};
    s.entryRight = QStringLiteral("应收录入");
    s.auditRight = QStringLiteral("应收审核");
    s.entryEmptyText = QStringLiteral("金额或客户不能为空");
    s.revertSums = {{3, QStringLiteral("金额合计")}, {4, QStringLiteral("折扣合计")}, {7, QStringLiteral("利息合计")}};
    // Nothing discounted or bound yet: what the database would supply, shown at once.
    s.newRowValues = {{4, 0.0}, {5, 0}, {6, 0}};
    s.report.title = QStringLiteral("应收明细报表");
    s.report.headings = QStringList{QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("购货单位"),
                                    QStringLiteral("金额"),     QStringLiteral("折扣"),     QStringLiteral("发票号"),
                                    QStringLiteral("资金号"),   QStringLiteral("利息"),     QStringLiteral("备注"),
                                    QStringLiteral("提成日期"), QStringLiteral("类别"),     QStringLiteral("录入"),
                                    QStringLiteral("审核")};
    s.report.columns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    s.report.twoDecimals = {3, 4, 7};
    return s;
}

} // namespace

receivable::receivable(QWidget *parent, const QString &kind)
    : LedgerWindow(receivableSpec(), parent), ui(new Ui::receivable)
{
    ui->setupUi(this);
    bindWidgets(ledgerFormWidgets(ui));

    setPartyList(ledger_customer_texts());
    setKind(kind, {QStringLiteral("应收款管理"), QStringLiteral("应收（投标）管理"), QStringLiteral("应收（履约）管理"),
                   QStringLiteral("应收（往来）管理")});

    ui->tableView->setItemDelegateForColumn(6, new CashNo_CusDelegate(2, this));
    ui->tableView->setItemDelegateForColumn(5, new InvoiceNo_CusDelegate(2, this));
    // The remarks name the counter-party of a generated payable: any supplier
    // or non-delivery customer.
    g_customer_only = false;
    ui->tableView->setItemDelegateForColumn(8, new Cus_SupDelegate(this));

    setIcons({{ui->pushButton_3, QStyle::SP_DialogSaveButton},
              {ui->pushButton_4, QStyle::SP_DialogResetButton},
              {ui->pushButton_6, QStyle::SP_DialogCancelButton},
              {ui->pushButton, QStyle::SP_FileDialogContentsView},
              {ui->pushButton_2, QStyle::SP_ComputerIcon},
              {ui->pushButton_11, QStyle::SP_DialogApplyButton},
              {ui->pushButton_5, QStyle::SP_DialogApplyButton},
              {ui->pushButton_8, QStyle::SP_DialogOkButton},
              {ui->pushButton_10, QStyle::SP_FileDialogDetailedView},
              {ui->pushButton_13, QStyle::SP_FileDialogDetailedView}});

    // The action is added before setUpLedger, and when triggered it runs yfwl and therefore
    // generate_payable on the current row.
    auto *payable = new QAction(QStringLiteral("生成-其他应付（往来）"), this);
    addAction(payable);
    connect(payable, &QAction::triggered, this, &receivable::yfwl);
    setUpLedger();
}

receivable::~receivable()
{
    delete ui;
}

void receivable::partyChosen(const QString &company)
{
    g_party_name = company;
}

// fetchAll comes first, so the audit check and the stamping cover every row of the query, not only
// those already fetched. If any row that is not removed is audited, the first such row is named
// and nothing is stamped.
void receivable::stamp_commission_dates()
{
    LedgerModel *m = model();
    const Columns &c = spec().col;
    m->fetchAll();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (!m->isRemoved(r) && audited(r)) {
            dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("第%1行已审核，不能修改").arg(r + 1));
            return;
        }
    }
    // Both sides are compared as dates, so a cell holding the unsettled date in another text form
    // still matches.
    const QDate unsettled = ledger::read_date_cell(unsettled_commission_date());
    const QString today = ledger::date_text(clock_seam::today());
    int stamped = 0;
    // A row is stamped only when it is bound to a funds record (id > 0) and its commission date is
    // still unsettled. For example, funds id 12 with an unsettled date gets today; funds id 0, or
    // a row already dated, is skipped. The stamps stay unsaved until 保存.
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->isRemoved(r) || m->text(r, c.infoId).toInt() <= 0)
            continue;
        if (ledger::read_date_cell(m->text(r, c.commission)) != unsettled)
            continue;
        m->setCell(r, c.commission, today);
        ++stamped;
    }
    if (stamped > 0)
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("操作成功！"));
    else
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("没有需要标记提成日期的行！"));
}

void receivable::reset_commission_date()
{
    // A row must be selected that exists and is not removed, and it must not be audited.
    const int row = ui->tableView->currentIndex().row();
    if (row < 0 || row >= model()->rowCount() || model()->isRemoved(row)) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("请先选择一行！"));
        return;
    }
    if (audited(row)) {
        dlg::warning(this, QStringLiteral("权限提示"), QStringLiteral("已经审核，不能修改！"));
        return;
    }
    // The unsettled text is written back as it is, so stamp_commission_dates will stamp this row
    // again.
    model()->setCell(row, spec().col.commission, unsettled_commission_date());
}

void receivable::generate_payable()
{
    LedgerModel *m = model();
    const Columns &c = spec().col;
    const int row = ui->tableView->currentIndex().row();
    if (row < 0 || row >= m->rowCount() || m->isRemoved(row)) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("请选择一行"));
        return;
    }
    double discount = 0;
    // The discount becomes the payable's amount, so it must parse and be above zero. For example,
    // 150.00 yields a payable of 150.
    if (!read_number(m->text(row, c.discount), &discount) || discount <= 0) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("折扣金额必须大于零！"));
        return;
    }
    const QString counterParty = m->text(row, c.remarks).trimmed();
    const sql::FailureWatch watch;
    // The party list is read only when the remarks name someone. The watch catches a failed read,
    // so a read failure is not reported as an unknown company.
    const QStringList parties = counterParty.isEmpty() ? QStringList() : ledger_party_texts();
    if (watch.failed()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取往来单位：%1").arg(watch.error()));
        return;
    }
    if (counterParty.isEmpty() || !parties.contains(counterParty)) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("请选择公司！"));
        return;
    }
    const QDate begin = ledger::read_date_cell(m->text(row, c.begin));
    const QDate end = ledger::read_date_cell(m->text(row, c.end));
    if (!begin.isValid() || !end.isValid()) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("第%1行日期格式不正确").arg(row + 1));
        return;
    }
    QString error;
    // This is a direct insert, not a grid edit, so it takes effect at once whatever the grid holds
    // unsaved; it reads the row's cell texts, edited or not. The payable keeps the period, takes
    // the receivable's customer as its remarks and 公司往来 as its kind, and has the current user as
    // operator. Its bindings are not listed, so the table supplies them.
    if (sql::exec(QStringLiteral("insert into payment (date_begin,date_end,company,money,remarks,inout_category,"
                                 "operator) values (?,?,?,?,?,?,?)"),
                  {ledger::date_text(begin), ledger::date_text(end), counterParty, discount,
                   m->text(row, c.company).trimmed(), QStringLiteral("公司往来"), g_user_name},
                  &error))
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("已生成其他应付（往来）！"));
    else
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("生成其他应付失败：%1").arg(error));
}

void receivable::on_pushButton_9_clicked()
{
    stamp_commission_dates();
}

void receivable::on_pushButton_12_clicked()
{
    reset_commission_date();
}

void receivable::on_pushButton_10_clicked()
{
    exportRows();
}

csv::ImportSpec receivable::import_spec()
{
    using F = csv::ImportField;
    csv::ImportSpec s;
    s.table = QStringLiteral("receivable");
    // CSV fields 0–4 fill the period, the company, the amount and the kind. The company must be
    // among the customers and the kind among the inout_category names. Operator is -1 because it
    // comes from the signed-in user, not the file.
    s.columns = {{QStringLiteral("date_begin"), 0, F::Date, QStringLiteral("开始日期")},
                 {QStringLiteral("date_end"), 1, F::Date, QStringLiteral("结束日期")},
                 {QStringLiteral("company"), 2, F::Text, QStringLiteral("往来单位"),
                  party_side::customers.listQuery(),
                  QStringLiteral("往来单位“%1”不是客户")},
                 {QStringLiteral("money"), 3, F::NumberOrZero, QStringLiteral("金额")},
                 {QStringLiteral("inout_category"), 4, F::AsWritten, QStringLiteral("应收类别"),
                  QStringLiteral("select name from inout_category"), QStringLiteral("应收类别“%1”不存在")},
                 {QStringLiteral("operator"), -1, F::User}};
    s.batch = 100;
    s.title = QStringLiteral("错误提示");
    s.needsRight = true;
    return s;
}

bool receivable::import_periods()
{
    // The right 应收导入 is checked through the callback, alongside needsRight in the spec.
    return csv::import_csv(this, import_spec(), {}, [] { return has_power(QStringLiteral("应收导入")); });
}

void receivable::on_pushButton_13_clicked()
{
    import_periods();
}

void receivable::yfwl()
{
    generate_payable();
}

void receivable::on_lineEdit_3_returnPressed()
{
    // This is the same Enter chain as the payables form: amount, then remarks, then enter().
    if (!ui->lineEdit_3->text().trimmed().isEmpty())
        ui->lineEdit_2->setFocus();
}

void receivable::on_lineEdit_2_returnPressed()
{
    enter();
}
