// The commission report: personal and group rates, settled and unsettled
// periods, a customer with the same salesman twice, the totals, opening on
// today, and a statement that fails.
#include "ledger_fixtures.h"

#include "process/process.h"
#include "sql/sql.h"
#include "ledger/commision.h"
#include "ui_commision.h"

#include <QSqlQueryModel>
#include <QTableView>
#include <memory>

using namespace fixtures;

namespace {

// Party texts in code-name form, matching the customers set up in ledger().
const QString kA = QStringLiteral("1-甲");
const QString kB = QStringLiteral("2-乙");
const QString kC = QStringLiteral("3-丙");
const QString kD = QStringLiteral("4-丁");
const QString kE = QStringLiteral("5-戊");
const QString kLi = QStringLiteral("小李");
const QString kWang = QStringLiteral("老王");

// Turns every cell into a string, null cells into empty strings, so a blank report column compares
// as "".
QVector<QStringList> table(const QAbstractItemModel *m)
{
    QVector<QStringList> out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QVariant v = m->index(r, c).data();
            row << (v.isNull() ? QString() : v.toString());
        }
        out << row;
    }
    return out;
}

} // namespace

class tst_commision : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;

    // Adds one period running from 2024-01-01 to end; a negative income adds no funds record, and
    // the commission date is the day the period was settled.
    static int rec(const QString &company, const QString &end, double money, double discount, double income,
                   const QString &commission, const QString &kind = QStringLiteral("货款"))
    {
        Period p{QStringLiteral("2024-01-01"), end, company, money, kind};
        p.discount = discount;
        p.commission = commission;
        // The funds record is dated on the period end and bound to it through infoId.
        if (income >= 0)
            p.infoId = add_info(end, company, income);
        return add_receivable(p);
    }

    // Customers of 小李 (and 老王), and their periods.
    static void ledger()
    {
        add_employee(kLi);
        add_employee(kWang);
        const struct {
            int code;
            const char *name;
            QString salesman1, salesman2;
            double rate1, rate2;
            int invoice;
        } customers[] = {
            {1, "甲", kLi, kWang, 2, 1, 1},    // takes invoices: factor 0.94
            {2, "乙", kWang, kLi, 0, 1.5, 0},  // 小李 earns the group commission
            {3, "丙", kLi, kLi, 3, 1, 0},      // 小李 twice
            {4, "丁", kLi, QString(), 0, 0, 0}, // a personal rate of 0
            {5, "戊", kWang, kWang, 5, 5, 0},  // not 小李's
        };
        for (const auto &c : customers) {
            fixtures::add_customer(c.code, QString::fromUtf8(c.name));
            set_party("customer", c.code,
                      {{"salesman1", c.salesman1},
                       {"salesman2", c.salesman2},
                       {"commision1", c.rate1},
                       {"commision2", c.rate2},
                       {"invoice", c.invoice}});
        }
        // Periods marked with this date are the unsettled ones.
        const QString none = QStringLiteral("2001-01-01");
        // 1000 - 100 = 900, times 0.94 = 846, times 2 / 100 = 16.92.
        rec(kA, "2024-02-29", 1000, 100, 1000, "2024-03-05");  // (1000 - 100) × 0.94 × 2 / 100
        rec(kA, "2024-03-10", 500, 0, -1, none);               // unsettled
        rec(kA, "2024-03-11", 700, 0, 700, "2024-04-02");      // settled after the range
        rec(kB, "2024-03-15", 200, 0, 200, "2024-03-20", QStringLiteral("投标"));  // any kind counts
        // (100 - 10) × 3 / 100 = 2.7 personal, and × 1 / 100 = 0.9 group, because 小李 is both
        // salesmen of 丙.
        rec(kC, "2024-03-01", 100, 10, 100, "2024-03-31");
        rec(kC, "2024-03-02", 50, 0, -1, none);
        rec(kD, "2024-03-03", 300, 0, 300, "2024-03-10");
        rec(kA, "2024-03-04", 80, 0, -1, "2024-03-06");               // no funds record bound: not listed
        rec(QStringLiteral("1-旧甲"), "2024-03-05", 90, 0, 90, "2024-03-06");  // the name changed since
        rec(kE, "2024-03-06", 60, 0, 60, "2024-03-07");
    }

