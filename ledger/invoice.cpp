/*
 * Configures a LedgerWindow for the invoice table and adds the day lock that keeps invoices off an
 * audited date and kind. invoiceSpec describes the columns by position: which are read-only,
 * amounts, dates or required, plus the query fields, rights and report. The constructor binds the
 * entry form, loads the party list for the current kind, then calls setUpLedger. enter checks the
 * lock against the database before appending a row. For grid checks, prepareRowChecks reads the
 * audited date–kind pairs once into m_locked, and checkRow then consults only that set, so it must
 * run first.
 */
#include "ledger/invoice.h"
#include "ui_invoice.h"

#include "grids/grid.h"
#include "common/numbers.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "ledger/cell_editors.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_rules.h"

#include <QCompleter>

namespace {

// Column 1, the invoice number, has no role in Columns; enter writes it by index.
LedgerWindow::Spec invoiceSpec()
{
    LedgerWindow::Spec s;
    s.table = QStringLiteral("invoice");
    LedgerWindow::Columns &c = s.col;
    c.begin = 0;  // the invoice date
    c.money = 2;
    c.company = 3;
    c.kind = 4;
    c.enteredBy = 5;
    c.auditor = 6;
    s.headers = QStringList{QStringLiteral("日期"),     QStringLiteral("发票号"), QStringLiteral("价税金额"),
                            QStringLiteral("购/销单位"), QStringLiteral("进/销项"), QStringLiteral("录入"),
                            QStringLiteral("审核")};
    s.wideColumns = {3};
    // Party, kind, entry and audit columns cannot be edited in the grid; enter fills the first
    // three.
    s.readOnlyColumns = {3, 4, 5, 6};
    s.amountColumns = {2};
    s.dateColumns = {0};
    // Date, number and amount must be filled before a row is accepted.
    s.requiredColumns = {0, 1, 2};
    s.periodColumn = QStringLiteral("date");
    s.kindColumn = QStringLiteral("jin_xiao");
    s.anyKind = QStringLiteral("---全部---");
    // Both customer and supplier queries search the same company column.
    s.queryFields = {{QStringLiteral("金额"), QStringLiteral("money"), true},
                     {QStringLiteral("客户"), QStringLiteral("company"), false},
                     {QStringLiteral("供应商"), QStringLiteral("company"), false}};
    s.entryRight = QStringLiteral("发票录入");
    s.auditRight = QStringLiteral("发票审核");
    s.entryEmptyText = QStringLiteral("不能有为空内容");
    s.revertSums = {{2, QStringLiteral("价税合计金额")}};
    s.report.title = QStringLiteral("发票明细报表");
    s.report.headings = s.headers;
    s.report.columns = {0, 1, 2, 3, 4, 5, 6};
    s.report.twoDecimals = {2};
    return s;
}

} // namespace

invoice::invoice(QWidget *parent) : LedgerWindow(invoiceSpec(), parent), ui(new Ui::invoice)
{
    ui->setupUi(this);
    // Editable so a party can be typed rather than picked.
    ui->comboBox_5->setEditable(true);
    ui->comboBox_3->setEditable(true);
    Widgets w = queryFormWidgets(ui);
    w.entryKind = ui->comboBox_2;
    w.entryBegin = ui->dateEdit;
    w.entryParty = ui->comboBox_3;
    w.entryAmount = ui->lineEdit_3;
    bindWidgets(w);

    // "进项" is shown first: suppliers.
    on_comboBox_2_currentTextChanged(ui->comboBox_2->currentText());

    setIcons({{ui->pushButton_3, QStyle::SP_DialogSaveButton},
              {ui->pushButton_4, QStyle::SP_DialogResetButton},
              {ui->pushButton_6, QStyle::SP_DialogCancelButton},
              {ui->pushButton, QStyle::SP_FileDialogContentsView},
              {ui->pushButton_2, QStyle::SP_ComputerIcon},
              {ui->pushButton_11, QStyle::SP_DialogApplyButton},
              {ui->pushButton_5, QStyle::SP_DialogApplyButton},
              {ui->pushButton_8, QStyle::SP_DialogOkButton},
              {ui->pushButton_9, QStyle::SP_FileDialogDetailedView}});
    // Runs after bindWidgets and the icons, so the ledger is set up with the form already bound.
    setUpLedger();
    setTabOrder(ui->comboBox_3, ui->lineEdit_2);
    setTabOrder(ui->lineEdit_2, ui->lineEdit_3);
    setWindowTitle(QStringLiteral("发票管理"));
}

invoice::~invoice()
{
    delete ui;
}

// Counts stored invoices with this date and kind whose checker is non-empty. A failed read also
// returns true, so callers refuse rather than add; enter tells the two cases apart by error.
bool invoice::day_locked(const QString &date, const QString &kind, QString *error)
{
    QString err;
    const QVector<sql::Row> found =
        sql::rows(QStringLiteral("select count(*) from invoice where date=? and jin_xiao=? "
                                 "and coalesce(checker,'')<>''"),
                  {date, kind}, sql::connection(), &err);
    if (error)
        *error = err;
    // With no row returned, value(0) gives an empty row and the count reads as 0.
    return !err.isEmpty() || found.value(0).value(0).toInt() > 0;
}

