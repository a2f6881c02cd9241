// The invoice register: opening, entry and its day lock, the row checks and
// saving, audit, deletion, query and the rights each operation asks for.
#include "ledger_driver.h"

#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "ledger/invoice.h"
#include "ledger/ledger_model.h"
#include "ui_invoice.h"

#include <QAction>
#include <QTableView>
#include <memory>

using namespace fixtures;

namespace {
// The default entry date used by enter(); the day-lock, save and audit tests all add their
// invoices on this day, so the grid, which shows the entry date's rows, lists them.
const QString kToday = QStringLiteral("2026-03-05");
// Company entries are written as "id-name", matching the ids that init() gives add_customer and
// add_supplier; the entry and query combos compare against this exact text.
const QString kEast = QStringLiteral("1-东方超市");
// The apostrophe in this name, like the number B'2 in entryAndSave, goes through entry, saving and
// the "a quote in the name" query row, and must come back unchanged.
const QString kQuote = QStringLiteral("5-O'Brien商行");
const QString kGrain = QStringLiteral("7-粮油公司");
// The two invoice kinds, 进项 and 销项. opening shows that 进项 fills the company list with suppliers
// and 销项 fills it with customers, so the kind decides which companies count as listed.
const QString kIn = QStringLiteral("进项");
const QString kOut = QStringLiteral("销项");
}

// Each slot runs on a fresh session opened in init() and dropped in cleanup(), so rows and rights
// set in one test never reach the next.
class tst_invoice : public QObject, private LedgerDriver<invoice> {
    Q_OBJECT

public:
    // (Its rights follow the words of the shared rights table.)
    tst_invoice() : LedgerDriver(LedgerSide{QStringLiteral("invoice"), QStringLiteral("发票"), QStringLiteral("应收")}) {}

private:
    // Copies a combo's texts in index order, blank entries included, so the comparisons also check
    // the empty first item.
    static QStringList items(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Fills the entry form and presses 确定 (pushButton_11). The kind is set before the company
    // because changing the kind rebuilds comboBox_3's list, as opening shows; the company is then
    // typed as edit text, so an unlisted name reaches the row checks instead of being dropped.
    static void enter(invoice *w, const QString &kind, const QString &company, const QString &number,
                      const QString &amount, const QString &date = kToday)
    {
        w->form()->dateEdit->setDate(QDate::fromString(date, Qt::ISODate));
        w->form()->comboBox_2->setCurrentText(kind);
        w->form()->comboBox_3->setEditText(company);
        w->form()->lineEdit_2->setText(number);
        w->form()->lineEdit_3->setText(amount);
        fixtures::click(w, QStringLiteral("pushButton_11"));
    }
    // An empty result means the invoice is not audited; auditAndUnaudit and rights rely on that.
    QString checker(int id) const { return stored(id, QStringLiteral("checker")).toString(); }
    // Marks an invoice audited by writing its checker column straight to the table, without the
    // UI. It returns the id so that it can wrap add_invoice(...) in a single expression.
    static int audit(int id, const QString &who = QStringLiteral("boss"))
    {
        sql::exec(QStringLiteral("update invoice set checker=? where id=?"), {who, id});
        return id;
    }

private slots:
    void init()
    {
        // The session's own error text is shown if it fails to start, because every later step
        // needs the database.
        QVERIFY2(startSession(), qPrintable(session->error()));
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        fixtures::add_customer(5, QStringLiteral("O'Brien商行"));
        fixtures::add_supplier(7, QStringLiteral("粮油公司"));
    }
    void cleanup() { session.reset(); }

    // The 2026-03-04 invoice is not shown because the grid opens on today's rows only, so the
    // count is 0 and the total is 0.00.
    void opening()
    {
        add_invoice("2026-03-04", "A0", 9, kGrain, kIn);
        auto w = open();
        QCOMPARE(w->windowTitle(), QStringLiteral("发票管理"));
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额0.00元"));
        QTableView *view = w->form()->tableView;
        // Columns 7 and 8 stay hidden; column 7 holds the row's id, which entryAndSave reads back
        // through the model.
        QVERIFY(view->isColumnHidden(7));
        QVERIFY(view->isColumnHidden(8));
        QCOMPARE(view->columnWidth(3), 200);
        QCOMPARE(w->report_layout().columnCount, 8);
        QCOMPARE(w->report_layout().columnWidth, 90);
        // 进项 first: the suppliers; 销项: the customers.
        QCOMPARE(items(w->form()->comboBox_3), (QStringList{"", kGrain}));
        // Switching to 销项 rebuilds the company list from the customers, each after a blank first
        // entry.
        w->form()->comboBox_2->setCurrentText(kOut);
        QCOMPARE(items(w->form()->comboBox_3), (QStringList{"", kEast, kQuote}));
        // comboBox_4 is the query's kind filter, with the catch-all entry first.
        QCOMPARE(items(w->form()->comboBox_4), (QStringList{"---全部---", kIn, kOut}));
        // Only date, number and amount are edited in the grid.
        add_invoice(kToday, "A1", 5, kGrain, kIn);
        w->query();
        // Columns 3 to 6 are company, kind, operator and checker. Asking the view to edit them
        // creates no line edit or combo, so only columns 0 to 2 can be changed in the grid.
        for (int c : {3, 4, 5, 6}) {
            view->edit(w->model()->index(0, c));
            QVERIFY(!view->findChild<QLineEdit *>());
            QVERIFY(!view->findChild<QComboBox *>());
        }
    }

    void entryRefusals_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // A number of " " counts as empty, so the check trims before testing for blanks.
        QTest::newRow("no amount") << kGrain << "A1" << "" << "不能有为空内容";
        QTest::newRow("no number") << kGrain << " " << "5" << "不能有为空内容";
        QTest::newRow("no company") << "" << "A1" << "5" << "不能有为空内容";
        QTest::newRow("company not listed") << "9-别家" << "A1" << "5" << "“9-别家”不在单位列表中，请从列表中选择！";
        // Every row is entered as 进项, so a customer is not in the supplier list and gets the same
        // refusal as an unknown name.
        QTest::newRow("a customer on an input invoice") << kEast << "A1" << "5"
                                                        << "“1-东方超市”不在单位列表中，请从列表中选择！";
        // "1,5" is refused because the comma is not taken as a decimal point.
        QTest::newRow("amount not a number") << kGrain << "A1" << "1,5"
                                             << "金额“1,5”不是有效的数字（不是数字）！";
    }
    void entryRefusals()
    {
        QFETCH(QString, company);
        QFETCH(QString, number);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        auto w = open();
        enter(w.get(), kIn, company, number, amount);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(answers().lastText(), message);
        // A refusal adds no row to the grid, so a failed entry never reaches a later save.
        QCOMPARE(w->model()->rowCount(), 0);
    }