private slots:
    void init()
    {
        session = std::make_unique<fixtures::Session>(QDate(2024, 3, 10));
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    void cleanup() { session.reset(); }

    void report()
    {
        ledger();
        commision w(nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("业务员提成明细"));
        QCOMPARE(w.form()->comboBox->currentText(), kLi);
        w.form()->dateEdit->setDate(QDate(2024, 3, 1));
        w.form()->dateEdit_2->setDate(QDate(2024, 3, 31));
        // The range runs from 2024-03-01 to 2024-03-31: settled periods fall in by their settle
        // date, and unsettled ones are listed too.
        fixtures::click(&w, QStringLiteral("pushButton"));
        // Rows run by period end; a customer with 小李 as both salesmen gives a personal row and
        // then a group row, and unsettled rows show 0 income and 0 commission.
        const QVector<QStringList> expected{
            {"2024-02-29", kA, "1000", "100", "1000", "0.94", "2", "0", "16.92"},
            {"2024-03-01", kC, "100", "10", "100", "1", "3", "0", "2.7"},
            {"2024-03-01", kC, "100", "10", "100", "1", "0", "1", "0.9"},
            {"2024-03-02", kC, "50", "0", "0", "1", "3", "0", "0"},
            {"2024-03-02", kC, "50", "0", "0", "1", "0", "1", "0"},
            {"2024-03-03", kD, "300", "0", "300", "1", "0", "0", "0"},
            {"2024-03-10", kA, "500", "0", "0", "0.94", "2", "0", "0"},
            {"2024-03-15", kB, "200", "0", "200", "1", "0", "1.5", "3"},
        };
        QCOMPARE(table(w.model()), expected);
        // A personal rate of 0 counts with the group commissions.
        QCOMPARE(w.totalsText(), QStringLiteral("个人提成金额19.62元，团队提成金额3.90元，总提成金额23.52元"));
        QCOMPARE(w.model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("提成金额"));
        QCOMPARE(w.form()->tableView->columnWidth(1), 200);
        QCOMPARE(w.form()->pushButton->text(), QStringLiteral("查询"));

        // The other salesman.
        w.form()->comboBox->setCurrentText(kWang);
        // run_query rebuilds the rows for the salesman now picked, with the same date range.
        w.run_query();
        QCOMPARE(w.model()->rowCount(), 5);  // 甲 group, 乙 personal, 戊 twice, 甲's unsettled group
        QCOMPARE(w.model()->index(0, 1).data().toString(), kA);
    }

    void openingShowsToday()
    {
        ledger();
        commision w(nullptr);
        // Both dates open on the session date, so the first query runs without a click.
        QCOMPARE(w.form()->dateEdit->date(), QDate(2024, 3, 10));
        QCOMPARE(w.form()->dateEdit_2->date(), QDate(2024, 3, 10));
        QStringList dates;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            dates << w.model()->index(r, 0).data().toString();
        // The unsettled periods, and the period settled today.
        QCOMPARE(dates, (QStringList{"2024-03-02", "2024-03-02", "2024-03-03", "2024-03-10"}));
        QCOMPARE(w.report_layout().columnCount, 10);
        QCOMPARE(w.report_layout().pageLeft, 15);
        QCOMPARE(w.report_layout().columnWidths, (QVector<int>{30, 80, 220, 70, 70, 70, 40, 40, 40, 65}));
        QVERIFY(w.form()->progressBar->isHidden());
    }

    void factorAndRounding_data()
    {
        QTest::addColumn<int>("invoice");
        QTest::addColumn<double>("income");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("commission");
        QTest::newRow("takes invoices") << 1 << 1000.0 << 100.0 << 2.0 << "16.92";
        // Without invoices the factor is 1: 900 × 2 / 100 = 18.
        QTest::newRow("no invoices") << 0 << 1000.0 << 100.0 << 2.0 << "18";
        // 333.33 × 1.5 / 100 = 4.99995, which rounds to 5.00 and shows as 5.
        QTest::newRow("rounded to cents") << 0 << 333.33 << 0.0 << 1.5 << "5";
        // (50 - 80) × 10 / 100 = -3; a negative result is kept, not clamped.
        QTest::newRow("discount above the receipt") << 0 << 50.0 << 80.0 << 10.0 << "-3";
    }
    void factorAndRounding()
    {
        QFETCH(int, invoice);
        QFETCH(double, income);
        QFETCH(double, discount);
        QFETCH(double, rate);
        QFETCH(QString, commission);
        add_employee(kLi);
        fixtures::add_customer(1, QStringLiteral("甲"));
        set_party("customer", 1, {{"salesman1", kLi}, {"commision1", rate}, {"invoice", invoice}});
        // Settled on the session date, so the single row falls inside the range the window opens
        // on.
        rec(kA, "2024-03-10", income, discount, income, "2024-03-10");
        commision w(nullptr);
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.model()->index(0, 8).data().toString(), commission);
    }

    // A salesman's name is bound: a quote in it is part of the name.
    void quoteInTheSalesmansName()
    {
        const QString name = QStringLiteral("O'Neil");
        add_employee(name);
        // A second employee whose name is the part before the quote: choosing it must find no
        // rows, so names are matched whole.
        add_employee(QStringLiteral("O"));
        fixtures::add_customer(1, QStringLiteral("甲"));
        set_party("customer", 1, {{"salesman1", name}, {"commision1", 2.0}});
        rec(kA, "2024-03-10", 100, 0, 100, "2024-03-10");
        commision w(nullptr);
        QCOMPARE(w.form()->comboBox->currentText(), name);
        QCOMPARE(w.model()->rowCount(), 1);
        // 100 × 2 / 100 = 2.00 personal and nothing for the group.
        QCOMPARE(w.totalsText(), QStringLiteral("个人提成金额2.00元，团队提成金额0.00元，总提成金额2.00元"));
        w.form()->comboBox->setCurrentText(QStringLiteral("O"));
        QVERIFY(w.run_query());
        QCOMPARE(w.model()->rowCount(), 0);
    }

    void manyRowsAreAllCounted()
    {
        add_employee(kLi);
        fixtures::add_customer(1, QStringLiteral("甲"));
        set_party("customer", 1, {{"salesman1", kLi}, {"commision1", 1.0}});
        QVector<sql::Row> rows;
        for (int i = 0; i < 700; ++i)
            rows << sql::Row{"2024-01-01", "2024-03-01", kA, 100.0, 0.0, 0, 0, "2001-01-01", "货款", "admin"};
        QVERIFY(sql::insert_rows("receivable", {"date_begin", "date_end", "company", "money", "discount", "invoice_id",
                                                "info_id", "date_commision", "inout_category", "operator"},
                                 rows, 100));
        commision w(nullptr);
        QCOMPARE(w.model()->rowCount(), 700);
        // QSqlQueryModel fetches rows in batches, so this checks the report fetched them all and
        // not only the first batch.
        QVERIFY(!w.model()->canFetchMore());
        QCOMPARE(w.makeReport().lines.size(), 700);
    }

    void failedStatementSaysSo()
    {
        ledger();
        commision w(nullptr);
        // Cleared so the last message checked below comes from this failure only.
        session->answers.clear();
        testenv::expect_sql_failures();
        // Renaming the settle-date column makes the report's statement fail on its next run.
        QVERIFY(sql::exec(QStringLiteral("alter table receivable rename column date_commision to settled_on")));
        QVERIFY(!w.run_query());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("查询失败：")));
        // After a failure the table is empty, the totals drop to zero, and the query button can be
        // pressed again.
        QCOMPARE(w.model()->rowCount(), 0);
        QCOMPARE(w.totalsText(), QStringLiteral("个人提成金额0.00元，团队提成金额0.00元，总提成金额0.00元"));
        QVERIFY(w.form()->pushButton->isEnabled());
    }
};

TOVAN_TEST_MAIN(tst_commision)
#include "tst_commision.moc"