void invoice::enter()
{
    const QString date = ledger::date_text(ui->dateEdit->date());
    const QString kind = ui->comboBox_2->currentText();
    QString error;
    // Checked before the form is read, so a locked day stops the entry before any field is
    // validated.
    if (day_locked(date, kind, &error)) {
        dlg::warning(this, QStringLiteral("错误提示"),
                     error.isEmpty() ? QStringLiteral("当天内容已审核，不能添加！")
                                     : QStringLiteral("无法读取审核状态：%1").arg(error));
        return;
    }
    const QString company = ui->comboBox_3->currentText().trimmed();
    const QString number = ui->lineEdit_2->text().trimmed();
    double amount = 0;
    // On false, enter stops and no row is appended.
    if (!readEntry(company, ui->lineEdit_3->text().trimmed(), {number}, &amount))
        return;
    const Columns &c = spec().col;
    // The auditor column is left unset; only the entry user is recorded.
    appendRow({{c.begin, date}, {1, number}, {c.money, amount}, {c.company, company}, {c.kind, kind},
               {c.enteredBy, g_user_name}});

    // Party, number and amount are cleared and focus returns to the party; date and kind stay for
    // the next entry.
    ui->comboBox_3->setFocus();
    ui->comboBox_3->setEditText(QString());
    ui->lineEdit_2->clear();
    ui->lineEdit_3->clear();
    showEntryTotals();
}

// Dates are collected in a set, so duplicates are queried once; rows with unreadable dates are
// skipped. For example, 1200 distinct dates run three statements of 500, 500 and 200.
void invoice::prepareRowChecks()
{
    // The audited dates and kinds among the grid's dates, in one statement per 500 dates.
    m_locked.clear();
    m_lockError.clear();
    LedgerModel *m = model();
    QSet<QString> dates;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QDate d = ledger::read_date_cell(m->text(r, spec().col.begin));
        if (d.isValid())
            dates.insert(ledger::date_text(d));
    }
    // The set's order does not matter since the dates go into an IN list.
    const QVariantList wanted(dates.begin(), dates.end());
    const int batch = 500;
    for (int start = 0; start < wanted.size(); start += batch) {
        const QVariantList part = wanted.mid(start, batch);
        for (const sql::Row &row : sql::rows(QStringLiteral("select distinct date,jin_xiao from invoice where "
                                                            "coalesce(checker,'')<>'' and date in %1")
                                                 .arg(sql::placeholders(part.size())),
                                             part, sql::connection(), &m_lockError))
            m_locked.insert({row.value(0).toString(), row.value(1).toString()});
    }
}

bool invoice::checkRow(int row, QString *message) const
{
    // Any failure to read the locks fails every row with the same message.
    if (!m_lockError.isEmpty()) {
        *message = QStringLiteral("无法读取审核状态：%1").arg(m_lockError);
        return false;
    }
    const Columns &c = spec().col;
    const QString date = ledger::date_text(ledger::read_date_cell(model()->text(row, c.begin)));
    if (!m_locked.contains({date, model()->text(row, c.kind)}))
        return true;
    *message = QStringLiteral("第%1行当天内容已审核，不能添加！").arg(row + 1);
    return false;
}

sql::Where invoice::savedRowsWhere() const
{
    sql::Where w;
    // The rows shown after saving are those of the entry form's date.
    w.add(QStringLiteral("date=?"), {ledger::date_text(ui->dateEdit->date())});
    return w;
}

void invoice::on_pushButton_9_clicked()
{
    exportRows();
}

void invoice::on_lineEdit_2_returnPressed()
{
    // Enter moves to the amount only once a number has been typed.
    if (!ui->lineEdit_2->text().trimmed().isEmpty())
        ui->lineEdit_3->setFocus();
}

void invoice::on_lineEdit_3_returnPressed()
{
    // The text is not trimmed here, so spaces alone still call enter, where readEntry judges the
    // amount.
    if (!ui->lineEdit_3->text().isEmpty())
        enter();
}

void invoice::on_comboBox_2_currentTextChanged(const QString &kind)
{
    // Output invoices name customers, input invoices suppliers.
    const sql::FailureWatch watch;
    // Any kind other than 销项, including 进项, loads suppliers.
    const QStringList parties = kind == QStringLiteral("销项") ? ledger_customer_texts() : ledger_supplier_texts();
    if (watch.failed()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取单位列表：%1").arg(watch.error()));
        return;
    }
    setPartyList(parties, true);
}

// Fills the query value box for the chosen field; a field with no list clears it.
void invoice::on_comboBox_currentTextChanged(const QString &field)
{
    QComboBox *box = ui->comboBox_5;
    QStringList added;
    const sql::FailureWatch watch;
    if (field == QStringLiteral("客户"))
        added = ledger_customer_texts();
    else if (field == QStringLiteral("供应商"))
        added = ledger_supplier_texts();
    else {
        box->clear();
        return;
    }
    if (watch.failed()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取单位列表：%1").arg(watch.error()));
        return;
    }
    // The lists add up until 金额 empties them.
    box->setEditable(true);
    // Each 客户 or 供应商 choice adds one more empty item, then the new names after any already there.
    box->addItem(QString());
    box->addItems(added);
    // The completer covers only the names just added, not those left from an earlier choice.
    grid::set_contains_completer(box, added);
}
