// The one reader of typed numbers and the one rounding of shown amounts, as
// tables of the boundaries the windows lean on: what read_number takes and
// refuses (and why), and round_decimal's half away from zero on the value's
// 15-digit decimal form.
#include "testenv.h"

#include "common/numbers.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Table-driven tests of read_number, to_number, round_decimal, shown2 and fixed2; each _data
// function lists the rows, and the slot of the same name without _data checks one row.
class tst_numbers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testenv::watch_messages(); }

    void readsNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxDecimals");
        QTest::addColumn<double>("value");
        // kNumberDecimals is the default limit of four decimals; only the rows using it also check
        // to_number.
        const int four = kNumberDecimals;
        QTest::newRow("zero") << "0" << four << 0.0;
        // A minus on zero must read as plain 0; readsNumbers checks the sign bit.
        QTest::newRow("negative zero") << "-0" << four << 0.0;
        QTest::newRow("negative zero with decimals") << "-0.000" << four << 0.0;
        QTest::newRow("whole") << "12" << four << 12.0;
        QTest::newRow("one point") << "12.5" << four << 12.5;
        QTest::newRow("leading point") << ".5" << four << 0.5;
        QTest::newRow("trailing point") << "5." << four << 5.0;
        QTest::newRow("leading zeros") << "007" << four << 7.0;
        QTest::newRow("plus") << "+7" << four << 7.0;
        QTest::newRow("minus") << "-3.25" << four << -3.25;
        // The Unicode minus sign and the full-width forms below are read as their ASCII
        // counterparts.
        QTest::newRow("minus sign") << QStringLiteral("\u22123") << four << -3.0;
        QTest::newRow("blanks around") << " 12.5 " << four << 12.5;
        QTest::newRow("tab and newline around") << "\t12\n" << four << 12.0;
        QTest::newRow("full-width digits and point") << QStringLiteral("１２．５") << four << 12.5;
        QTest::newRow("full-width minus") << QStringLiteral("－３") << four << -3.0;
        QTest::newRow("full-width plus") << QStringLiteral("＋１") << four << 1.0;
        QTest::newRow("ideographic blanks") << QStringLiteral("\u3000８\u3000") << four << 8.0;
        QTest::newRow("mixed widths") << QStringLiteral("1２.５") << four << 12.5;
        QTest::newRow("four decimals") << "0.0001" << four << 0.0001;
        QTest::newRow("four decimals, negative") << "-1.2345" << four << -1.2345;
        // Decimals are counted as typed: 1.5000 has four, the most allowed here, while 1.00000 is
        // refused below for having five.
        QTest::newRow("trailing zeros count as decimals") << "1.5000" << four << 1.5;
        QTest::newRow("two decimals allowed") << "1.25" << 2 << 1.25;
        QTest::newRow("no decimals allowed, none typed") << "12" << 0 << 12.0;
        // A bare point adds no decimals, so it is taken even when none are allowed.
        QTest::newRow("no decimals allowed, bare point") << "12." << 0 << 12.0;
        QTest::newRow("any decimals") << "0.123456789" << kAnyDecimals << 0.123456789;
        // Absolute values up to just under 100000000000000 are accepted; the range refusals below
        // start exactly at that limit.
        QTest::newRow("largest whole") << "99999999999999" << four << 99999999999999.0;
        QTest::newRow("just below the limit") << "99999999999999.99" << four << 99999999999999.99;
        QTest::newRow("most negative") << "-99999999999999.5" << four << -99999999999999.5;
    }
    void readsNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, maxDecimals);
        QFETCH(double, value);
        // Sentinels: a success must overwrite read, and why supplies the reason for the failure
        // message.
        double read = -1;
        QString why = QStringLiteral("untouched");
        QVERIFY2(read_number(text, &read, &why, maxDecimals), qPrintable(why));
        QCOMPARE(read, value);
        // QCOMPARE cannot tell 0 from -0, so the sign bit is checked directly.
        if (value == 0)
            QVERIFY(!std::signbit(read));  // no "-0"
        // Neither the value nor the reason is needed to read.
        QVERIFY(read_number(text, nullptr, nullptr, maxDecimals));
        // to_number reads with the default four decimals, so it is compared only on those rows.
        if (maxDecimals == kNumberDecimals)
            QCOMPARE(to_number(text), value);
    }

    void refusesNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxDecimals");
        QTest::addColumn<QString>("why");
        const int four = kNumberDecimals;
        const QString notNumber = QStringLiteral("不是数字");
        const QString empty = QStringLiteral("内容为空");
        // Reasons are compared as exact texts, so any change in wording fails these rows.
        const QString range = QStringLiteral("超出范围（绝对值须小于100000000000000）");
        QTest::newRow("empty") << "" << four << empty;
        QTest::newRow("blanks") << "   " << four << empty;
        QTest::newRow("ideographic blank") << QStringLiteral("\u3000") << four << empty;
        QTest::newRow("letters") << "abc" << four << notNumber;
        QTest::newRow("digits then letters") << "12abc" << four << notNumber;
        QTest::newRow("letters then digits") << "5abc" << four << notNumber;
        // Group separators and inner blanks are not taken, so 1,000 is not read as one thousand.
        QTest::newRow("group separator") << "1,000" << four << notNumber;
        QTest::newRow("full-width group separator") << QStringLiteral("１，０００") << four << notNumber;
        QTest::newRow("two points") << "1.2.3" << four << notNumber;
        QTest::newRow("two full-width points") << QStringLiteral("１．２．３") << four << notNumber;
        QTest::newRow("two signs") << "+-1" << four << notNumber;
        QTest::newRow("sign after digits") << "1-" << four << notNumber;
        QTest::newRow("sign only") << "-" << four << notNumber;
        QTest::newRow("point only") << "." << four << notNumber;
        QTest::newRow("sign and point") << "-." << four << notNumber;
        QTest::newRow("inner blank") << "1 000" << four << notNumber;
        QTest::newRow("blank after sign") << "- 1" << four << notNumber;
        // Hex, nan, inf and exponent forms are all refused as not a number, even with
        // kAnyDecimals.
        QTest::newRow("hex") << "0x10" << four << notNumber;
        QTest::newRow("nan") << "nan" << four << notNumber;
        QTest::newRow("NaN") << "NaN" << four << notNumber;
        QTest::newRow("inf") << "inf" << four << notNumber;
        QTest::newRow("-inf") << "-inf" << four << notNumber;
        QTest::newRow("Infinity") << "Infinity" << four << notNumber;
        QTest::newRow("exponent") << "1e3" << four << notNumber;
        QTest::newRow("1e308") << "1e308" << four << notNumber;
        QTest::newRow("nan with any decimals") << "nan" << kAnyDecimals << notNumber;
        // The limit itself is out of range, with or without a decimal part or a sign.
        QTest::newRow("limit") << "100000000000000" << four << range;
        QTest::newRow("limit with decimals") << "100000000000000.0" << four << range;
        QTest::newRow("negative limit") << "-100000000000000" << four << range;
        // A 22-digit whole number is refused for range, not as unreadable, even with kAnyDecimals.
        QTest::newRow("far beyond") << "1234567890123456789012" << four << range;
        QTest::newRow("far beyond, any decimals") << "1234567890123456789012" << kAnyDecimals << range;
        QTest::newRow("five decimals") << "1.23456" << four << QStringLiteral("最多4位小数");
        QTest::newRow("five decimals, zeros") << "1.00000" << four << QStringLiteral("最多4位小数");
        QTest::newRow("three decimals of two") << "1.255" << 2 << QStringLiteral("最多2位小数");
        QTest::newRow("one decimal of none") << "1.5" << 0 << QStringLiteral("最多0位小数");
    }
    void refusesNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, maxDecimals);
        QFETCH(QString, why);
        double value = -1;
        QString reason;
        QVERIFY(!read_number(text, &value, &reason, maxDecimals));
        QCOMPARE(reason, why);
        QCOMPARE(value, -1.0);  // untouched
        QVERIFY(!read_number(text, nullptr, nullptr, maxDecimals));
        // Where a refusal was already given, such a text counts as 0.
        if (maxDecimals == kNumberDecimals)
            QCOMPARE(to_number(text), 0.0);
    }

    void roundsHalfAwayFromZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        // Products whose decimal value ends in half a cent, a double just below it.
        QTest::newRow("19.5 x 16.61") << 19.5 * 16.61 << 2 << 323.90;
        QTest::newRow("-19.5 x 16.61") << -19.5 * 16.61 << 2 << -323.90;
        QTest::newRow("0.5 x 2.01") << 0.5 * 2.01 << 2 << 1.01;
        QTest::newRow("0.5 x -2.01") << 0.5 * -2.01 << 2 << -1.01;
        // 0.3 x 4.05 is 1.215 in decimals; its double lies just below, yet it must round up to
        // 1.22.
        QTest::newRow("0.3 x 4.05") << 0.3 * 4.05 << 2 << 1.22;
        QTest::newRow("8.5 x 3.03") << 8.5 * 3.03 << 2 << 25.76;
        QTest::newRow("12.5 x 3.21") << 12.5 * 3.21 << 2 << 40.13;
        QTest::newRow("2.5 x 4.01") << 2.5 * 4.01 << 2 << 10.03;
        QTest::newRow("0.5 x 6.47") << 0.5 * 6.47 << 2 << 3.24;
        QTest::newRow("2.5 x 1.07") << 2.5 * 1.07 << 2 << 2.68;
        QTest::newRow("1.5 x 0.19") << 1.5 * 0.19 << 2 << 0.29;
        QTest::newRow("0.1 x 0.05") << 0.1 * 0.05 << 2 << 0.01;
        // 1234567.5 x 1.01 is 1246913.175, and its 15 significant digits still hold the final 5,
        // so it rounds to 1246913.18.
        QTest::newRow("1234567.5 x 1.01") << 1234567.5 * 1.01 << 2 << 1246913.18;
        // 99999.99 squared is 9999998000.0001, which rounds to 9999998000.00 at two decimals.
        QTest::newRow("99999.99 x 99999.99") << 99999.99 * 99999.99 << 2 << 9999998000.0;
        // Typed decimals whose double lies just below the half.
        QTest::newRow("2.675") << 2.675 << 2 << 2.68;
        QTest::newRow("-2.675") << -2.675 << 2 << -2.68;
        // 1.005 is stored slightly below 1.005; its 15-digit form 1.00500000000000 brings the half
        // back, giving 1.01.
        QTest::newRow("1.005") << 1.005 << 2 << 1.01;
        QTest::newRow("1.15 to one decimal") << 1.15 << 1 << 1.2;
        QTest::newRow("2.00025 to four decimals") << 2.00025 << 4 << 2.0003;
        QTest::newRow("-2.00025 to four decimals") << -2.00025 << 4 << -2.0003;
        // Exact halves.
        QTest::newRow("0.125") << 0.125 << 2 << 0.13;
        QTest::newRow("-0.125") << -0.125 << 2 << -0.13;
        QTest::newRow("2.5 to a whole") << 2.5 << 0 << 3.0;
        QTest::newRow("-2.5 to a whole") << -2.5 << 0 << -3.0;
        QTest::newRow("0.5 to a whole") << 0.5 << 0 << 1.0;
        // The largest accepted half rounds up to 100000000000000, a value read_number itself would
        // refuse.
        QTest::newRow("largest half to a whole") << 99999999999999.5 << 0 << 100000000000000.0;
        // Away from a half.
        QTest::newRow("just under a half") << 1.0049 << 2 << 1.0;
        QTest::newRow("just over a half") << 1.0051 << 2 << 1.01;
        // 0.1 + 0.2 is 0.30000000000000004 as a double and rounds to 0.3.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 2 << 0.3;
        QTest::newRow("four decimals kept") << 1.2345 << 4 << 1.2345;
        QTest::newRow("whole kept") << 12.0 << 2 << 12.0;
        QTest::newRow("tiny") << 1e-10 << 2 << 0.0;
        // No "-0".
        QTest::newRow("small negative") << -0.001 << 2 << 0.0;
        QTest::newRow("negative under half a cent") << -1 * 0.0049 << 2 << 0.0;
        QTest::newRow("negative zero") << -0.0 << 2 << 0.0;
    }
    void roundsHalfAwayFromZero()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        const double got = round_decimal(value, decimals);
        QCOMPARE(got, rounded);
        if (rounded == 0)
            QVERIFY(!std::signbit(got));
        // At two decimals, shown2 must equal round_decimal and fixed2 its text with exactly two
        // decimals, so 12 shows as 12.00.
        if (decimals == 2) {
            QCOMPARE(shown2(value), rounded);
            QCOMPARE(fixed2(value), QString::number(rounded, 'f', 2));
        }
    }
};

TOVAN_TEST_MAIN(tst_numbers)
#include "tst_numbers.moc"
