/*
 * Builds the payables ledger window over the payment table. A Spec maps model columns 0–10 to the
 * period, supplier, amount, invoice and funds bindings, interest, remarks, kind, entry clerk and
 * auditor; payables have no discount or commission columns, so those stay -1. The constructor
 * follows the order LedgerWindow requires: it hands over the form's widgets, then sets the party
 * list and kind, installs its binding editors, and calls setUpLedger last. The remaining slots
 * route 导出 and the Enter keys of the entry form to base operations.
 */
#include "ledger/payment.h"
#include "ui_payment.h"

#include "ledger/cell_editors.h"

namespace {

// The dates, the party and the kind are read-only and come only from the entry form, so no
// dateColumns are listed and nothing typed in the grid needs a date check at save.
LedgerWindow::Spec paymentSpec()
{
    LedgerWindow::Spec s;
    s.table = QStringLiteral("payment");
    LedgerWindow::Columns &c = s.col;
    c.begin = 0;
    c.end = 1;
    c.company = 2;
    c.money = 3;
    c.invoiceId = 4;
    c.infoId = 5;
    c.interest = 6;
    c.remarks = 7;
    c.kind = 8;
    c.enteredBy = 9;
    c.auditor = 10;
    s.headers = QStringList{QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("购货单位"),
                            QStringLiteral("金额"),     QStringLiteral("发票流水号"), QStringLiteral("资金流水号"),
                            QStringLiteral("利息"),     QStringLiteral("备注"),     QStringLiteral("付款类别"),
                            QStringLiteral("录入"),     QStringLiteral("审核")};
    s.wideColumns = {2};
    // Interest is read-only because updateInterest computes it from the funds binding. Only the
    // amount, the invoice, the funds record and the remarks can be edited in the grid.
    s.readOnlyColumns = {0, 1, 2, 6, 8, 9, 10};
    s.amountColumns = {3};
    s.requiredColumns = {3, 4, 5};
    s.periodColumn = QStringLiteral("date_end");
    s.kindColumn = QStringLiteral("inout_category");
    // 公司 searches company with the text as typed, and 金额 matches the whole part of money. An
    // unknown item searches as 金额, the last entry.
    s.queryFields = {{QStringLiteral("公司"), QStringLiteral("company"), false},
                     {QStringLiteral("金额"), QStringLiteral("money"), true}};
    s.entryRight = QStringLiteral("应付录入");
    s.auditRight = QStringLiteral("应付审核");
    s.entryEmptyText = QStringLiteral("金额或供应商不能为空");
    // After 撤销, the totals line adds column 3 (amount) and column 6 (interest).
    s.revertSums = {{3, QStringLiteral("金额合计")}, {6, QStringLiteral("利息合计")}};
    // Nothing bound yet: what the database would supply, shown at once.
    s.newRowValues = {{4, 0}, {5, 0}};
    s.report.title = QStringLiteral("应付明细报表");
    s.report.headings = QStringList{QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("购货单位"),
                                    QStringLiteral("金额"),     QStringLiteral("发票号"),   QStringLiteral("资金号"),
                                    QStringLiteral("利息"),     QStringLiteral("备注"),     QStringLiteral("类别"),
                                    QStringLiteral("录入"),     QStringLiteral("审核")};
    // All eleven model columns are printed in model order, and only the amount and the interest
    // are shown with two decimals.
    s.report.columns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    s.report.twoDecimals = {3, 6};
    return s;
}

} // namespace

payment::payment(QWidget *parent, const QString &kind) : LedgerWindow(paymentSpec(), parent), ui(new Ui::payment)
{
    ui->setupUi(this);
    // This must come before setPartyList and setKind, because both fill the entry and query boxes
    // the base reads from m_w.
    bindWidgets(ledgerFormWidgets(ui));

    setPartyList(ledger_party_texts());
    // The titles follow the order of the kind words 货款, 投标, 履约, 往来, one title per word.
    setKind(kind, {QStringLiteral("应付款管理"), QStringLiteral("应付（投标）管理"), QStringLiteral("应付（履约）管理"),
                   QStringLiteral("应付（往来）管理")});

    // The funds (5) and invoice (4) editors are installed before setUpLedger, which adds the
    // remaining editors.
    ui->tableView->setItemDelegateForColumn(5, new CashNo_SupDelegate(2, this));
    ui->tableView->setItemDelegateForColumn(4, new InvoiceNo_SupDelegate(2, this));

    setIcons({{ui->pushButton_11, QStyle::SP_DialogApplyButton},
              {ui->pushButton_5, QStyle::SP_DialogApplyButton},
              {ui->pushButton_3, QStyle::SP_DialogSaveButton},
              {ui->pushButton_4, QStyle::SP_DialogResetButton},
              {ui->pushButton_6, QStyle::SP_DialogCancelButton},
              {ui->pushButton, QStyle::SP_FileDialogContentsView},
              {ui->pushButton_2, QStyle::SP_ComputerIcon},
              {ui->pushButton_8, QStyle::SP_DialogOkButton},
              {ui->pushButton_9, QStyle::SP_FileDialogDetailedView}});
    // This runs last: the view, the first load, the totals and the context menu all need the
    // widgets, the parties and the kind set above.
    setUpLedger();
}

payment::~payment()
{
    delete ui;
}

void payment::partyChosen(const QString &company)
{
    // A double-click on a row records its party in the shared g_supplier_company.
    g_supplier_company = company;
}

void payment::on_pushButton_9_clicked()
{
    exportRows();
}

void payment::on_lineEdit_3_returnPressed()
{
    // Enter in the amount field moves to the remarks only when an amount is typed, and Enter in
    // the remarks submits. So amount, Enter, remarks, Enter enters one row.
    if (!ui->lineEdit_3->text().trimmed().isEmpty())
        ui->lineEdit_2->setFocus();
}

void payment::on_lineEdit_2_returnPressed()
{
    enter();
}
