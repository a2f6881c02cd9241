// Receivables and payables tracking: the summary with normal and overdue
// parties and their latest receipt, the details and the month, the filters
// (a quote in a name filters on that text), totals over every row, the
// export of the report shown, and a statement that fails.
#include "ledger_fixtures.h"

#include "csv/export.h"
#include "process/process.h"
#include "sql/sql.h"
#include "ledger/payment_info.h"
#include "ledger/receivable_info.h"
#include "ui_payment_info.h"
#include "ui_receivable_info.h"

#include <QFile>
#include <QTableView>
#include <memory>

using namespace fixtures;

namespace {

// Customer names in the code-dash-name form that ledger rows carry as their company. The
// apostrophe in kC checks that a quote inside a name is treated as plain text, both in the name
// filter and in the name combo box.
const QString kA = QStringLiteral("1-甲超市");
const QString kB = QStringLiteral("2-乙食堂");
const QString kC = QStringLiteral("3-丙'商行");
const QString kD = QStringLiteral("4-丁店");
const QString kE = QStringLiteral("5-戊");
const QString kF = QStringLiteral("6-己");
const QString kNobody = QStringLiteral("9-无名氏");
const QString kRenamed = QStringLiteral("1-旧名");  // customer 1 under an earlier name: no customer now
// The kind every report counts with the windows' first choices. The 投标 row below and the 公司往来
// payable stay out of the reports for that reason.
const QString kGoods = QStringLiteral("货款");

// Supplier names for the payables test. kEast is a customer: only the payables details list its
// row. The quote in kVeg mirrors kC.
const QString kGrain = QStringLiteral("7-粮油公司");
const QString kMeat = QStringLiteral("8-肉联厂");
const QString kVeg = QStringLiteral("9-蔬菜's");
const QString kEast = QStringLiteral("1-东方超市");

// A cell as the grid shows it: empty for NULL.
QString cell(const QAbstractItemModel *m, int row, int column)
{
    // A NULL variant reads as an empty string, so expected tables write "" for a NULL cycle just
    // as for an empty field.
    const QVariant v = m->index(row, column).data(Qt::DisplayRole);
    return v.isNull() ? QString() : v.toString();
}

QStringList rowOf(const QAbstractItemModel *m, int row)
{
    // One displayed row across every column the model has, so a comparison also catches an extra
    // or a missing column.
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << cell(m, row, c);
    return out;
}

QVector<QStringList> table(const QAbstractItemModel *m)
{
    // Walks rowCount, which for a query model covers only the rows fetched so far;
    // totalsOverEveryRow therefore also checks canFetchMore.
    QVector<QStringList> out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << rowOf(m, r);
    return out;
}

// "company|end" of every row, in order.
QStringList keys(const QAbstractItemModel *m, int endColumn = 2)
{
    // In the details reports column 2 is the end date. A key such as "1-甲超市|2024-02-09" therefore
    // tells apart two rows of one company.
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << cell(m, r, 0) + QLatin1Char('|') + cell(m, r, endColumn);
    return out;
}

QStringList firstColumn(const QAbstractItemModel *m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << cell(m, r, 0);
    return out;
}

QStringList headers(const QAbstractItemModel *m)
{
    // The horizontal header labels, compared against each report's expected column names.
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

} // namespace

// init builds a fresh Session before each test function and cleanup drops it, so no ledger data
// carries over from one test to the next.
class tst_tracking : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;

    // The session's scripted answers. Tests queue file names in saveNames and read the recorded
    // messages, titles and texts back from it.
    testenv::Answerer &answers() { return session->answers; }

    // Adds one receivable row through add_receivable and returns its result. invoice and info take
    // what add_invoice and add_info return; 0 leaves the row without either, and the details then
    // show 0 amounts and 2001-01-01 as the receipt date.
    static int rec(const QString &company, const QString &begin, const QString &end, double money, int invoice = 0,
                   int info = 0, const QString &kind = kGoods, double discount = 0, const QString &remarks = QString())
    {
        Period p{begin, end, company, money, kind, invoice, info};
        p.discount = discount;
        p.remarks = remarks;
        return add_receivable(p);
    }