    void entryAndSave()
    {
        auto w = open();
        // Enter in an empty amount does nothing; in the number field it moves on.
        w->form()->comboBox_3->setEditText(kGrain);
        w->form()->lineEdit_2->setText(QStringLiteral("A1"));
        // With the amount still empty, Return neither adds a row nor shows any message box.
        QTest::keyClick(w->form()->lineEdit_3, Qt::Key_Return);
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(answers().messages.size(), 0);

        // The name in g_user_name becomes the operator column (录入) of each entered row.
        g_user_name = QStringLiteral("小王");
        // " A1 " is stored as "A1", so entry trims the number; 100.5 keeps its text form in the
        // grid.
        enter(w.get(), kIn, kGrain, " A1 ", "100.5");
        // Negative amounts are accepted. The total is 100.5 + (-20) = 80.50.
        enter(w.get(), kOut, kQuote, "B'2", "-20");
        QCOMPARE(answers().messages.size(), 0);
        LedgerModel *m = w->model();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->text(0, 0), kToday);
        QCOMPARE(m->text(0, 1), QStringLiteral("A1"));
        QCOMPARE(m->text(0, 2), QStringLiteral("100.5"));
        QCOMPARE(m->text(0, 3), kGrain);
        QCOMPARE(m->text(0, 4), kIn);
        QCOMPARE(m->text(0, 5), QStringLiteral("小王"));
        QCOMPARE(m->text(1, 3), kQuote);
        QCOMPARE(w->totalsText(), QStringLiteral("价税金额合计80.50元"));
        // The form is cleared but keeps date and kind.
        QCOMPARE(w->form()->comboBox_3->currentText(), QString());
        QCOMPARE(w->form()->lineEdit_2->text(), QString());
        QCOMPARE(w->form()->comboBox_2->currentText(), kOut);

