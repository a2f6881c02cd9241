// The receivables ledger: kinds, entry with the overlap notice, row checks and
// saving, query and totals, audit, deletion, interest, commission dates and
// the payable generated from a discount.
#include "ledger_driver.h"

#include "common/numbers.h"
#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "ledger/cell_editors.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_rules.h"
#include "ledger/receivable.h"
#include "ui_receivable.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QValidator>
#include <memory>

using namespace fixtures;

namespace {
// The window's today: both date edits open on it, and periods that end on it are listed at
// opening.
const QString kToday = QStringLiteral("2026-03-05");
const QString kEast = QStringLiteral("1-东方超市");
const QString kWest = QStringLiteral("2-西城食堂");
// This name holds a single quote, so entry, saving and the company query all run on text with an
// apostrophe.
const QString kQuote = QStringLiteral("5-O'Brien商行");
// A supplier. It is refused as a receivable party, and it is named in the remarks as the company
// of the payable generated from a discount.
const QString kSupplier = QStringLiteral("7-粮油公司");
}

// Runs the LedgerDriver checks against the receivable window, then adds the cases for overlap
// notices, typed dates, commission dates and the generated payable.
class tst_receivable : public QObject, private LedgerDriver<receivable> {
    Q_OBJECT

public:
    // The funds-record maker books the amount as add_info's third argument, always for kEast. The
    // payment side does the reverse.
    tst_receivable()
        : LedgerDriver(LedgerSide{QStringLiteral("receivable"), QStringLiteral("应收"), QStringLiteral("应付"), kEast,
                                  kWest, QStringLiteral("销项"), &add_receivable,
                                  [](const QString &date, double amount) { return add_info(date, kEast, amount); }})
    {
    }

private:
    // A stored period of the window's default kind ending today.
    static int period(const QString &company, double money, int invoice = 0, int info = 0,
                      const QString &auditor = QString())
    {
        // Period fields run in this order: begin, end, company, money, kind, invoice id, funds id,
        // auditor. The braced lists elsewhere in this file use the same order.
        Period p{QStringLiteral("2026-03-01"), kToday, company, money, QStringLiteral("货款"), invoice, info, auditor};
        return add_receivable(p);
    }

private slots:
    void init()
    {
        QVERIFY2(startSession(), qPrintable(session->error()));
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        fixtures::add_customer(2, QStringLiteral("西城食堂"));
        // The apostrophe in this name reaches the party list, where entry accepts kQuote.
        fixtures::add_customer(5, QStringLiteral("O'Brien商行"));
        fixtures::add_supplier(7, QStringLiteral("粮油公司"));
    }
    void cleanup() { session.reset(); }

    // ---- construction ----------------------------------------------------------

    void kinds_data() { ledger_kind_rows(side()); }
    void kinds() { checkKinds(); }

    void kindDefaultsToTheGlobal()
    {
        add_kinds();
        g_ledger_kind = QStringLiteral("履约");
        // Built without a kind, the window takes g_ledger_kind and shows it in full-width brackets
        // in its title.
        receivable w;
        QCOMPARE(w.windowTitle(), QStringLiteral("应收（履约）管理"));
        QCOMPARE(w.kind_name(), QStringLiteral("履约"));
    }