    // The customers and receivables of the customer-side tests (statistics date 2024-03-10).
    static void customerLedger()
    {
        // Two kinds are listed, so the kind combo box has two entries. The 999 row of 投标 checks
        // that only the chosen kind is counted.
        add_kinds({kGoods, QStringLiteral("投标")});
        add_category("category_customer", QStringLiteral("超市"));
        add_category("category_customer", QStringLiteral("食堂"));
        add_employee(QStringLiteral("张三"));
        add_employee(QStringLiteral("李四"));
        // A QVariant(QVariant::Int) cycle and a QVariant(QVariant::String) accountant are NULLs. 丙
        // thus has no payment cycle, and 丁, 戊 and 己 have no accountant. cooperate 0 makes 丙 the
        // only customer that is not cooperating.
        const struct {
            int code;
            const char *name;
            QVariant cycle;
            const char *area;
            const char *category;
            QVariant accountant;
            int cooperate;
        } customers[] = {
            {1, "甲超市", 30, "A", "超市", QStringLiteral("张三"), 1},
            {2, "乙食堂", 31, "B", "食堂", QStringLiteral("李四"), 1},
            {3, "丙'商行", QVariant(QVariant::Int), "A", "超市", QStringLiteral("张三"), 0},
            {4, "丁店", 15, "C", "", QVariant(QVariant::String), 1},
            {5, "戊", 20, "A", "", QVariant(QVariant::String), 1},
            {6, "己", 30, "B", "", QVariant(QVariant::String), 1},
        };
        // Each customer is added by code and bare name. set_party then writes its cycle, area,
        // category, accountant under the key "accoutant", and its cooperation flag.
        for (const auto &c : customers) {
            fixtures::add_customer(c.code, QString::fromUtf8(c.name));
            set_party("customer", c.code,
                      {{"cycle", c.cycle},
                       {"area", QString::fromUtf8(c.area)},
                       {"category", QString::fromUtf8(c.category)},
                       {"accoutant", c.accountant},
                       {"cooperate", c.cooperate}});
        }
        // Receipts not bound to a period: the latest receipt of 甲 and 丙.
        add_info("2024-02-09", kA, 50);
        // This receipt is dated after the statistics date. The summary still takes it as 丙's
        // latest receipt and counts it as within 30 days.
        add_info("2024-03-20", kC, 5);
        rec(kA, "2024-02-01", "2024-02-09", 100, 0, 0, kGoods, 0, QStringLiteral("备注"));
        rec(kA, "2024-03-01", "2024-03-11", 40);                               // ends after the date
        rec(kA, "2024-01-01", "2024-01-31", 999, 0, 0, QStringLiteral("投标"));  // another kind
        // 乙's row carries an invoice of 210, a receipt of 50 dated a day before the period ends,
        // and a discount of 5. Its summary balance is 200 − 50 = 150, so the discount is not
        // subtracted there.
        rec(kB, "2024-02-01", "2024-02-09", 200, add_invoice("2024-02-09", "I2", 210, kB),
            add_info("2024-02-08", kB, 50), kGoods, 5);
        rec(kC, "2024-02-20", "2024-03-01", 10);
        // 80 owed and 80 received settles the row. Together with the zero row below, 戊 has a
        // balance of 0 and 0 open days.
        rec(kE, "2024-02-01", "2024-02-20", 80, 0, add_info("2024-03-01", kE, 80));  // settled
        rec(kE, "2024-02-21", "2024-02-28", 0);                                     // nothing owed: settled
        // 150 received against 100 owed leaves the row open and gives 己 a balance of 100 − 150 =
        // −50.
        rec(kF, "2024-02-01", "2024-03-01", 100, 0, add_info("2024-03-05", kF, 150)); // overpaid
        // This receipt is booked under another company but bound to the row. The details show its
        // 30 and mark the row settled, while 丁's summary shows no latest receipt.
        rec(kD, "2024-02-10", "2024-02-29", 30, 0, add_info("2024-03-02", QStringLiteral("别处"), 30));
        // Rows of companies that are no customer. Only the details list them, sorted ahead of the
        // customers.
        rec(kNobody, "2024-01-01", "2024-01-15", 7);
        rec(kRenamed, "2024-01-01", "2024-01-20", 3);
    }

