// Receipt write-off: customer and note lists, write-off and revoke, export.
#include "fixtures.h"
#include "writeoff_cases.h"
#include "testenv.h"

#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "sales/sell_ispay.h"
#include "ui_sell_ispay.h"

#include <QCheckBox>
#include <QFile>
#include <memory>

using namespace fixtures;

// Each test builds its own Session in init and drops it in cleanup, so rows added by one test
// never reach the next.
class tst_sell_ispay : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;


private slots:
    void init()
    {
        // The session's date is the day that unpaid days are counted to. 2026-03-10 less the note
        // dates gives 5 days for shd20260305-1-1 and 2 days for shd20260308-1-1.
        session = std::make_unique<Session>(QDate(2026, 3, 10));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_customer(2, QStringLiteral("西城食堂"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
        // The two lines of the first note give 2 × 4 + 1 × 1.5 = 9.50, the amount expected for it.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 1, 1.5);
        // With the update below, this note is worth (1 + 1) × 3 + 0.5 × 1 = 6.50 rather than 3.
        // Customer 1 then owes 9.50 + 6.50 = 16.00.
        add_sell_line("shd20260308-1-1", "2026-03-08", 1, 10, 1, 3);
        // Extras of the temporary and urgent notes count in a note's value.
        QVERIFY(sql::exec("update sell set ispay=1,price_add=0.5 where sell_no='shd20260308-1-1'"));
    }
    void cleanup()
    {
        session.reset();
    }

    // Each expected list ends with the entry of the totals row: an empty text, or 合计： in the count
    // column. Customer 2 has no notes, yet it is listed with 0 and 0.00.
    void writeOffAndRevoke()
    {
        WriteOffCase c;
        // This is a factory rather than a window, so the shared check can open as many fresh
        // windows as it needs.
        c.open = [] { return std::make_unique<sell_ispay>(); };
        c.title = QStringLiteral("应收账款");
        c.partyLabel = QStringLiteral("客户名称");
        c.firstParty = QStringLiteral("1-东方超市");
        c.countHeader = QStringLiteral("送货单数量");
        c.daysHeader = QStringLiteral("未回款天数");
        c.table = QStringLiteral("sell_ispay");
        c.numberColumn = QStringLiteral("sell_no");
        c.partyCodes = QStringList{"1", "2", ""};
        c.partyNames = QStringList{"东方超市", "西城食堂", ""};
        c.partyCounts = QStringList{"2", "0", "合计："};
        c.partyAmounts = QStringList{"16.00", "0.00", "16.00"};
        c.documents = QStringList{"shd20260305-1-1", "shd20260308-1-1", ""};
        c.lineCounts = QStringList{"2", "1", ""};
        c.amounts = QStringList{"9.50", "6.50", ""};
        c.days = QStringList{"5", "2", ""};
        c.daysPaid = QStringList{"0", "2", ""};
        c.paidBy = QStringList{"admin", "", ""};
        // Once the first note is written off, only its 9.50 counts as paid, both for customer 1
        // and in the total.
        c.paidParties = QStringList{"1", ""};
        c.paidAmounts = QStringList{"9.50", "9.50"};
        c.paidDocuments = QStringList{"shd20260305-1-1", ""};
        c.unpaidParties = QStringList{"1", "2", ""};
        c.unpaidCounts = QStringList{"1", "0", "合计："};
        c.unpaidDocuments = QStringList{"shd20260308-1-1", ""};
        c.daysAllPaid = QStringList{"0", "0", ""};
        c.daysRevoked = QStringList{"5", "0", ""};
        check_write_off_and_revoke(c, session->answers);
    }

    // The party list under each paid filter: a party without notes, one with
    // a paid and an unpaid note, one whose notes are all paid.
    void partyListByPaidFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QStringList>("amounts");
        // Customer 3, added by the test, has one note of 2 × 4 = 8.00. The total is 16.00 + 0.00 +
        // 8.00 = 24.00.
        QTest::newRow("all") << "" << QStringList{"1", "2", "3", ""} << QStringList{"2", "0", "1", "合计："}
                             << QStringList{"16.00", "0.00", "8.00", "24.00"};
        // Under the paid filter, customer 1 counts only its written-off 9.50 note. Customer 3
        // counts its note once, although the note has two write-off rows. Customer 2 has no notes
        // and is left out.
        QTest::newRow("paid") << QStringLiteral("已收款") << QStringList{"1", "3", ""}
                              << QStringList{"1", "1", "合计："} << QStringList{"9.50", "8.00", "17.50"};
        // Under the unpaid filter, customer 1 keeps its 6.50 note and customer 2 is still listed
        // with nothing. Customer 3 drops out because its only note is paid.
        QTest::newRow("unpaid") << QStringLiteral("未收款") << QStringList{"1", "2", ""}
                                << QStringList{"1", "0", "合计："} << QStringList{"6.50", "0.00", "6.50"};
    }
    void partyListByPaidFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, counts);
        QFETCH(QStringList, amounts);
        add_customer(3, QStringLiteral("南苑酒店"));
        add_sell_line("shd20260306-3-1", "2026-03-06", 3, 10, 2, 4);
        // The two write-off rows for one note check that a duplicate does not count that note
        // twice.
        QVERIFY(sql::exec("insert into sell_ispay (sell_no,date,input) values ('shd20260306-3-1','2026-03-07','admin'),"
                          "('shd20260306-3-1','2026-03-08','admin'),('shd20260305-1-1','2026-03-07','admin')"));
        sell_ispay w;
        // A start date of 2026-03-01 puts every note of the test in range.
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.form()->comboBox_2->setCurrentText(filter);
        w.query_customers();
        QTableView *customers = w.form()->tableWidget_2;
        QCOMPARE(fixtures::column(customers, 0), codes);
        QCOMPARE(fixtures::column(customers, 2), counts);
        QCOMPARE(fixtures::column(customers, 3), amounts);
        // One customer by its code.
        w.form()->comboBox->setCurrentText(QStringLiteral("3-南苑酒店"));
        w.query_customers();
        // Under the unpaid filter customer 3 has nothing left, so the first row is the totals row
        // with an empty code.
        QCOMPARE(fixtures::column(customers, 0).mid(0, 1), filter == QStringLiteral("未收款") ? QStringList{""}
                                                                                             : QStringList{"3"});
    }

    void exportNotes()
    {
        sell_ispay w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        // Lists the notes of customer 1, which the export then reads from the grid.
        w.query_notes(1);
        const QString path = session->env.dir() + "/notes.csv";
        // The queued name answers the save dialog that the export button opens.
        session->answers.saveNames << path;
        QTest::mouseClick(w.form()->pushButton_4, Qt::LeftButton);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
        // The 经办人 and 选择 fields are empty because no note has been written off in this test.
        QCOMPARE(lines, (QStringList{"送货单号,日期,品种数量,金额,未回款天数,经办人,选择",
                                     "shd20260305-1-1,2026-03-05,2,9.50,5,,", "shd20260308-1-1,2026-03-08,1,6.50,2,,"}));
    }
};

TOVAN_TEST_MAIN(tst_sell_ispay)
#include "tst_sell_ispay.moc"
