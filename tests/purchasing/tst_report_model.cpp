// The report grid's model and number texts: two-decimal rounding as shown,
// plain number texts whatever the locale, sorting by value with whole rows
// and the selection following its row.
#include "testenv.h"

#include "common/numbers.h"
#include "purchasing/report_model.h"

#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTableView>

namespace {

ReportModel *filled(const QVector<QVariantList> &rows, QObject *parent)
{
    auto *m = new ReportModel({{"name", 80, ReportModel::Kind::Text, 0},
                               {"quantity", 80, ReportModel::Kind::Number, 4},
                               {"price", 80, ReportModel::Kind::Number, 2}},
                              parent);
    m->begin_fill();
    for (const QVariantList &r : rows) {
        const QVector<QVariant> cells = r.toVector();
        m->append(cells.constData());
    }
    m->end_fill();
    return m;
}

QStringList column(const ReportModel *m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, c)).toString();
    return out;
}

} // namespace

class tst_report_model : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The fast rounding gives exactly what the two-decimal text reads back as.
    void shown2AgreesWithTheText()
    {
        QVector<double> values{0.125, -0.125, 0.375, 1.005, 2.675, 0.005, 0.015, -0.015, 1.125, 0.0025, 1e-9,
                               -1e-9, 0.0, 99999999.995, 123456789012.345, 4.5e13, 9.99e13, 0.5, -0.5, 2.5};
        QRandomGenerator rnd(42);
        for (int i = 0; i < 200000; ++i) {
            const int kind = i % 4;
            if (kind == 0)
                values << (rnd.bounded(2000000) - 1000000) / 1000.0;    // three decimals, many halves
            else if (kind == 1)
                values << (rnd.bounded(800000) - 400000) / 8000.0;      // exact binary halves
            else if (kind == 2)
                values << rnd.bounded(1000.0) * (i % 8 ? 1 : -1);
            else
                values << double(rnd.bounded(100000)) * rnd.bounded(100.0) / 7.0;  // products and quotients
        }
        int wrong = 0;
        for (double v : values) {
            const double expected = fixed2(v).toDouble();
            if (shown2(v) != expected || (expected == 0 && std::signbit(shown2(v)))) {
                if (++wrong < 10)
                    qWarning("%.17g: %.17g, text says %.17g", v, shown2(v), expected);
            }
        }
        QCOMPARE(wrong, 0);
    }

    void plainNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << 2 << "12";
        QTest::newRow("one trailing zero") << 2.5 << 2 << "2.5";
        QTest::newRow("two decimals") << 0.17 << 2 << "0.17";
        QTest::newRow("rounded") << 1.2345 << 2 << "1.23";
        QTest::newRow("float noise of a sum") << 6.9999999999 << 4 << "7";
        QTest::newRow("negative") << -0.25 << 4 << "-0.25";
        QTest::newRow("minus zero") << -0.0001 << 2 << "0";
        QTest::newRow("large, no exponent, no separators") << 12345678.5 << 2 << "12345678.5";
        QTest::newRow("whole numbers") << 20000.0 << 0 << "20000";
        // Halves of the last place round up on the decimal value, whatever the double holds.
        QTest::newRow("half a cent of a product") << 19.5 * 16.61 << 2 << "323.9";
        QTest::newRow("half a cent below zero") << -0.5 * 2.01 << 2 << "-1.01";
        QTest::newRow("half of the fourth decimal") << 1.00005 << 4 << "1.0001";
        QTest::newRow("half of a whole") << 2.5 << 0 << "3";
    }
    void plainNumber()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(QLocale::German));  // "," as the point, "." between groups
        QCOMPARE(plain_number(value, decimals), text);
    }

    void datesSortByDay()
    {
        QObject owner;
        auto *m = new ReportModel({{"date", 100, ReportModel::Kind::Date, 0}}, &owner);
        m->begin_fill();
        for (const char *d : {"2026-03-10", "1999-12-31", "", "2026-02-30", "2026-03-09", "0001-01-01"}) {
            const QVariant cell = d[0] ? QVariant(QString::fromLatin1(d)) : QVariant();
            m->append(&cell);
        }
        m->end_fill();
        // Shown as fetched; texts that are no calendar day kept as they are.
        QCOMPARE(column(m, 0), (QStringList{"2026-03-10", "1999-12-31", "", "2026-02-30", "2026-03-09", "0001-01-01"}));
        m->sort(0, Qt::AscendingOrder);
        QCOMPARE(column(m, 0), (QStringList{"", "2026-02-30", "0001-01-01", "1999-12-31", "2026-03-09", "2026-03-10"}));
        m->sort(0, Qt::DescendingOrder);
        QCOMPARE(column(m, 0).first(), QStringLiteral("2026-03-10"));
    }

    // Texts are kept once each: many distinct ones, each repeated apart from
    // its first row and among others, come back as they went in and sort
    // as texts.
    void manyDistinctTexts()
    {
        QObject owner;
        auto *m = new ReportModel({{"name", 80, ReportModel::Kind::Text, 0},
                                   {"date", 100, ReportModel::Kind::Date, 0}},
                                  &owner);
        QStringList names, dates;
        for (int i = 0; i < 6000; ++i) {
            const int k = (i * 7919) % 2500;  // every name three times or so, far apart
            names << (k % 3 ? QStringLiteral("商品%1").arg(k) : QStringLiteral("g%1").arg(k));
            dates << (i % 5 ? QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("未定%1").arg(i % 40));
        }
        names[17] = QString();
        m->begin_fill();
        for (int i = 0; i < names.size(); ++i) {
            const QVariant cells[2] = {names.at(i), dates.at(i)};
            m->append(cells);
        }
        m->end_fill();
        QCOMPARE(column(m, 0), names);
        QCOMPARE(column(m, 1), dates);
        m->sort(0, Qt::AscendingOrder);
        QStringList sorted = names;
        std::stable_sort(sorted.begin(), sorted.end());
        QCOMPARE(column(m, 0), sorted);
        // Filled again with other texts: nothing of the first fill is left.
        m->begin_fill();
        const QVariant cells[2] = {QStringLiteral("乙"), QStringLiteral("2026-01-01")};
        m->append(cells);
        m->end_fill();
        QCOMPARE(column(m, 0), QStringList{QStringLiteral("乙")});
    }

    void gridTextsWhateverTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German));
        QObject owner;
        ReportModel *m = filled({{"甲", 1234567.25, 2.5}, {"乙", 3.0, 1.0 / 3}}, &owner);
        QCOMPARE(column(m, 1), (QStringList{"1234567.25", "3"}));
        QCOMPARE(column(m, 2), (QStringList{"2.5", "0.33"}));
        // The edit role holds the number itself.
        QCOMPARE(m->data(m->index(0, 1), Qt::EditRole).type(), QVariant::Double);
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
    }

    void sortsWholeRowsByValue()
    {
        QObject owner;
        ReportModel *m = filled({{"b", 10.0, 1.0}, {"a", 9.0, 2.0}, {"c", 100.0, 1.0}, {"a", -1.0, 3.0}}, &owner);
        QTableView view;
        view.setModel(m);
        view.selectionModel()->setCurrentIndex(m->index(2, 0), QItemSelectionModel::ClearAndSelect);  // row "c"
        m->sort(1, Qt::AscendingOrder);
        QCOMPARE(column(m, 1), (QStringList{"-1", "9", "10", "100"}));
        QCOMPARE(column(m, 0), (QStringList{"a", "a", "b", "c"}));
        QCOMPARE(view.selectionModel()->currentIndex().row(), 3);  // the selection stays on its row
        m->sort(0, Qt::DescendingOrder);
        QCOMPARE(column(m, 0), (QStringList{"c", "b", "a", "a"}));
        QCOMPARE(column(m, 1), (QStringList{"100", "10", "-1", "9"}));  // equal texts keep the order shown
        m->sort(2, Qt::AscendingOrder);
        QCOMPARE(column(m, 0), (QStringList{"c", "b", "a", "a"}));
        m->sort(-1);
        QCOMPARE(column(m, 0), (QStringList{"b", "a", "c", "a"}));  // the order of the statement
        // A chosen order is applied to the next rows too.
        m->sort(1, Qt::DescendingOrder);
        m->begin_fill();
        for (double q : {1.0, 3.0, 2.0}) {
            const QVariant cells[3] = {QStringLiteral("x"), q, QVariant()};
            m->append(cells);
        }
        m->end_fill();
        QCOMPARE(column(m, 1), (QStringList{"3", "2", "1"}));
        QCOMPARE(column(m, 2), (QStringList{"0", "0", "0"}));  // a null number is 0
    }
};

TOVAN_TEST_MAIN(tst_report_model)
#include "tst_report_model.moc"