    // Empties the recorded answers, builds the receivables window without a parent and sets the
    // statistics date. The caller owns the returned window.
    std::unique_ptr<receivable_info> openReceivables(const QDate &date = QDate(2024, 3, 10))
    {
        answers().clear();
        auto w = std::make_unique<receivable_info>(nullptr);
        w->form()->dateEdit->setDate(date);
        return w;
    }

private slots:
    // Runs before every test function with a Session fixed on 2024-03-10. The test stops at once
    // if setup failed, reporting the session's error.
    void init()
    {
        session = std::make_unique<fixtures::Session>(QDate(2024, 3, 10));
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    // Drops the session after each test function so the next one starts from an empty ledger.
    void cleanup() { session.reset(); }

    // ---- receivables ---------------------------------------------------------

    void receivablesOpening()
    {
        customerLedger();
        // Opening alone fills the grid with the summary; no button is clicked.
        auto w = openReceivables();
        QCOMPARE(w->windowTitle(), QStringLiteral("应收款跟踪"));
        QCOMPARE(w->form()->dateEdit->date(), QDate(2024, 3, 10));  // today
        QCOMPARE(w->form()->comboBox->count(), 2);
        QCOMPARE(w->form()->comboBox_6->itemText(0), QStringLiteral("--全部--"));
        QCOMPARE(w->form()->comboBox_6->itemText(2), QStringLiteral("食堂"));
        QCOMPARE(w->form()->comboBox_7->itemText(1), QStringLiteral("张三"));
        // The name box starts with an empty item, then lists the customers in code order, so item
        // 3 is 丙.
        QCOMPARE(w->form()->comboBox_8->itemText(0), QString());
        QCOMPARE(w->form()->comboBox_8->itemText(3), kC);
        QVERIFY(w->form()->progressBar->isHidden());
        QCOMPARE(w->model()->rowCount(), 6);  // the summary, every customer
        QCOMPARE(w->shown(), TrackingWindow::Report::Summary);
        QCOMPARE(w->form()->tableView->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void receivablesSummary()
    {
        customerLedger();
        auto w = openReceivables();
        // Open days run from the end of a party's oldest open row to the date. For example, 甲's
        // row ending 2024-02-09 gives 30 days at 2024-03-10. A party turns 逾期 once the days reach
        // its cycle: 30 against 30 is overdue, 30 against 乙's 31 is normal. 2001-01-01 is shown
        // where a party has no receipt.
        QVERIFY(w->summary());
        QCOMPARE(headers(w->model()),
                 (QStringList{"客户", "应收金额", "回款周期", "未回款天数", "是否正常", "未回区间", "最近回款日",
                              "30日内回款", "应收类别", "对账员", "所属区域"}));
        const QVector<QStringList> expected{
            // 30 days against a cycle of 30: overdue; its receipt 30 days ago counts as within 30 days.
            {kA, "100", "30", "30", "逾期", "2024-02-01至2024-02-09", "2024-02-09", "是", "货款", "张三", "A"},
            // A cycle one day longer: normal; a receipt 31 days ago is not within 30 days.
            {kB, "150", "31", "30", "正常", "2024-02-01至2024-02-09", "2024-02-08", "否", "货款", "李四", "B"},
            // No cycle: overdue with any open row; a receipt after the date counts as within 30 days.
            {kC, "10", "", "9", "逾期", "2024-02-20至2024-03-01", "2024-03-20", "是", "货款", "张三", "A"},
            // No rows and no receipt.
            {kD, "0", "15", "0", "正常", "", "2001-01-01", "否", "", "", "C"},
            // Settled rows count neither in the balance nor in the days.
            {kE, "0", "20", "0", "正常", "", "2024-03-01", "是", "", "", "A"},
            // Overpaid: open, and lowers the balance.
            {kF, "-50", "30", "9", "正常", "2024-02-01至2024-03-01", "2024-03-05", "是", "货款", "", "B"},
        };
        QCOMPARE(table(w->model()), expected);
        // The total is 100 + 150 + 10 + 0 + 0 − 50 = 210, printed with two decimals.
        QCOMPARE(w->totalsText(), QStringLiteral("应收总金额210.00元"));
        // Each report sets its own column widths: 200 for the party column and 100 for the open
        // range in the summary.
        QCOMPARE(w->form()->tableView->columnWidth(0), 200);
        QCOMPARE(w->form()->tableView->columnWidth(5), 100);
    }

    // A NULL (丙 has no payment cycle) shows empty on either backend, in the grid and in the export.
    void nullShowsEmpty()
    {
        customerLedger();
        auto w = openReceivables();
        QVERIFY(w->summary());
        // Row 2 is 丙, whose NULL cycle reads empty, while 乙's cycle in row 1 reads 31.
        QCOMPARE(w->model()->index(2, 0).data().toString(), kC);
        QCOMPARE(w->model()->index(2, 2).data().toString(), QString());
        QCOMPARE(w->model()->index(1, 2).data().toString(), QStringLiteral("31"));
        const QString path = session->env.dir() + "/summary.csv";
        // The queued name answers the save dialog, so the export writes straight to this file.
        answers().saveNames << path;
        QVERIFY(w->exportRows());
        const QStringList lines = QString::fromLocal8Bit(fixtures::read_file(path)).split('\n');
        QCOMPARE(lines.at(3).split(',').mid(0, 4), (QStringList{kC, "10", "", "9"}));
    }

    void receivablesSummaryFilters_data()
    {
        // Each data row gives a filter combo box by object name, the text to choose, and the
        // customers the summary must list at 2024-03-10.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("customers");
        QTest::newRow("正常") << "comboBox_3" << "正常" << QStringList{kB, kD, kE, kF};
        QTest::newRow("逾期") << "comboBox_3" << "逾期" << QStringList{kA, kC};
        // 大于零 keeps balances above zero: 甲 100, 乙 150 and 丙 10. It drops 丁 and 戊 at 0 and 己 at
        // −50.
        QTest::newRow("大于零") << "comboBox_4" << "大于零" << QStringList{kA, kB, kC};
        QTest::newRow("合作") << "comboBox_2" << "合作" << QStringList{kA, kB, kD, kE, kF};
        QTest::newRow("暂未合作") << "comboBox_2" << "暂未合作" << QStringList{kC};
        QTest::newRow("area") << "comboBox_5" << "B" << QStringList{kB, kF};
        QTest::newRow("category") << "comboBox_6" << "超市" << QStringList{kA, kC};
        QTest::newRow("accountant") << "comboBox_7" << "张三" << QStringList{kA, kC};
        QTest::newRow("a quote in the name") << "comboBox_8" << kC << QStringList{kC};
        // The name box takes typed text. Blanks around a name are trimmed before matching, but a
        // part of a name, as in the next row, matches nothing.
        QTest::newRow("blanks around the name") << "comboBox_8" << "  " + kB + " " << QStringList{kB};
        QTest::newRow("part of a name") << "comboBox_8" << "3-丙" << QStringList{};
        // The settled filter works only on the details, so the summary keeps all six customers.
        QTest::newRow("settled: details only") << "comboBox_10" << "是" << QStringList{kA, kB, kC, kD, kE, kF};
    }
    void receivablesSummaryFilters()
    {
        QFETCH(QString, control);
        QFETCH(QString, choice);
        QFETCH(QStringList, customers);
        customerLedger();
        auto w = openReceivables();
        w->findChild<QComboBox *>(control)->setCurrentText(choice);
        QVERIFY(w->summary());
        QCOMPARE(firstColumn(w->model()), customers);
        // No filter choice may raise a message box.
        QCOMPARE(answers().messages.size(), 0);
    }

    void receivablesDetails()
    {
        customerLedger();
        auto w = openReceivables();
        // pushButton_3 runs the details report.
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(w->shown(), TrackingWindow::Report::Details);
        QCOMPARE(headers(w->model()),
                 (QStringList{"客户", "开始日期", "结束日期", "应收金额", "折扣", "发票金额", "回款金额", "回款日期",
                              "回款天数", "是否结清", "备注", "应收类别", "操作员"}));
        // Receipt days run from the period end to the bound receipt date: 丁 2024-02-29 to
        // 2024-03-02 is 2, 戊 2024-02-20 to 2024-03-01 is 10 in leap February, and 己 is 4. 甲's 40
        // row ending after the date and its 投标 row are absent.
        const QVector<QStringList> expected{
            // A row of no customer sorts first.
            {kNobody, "2024-01-01", "2024-01-15", "7", "0", "0", "0", "2001-01-01", "0", "否", "", "货款", "admin"},
            {kRenamed, "2024-01-01", "2024-01-20", "3", "0", "0", "0", "2001-01-01", "0", "否", "", "货款", "admin"},
            {kA, "2024-02-01", "2024-02-09", "100", "0", "0", "0", "2001-01-01", "0", "否", "备注", "货款", "admin"},
            // A receipt before the period end: 0 days.
            {kB, "2024-02-01", "2024-02-09", "200", "5", "210", "50", "2024-02-08", "0", "否", "", "货款", "admin"},
            {kC, "2024-02-20", "2024-03-01", "10", "0", "0", "0", "2001-01-01", "0", "否", "", "货款", "admin"},
            {kD, "2024-02-10", "2024-02-29", "30", "0", "0", "30", "2024-03-02", "2", "是", "", "货款", "admin"},
            {kE, "2024-02-01", "2024-02-20", "80", "0", "0", "80", "2024-03-01", "10", "是", "", "货款", "admin"},
            {kE, "2024-02-21", "2024-02-28", "0", "0", "0", "0", "2001-01-01", "0", "是", "", "货款", "admin"},
            {kF, "2024-02-01", "2024-03-01", "100", "0", "0", "150", "2024-03-05", "4", "否", "", "货款", "admin"},
        };
        QCOMPARE(table(w->model()), expected);
        // 7 + 3 + 100 + 200 + 10 + 30 + 80 + 0 + 100 = 530 owed, 210 invoiced, and 50 + 30 + 80 +
        // 150 = 310 received.
        QCOMPARE(w->totalsText(), QStringLiteral("应收总金额530.00元，发票总金额210.00元，回款总金额310.00元"));
        // The remarks column, column 10, gets 150 in the details.
        QCOMPARE(w->form()->tableView->columnWidth(10), 150);
    }

    void receivablesDetailFilters_data()
    {
        QTest::addColumn<QStringList>("choices");  // control=choice pairs
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("positive amounts") << QStringList{"comboBox_4=大于零"}
                                          << QStringList{kNobody + "|2024-01-15", kRenamed + "|2024-01-20",
                                                         kA + "|2024-02-09", kB + "|2024-02-09", kC + "|2024-03-01",
                                                         kD + "|2024-02-29", kE + "|2024-02-20", kF + "|2024-03-01"};
        // comboBox_9 picks the column that 大于零 tests. With 回款金额 only rows with a receipt above
        // zero remain: 乙 50, 丁 30, 戊 80, 己 150.
        QTest::newRow("positive receipts") << QStringList{"comboBox_4=大于零", "comboBox_9=回款金额"}
                                           << QStringList{kB + "|2024-02-09", kD + "|2024-02-29", kE + "|2024-02-20",
                                                          kF + "|2024-03-01"};
        // 丁 and 戊 are fully received, and 戊's zero row owes nothing. 己, though overpaid, counts as
        // open in the next row.
        QTest::newRow("settled") << QStringList{"comboBox_10=是"}
                                 << QStringList{kD + "|2024-02-29", kE + "|2024-02-20", kE + "|2024-02-28"};
        QTest::newRow("open") << QStringList{"comboBox_10=否"}
                              << QStringList{kNobody + "|2024-01-15", kRenamed + "|2024-01-20", kA + "|2024-02-09",
                                             kB + "|2024-02-09", kC + "|2024-03-01", kF + "|2024-03-01"};
        // 合作 needs a cooperating customer. 无名氏 and 旧名 therefore drop out, as does 丙, which does
        // not cooperate.
        QTest::newRow("cooperating drops rows of no customer")
            << QStringList{"comboBox_2=合作", "comboBox_10=否"}
            << QStringList{kA + "|2024-02-09", kB + "|2024-02-09", kF + "|2024-03-01"};
        QTest::newRow("area") << QStringList{"comboBox_5=C"} << QStringList{kD + "|2024-02-29"};
        QTest::newRow("a quote in the name") << QStringList{"comboBox_8=" + kC} << QStringList{kC + "|2024-03-01"};
        // The 正常/逾期 choice belongs to the summary alone.
        QTest::newRow("overdue has no effect here") << QStringList{"comboBox_3=逾期", "comboBox_5=C"}
                                                    << QStringList{kD + "|2024-02-29"};
        // A row counts when it ends on or before the date. At 2024-02-09 the two rows ending that
        // day stay and every later one drops.
        QTest::newRow("an earlier date") << QStringList{"date=2024-02-09"}
                                         << QStringList{kNobody + "|2024-01-15", kRenamed + "|2024-01-20",
                                                        kA + "|2024-02-09", kB + "|2024-02-09"};
    }
    void receivablesDetailFilters()
    {
        QFETCH(QStringList, choices);
        QFETCH(QStringList, rows);
        customerLedger();
        auto w = openReceivables();
        for (const QString &c : choices) {
            // section splits at the first '='; section(1) takes everything after it as the value.
            const QString control = c.section('=', 0, 0), choice = c.section('=', 1);
            if (control == "date")
                w->form()->dateEdit->setDate(QDate::fromString(choice, Qt::ISODate));
            else
                w->findChild<QComboBox *>(control)->setCurrentText(choice);
        }
        QVERIFY(w->details());
        QCOMPARE(keys(w->model()), rows);
    }

    void receivablesMonth()
    {
        customerLedger();
        auto w = openReceivables(QDate(2024, 2, 10));
        // pushButton_4 runs the report for the month holding the date, here 2024-02-01 to
        // 2024-02-29.
        fixtures::click(w.get(), QStringLiteral("pushButton_4"));
        QCOMPARE(w->shown(), TrackingWindow::Report::Month);
        QCOMPARE(headers(w->model()),
                 (QStringList{"客户", "开始日期", "结束日期", "应收金额", "发票金额", "回款金额", "应收类别", "操作员"}));
        // A customer's rows in the month merge into one. 戊's 80 row and 0 row give 2024-02-01 to
        // 2024-02-28 and 80. 丙, whose row ends in March, and 己 still appear with empty fields,
        // while rows of no customer do not.
        const QVector<QStringList> expected{
            {kA, "2024-02-01", "2024-02-09", "100", "0", "0", "货款", "admin"},
            {kB, "2024-02-01", "2024-02-09", "200", "210", "50", "货款", "admin"},
            {kC, "", "", "0", "0", "0", "", ""},
            {kD, "2024-02-10", "2024-02-29", "30", "0", "30", "货款", "admin"},  // the last day of a leap February
            {kE, "2024-02-01", "2024-02-28", "80", "0", "80", "货款", "admin"},
            {kF, "", "", "0", "0", "0", "", ""},
        };
        QCOMPARE(table(w->model()), expected);
        // 100 + 200 + 30 + 80 = 410 owed, and 50 + 30 + 80 = 160 received, with 丁's 30 counted
        // although booked under another company.
        QCOMPARE(w->totalsText(), QStringLiteral("应收总金额410.00元，发票总金额210.00元，回款总金额160.00元"));
        // Filters of the summary and the details have no effect here.
        w->form()->comboBox_3->setCurrentText(QStringLiteral("逾期"));
        w->form()->comboBox_10->setCurrentText(QStringLiteral("是"));
        w->form()->comboBox_4->setCurrentText(QStringLiteral("大于零"));
        QVERIFY(w->month());
        QCOMPARE(w->model()->rowCount(), 6);
        // The area filter does apply: area A keeps 甲, 丙 and 戊.
        w->form()->comboBox_5->setCurrentText(QStringLiteral("A"));
        QVERIFY(w->month());
        QCOMPARE(firstColumn(w->model()), (QStringList{kA, kC, kE}));
    }

    void monthRange_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::newRow("leap February") << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("February") << QDate(2023, 2, 28) << QDate(2023, 2, 1) << QDate(2023, 2, 28);
        QTest::newRow("April") << QDate(2024, 4, 30) << QDate(2024, 4, 1) << QDate(2024, 4, 30);
        QTest::newRow("December") << QDate(2024, 12, 1) << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    }
    void monthRange()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // monthOf returns the first and last day of the date's month as first and second.
        const auto range = TrackingWindow::monthOf(date);
        QCOMPARE(range.first, first);
        QCOMPARE(range.second, last);
    }

    void withoutKinds()
    {
        // No kinds are added here. The kind box stays empty, and 甲's 100 row counts in no report:
        // the summary shows 0, the details nothing, and the totals zero.
        fixtures::add_customer(1, QStringLiteral("甲超市"));
        fixtures::add_customer(2, QStringLiteral("乙食堂"));
        rec(kA, "2024-02-01", "2024-02-09", 100);
        auto w = openReceivables();
        QCOMPARE(w->form()->comboBox->count(), 0);
        QCOMPARE(firstColumn(w->model()), (QStringList{kA, kB}));
        QCOMPARE(cell(w->model(), 0, 1), QStringLiteral("0"));
        QVERIFY(w->details());
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(w->totalsText(), QStringLiteral("应收总金额0.00元，发票总金额0.00元，回款总金额0.00元"));
    }

    void failedStatementSaysSo()
    {
        customerLedger();
        auto w = openReceivables();
        testenv::expect_sql_failures();
        // After the rename, the details query no longer finds its operator column and fails. The
        // window then shows an error box titled 错误提示 with text starting 查询失败：, empties the grid
        // and zeroes the totals.
        QVERIFY(sql::exec(QStringLiteral("alter table receivable rename column operator to entered_by")));
        QVERIFY(!w->details());
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(answers().lastText().startsWith(QStringLiteral("查询失败：")));
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(w->totalsText(), QStringLiteral("应收总金额0.00元，发票总金额0.00元，回款总金额0.00元"));
    }

    // ---- payables ------------------------------------------------------------

    void payables()
    {
        add_kinds({kGoods, QStringLiteral("投标")});
        add_category("category_supplier", QStringLiteral("粮油"));
        add_category("category_supplier", QStringLiteral("肉类"));
        fixtures::add_supplier(7, QStringLiteral("粮油公司"), QStringLiteral("粮油"));
        fixtures::add_supplier(8, QStringLiteral("肉联厂"), QStringLiteral("肉类"));
        fixtures::add_supplier(9, QStringLiteral("蔬菜's"), QStringLiteral("蔬菜"));
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        set_party("supplier", 7, {{"cycle", 10}, {"accoutant", QStringLiteral("张三")}});
        set_party("supplier", 8, {{"cycle", QVariant(QVariant::Int)}, {"cooperate", 0}});
        set_party("supplier", 9, {{"cycle", 5}});
        // 粮油's first payable has an invoice P1 of 100 and a bound payment whose 30, add_info's
        // fourth argument, reaches the 付款金额 column.
        add_payment({"2024-04-01", "2024-04-05", kGrain, 100, kGoods, add_invoice("2024-04-05", "P1", 100, kGrain, "进项"),
                     add_info("2024-04-06", kGrain, 0, 30)});
        add_payment({"2024-04-01", "2024-04-14", kGrain, 50, kGoods});
        add_payment({"2024-04-10", "2024-04-10", kMeat, 20, kGoods, 0, add_info("2024-04-11", kMeat, 0, 20)});
        add_payment({"2024-04-11", "2024-04-16", kMeat, 9, kGoods});                  // ends after the date
        add_payment({"2024-04-01", "2024-04-02", kEast, 5, kGoods});                  // a customer's payable
        add_payment({"2024-04-01", "2024-04-02", kGrain, 500, QStringLiteral("公司往来")});  // no listed kind

        answers().clear();
        payment_info w(nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("应付款跟踪"));
        QCOMPARE(w.form()->comboBox_5->itemText(0), QStringLiteral("全部"));
        QCOMPARE(w.form()->comboBox_6->itemText(3), kVeg);
        w.form()->dateEdit->setDate(QDate(2024, 4, 15));
        // pushButton runs the payables summary at 2024-04-15.
        fixtures::click(&w, QStringLiteral("pushButton"));
        QCOMPARE(headers(w.model()),
                 (QStringList{"供应商", "应付金额", "付款周期", "未付款天数", "是否正常", "应付类别", "对账员"}));
        // 粮油 owes 100 + 50 − 30 = 120 and has 10 days open from 2024-04-05, which reaches its
        // cycle of 10, so it is overdue. 肉联厂's 20 row is fully paid and its 9 row ends after the
        // date, giving 0.
        QCOMPARE(table(w.model()), (QVector<QStringList>{{kGrain, "120", "10", "10", "逾期", "货款", "张三"},
                                                          {kMeat, "0", "", "0", "正常", "", ""},
                                                          {kVeg, "0", "5", "0", "正常", "", ""}}));
        QCOMPARE(w.totalsText(), QStringLiteral("应付总金额120.00元"));
        // One day fewer than the cycle: normal.
        set_party("supplier", 7, {{"cycle", 11}});
        w.summary();
        QCOMPARE(cell(w.model(), 0, 4), QStringLiteral("正常"));
        w.form()->comboBox_3->setCurrentText(QStringLiteral("逾期"));
        w.summary();
        QCOMPARE(w.model()->rowCount(), 0);
        w.form()->comboBox_3->setCurrentText(QStringLiteral("全部"));
        w.form()->comboBox_4->setCurrentText(QStringLiteral("大于零"));
        w.summary();
        // 大于零 leaves only 粮油 at 120.
        QCOMPARE(firstColumn(w.model()), QStringList{kGrain});

        // Details: a customer's payable is listed while no supplier condition applies.
        fixtures::click(&w, QStringLiteral("pushButton_3"));
        QCOMPARE(headers(w.model()),
                 (QStringList{"供应商", "开始日期", "结束日期", "应付金额", "发票金额", "付款金额", "应付类别", "操作员"}));
        // Rows sort by company, so 东方超市 comes first. 肉联厂's 9 row ends after the date, and the 公司往来
        // row is of no listed kind.
        QCOMPARE(keys(w.model()), (QStringList{kEast + "|2024-04-02", kGrain + "|2024-04-05", kGrain + "|2024-04-14",
                                               kMeat + "|2024-04-10"}));
        QCOMPARE(rowOf(w.model(), 1), (QStringList{kGrain, "2024-04-01", "2024-04-05", "100", "100", "30", "货款", "admin"}));
        // 5 + 100 + 50 + 20 = 175 owed, 100 invoiced, and 30 + 20 = 50 paid.
        QCOMPARE(w.totalsText(), QStringLiteral("应付总金额175.00元，发票总金额100.00元，付款总金额50.00元"));
        // 合作 drops 东方超市, which is no supplier, and 肉联厂, whose cooperate is 0.
        w.form()->comboBox_2->setCurrentText(QStringLiteral("合作"));
        w.details();
        QCOMPARE(keys(w.model()), (QStringList{kGrain + "|2024-04-05", kGrain + "|2024-04-14"}));
        w.form()->comboBox_2->setCurrentText(QStringLiteral("全部"));
        w.form()->comboBox_5->setCurrentText(QStringLiteral("肉类"));
        w.details();
        QCOMPARE(keys(w.model()), QStringList{kMeat + "|2024-04-10"});
        w.form()->comboBox_5->setCurrentText(QStringLiteral("全部"));
        // The surrounding blanks are trimmed, and 蔬菜's has no payable rows, so the details come
        // out empty.
        w.form()->comboBox_6->setEditText(" " + kVeg + " ");
        w.details();
        QCOMPARE(w.model()->rowCount(), 0);
        w.summary();
        QCOMPARE(firstColumn(w.model()), QStringList{});  // 大于零 still chosen
        w.form()->comboBox_4->setCurrentText(QStringLiteral("全部"));
        w.summary();
        QCOMPARE(firstColumn(w.model()), QStringList{kVeg});

        // The month of the date: rows ending up to the 30th of April, suppliers only.
        w.form()->comboBox_6->setEditText(QString());
        fixtures::click(&w, QStringLiteral("pushButton_4"));
        // April runs from the 1st to the 30th. 150 = 100 + 50, and 29 = 20 + 9 because the 9 row
        // ends 2024-04-16, inside April though after the date. 东方超市's row is not listed.
        QCOMPARE(table(w.model()),
                 (QVector<QStringList>{{kGrain, "2024-04-01", "2024-04-14", "150", "100", "30", "货款", "admin"},
                                       {kMeat, "2024-04-10", "2024-04-16", "29", "0", "20", "货款", "admin"},
                                       {kVeg, "", "", "0", "0", "0", "", ""}}));
        // 150 + 29 = 179 owed; the invoices and payments match the details.
        QCOMPARE(w.totalsText(), QStringLiteral("应付总金额179.00元，发票总金额100.00元，付款总金额50.00元"));
        QCOMPARE(answers().messages.size(), 0);
    }

    // Totals cover every row, also beyond the first batch a query model fetches.
    void totalsOverEveryRow()
    {
        add_kinds({kGoods});
        fixtures::add_supplier(7, QStringLiteral("粮油公司"));
        QVector<sql::Row> rows;
        // 600 rows of 1.25 give the 750 total checked below.
        for (int i = 0; i < 600; ++i)
            rows << sql::Row{"2024-01-01", "2024-01-02", kGrain, 1.25, kGoods, "admin"};
        // The rows go straight into the payment table with only the listed columns filled.
        QVERIFY(sql::insert_rows("payment", {"date_begin", "date_end", "company", "money", "inout_category", "operator"},
                                 rows, 100));
        payment_info w(nullptr);
        // 2024-03-01 lies after every row's end date, so all 600 rows count.
        w.form()->dateEdit->setDate(QDate(2024, 3, 1));
        QVERIFY(w.details());
        QCOMPARE(w.model()->rowCount(), 600);
        // Every row is fetched, so rowCount, the totals and the export all see 600.
        QVERIFY(!w.model()->canFetchMore());
        QCOMPARE(w.totalsText(), QStringLiteral("应付总金额750.00元，发票总金额0.00元，付款总金额0.00元"));

        // The export writes every column of the report shown and every row.
        const QString path = session->env.dir() + "/details.csv";
        answers().saveNames << path;
        QVERIFY(w.exportRows());
        QVERIFY(w.form()->progressBar->isHidden());
        QStringList lines = QString::fromLocal8Bit(fixtures::read_file(path)).split('\n');
        QCOMPARE(lines.takeLast(), QString());  // the last line ends in a line break
        // One header line plus 600 data lines.
        QCOMPARE(lines.size(), 601);
        QCOMPARE(lines.first(), QStringLiteral("供应商,开始日期,结束日期,应付金额,发票金额,付款金额,应付类别,操作员"));
        // 1.25 keeps its decimals, while the absent invoice and payment amounts print as 0.
        QCOMPARE(lines.last(), kGrain + ",2024-01-01,2024-01-02,1.25,0,0,货款,admin");
        // The summary exports in its own shape.
        QVERIFY(w.summary());
        // Each export takes one queued name, so another is queued for the summary.
        answers().saveNames << path;
        QVERIFY(w.exportRows());
        lines = QString::fromLocal8Bit(fixtures::read_file(path)).split('\n');
        QCOMPARE(lines.at(0), QStringLiteral("供应商,应付金额,付款周期,未付款天数,是否正常,应付类别,对账员"));
        QCOMPARE(lines.at(1).split(',').size(), 7);
        // Cancelled: nothing happens.
        QVERIFY(!w.exportRows());
        QCOMPARE(answers().messages.size(), 0);
    }
};

TOVAN_TEST_MAIN(tst_tracking)
#include "tst_tracking.moc"
