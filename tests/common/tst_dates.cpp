// The one reader of dates typed or imported as text, as a table: the forms
// it takes ("-" or "/", one- or two-digit month and day, a four-digit year,
// a time part dropped) and the forms it refuses.
#include "testenv.h"

#include "common/dates.h"

#include <QtTest>

// Table-driven test of dates::read: each row of readsDates_data must read as the given date, and
// each row of refusesDates_data as an invalid date.
class tst_dates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testenv::watch_messages(); }

    void readsDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        // One date written in several forms, so these rows differ only in how the text is written.
        const QDate march5(2026, 3, 5);
        QTest::newRow("as stored") << "2026-03-05" << march5;
        QTest::newRow("one-digit month and day") << "2026-3-5" << march5;
        QTest::newRow("one-digit month") << "2026-3-05" << march5;
        QTest::newRow("one-digit day") << "2026-03-5" << march5;
        QTest::newRow("slashes") << "2026/3/5" << march5;
        QTest::newRow("slashes, two digits") << "2026/03/05" << march5;
        QTest::newRow("end of February") << "2026/02/28" << QDate(2026, 2, 28);
        QTest::newRow("leap day") << "2024-2-29" << QDate(2024, 2, 29);
        QTest::newRow("end of the year") << "2026-12-31" << QDate(2026, 12, 31);
        QTest::newRow("time dropped") << "2026-03-05 10:00" << march5;
        QTest::newRow("time with seconds dropped") << "2026-1-5 00:00:00" << QDate(2026, 1, 5);
        QTest::newRow("blanks around") << "  2026-3-5  " << march5;
        // The two ends of the four-digit year range; five-digit years are refused below.
        QTest::newRow("first year of four digits") << "1000-01-01" << QDate(1000, 1, 1);
        QTest::newRow("last year of four digits") << "9999-12-31" << QDate(9999, 12, 31);
    }
    void readsDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const QDate read = dates::read(text);
        QVERIFY(read.isValid());
        QCOMPARE(read, date);
        // Every accepted form must write back as the stored yyyy-MM-dd text, so reading then
        // writing gives the canonical form.
        QCOMPARE(dates::text(read), date.toString(QStringLiteral("yyyy-MM-dd")));
    }

    void refusesDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("letters") << "abc";
        QTest::newRow("points") << "2026.03.05";
        QTest::newRow("separators mixed") << "2026/3-5";
        QTest::newRow("separators mixed the other way") << "2026-3/5";
        QTest::newRow("two parts") << "2026-3";
        QTest::newRow("four parts") << "2026-3-5-1";
        QTest::newRow("one part") << "20260305";
        QTest::newRow("empty part") << "2026--5";
        // Years must have four digits: 26 is refused rather than read as a year of this century.
        QTest::newRow("two-digit year") << "26-3-5";
        QTest::newRow("two-digit year, two-digit parts") << "26-03-01";
        QTest::newRow("five-digit year") << "10000-1-1";
        QTest::newRow("year of five nines") << "99999-01-01";
        QTest::newRow("three-digit month") << "2026-003-05";
        QTest::newRow("three-digit day") << "2026-03-005";
        QTest::newRow("day first") << "05-03-2026";
        // Texts with the right shape but no such calendar date are refused, not moved to a nearby
        // day.
        QTest::newRow("no such day") << "2026-02-30";
        QTest::newRow("no leap day") << "2026-02-29";
        QTest::newRow("month 13") << "2026-13-01";
        QTest::newRow("month 0") << "2026-00-10";
        QTest::newRow("day 0") << "2026-03-00";
        QTest::newRow("signed month") << "2026-+3-5";
        QTest::newRow("signed year") << "+2026-3-5";
        // Full-width digits are refused here, unlike read_number, which takes them.
        QTest::newRow("full-width digits") << QStringLiteral("２０２６-３-５");
        QTest::newRow("time first") << "10:00 2026-03-05";
    }
    void refusesDates()
    {
        QFETCH(QString, text);
        // Only the result's validity is checked.
        QVERIFY(!dates::read(text).isValid());
    }
};

TOVAN_TEST_MAIN(tst_dates)
#include "tst_dates.moc"