    // A ledger whose kind has no row writes and lists its rows with the empty kind text.
    void rowsOfAnEmptyKind_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("word");
        // All four kinds are stored, but the window is opened with an empty kind word.
        QTest::newRow("no kind word") << QStringList{"货款", "投标", "履约", "往来"} << "";
        // Only 货款 is stored, so asking for 往来 finds no kind row and the window acts as it does for
        // the empty word.
        QTest::newRow("too few rows") << QStringList{"货款"} << "往来";
    }
    void rowsOfAnEmptyKind()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, word);
        add_kinds(rows);
        add_receivable({"2026-03-01", kToday, kEast, 10, "货款"});
        auto w = open(word);
        // The stored 货款 row is not listed under the empty kind.
        QCOMPARE(w->model()->rowCount(), 0);
        enter(w.get(), kWest, "12");
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        // The new row is written with an empty-string kind, never with null.
        QCOMPARE(count("inout_category=? and company=?", {QStringLiteral(""), kWest}), 1);
        QCOMPARE(count("inout_category is null"), 0);
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->model()->text(0, 2), kWest);
        // A query under the same empty kind finds the saved row again.
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->model()->text(0, 2), kWest);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额12.00元"));
    }

    void opening()
    {
        add_kinds();
        const int shown = period(kEast, 1000.5);
        period(kWest, 99.5);
        add_receivable({"2026-02-01", "2026-03-04", kEast, 50, "货款"});  // ended yesterday
        add_receivable({"2026-03-01", kToday, kEast, 70, "投标"});       // another kind
        auto w = open();
        QTableView *view = w->form()->tableView;
        // The 1000.5 and 99.5 rows are listed. The other two fail on end date or on kind, so the
        // total is 1000.5 + 99.5 = 1100.00.
        QCOMPARE(w->model()->rowCount(), 2);
        QCOMPARE(w->model()->text(0, 2), kEast);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额1100.00元"));
        QCOMPARE(w->form()->dateEdit->date(), QDate(2026, 3, 5));
        QCOMPARE(w->form()->dateEdit_2->date(), QDate(2026, 3, 5));
        // Identity and row version are not shown; the headers are the ledger's.
        QVERIFY(view->isColumnHidden(w->model()->idColumn()));
        QVERIFY(view->isColumnHidden(w->model()->versionColumn()));
        QCOMPARE(w->model()->idColumn(), 13);
        QCOMPARE(w->model()->headerData(12, Qt::Horizontal).toString(), QStringLiteral("审核"));
        // The company column is 200 wide and the amount column 100.
        QCOMPARE(view->columnWidth(2), 200);
        QCOMPARE(view->columnWidth(3), 100);
        // The printed report uses 14 columns of width 51 and rows 25 high.
        QCOMPARE(w->report_layout().columnCount, 14);
        QCOMPARE(w->report_layout().columnWidth, 51);
        QCOMPARE(w->report_layout().rowHeight, 25);
        QStringList actions;
        for (QAction *a : w->actions())
            actions << a->text();
        // The generate action comes first, and payableRefusals reaches it through
        // actions().first().
        QCOMPARE(actions, (QStringList{"生成-其他应付（往来）", "保存"}));
        QVERIFY(w->form()->progressBar->isHidden());
        QCOMPARE(w->form()->comboBox_2->itemText(0), QString());
        // An empty item, then the three customers. The supplier is not offered.
        QCOMPARE(w->form()->comboBox_2->count(), 4);
        // Opening the receivable window leaves g_customer_only false.
        QCOMPARE(g_customer_only, false);
        Q_UNUSED(shown);
    }

    // ---- entry -------------------------------------------------------------------

    void entryRefusals_data()
    {
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message");
        // Spaces alone count as no amount, and the message names both fields.
        QTest::newRow("no amount") << kEast << "  " << kToday << kToday << "金额或客户不能为空";
        QTest::newRow("no customer") << "   " << "5" << kToday << kToday << "金额或客户不能为空";
        QTest::newRow("end before begin") << kEast << "5" << "2026-03-06" << kToday << "结束日期不能小于开始日期！";
        // The bare name without its id prefix matches no list item, so it is refused.
        QTest::newRow("not a listed customer") << "东方超市" << "5" << kToday << kToday
                                               << "“东方超市”不在单位列表中，请从列表中选择！";
        // A supplier in the proper id-name form is still refused in the receivable window.
        QTest::newRow("a supplier") << kSupplier << "5" << kToday << kToday
                                    << "“7-粮油公司”不在单位列表中，请从列表中选择！";
        // A lone minus sign gets the not-a-number message rather than the empty-field one.
        QTest::newRow("half-typed amount") << kEast << "-" << kToday << kToday << "金额“-”不是有效的数字（不是数字）！";
    }
    void entryRefusals()
    {
        QFETCH(QString, party);
        QFETCH(QString, amount);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, message);
        add_kinds();
        auto w = open();
        enter(w.get(), party, amount, begin, end);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(answers().lastText(), message);
        QCOMPARE(w->model()->rowCount(), 0);
        // A refused entry adds no row and leaves nothing pending.
        QVERIFY(!w->model()->isDirty());
    }

    void entryAppendsARow()
    {
        add_kinds();
        period(kEast, 100);
        auto w = open(QStringLiteral("货款"));
        g_user_name = QStringLiteral("小王");
        // The spaces around the amount and the remarks are trimmed. Apart from that, 1200.5 and
        // 月结'A are kept exactly as typed.
        enter(w.get(), kQuote, " 1200.5 ", "2026-03-05", "2026-03-05", " 月结'A ");
        QCOMPARE(answers().messages.size(), 0);
        QCOMPARE(w->model()->rowCount(), 2);
        LedgerModel *m = w->model();
        QCOMPARE(m->text(1, 0), kToday);
        QCOMPARE(m->text(1, 1), kToday);
        QCOMPARE(m->text(1, 2), kQuote);
        // The amount is read in EditRole, so the check holds whatever the display format is.
        QCOMPARE(m->data(m->index(1, 3), Qt::EditRole).toDouble(), 1200.5);
        // Columns 4, 5 and 6 start at 0. The operator comes from g_user_name, and the audit cell
        // is null.
        QCOMPARE(m->text(1, 4), QStringLiteral("0"));
        QCOMPARE(m->text(1, 5), QStringLiteral("0"));
        QCOMPARE(m->text(1, 6), QStringLiteral("0"));
        QCOMPARE(m->text(1, 8), QStringLiteral("月结'A"));
        QCOMPARE(m->text(1, 10), QStringLiteral("货款"));
        QCOMPARE(m->text(1, 11), QStringLiteral("小王"));
        QVERIFY(m->data(m->index(1, 12)).isNull());
        // The stored 100 plus the entered 1200.5 gives 1300.50, in the wording used after an
        // entry.
        QCOMPARE(w->totalsText(), QStringLiteral("价税金额合计1300.50元"));
        // Once the row is appended, the party, amount and remarks fields are cleared for the next
        // entry.
        QCOMPARE(w->form()->comboBox_2->currentText(), QString());
        QVERIFY(w->form()->lineEdit_3->text().isEmpty());
        QVERIFY(w->form()->lineEdit_2->text().isEmpty());
        // The Enter chain: amount, then remarks runs 确定.
        w->form()->comboBox_2->setEditText(kWest);
        w->form()->lineEdit_3->setText(QStringLiteral("3"));
        QTest::keyClick(w->form()->lineEdit_3, Qt::Key_Return);
        QTest::keyClick(w->form()->lineEdit_2, Qt::Key_Return);
        // The kWest row with amount 3 is the third row.
        QCOMPARE(w->model()->rowCount(), 3);
        // Saved as entered.
        w->saveInPlace();
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        // The quote in the remarks reaches the table unchanged.
        QCOMPARE(count("company=? and remarks=?", {kQuote, QStringLiteral("月结'A")}), 1);
    }

    void overlapNotice_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("party");
        QTest::addColumn<bool>("notice");
        // Stored: 2026-03-10 .. 2026-03-20 of 东方超市, kind 货款.
        QTest::newRow("end = stored begin") << "2026-03-01" << "2026-03-10" << kEast << true;
        // Ending one day before the stored begin gives no notice.
        QTest::newRow("end the day before") << "2026-03-01" << "2026-03-09" << kEast << false;
        QTest::newRow("begin = stored end") << "2026-03-20" << "2026-03-25" << kEast << true;
        QTest::newRow("begin the day after") << "2026-03-21" << "2026-03-25" << kEast << false;
        QTest::newRow("inside") << "2026-03-12" << "2026-03-12" << kEast << true;
        QTest::newRow("one day = stored begin") << "2026-03-10" << "2026-03-10" << kEast << true;
        // A period that encloses the stored one gives no notice, because neither of its ends falls
        // within 03-10..03-20.
        QTest::newRow("enclosing: neither end inside") << "2026-03-01" << "2026-03-31" << kEast << false;
        // Same dates for kWest: its only stored row is of another kind, so there is no notice.
        QTest::newRow("another customer") << "2026-03-12" << "2026-03-12" << kWest << false;
    }
    void overlapNotice()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, party);
        QFETCH(bool, notice);
        add_kinds();
        add_receivable({"2026-03-10", "2026-03-20", kEast, 100, "货款"});
        // kWest's 投标 row covers all of March, but a 货款 window does not weigh rows of other kinds.
        add_receivable({"2026-03-01", "2026-03-31", kWest, 100, "投标"});  // another kind
        auto w = open();
        enter(w.get(), party, "10", begin, end);
        QCOMPARE(answers().messages.size(), notice ? 1 : 0);
        if (notice) {
            QCOMPARE(answers().lastTitle(), QStringLiteral("重复提示"));
            QCOMPARE(answers().lastText(), QStringLiteral("本周期已有货款生成！"));
        }
        // The notice only informs: the row is appended either way.
        QCOMPARE(w->model()->rowCount(), 1);
        QVERIFY(w->model()->isInserted(0));

        // An unsaved row of the grid counts as well, and the notice comes once.
        answers().clear();
        enter(w.get(), party, "10", begin, end);
        // For "end the day before", the only overlap now is the unsaved first row. For "inside",
        // both the stored row and the unsaved row overlap, and there is still only one message.
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(w->model()->rowCount(), 2);
    }

    void periodRule()
    {
        // The arguments are new begin, new end, stored begin, stored end, as every call here
        // passes them.
        const QDate b(2026, 3, 10), e(2026, 3, 20);
        QVERIFY(ledger::periods_overlap(QDate(2026, 3, 1), b, b, e));
        // Ending the day before the stored begin is no overlap.
        QVERIFY(!ledger::periods_overlap(QDate(2026, 3, 1), b.addDays(-1), b, e));
        // A one-day period on the stored end overlaps.
        QVERIFY(ledger::periods_overlap(e, e, b, e));
        // An enclosing period with no end inside does not count, which matches the "enclosing" row
        // of the notice data.
        QVERIFY(!ledger::periods_overlap(QDate(2026, 3, 1), QDate(2026, 3, 31), b, e));
    }

    void amountValidator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Negative amounts are allowed.
        QTest::newRow("minus 0.5") << "-0.5" << true;
        // Up to nine integer digits and four decimals are accepted.
        QTest::newRow("nine digits, four decimals") << "123456789.1234" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("minus zero") << "-0" << true;
        // A tab counts as Acceptable just as empty text does. 确定 refuses blank amounts on its own.
        QTest::newRow("tab") << "\t" << true;
        // A leading zero is refused, though 0 and -0 are both accepted.
        QTest::newRow("leading zero") << "01" << false;
        QTest::newRow("five decimals") << "1.12345" << false;
        // A tenth integer digit is refused.
        QTest::newRow("ten digits") << "1234567890" << false;
        QTest::newRow("letters") << "12a" << false;
        // Full-width digits are refused by the field, though the amount query does read １２００.
        QTest::newRow("full-width digits") << "１２" << false;
        // Exponent and group-separator forms are refused.
        QTest::newRow("exponent") << "1e5" << false;
        QTest::newRow("group separator") << "1,000" << false;
    }
    void amountValidator()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        add_kinds();
        auto w = open();
        const QValidator *v = w->form()->lineEdit_3->validator();
        QVERIFY(v);
        int pos = 0;
        // Only Acceptable counts as accepted. Intermediate results are treated as refused.
        QCOMPARE(v->validate(text, pos) == QValidator::Acceptable, accepted);
        // What the field accepts, read_number reads (an empty text is refused by 确定 itself).
        if (accepted && !text.trimmed().isEmpty())
            QVERIFY(read_number(text, nullptr));
    }

    // ---- row checks and saving -----------------------------------------------------

    void saveChecks_data()
    {
        // Adds an empty discount and four malformed dates to the shared save rows, each refused
        // naming row 2.
        ledger_save_rows();
        const QString badDate = QStringLiteral("第2行日期格式不正确");
        QTest::newRow("empty discount") << "emptyDiscount" << "第2行不能有为空内容";
        // February 30 does not exist, so this begin date is refused.
        QTest::newRow("no such day") << "begin 2026-02-30" << badDate;
        // Dots instead of dashes do not split into three parts.
        QTest::newRow("not three parts") << "end 2026.03.05" << badDate;
        // Years are limited to four digits, so both 10000 and 99999 are refused.
        QTest::newRow("five-digit year") << "begin 10000-1-1" << badDate;
        QTest::newRow("year of five nines") << "end 99999-01-01" << badDate;
    }
    void saveChecks() { checkSaveChecks(); }

    // A date typed into the 开始日期 cell is read as the import reads its dates.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // empty: refused at 保存
        // A one-digit month and day are padded to two digits on save.
        QTest::newRow("one-digit month and day") << "2026-2-1" << "2026-02-01";
        // Slashes are accepted and the date is stored with dashes.
        QTest::newRow("slashes") << "2026/2/2" << "2026-02-02";
        QTest::newRow("five-digit year") << "10000-1-1" << "";
        QTest::newRow("year of five nines") << "99999-01-01" << "";
        // A two-digit year is refused rather than widened.
        QTest::newRow("two-digit year") << "26-03-01" << "";
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        add_kinds();
        const int id = period(kEast, 100);
        auto w = open();
        QTableView *view = w->form()->tableView;
        const QModelIndex cell = w->model()->index(0, 0);
        // Opens the begin cell's line editor, types the date into it and commits it with Return.
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(cell));
        QVERIFY(editor);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the editor commits once the key is handled
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        // Exactly one message comes either way: the error or the success.
        QCOMPARE(answers().messages.size(), 1);
        if (stored.isEmpty()) {
            QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
            QCOMPARE(answers().lastText(), QStringLiteral("第1行日期格式不正确"));
            // On refusal the table keeps 2026-03-01, and the grid keeps the typed text so it can
            // be corrected.
            QCOMPARE(this->stored(id, "date_begin").toString(), QStringLiteral("2026-03-01"));
            QCOMPARE(w->model()->text(0, 0), typed);
        } else {
            QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(this->stored(id, "date_begin").toString(), stored);
        }
    }

    void bindingsThatPass()
    {
        add_kinds();
        const int inv1 = add_invoice("2026-02-01", "N1", 100, kEast);
        const int inv2 = add_invoice("2026-02-02", "N2", 100, kEast);
        // Row a stores inv1, and row b stores no invoice.
        const int a = period(kEast, 100, inv1);
        const int b = period(kWest, 50);
        auto w = open();
        LedgerModel *m = w->model();
        // A stored row keeps its own binding; two rows with 0 never clash.
        QVERIFY(w->checkGrid());
        // A binding moved within the grid is accepted.
        m->setCell(0, 5, inv2);
        // After the swap each invoice is bound to one row again, so the check passes even though
        // row a still holds inv1 in the table.
        m->setCell(1, 5, inv1);
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        // Both rows are written with their new bindings.
        QCOMPARE(stored(a, "invoice_id").toInt(), inv2);
        QCOMPARE(stored(b, "invoice_id").toInt(), inv1);
    }

    void saveWritesOnlyChangesAndShowsTheEntryPeriod()
    {
        add_kinds();
        const int inv = add_invoice("2026-02-01", "N1", 100, kWest);
        // This row is bound to inv and ends 03-01, so it is not listed at opening.
        const int old = add_receivable({"2026-03-01", "2026-03-01", kWest, 20, "货款", inv});
        const int untouched = period(kEast, 100);
        // The row version is read here so the test can show that the save leaves the untouched row
        // unwritten.
        const int ver = version_of("receivable", untouched);
        auto w = open();
        // Only the kEast row ending today is listed at opening.
        QCOMPARE(w->model()->rowCount(), 1);
        // A new period 03-01 .. 03-01: after saving the grid shows that period,
        // with the stored row that shares it.
        enter(w.get(), kEast, "8.25", "2026-03-01", "2026-03-01");
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        // The untouched row's version is the same after the save.
        QCOMPARE(version_of("receivable", untouched), ver);
        // The newest id belongs to the row just entered.
        const int added = sql::scalar("select max(id) from receivable").toInt();
        QCOMPARE(stored(added, "money").toDouble(), 8.25);
        QCOMPARE(stored(added, "discount").toDouble(), 0.0);
        QCOMPARE(stored(added, "interest").toDouble(), 0.0);
        // An unset commission date is stored as 2001-01-01, the value commissionDates treats as
        // unstamped.
        QCOMPARE(stored(added, "date_commision").toString(), QStringLiteral("2001-01-01"));
        QVERIFY(stored(added, "auditor").isNull());
        QCOMPARE(stored(added, "operator").toString(), QStringLiteral("admin"));
        LedgerModel *m = w->model();
        QCOMPARE(m->rowCount(), 2);
        QVERIFY(!m->isDirty());
        // The reloaded view lists the new 8.25 row and the stored 20 row, 28.25 in all. The 100
        // row ending today is not among them.
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额28.25元"));
        // The stored row that came into view with the reload keeps its own
        // invoice: a second save is not refused.
        QCOMPARE(m->rowOfId(old), 0);
        // Editing the old row makes it pending. The second save then passes, because the invoice
        // the row holds is its own.
        m->setCell(0, 3, 21.0);
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(stored(old, "money").toDouble(), 21.0);
        // Nothing pending: no success to report.
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        // A save with nothing pending reports that instead of success.
        QCOMPARE(answers().lastText(), QStringLiteral("没有需要保存的修改！"));
    }

    void saveInPlaceKeepsTheFilter()
    {
        add_kinds();
        const int a = period(kEast, 100);
        auto w = open();
        // The January entry ends before today.
        enter(w.get(), kWest, "5", "2026-01-01", "2026-01-02");
        // Row 0 is the stored row a.
        w->model()->setCell(0, 8, QStringLiteral("x"));
        w->saveInPlace();
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(stored(a, "remarks").toString(), QStringLiteral("x"));
        // Both the edit and the January row reach the table.
        QCOMPARE(count(), 2);
        // Reloaded on the same filter: the January row ends before today.
        QCOMPARE(w->model()->rowCount(), 1);
    }

    void rowsChangedElsewhereAreNotOverwritten_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed elsewhere") << false;
        QTest::newRow("deleted elsewhere") << true;
    }
    void rowsChangedElsewhereAreNotOverwritten()
    {
        QFETCH(bool, deleted);
        add_kinds();
        const int a = period(kEast, 100);
        const int b = period(kWest, 200);
        auto w = open();
        LedgerModel *m = w->model();
        // Both stored rows and one new row are pending before the change made elsewhere.
        m->setCell(0, 3, 111.0);
        m->setCell(1, 3, 222.0);
        enter(w.get(), kQuote, "7");
        // Another workstation changes (or deletes) the second row meanwhile.
        if (deleted)
            QVERIFY(sql::exec("delete from receivable where id=?", {b}));
        else
            QVERIFY(sql::exec("update receivable set remarks=? where id=?", {QStringLiteral("别处"), b}));
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        // One error names row 2, and the whole save is dropped.
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(answers().lastText(),
                 QStringLiteral("第2行已在别处修改或删除，没有保存任何修改！请撤销或重新查询后再修改。"));
        // Nothing written, not even the rows that could have been.
        QCOMPARE(stored(a, "money").toDouble(), 100.0);
        QCOMPARE(count(), deleted ? 1 : 2);
        if (!deleted)
            QCOMPARE(stored(b, "money").toDouble(), 200.0);
        // The grid keeps both edits and keeps the appended row pending.
        QCOMPARE(m->text(0, 3), QStringLiteral("111"));
        QCOMPARE(m->text(1, 3), QStringLiteral("222"));
        QCOMPARE(m->rowCount(), 3);
        QVERIFY(m->isInserted(2));
        // Once the other row is given up, the rest saves.
        m->revertRow(1);
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(stored(a, "money").toDouble(), 111.0);
    }

    void failedSaveKeepsTheGrid()
    {
        add_kinds();
        period(kEast, 100);
        auto w = open();
        enter(w.get(), kWest, "5");
        // While refused is in place the save fails. It is checked to be set up before the click.
        fixtures::RefusedWrites refused(QStringLiteral("receivable"));
        QVERIFY(refused.ok());
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        // The failure message begins with this prefix, and the full text is printed if it does
        // not.
        QVERIFY2(answers().lastText().startsWith(QStringLiteral("保存失败，没有保存任何修改：")),
                 qPrintable(answers().lastText()));
        // Only the stored row is in the table, and the grid still holds the appended row as
        // inserted.
        QCOMPARE(count(), 1);
        QCOMPARE(w->model()->rowCount(), 2);
        QVERIFY(w->model()->isInserted(1));
    }

    // ---- query, revert -------------------------------------------------------------

    void query_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("remarks");  // the rows found, by their remarks
        // This finds all five 货款 rows that end in March. late ends 04-01, x is 履约 and t is 投标, so
        // none of them is found.
        QTest::newRow("period and kind") << "公司" << "" << "货款" << "2026-03-01" << "2026-03-31"
                                         << QStringList{"a", "b", "c", "d", "q"};
        // a begins 03-01 yet is found for 03-10..03-10, so the range is matched inclusively
        // against the end date.
        QTest::newRow("end of period inclusive") << "公司" << "" << "货款" << "2026-03-10" << "2026-03-10"
                                                 << QStringList{"a"};
        QTest::newRow("company") << "公司" << kWest << "货款" << "2026-03-01" << "2026-03-31"
                                 << QStringList{"b", "c"};
        // The quote in the company text still finds q.
        QTest::newRow("company with a quote") << "公司" << kQuote << "货款" << "2026-03-01" << "2026-03-31"
                                              << QStringList{"q"};
        // Whole part 1200 finds 1200.5 and 1200.99 but not 1201. -1200.3 is of another kind in any
        // case.
        QTest::newRow("amount by its whole part") << "金额" << "1200.75" << "货款" << "2026-03-01" << "2026-03-31"
                                                  << QStringList{"b", "c"};
        // Text that is not a number finds only d, whose whole part is 0.
        QTest::newRow("amount not a number") << "金额" << "abc" << "货款" << "2026-03-01" << "2026-03-31"
                                             << QStringList{"d"};
        // Full-width digits are read as 1200 here and find the same rows as 1200.75.
        QTest::newRow("full-width amount") << "金额" << "１２００" << "货款" << "2026-03-01" << "2026-03-31"
                                           << QStringList{"b", "c"};
        // Only a has commission date 2026-03-02. The other rows keep 2001-01-01.
        QTest::newRow("commission date") << "提成日期" << "2026-03-02" << "货款" << "2026-03-01" << "2026-03-31"
                                         << QStringList{"a"};
        // The text after the first point is dropped, which leaves kWest.
        QTest::newRow("company cut at the first point") << "公司" << kWest + ".x" << "货款" << "2026-03-01"
                                                        << "2026-03-31" << QStringList{"b", "c"};
        // Cut at the first point, 2026-03-02.1.2 becomes 2026-03-02.
        QTest::newRow("commission date cut at the first point") << "提成日期" << "2026-03-02.1.2" << "货款"
                                                                << "2026-03-01" << "2026-03-31" << QStringList{"a"};
        // With nothing before the point the filter is empty, so every row of the period is found.
        QTest::newRow("nothing before the point") << "公司" << ".x" << "货款" << "2026-03-01" << "2026-03-31"
                                                  << QStringList{"a", "b", "c", "d", "q"};
        // Opened as 投标, the window lists only t.
        QTest::newRow("another kind") << "公司" << "" << "投标" << "2026-03-01" << "2026-03-31"
                                      << QStringList{"t"};
    }
    void query()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, remarks);
        add_kinds();
        // Every row begins 2026-03-01, and the commission date defaults to the unstamped
        // 2001-01-01.
        const auto add = [](const QString &end, const QString &company, double money, const QString &k,
                            const QString &remark, const QString &commission = QStringLiteral("2001-01-01")) {
            Period p{"2026-03-01", end, company, money, k};
            p.remarks = remark;
            p.commission = commission;
            add_receivable(p);
        };
        add("2026-03-10", kEast, 10, "货款", "a", "2026-03-02");
        add("2026-03-11", kWest, 1200.5, "货款", "b");
        add("2026-03-12", kWest, 1200.99, "货款", "c");
        add("2026-03-13", kEast, 0.4, "货款", "d");
        add("2026-03-14", kQuote, 1201, "货款", "q");
        add("2026-03-14", kEast, -1200.3, "履约", "x");
        add("2026-04-01", kEast, 10, "货款", "late");
        add("2026-03-15", kEast, 10, "投标", "t");
        auto w = open(kind);
        w->form()->dateEdit_2->setDate(QDate::fromString(from, Qt::ISODate));
        w->form()->dateEdit_3->setDate(QDate::fromString(to, Qt::ISODate));
        w->form()->comboBox->setCurrentText(field);
        w->form()->comboBox_5->setEditText(text);
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QStringList found;
        // The expected total is summed from the listed rows' amounts and written with two decimals
        // by fixed2.
        double total = 0;
        for (int r = 0; r < w->model()->rowCount(); ++r) {
            found << w->model()->text(r, 8);
            total += w->model()->text(r, 3).toDouble();
        }
        found.sort();
        QCOMPARE(found, remarks);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额%1元").arg(fixed2(total)));
        // After the query the button shows 查询 again and is enabled.
        QCOMPARE(w->form()->pushButton_7->text(), QStringLiteral("查询"));
        QVERIFY(w->form()->pushButton_7->isEnabled());
    }

    void queryLoadsEveryRow()
    {
        add_kinds();
        QVector<sql::Row> rows;
        // 700 rows of 1.5 each give 1050.00, and all of them must be loaded at opening.
        for (int i = 0; i < 700; ++i)
            rows << sql::Row{"2026-03-01", kToday, kEast, 1.5, "货款", "admin"};
        QVERIFY(sql::insert_rows("receivable", {"date_begin", "date_end", "company", "money", "inout_category", "operator"},
                                 rows, 100));
        auto w = open();
        QCOMPARE(w->model()->rowCount(), 700);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额1050.00元"));
    }

    // The row numbers down the side take the room Qt's own header would give them.
    void rowNumbersFit()
    {
        add_kinds();
        QVector<sql::Row> rows;
        for (int i = 0; i < 1200; ++i)
            rows << sql::Row{"2026-03-01", kToday, kEast, 1.5, "货款", "admin"};
        QVERIFY(sql::insert_rows("receivable", {"date_begin", "date_end", "company", "money", "inout_category", "operator"},
                                 rows, 100));
        auto w = open();
        QTableView *view = w->form()->tableView;
        // A plain vertical header on the same model gives Qt's width for 1200 row numbers.
        QHeaderView qts(Qt::Vertical);
        qts.setModel(w->model());
        QCOMPARE(view->verticalHeader()->sizeHint(), qts.sizeHint());
        enter(w.get(), kWest, "3");  // an appended row shows "*"
        QHeaderView again(Qt::Vertical);
        again.setModel(w->model());
        // The appended row's * must fit, so the width is at least Qt's. The heights stay equal.
        QVERIFY(view->verticalHeader()->sizeHint().width() >= again.sizeHint().width());
        QCOMPARE(view->verticalHeader()->sizeHint().height(), again.sizeHint().height());
    }

    void queryAndCloseAskBeforeDroppingEdits()
    {
        add_kinds();
        period(kEast, 100);
        auto w = open();
        w->show();
        enter(w.get(), kWest, "5");
        answers().clear();
        // No to dropping the edits cancels the query and keeps the appended row.
        answers().buttons.enqueue(QMessageBox::No);
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QCOMPARE(answers().lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        QCOMPARE(w->model()->rowCount(), 2);
        // Closing asks as well; No keeps the window.
        answers().buttons.enqueue(QMessageBox::No);
        // close() returns false when the answer is No.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(answers().messages.size(), 2);
        // Yes gives them up.
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QCOMPARE(w->model()->rowCount(), 1);
        // The query has already dropped the edits, so close goes ahead.
        QVERIFY(w->close());
    }

    void revertShowsNamedSums()
    {
        add_kinds();
        Period p{"2026-03-01", kToday, kEast, 100, "货款"};
        p.discount = 3;
        add_receivable(p);
        // Every stored row gets interest 2.5.
        sql::exec("update receivable set interest=2.5");
        auto w = open();
        enter(w.get(), kWest, "5");
        w->model()->setCell(0, 3, 50.0);
        fixtures::click(w.get(), QStringLiteral("pushButton_4"));
        // Revert drops the appended row and the money edit, leaving one clean row.
        QCOMPARE(w->model()->rowCount(), 1);
        QVERIFY(!w->model()->isDirty());
        // After a revert the totals name money, discount and interest as separate sums.
        QCOMPARE(w->totalsText(), QStringLiteral("金额合计100.00元，折扣合计3.00元，利息合计2.50元"));
    }

    // ---- audit -------------------------------------------------------------------

    void auditAndUnaudit()
    {
        add_kinds();
        const int none = period(kEast, 1);
        const int empty = period(kWest, 2);
        // An empty-string auditor counts as unaudited, so the row is stamped.
        sql::exec("update receivable set auditor='' where id=?", {empty});
        // A row already audited by boss keeps that stamp.
        const int boss = period(kQuote, 3, 0, 0, QStringLiteral("boss"));
        // This row ended in January, so it is not listed and is never audited.
        const int hidden = add_receivable({"2026-01-01", "2026-01-31", kEast, 4, "货款"});
        auto w = open();
        enter(w.get(), kWest, "9");
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_5"));
        // The unsaved row was given up (after asking) and is not audited.
        QCOMPARE(answers().lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        QCOMPARE(count(), 4);
        QCOMPARE(stored(none, "auditor").toString(), QStringLiteral("admin"));
        QCOMPARE(stored(empty, "auditor").toString(), QStringLiteral("admin"));
        QCOMPARE(stored(boss, "auditor").toString(), QStringLiteral("boss"));
        QVERIFY(stored(hidden, "auditor").isNull());
        QVERIFY(!w->model()->isDirty());

        answers().clear();
        // Unaudit asks nothing. Every listed row's auditor becomes empty text, including boss's.
        fixtures::click(w.get(), QStringLiteral("pushButton_8"));
        QCOMPARE(answers().messages.size(), 0);
        for (int id : {none, empty, boss}) {
            QVERIFY(!stored(id, "auditor").isNull());
            QCOMPARE(stored(id, "auditor").toString(), QString());
        }
        // The unlisted row stays null through both the audit and the unaudit.
        QVERIFY(stored(hidden, "auditor").isNull());
    }

    // A row changed elsewhere since the grid was read: the audit writes nothing and names it.
    void auditOfRowsChangedElsewhere()
    {
        add_kinds();
        const int a = period(kEast, 1);
        const int b = period(kWest, 2);
        const int c = period(kQuote, 3);
        auto w = open();
        // Row 2 is changed after the grid was read.
        QVERIFY(sql::exec("update receivable set remarks=? where id=?", {QStringLiteral("别处"), b}));
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_5"));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(),
                 QStringLiteral("第2行已在别处修改或删除，没有保存任何修改！请撤销或重新查询后再修改。"));
        // None of the three rows is stamped in the table.
        for (int id : {a, b, c})
            QVERIFY(stored(id, "auditor").isNull());
        // The stamps stay in the grid, unsaved.
        QVERIFY(w->model()->isDirty());
        QCOMPARE(w->model()->text(0, 12), QStringLiteral("admin"));
    }

    void auditDeclinedKeepsEdits()
    {
        add_kinds();
        const int a = period(kEast, 1);
        auto w = open();
        w->model()->setCell(0, 3, 5.0);
        // No to dropping the pending edit stops the audit: nothing is stamped and the 5 stays.
        answers().buttons.enqueue(QMessageBox::No);
        fixtures::click(w.get(), QStringLiteral("pushButton_5"));
        QVERIFY(stored(a, "auditor").isNull());
        QCOMPARE(w->model()->text(0, 3), QStringLiteral("5"));
    }

    void rights_data() { ledger_rights_rows(side()); }
    void rights() { checkRights(); }

    // ---- delete ------------------------------------------------------------------

    void deleteRefusals()
    {
        add_kinds();
        period(kEast, 1, 0, 0, QStringLiteral("boss"));
        auto w = open();
        // Delete is pressed with no row selected.
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("请先选择一行！"));
        select(w.get(), 0);
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("权限提示"));
        // A row audited by boss cannot be deleted, and the table is unchanged.
        QCOMPARE(answers().lastText(), QStringLiteral("已经审核，不能删除！"));
        QCOMPARE(count(), 1);
    }

    void deleteAnswers_data()
    {
        QTest::addColumn<int>("confirm");      // 删除当前行 answer
        QTest::addColumn<int>("others");       // answer to saving the other edits (0: not asked)
        QTest::addColumn<bool>("othersValid"); // the other edits pass the row checks
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("othersWritten");
        QTest::addColumn<bool>("othersKept");  // still pending in the grid
        // No deletes nothing and asks nothing more. The other edits and the new row stay pending.
        QTest::newRow("No keeps every other edit") << int(QMessageBox::No) << 0 << true << false << false << true;
        // Yes twice: the row goes, and the other edits and the new row are written.
        QTest::newRow("Yes, save the others too") << int(QMessageBox::Yes) << int(QMessageBox::Yes) << true << true
                                                  << true << false;
        // Yes, then No: the row goes and the other edits are reverted.
        QTest::newRow("Yes, revert the others") << int(QMessageBox::Yes) << int(QMessageBox::No) << true << true
                                                << false << false;
        // With x in row 1's money the row check refuses, so nothing is deleted or written and
        // every edit stays.
        QTest::newRow("Yes, others refused by the check")
            << int(QMessageBox::Yes) << int(QMessageBox::Yes) << false << false << false << true;
    }
    void deleteAnswers()
    {
        QFETCH(int, confirm);
        QFETCH(int, others);
        QFETCH(bool, othersValid);
        QFETCH(bool, deleted);
        QFETCH(bool, othersWritten);
        QFETCH(bool, othersKept);
        add_kinds();
        const int doomed = period(kEast, 100);
        const int edited = period(kWest, 200);
        auto w = open();
        LedgerModel *m = w->model();
        // An edit on row 0, the row to be deleted.
        m->setCell(0, 8, QStringLiteral("own edit"));
        // Either a valid 250, or text that fails the row checks.
        m->setCell(1, 3, othersValid ? QVariant(250.0) : QVariant(QStringLiteral("x")));
        enter(w.get(), kQuote, "7");
        select(w.get(), 0);
        answers().clear();
        answers().buttons.enqueue(QMessageBox::StandardButton(confirm));
        if (others)
            answers().buttons.enqueue(QMessageBox::StandardButton(others));
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        // value() gives an empty message when none was recorded at that place.
        QCOMPARE(answers().messages.value(0).title, QStringLiteral("删除当前行"));
        QCOMPARE(answers().messages.value(0).text, QStringLiteral("确定删除此行？"));
        if (others)
            QCOMPARE(answers().messages.value(1).title, QStringLiteral("保存提示"));
        else
            QCOMPARE(answers().messages.size(), 1);
        // doomed is gone only when the deletion went through.
        QCOMPARE(count("id=?", {doomed}), deleted ? 0 : 1);
        QCOMPARE(stored(edited, "money").toDouble(), othersWritten ? 250.0 : 200.0);
        // The new kQuote row is written only together with the other edits.
        QCOMPARE(count("company=?", {kQuote}), othersWritten ? 1 : 0);
        if (othersKept) {
            QCOMPARE(m->rowCount(), 3);
            QVERIFY(m->isInserted(2));
            QVERIFY(m->isDirty(m->index(1, 3)));
            // The row picked for deletion is not even marked as removed.
            QVERIFY(!m->isRemoved(0));
            QCOMPARE(m->text(0, 8), QStringLiteral("own edit"));
        } else {
            QVERIFY(!m->isDirty());
        }
        if (!othersValid)
            QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        // Whichever answers were given, the totals use the named-sum wording after a delete.
        QVERIFY(w->totalsText().startsWith(QStringLiteral("金额合计")));
    }

    void deleteAnUnsavedRow()
    {
        add_kinds();
        period(kEast, 100);
        auto w = open();
        enter(w.get(), kWest, "5");
        w->model()->setCell(0, 8, QStringLiteral("kept"));
        // Row 1 is the appended row.
        select(w.get(), 1);
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        // Deleting it leaves the table untouched, and the edit on row 0 stays.
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(count(), 1);
        QCOMPARE(w->model()->text(0, 8), QStringLiteral("kept"));
    }

    // ---- interest ----------------------------------------------------------------

    void interest_data() { ledger_interest_rows(); }
    void interest() { checkInterest(); }

    void interestFollowsTheBinding()
    {
        add_kinds();
        const int late = add_info("2026-04-19", kEast, 10000);  // 45 days after the end
        const int later = add_info("2026-05-04", kEast, 10000); // 60 days
        // Kind 投标, whose interest follows the funds binding.
        add_receivable({"2026-02-01", kToday, kEast, 10000, "投标"});
        auto w = open(QStringLiteral("投标"));
        LedgerModel *m = w->model();
        // Binding the record late gives 90 on 10000 at 45 days.
        m->setCell(0, 6, late);
        QVERIFY(qAbs(m->text(0, 7).toDouble() - 90) < 1e-6);
        // Binding later gives 162 at 60 days.
        m->setCell(0, 6, later);
        QVERIFY(qAbs(m->text(0, 7).toDouble() - 162) < 1e-6);
        // Doubling the amount doubles the interest, from 162 to 324.
        m->setCell(0, 3, 20000.0);
        QVERIFY(qAbs(m->text(0, 7).toDouble() - 324) < 1e-6);
        m->setCell(0, 1, QStringLiteral("2026-03-20"));  // 45 days now
        // 180 is twice 90, the 45-day figure, because the amount is now 20000.
        QVERIFY(qAbs(m->text(0, 7).toDouble() - 180) < 1e-6);
        // Saved as computed.
        const int id = m->data(m->index(0, m->idColumn())).toInt();
        w->saveInPlace();
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QVERIFY(qAbs(stored(id, "interest").toDouble() - 180) < 1e-6);
        // The edited end date is saved along with the interest.
        QCOMPARE(stored(id, "date_end").toString(), QStringLiteral("2026-03-20"));
    }

    // Delete on a selected funds or invoice cell unbinds it: 0 stored, the row changed, no receipt no interest.
    void deleteKeyUnbinds_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("interest");  // after the key
        // Unbinding the funds record of a 投标 row clears its interest to 0.
        QTest::newRow("funds record") << 6 << "投标" << 0.0;
        // A 货款 row keeps its 90 after losing its funds record.
        QTest::newRow("funds record, goods payments keep theirs") << 6 << "货款" << 90.0;
        // Unbinding the invoice leaves the funds binding in place, so the 90 stays.
        QTest::newRow("invoice") << 5 << "投标" << 90.0;
    }
    void deleteKeyUnbinds()
    {
        QFETCH(int, column);
        QFETCH(QString, kind);
        QFETCH(double, interest);
        add_kinds();
        const int inv = add_invoice("2026-03-05", "N1", 10000, kEast);
        const int funds = add_info("2026-04-19", kEast, 10000);  // 45 days after the end
        const int id = add_receivable({"2026-02-01", kToday, kEast, 10000, kind, inv, funds});
        // 90 is stored on the row: the 45-day figure for 10000.
        sql::exec("update receivable set interest=90");
        auto w = open(kind);
        LedgerModel *m = w->model();
        QTableView *view = w->form()->tableView;
        // Focus goes to the view so the key presses reach it.
        view->setFocus();
        // Another column: nothing.
        view->setCurrentIndex(m->index(0, 3));
        QTest::keyClick(view, Qt::Key_Delete);
        QVERIFY(!m->isDirty());
        view->setCurrentIndex(m->index(0, column));
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(answers().messages.size(), 0);
        QCOMPARE(m->text(0, column), QStringLiteral("0"));
        // The other binding keeps its id.
        QCOMPARE(m->text(0, column == 5 ? 6 : 5).toInt(), column == 5 ? funds : inv);
        QVERIFY(m->isRowDirty(0));
        QVERIFY(qAbs(m->text(0, 7).toDouble() - interest) < 1e-6);
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        // The cleared binding is stored as 0, and the interest as shown.
        QCOMPARE(stored(id, column == 5 ? "invoice_id" : "info_id").toInt(), 0);
        QVERIFY(qAbs(stored(id, "interest").toDouble() - interest) < 1e-6);
        // The record is free for another row now.
        QCOMPARE(count(column == 5 ? "invoice_id=?" : "info_id=?", {column == 5 ? inv : funds}), 0);
    }

    void deleteKeyLeavesAuditedRows()
    {
        add_kinds();
        const int funds = add_info("2026-04-19", kEast, 10000);
        // This row is audited by boss.
        add_receivable({"2026-02-01", kToday, kEast, 10000, "投标", 0, funds, QStringLiteral("boss")});
        auto w = open(QStringLiteral("投标"));
        QTableView *view = w->form()->tableView;
        view->setFocus();
        view->setCurrentIndex(w->model()->index(0, 6));
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(answers().lastTitle(), QStringLiteral("权限提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("已经审核，不能修改！"));
        // The binding stays and nothing is pending.
        QCOMPARE(w->model()->text(0, 6).toInt(), funds);
        QVERIFY(!w->model()->isDirty());
    }

    void interestWithoutAFundsRecord()
    {
        add_kinds();
        // 2026-05-04 is 60 days after the end.
        const int funds = add_info("2026-05-04", kEast, 10000);
        add_receivable({"2026-02-01", kToday, kEast, 10000, "投标", 0, funds});
        auto w = open(QStringLiteral("投标"));
        LedgerModel *m = w->model();
        // After the funds cell is pressed the interest reads 162, the 60-day figure from
        // interestFollowsTheBinding.
        QMetaObject::invokeMethod(w.get(), "on_tableView_pressed", Q_ARG(QModelIndex, m->index(0, 6)));
        QVERIFY(qAbs(m->text(0, 7).toDouble() - 162) < 1e-6);
        // A record that does not exist: no receipt, no interest.
        QVERIFY(m->setCell(0, 6, 9999));
        QCOMPARE(m->text(0, 7), QStringLiteral("0"));
    }

    // ---- commission dates ----------------------------------------------------------

    void commissionDates()
    {
        add_kinds();
        const int funds = add_info("2026-03-01", kEast, 1);
        const int funds2 = add_info("2026-03-02", kWest, 1);
        // Bound to funds and unstamped, so this row is to be stamped.
        const int stamped = add_receivable({"2026-03-01", kToday, kEast, 1, "货款", 0, funds});
        // No funds record, so the row is left at 2001-01-01.
        const int unbound = period(kWest, 2);
        Period p{"2026-03-01", kToday, kWest, 3, "货款", 0, funds2};
        p.commission = QStringLiteral("2026-01-01");
        // Bound, but already stamped 2026-01-01, so the stamp is kept.
        const int settled = add_receivable(p);
        auto w = open();
        // pushButton_9 stamps today in the grid only. The table keeps 2001-01-01 until the save.
        fixtures::click(w.get(), QStringLiteral("pushButton_9"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("操作成功！"));
        LedgerModel *m = w->model();
        // Rows are found by id rather than by position.
        const int rs = m->rowOfId(stamped), ru = m->rowOfId(unbound), rd = m->rowOfId(settled);
        QCOMPARE(m->text(rs, 9), kToday);
        QCOMPARE(m->text(ru, 9), QStringLiteral("2001-01-01"));
        QCOMPARE(m->text(rd, 9), QStringLiteral("2026-01-01"));
        QCOMPARE(stored(stamped, "date_commision").toString(), QStringLiteral("2001-01-01"));  // pending
        // Reset one row, then save.
        select(w.get(), rd);
        // pushButton_12 resets the selected row's commission date to 2001-01-01.
        fixtures::click(w.get(), QStringLiteral("pushButton_12"));
        QCOMPARE(m->text(rd, 9), QStringLiteral("2001-01-01"));
        select(w.get(), ru);
        fixtures::click(w.get(), QStringLiteral("pushButton_12"));  // no commission date: written all the same
        QCOMPARE(m->text(ru, 9), QStringLiteral("2001-01-01"));
        w->saveInPlace();
        // After the save, stamped holds today and settled has been reset in the table.
        QCOMPARE(stored(stamped, "date_commision").toString(), kToday);
        QCOMPARE(stored(settled, "date_commision").toString(), QStringLiteral("2001-01-01"));
        // Nothing left to stamp but the reset row.
        answers().clear();
        // The reset settled row is bound to funds2 and now unstamped, so it is stamped again.
        fixtures::click(w.get(), QStringLiteral("pushButton_9"));
        QCOMPARE(answers().lastText(), QStringLiteral("操作成功！"));
        w->saveInPlace();
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_9"));
        // With every bound row stamped, the mark reports nothing to do and leaves nothing pending.
        QCOMPARE(answers().lastText(), QStringLiteral("没有需要标记提成日期的行！"));
        QVERIFY(!m->isDirty());
    }

    void commissionRefusedWithAnAuditedRow()
    {
        add_kinds();
        const int funds = add_info("2026-03-01", kEast, 1);
        add_receivable({"2026-03-01", kToday, kEast, 1, "货款", 0, funds});
        // Row 2 is audited by boss and has no funds record.
        add_receivable({"2026-03-02", kToday, kWest, 1, "货款", 0, 0, "boss"});
        auto w = open();
        fixtures::click(w.get(), QStringLiteral("pushButton_9"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        // An audited row in view refuses the whole mark, even though only row 1 would be stamped.
        QCOMPARE(answers().lastText(), QStringLiteral("第2行已审核，不能修改"));
        QVERIFY(!w->model()->isDirty());
        fixtures::click(w.get(), QStringLiteral("pushButton_12"));
        // Reset needs a selected row.
        QCOMPARE(answers().lastText(), QStringLiteral("请先选择一行！"));
        select(w.get(), 1);
        fixtures::click(w.get(), QStringLiteral("pushButton_12"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("权限提示"));
        // Reset on the audited row is refused.
        QCOMPARE(answers().lastText(), QStringLiteral("已经审核，不能修改！"));
        QVERIFY(!w->model()->isDirty());
    }

    // ---- payable from a discount ----------------------------------------------------

    void payableRefusals_data()
    {
        QTest::addColumn<QVariant>("discount");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QString>("message");
        // A zero discount is refused.
        QTest::newRow("no discount") << QVariant(0.0) << kSupplier << "折扣金额必须大于零！";
        QTest::newRow("negative discount") << QVariant(-5.0) << kSupplier << "折扣金额必须大于零！";
        // Text in the discount gets the same message as a zero or negative one.
        QTest::newRow("discount not a number") << QVariant(QStringLiteral("x")) << kSupplier << "折扣金额必须大于零！";
        // Blank remarks name no company.
        QTest::newRow("no company") << QVariant(120.0) << "  " << "请选择公司！";
        // Remarks that are not a party's id-name text are refused the same way.
        QTest::newRow("not a party") << QVariant(120.0) << "月结" << "请选择公司！";
    }
    void payableRefusals()
    {
        QFETCH(QVariant, discount);
        QFETCH(QString, remarks);
        QFETCH(QString, message);
        add_kinds();
        period(kEast, 100);
        auto w = open();
        QAction *action = w->actions().first();
        action->trigger();
        // Triggered with no row selected.
        QCOMPARE(answers().lastText(), QStringLiteral("请选择一行"));
        // Column 4 holds the discount, and column 8 the remarks that name the payable's company.
        w->model()->setCell(0, 4, discount);
        w->model()->setCell(0, 8, remarks);
        select(w.get(), 0);
        answers().clear();
        action->trigger();
        QCOMPARE(answers().lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers().lastText(), message);
        // No refusal writes a payable.
        QCOMPARE(fixtures::count("select count(*) from payment"), 0);
    }

    void payableFromADiscount()
    {
        add_kinds();
        Period p{"2026-03-01", kToday, kQuote, 1000, "货款"};
        // A discount of 120, with remarks that name the supplier.
        p.discount = 120;
        p.remarks = kSupplier;
        add_receivable(p);
        auto w = open();
        select(w.get(), 0);
        g_user_name = QStringLiteral("小李");
        w->actions().first()->trigger();
        QCOMPARE(answers().lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("已生成其他应付（往来）！"));
        const QVector<sql::Row> rows = sql::rows(
            "select date_begin,date_end,company,money,remarks,inout_category,operator,invoice_id,info_id from payment");
        QCOMPARE(rows.size(), 1);
        const sql::Row &r = rows.first();
        // The payable copies both dates. Its company comes from the remarks, its money is the 120
        // discount and its remarks are the receivable's company. Its kind is 公司往来, its operator is
        // g_user_name and its invoice id is 0.
        QCOMPARE(r.value(0).toString(), QStringLiteral("2026-03-01"));
        QCOMPARE(r.value(1).toString(), kToday);
        QCOMPARE(r.value(2).toString(), kSupplier);
        QCOMPARE(r.value(3).toDouble(), 120.0);
        QCOMPARE(r.value(4).toString(), kQuote);
        QCOMPARE(r.value(5).toString(), QStringLiteral("公司往来"));
        QCOMPARE(r.value(6).toString(), QStringLiteral("小李"));
        QCOMPARE(r.value(7).toInt(), 0);
        // Generating the payable leaves the receivable grid with nothing pending.
        QVERIFY(!w->model()->isDirty());

        // A failed insert says so.
        fixtures::RefusedWrites refused(QStringLiteral("payment"));
        QVERIFY(refused.ok());
        answers().clear();
        w->actions().first()->trigger();
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        // The message begins with the failure prefix.
        QVERIFY(answers().lastText().startsWith(QStringLiteral("生成其他应付失败：")));
    }

    // ---- the party of the pickers ----------------------------------------------------

    void doubleClickChoosesTheParty()
    {
        add_kinds();
        const int east = add_info("2026-03-01", kEast, 10);
        const int west = add_info("2026-03-01", kWest, 20);
        // A kEast row bound to kWest's record.
        add_receivable({"2026-03-01", kToday, kEast, 1, "货款", 0, west});  // bound to another party's record
        period(kWest, 2);
        auto w = open();
        w->show();
        // Waits until the window is shown so visualRect gives a real position.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTableView *view = w->form()->tableView;
        const QModelIndex cell = w->model()->index(0, 6);
        const QPoint at = view->visualRect(cell).center();
        // The click selects the cell. The double-click then sets g_party_name to the row's party
        // and opens the picker.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(g_party_name, kEast);
        auto *box = view->findChild<QComboBox *>();
        QVERIFY(box);
        QCOMPARE(box->count(), 1);
        // The picker lists only kEast's record, and record_id reads the id back from the item
        // text.
        QCOMPARE(RecordPickerDelegate::record_id(box->itemText(0)), east);
        // There is no current item, because the bound kWest record is not in the list.
        QCOMPARE(box->currentIndex(), -1);
        // Closing it without a choice keeps the cell.
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();  // the view commits and closes the editor queued
        // Runs the deferred delete of the closed editor, so no combo box remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!view->findChild<QComboBox *>());
        // The cell keeps west and nothing is pending.
        QCOMPARE(w->model()->text(0, 6).toInt(), west);
        QVERIFY(!w->model()->isDirty());

        // The picker of another row lists that row's party, whoever was double-clicked last.
        view->setCurrentIndex(w->model()->index(1, 6));
        view->edit(w->model()->index(1, 6));
        box = view->findChild<QComboBox *>();
        QVERIFY(box);
        // g_party_name is still kEast, yet the list holds kWest's record.
        QCOMPARE(g_party_name, kEast);
        QCOMPARE(box->count(), 1);
        QCOMPARE(RecordPickerDelegate::record_id(box->itemText(0)), west);
    }
};

TOVAN_TEST_MAIN(tst_receivable)
#include "tst_receivable.moc"