        // Another day's invoice: after the save the grid shows the entry date's rows.
        enter(w.get(), kIn, kGrain, "C3", "1", "2026-03-04");
        w->form()->dateEdit->setDate(QDate(2026, 3, 5));
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(count(), 3);
        // Counting with bound values checks that the apostrophe number, the negative amount and
        // the operator were all stored exactly.
        QCOMPARE(count("company=? and invoice_no=? and money=? and jin_xiao=? and operator=?",
                       {kQuote, "B'2", -20.0, kOut, "小王"}),
                 1);
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额80.50元"));
        // Edits of stored rows are written, and only those.
        const int versionOther = version_of("invoice", m->data(m->index(1, 7)).toInt());
        m->setCell(0, 1, QStringLiteral("A1-改"));
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(count("invoice_no=?", {"A1-改"}), 1);
        QCOMPARE(version_of("invoice", m->data(m->index(1, 7)).toInt()), versionOther);
    }

    void dayLock()
    {
        // An audited 进项 invoice on today locks that kind for today.
        audit(add_invoice(kToday, "A0", 9, kGrain, kIn));
        auto w = open();
        enter(w.get(), kIn, kGrain, "A1", "5");
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("当天内容已审核，不能添加！"));
        // The one row shown is the audited invoice itself; the refused entry was not added.
        QCOMPARE(w->model()->rowCount(), 1);
        // The other kind, or another day, is open.
        answers().clear();
        enter(w.get(), kOut, kEast, "B1", "5");
        // The lock is per kind and per day. A 销项 entry today and a 进项 entry on 2026-03-06 both
        // pass, and the unsaved 03-06 row stays in the grid, giving three rows.
        enter(w.get(), kIn, kGrain, "A2", "5", "2026-03-06");
        QCOMPARE(answers().messages.size(), 0);
        QCOMPARE(w->model()->rowCount(), 3);
    }

    void saveChecks_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message");
        // Each scenario alters grid row 2, the newly entered 销项 row, so the message names row 2.
        QTest::newRow("one-part date") << "slashDate" << "第2行日期格式不正确";
        QTest::newRow("no such day") << "noSuchDay" << "第2行日期格式不正确";
        // Both a five-digit year and 2024-02-30 are refused, so dates must be real days with a
        // four-digit year.
        QTest::newRow("five-digit year") << "longYear" << "第2行日期格式不正确";
        QTest::newRow("empty number") << "emptyNumber" << "第2行不能有为空内容";
        QTest::newRow("amount not a number") << "badAmount"
                                             << "第2行“价税金额”的内容“1,5”不是有效的数字（不是数字），未保存！";
        // Here nothing is edited. The save still refuses, because the grid's first row is the
        // audited 进项 invoice; a save checks every listed row, not just the changed ones.
        QTest::newRow("audited row listed") << "audited" << "第1行已审核，不能修改";
        // "2026-3-1" is accepted as a date without zero padding. It then moves the 销项 row onto
        // 2026-03-01, where the audited 销项 invoice Z locks that kind.
        QTest::newRow("moved onto an audited day") << "lockedDay" << "第2行当天内容已审核，不能添加！";
    }
    void saveChecks()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        const int first = add_invoice(kToday, "A0", 9, kGrain, kIn);
        if (scenario == "audited")
            audit(first);
        // This audited 销项 invoice lies outside today's grid; only the lockedDay scenario reaches
        // its day.
        audit(add_invoice("2026-03-01", "Z", 1, kEast, kOut));
        auto w = open();
        enter(w.get(), kOut, kEast, "A1", "5");
        LedgerModel *m = w->model();
        if (scenario == "slashDate")
            m->setCell(1, 0, QStringLiteral("2024.01.05"));
        else if (scenario == "longYear")
            m->setCell(1, 0, QStringLiteral("10000-01-01"));
        else if (scenario == "noSuchDay")
            m->setCell(1, 0, QStringLiteral("2024-02-30"));
        else if (scenario == "emptyNumber")
            m->setCell(1, 1, QStringLiteral(" "));
        else if (scenario == "badAmount")
            m->setCell(1, 2, QStringLiteral("1,5"));
        else if (scenario == "lockedDay")
            m->setCell(1, 0, QStringLiteral("2026-3-1"));
        // The grid keeps what was typed.
        checkSaveRefused(w.get(), message, 2);
    }

    void auditAndUnaudit()
    {
        const int a = add_invoice(kToday, "A1", 10, kGrain, kIn);
        const int b = audit(add_invoice(kToday, "B1", 20, kEast, kOut), QStringLiteral("老李"));
        const int other = add_invoice("2026-03-04", "C1", 30, kGrain, kIn);
        auto w = open();
        g_user_name = QStringLiteral("小王");
        // 审核 (pushButton_5) stamps the current user on every listed row that is not yet audited. b
        // keeps 老李, and the 03-04 row is not listed, so it stays unaudited.
        fixtures::click(w.get(), QStringLiteral("pushButton_5"));
        QCOMPARE(checker(a), QStringLiteral("小王"));
        QCOMPARE(checker(b), QStringLiteral("老李"));  // already audited: kept
        QCOMPARE(checker(other), QString());          // not listed
        QCOMPARE(answers().messages.size(), 0);
        // Now the day's input invoices are locked.
        enter(w.get(), kIn, kGrain, "A2", "5");
        QCOMPARE(answers().lastText(), QStringLiteral("当天内容已审核，不能添加！"));
        // Un-auditing (pushButton_8) clears the checker on every listed row, including b, which
        // another user audited.
        fixtures::click(w.get(), QStringLiteral("pushButton_8"));
        QCOMPARE(checker(a), QString());
        QCOMPARE(checker(b), QString());
        QCOMPARE(checker(other), QString());
    }

    // Each row supplies a right's name and the button that needs it, built from the 应收 words of
    // this side.
    void rights_data() { ledger_rights_rows(side()); }
    void rights()
    {
        QFETCH(QString, power);
        QFETCH(QString, button);
        const int a = add_invoice(kToday, "A1", 10, kGrain, kIn);
        // The 取消审核 button needs an audited row, or pressing it would have nothing to undo.
        if (button == "pushButton_8")
            audit(a);
        auto w = open();
        select(w.get(), 0);
        w->model()->setCell(0, 1, QStringLiteral("x"));
        pressWithout(w.get(), power, button);
        // pressWithout can fail the test itself; returning early keeps later checks from piling on
        // the same failure.
        if (QTest::currentTestFailed())
            return;
        // Without the right nothing is written: the stored number is still A1, the checker is
        // unchanged, and the grid keeps the unsaved "x".
        QCOMPARE(count("invoice_no='A1'"), 1);
        QCOMPARE(checker(a), button == "pushButton_8" ? QStringLiteral("boss") : QString());
        QCOMPARE(w->model()->text(0, 1), QStringLiteral("x"));
        // 确定 and 查询 ask for no right.
        g_user_power.clear();
        answers().clear();
        enter(w.get(), kOut, kEast, "A2", "5");
        QCOMPARE(answers().messages.size(), 0);
    }

    void deletion()
    {
        const int a = add_invoice(kToday, "A1", 10, kGrain, kIn);
        // b is audited, so deleting it is refused whatever the answer.
        const int b = audit(add_invoice(kToday, "B1", 20, kEast, kOut));
        auto w = open();
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        // With no row selected, 删除 asks for a selection before anything else.
        QCOMPARE(answers().lastText(), QStringLiteral("请先选择一行！"));
        select(w.get(), 1);
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("权限提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("已经审核，不能删除！"));
        select(w.get(), 0);
        // Queues the answer for the confirmation box. No keeps both rows in the table and in the
        // grid.
        answers().buttons << QMessageBox::No;
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("删除当前行"));
        QCOMPARE(count(), 2);
        QCOMPARE(w->model()->rowCount(), 2);
        answers().buttons << QMessageBox::Yes;
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(count("id=?", {a}), 0);
        QCOMPARE(count("id=?", {b}), 1);
        // Only b's 20 remains, so the total is 20.00.
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额20.00元"));
    }

    void query_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("numbers");
        // The range set in query() is 1 to 31 March, so LATE (April) is never returned.
        QTest::newRow("every kind") << "---全部---" << "金额" << "" << QStringList{"A1", "A2", "B1", "Q1"};
        QTest::newRow("input only") << "进项" << "金额" << "" << QStringList{"A1", "A2"};
        // Amounts match on their whole part: 120.75 finds A1 (120.99) and B1 (120).
        QTest::newRow("whole part of the amount") << "---全部---" << "金额" << "120.75" << QStringList{"A1", "B1"};
        // Text that is not a number is taken as 0, which matches A2's 0.5.
        QTest::newRow("amount not a number") << "---全部---" << "金额" << "abc" << QStringList{"A2"};
        QTest::newRow("customer") << "---全部---" << "客户" << kEast << QStringList{"B1"};
        QTest::newRow("a quote in the name") << "销项" << "客户" << kQuote << QStringList{"Q1"};
        // Company matching is exact, so part of the supplier's name finds nothing.
        QTest::newRow("part of a name finds nothing") << "---全部---" << "供应商" << "粮油" << QStringList{};
    }
    void query()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, content);
        QFETCH(QStringList, numbers);
        add_invoice("2026-03-02", "A1", 120.99, kGrain, kIn);
        add_invoice("2026-03-03", "A2", 0.5, kGrain, kIn);
        add_invoice("2026-03-03", "B1", 120, kEast, kOut);
        add_invoice("2026-03-04", "Q1", 7, kQuote, kOut);
        add_invoice("2026-04-01", "LATE", 120, kEast, kOut);
        auto w = open();
        w->form()->comboBox_4->setCurrentText(kind);
        w->form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        w->form()->dateEdit_3->setDate(QDate(2026, 3, 31));
        w->form()->comboBox->setCurrentText(field);
        w->form()->comboBox_5->setEditText(content);
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QStringList got;
        double total = 0;
        for (int r = 0; r < w->model()->rowCount(); ++r) {
            got << w->model()->text(r, 1);
            total += w->model()->text(r, 2).toDouble();
        }
        got.sort();
        QCOMPARE(got, numbers);
        // The totals line is the sum of the shown amounts to two decimals. For A1 and B1 that is
        // 120.99 + 120 = 240.99.
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额%1元").arg(QString::number(total, 'f', 2)));
        // After the query, the button's text and enabled state are restored.
        QCOMPARE(w->form()->pushButton_7->text(), QStringLiteral("查询"));
        QVERIFY(w->form()->pushButton_7->isEnabled());
    }

    void queryFieldLists()
    {
        auto w = open();
        QComboBox *field = w->form()->comboBox;
        // The content list is empty for 金额 and is refilled each time the field changes.
        QCOMPARE(items(w->form()->comboBox_5), QStringList{});
        field->setCurrentText(QStringLiteral("客户"));
        QCOMPARE(items(w->form()->comboBox_5), (QStringList{"", kEast, kQuote}));
        field->setCurrentText(QStringLiteral("供应商"));
        // For 供应商 the list holds the customer entries, then a second blank and the supplier.
        QCOMPARE(items(w->form()->comboBox_5), (QStringList{"", kEast, kQuote, "", kGrain}));
        field->setCurrentText(QStringLiteral("金额"));
        QCOMPARE(items(w->form()->comboBox_5), QStringList{});
    }

    void revertTotals()
    {
        add_invoice(kToday, "A1", 10, kGrain, kIn);
        auto w = open();
        enter(w.get(), kIn, kGrain, "A2", "5");
        w->model()->setCell(0, 2, 12.0);
        // 撤销 (pushButton_4) drops the unsaved entry and the edited amount, reloading the stored
        // row and its 10.00 total.
        fixtures::click(w.get(), QStringLiteral("pushButton_4"));
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->model()->text(0, 2), QStringLiteral("10"));
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额10.00元"));
    }

    void failedQuerySaysSo()
    {
        add_invoice(kToday, "A1", 10, kGrain, kIn);
        auto w = open();
        // Marks the coming SQL errors as expected. Renaming the operator column then makes the
        // query's SQL fail.
        testenv::expect_sql_failures();
        QVERIFY(sql::exec(QStringLiteral("alter table invoice rename column operator to entered_by")));
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(answers().lastText().startsWith(QStringLiteral("查询失败：")));
        // A failed query leaves the grid empty and still resets the button.
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(w->form()->pushButton_7->text(), QStringLiteral("查询"));
    }

    // A day lock that cannot be read refuses the entry, saying why.
    void failedDayLockRefuses()
    {
        auto w = open();
        testenv::expect_sql_failures();
        // With the checker column renamed, the lock cannot be read. The entry is refused rather
        // than allowed, and the refusal explains why.
        QVERIFY(sql::exec(QStringLiteral("alter table invoice rename column checker to checker_old")));
        enter(w.get(), kIn, kGrain, "A1", "5");
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(answers().lastText().startsWith(QStringLiteral("无法读取审核状态")));
        QCOMPARE(w->model()->rowCount(), 0);
    }
};

TOVAN_TEST_MAIN(tst_invoice)
#include "tst_invoice.moc"
