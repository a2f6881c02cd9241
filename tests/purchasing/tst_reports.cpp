// Stock statistics, gross profit and purchase details: figures, date rules,
// bound filters, failures, header sorting and export.
#include "fixtures.h"
#include "report_fixtures.h"
#include "testenv.h"

#include "sql/backend.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "purchasing/erp.h"
#include "purchasing/profit.h"
#include "purchasing/purchar_info.h"
#include "ui_erp.h"
#include "ui_profit.h"
#include "ui_purchar_info.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <memory>
#include <optional>


namespace {

// Runs a statement of a report and returns its rows with every number
// rounded to four decimals (the two backends' sums differ in the last bits).
QStringList rounded_rows(const ReportWindow::Statement &s)
{
    // An error becomes the first line, so comparing two statements also compares whether and how
    // they failed.
    QStringList out;
    QString error;
    const QVector<sql::Row> rows = sql::rows(s.text, s.values, QSqlDatabase::database(), &error);
    if (!error.isEmpty())
        out << QStringLiteral("error: ") + error;
    for (const sql::Row &r : rows) {
        QStringList cells;
        for (const QVariant &v : r) {
            bool isNumber = false;
            const double d = v.toDouble(&isNumber);
            // Numbers are printed with four decimals. A text cell stays as it is, even when it
            // reads as a number.
            cells << (isNumber && v.type() != QVariant::String ? QString::number(d, 'f', 4) : v.toString());
        }
        out << cells.join('|');
    }
    return out;
}

// Both dates are given as ISO texts.
void set_range(QDateEdit *from, QDateEdit *to, const QString &start, const QString &end)
{
    from->setDate(QDate::fromString(start, Qt::ISODate));
    to->setDate(QDate::fromString(end, Qt::ISODate));
}

} // namespace

// Each slot gets a fresh Session with the same master rows. Several names and categories carry a
// quote, to check that the filters bind their text.
class tst_reports : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;

    void masterRows()
    {
        fixtures::add_goods(1, QStringLiteral("大米"), QStringLiteral("袋"), 3, 1.5, QStringLiteral("粮油"));
        fixtures::add_goods(2, QStringLiteral("面粉"), QStringLiteral("袋"), 5, 2, QStringLiteral("O'调味"));
        // No purchase price.
        fixtures::add_goods(3, QStringLiteral("酱油"), QStringLiteral("瓶"), 6, QVariant(), QStringLiteral("O'调味"));
        fixtures::add_customer(1, QStringLiteral("东方超市"), QStringLiteral("华东"));
        fixtures::add_customer(2, QStringLiteral("O'Neil餐厅"), QStringLiteral("O'区"));
        fixtures::add_supplier(1, QStringLiteral("粮油公司"), QStringLiteral("粮油"));
        fixtures::add_supplier(2, QStringLiteral("O'Brien行"), QStringLiteral("O'Brien类"));
    }

private slots:
    void init()
    {
        session.reset(new fixtures::Session);
        QVERIFY2(session->ok(), qPrintable(session->error()));
        masterRows();
    }
    void cleanup() { session.reset(); }

    // ---- stock statistics ---------------------------------------------------

    void stockFigures_data()
    {
        QTest::addColumn<QStringList>("moves");  // "kind date quantity [extra]": p purchase, s sale, g gain/loss
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("figures");  // goods 1: opening|purchases|sales|gains|closing
        // Before 03-10: 10 - 4 - 1 gives an opening of 5. Within the period: 5 bought and 3 sold,
        // so the closing is 5 + 5 - 3 + 0 = 7.
        QTest::newRow("worked example")
            << QStringList{"p 2026-03-01 10", "s 2026-03-05 4", "g 2026-03-08 -1", "p 2026-03-12 5", "s 2026-03-15 3"}
            << "2026-03-10" << "2026-03-20" << "5|5|3|0|7";
        // The start day belongs to the period: 4 - 1 + 2 on 03-10 plus the opening 1 from 03-09
        // gives 6.
        QTest::newRow("start day counts in the period")
            << QStringList{"p 2026-03-10 4", "s 2026-03-10 1", "g 2026-03-10 2", "p 2026-03-09 1"}
            << "2026-03-10" << "2026-03-20" << "1|4|1|2|6";
        // The end day 03-20 counts. The moves of 03-21 are in neither the period nor the opening.
        QTest::newRow("end day in the period, after it nowhere")
            << QStringList{"p 2026-03-20 4", "s 2026-03-21 1", "g 2026-03-21 -3"} << "2026-03-10" << "2026-03-20"
            << "0|4|0|0|4";
        // The opening takes every move before the start, 03-20: 10 + 5 - 2 = 13. The period sums
        // are zero, and the gain of 03-25 counts nowhere.
        QTest::newRow("start after end: zero period sums")
            << QStringList{"p 2026-03-01 10", "p 2026-03-12 5", "s 2026-03-15 2", "g 2026-03-25 1"} << "2026-03-20"
            << "2026-03-10" << "13|0|0|0|13";
        // The sale's extra 5 is ignored, so the closing falls by 2 to -2.
        QTest::newRow("extras do not count as sales")
            << QStringList{"s 2026-03-12 2 5"} << "2026-03-10" << "2026-03-20" << "0|0|2|0|-2";
        // The sale of 03-01 gives an opening of -0.1, and -0.1 + 2.5 - 0.25 = 2.15.
        QTest::newRow("fractions shown without trailing zeros")
            << QStringList{"p 2026-03-12 2.5", "g 2026-03-12 -0.25", "s 2026-03-01 0.1"} << "2026-03-10"
            << "2026-03-20" << "-0.1|2.5|0|-0.25|2.15";
    }
    void stockFigures()
    {
        QFETCH(QStringList, moves);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, figures);
        for (const QString &m : moves) {
            const QStringList p = m.split(' ');
            const double q = p.at(2).toDouble();
            if (p.at(0) == "p")
                fixtures::add_purchar_line("", p.at(1), 1, 1, q, 2);
            else if (p.at(0) == "s")
                fixtures::add_sell_line("", p.at(1), 1, 1, q, 3, p.value(3).toDouble());
            else
                fixtures::add_inventory_line(p.at(1), 1, q);
        }
        fixtures::add_goods(4, QStringLiteral("空"), QStringLiteral("个"));
        // Purchases of goods 99 have no goods record, so no row shows for them.
        fixtures::add_purchar_line("", "2026-03-12", 1, 99, 7, 1);  // goods without a record: no row
        erp w;
        QCOMPARE(w.windowTitle(), QStringLiteral("商品统计"));
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, start, end);
        QTest::mouseClick(w.form()->pushButton, Qt::LeftButton);
        // Every goods record gets a row, even one that never moved.
        QCOMPARE(fixtures::column(&w, 0), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(fixtures::row(&w, 0), "1|大米|袋|" + figures);
        QCOMPARE(fixtures::row(&w, 3), QStringLiteral("4|空|个|0|0|0|0|0"));  // no movement: five zeros
        QVERIFY(session->answers.messages.isEmpty());
    }

    // The one-pass statement gives the figures of the plain six-subquery one.
    void stockStatementsAgree_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("goods");
        QTest::newRow("a month") << "2026-02-01" << "2026-02-28" << "" << "";
        QTest::newRow("everything") << "2025-01-01" << "2026-12-31" << "" << "";
        QTest::newRow("one day") << "2026-02-14" << "2026-02-14" << "" << "";
        QTest::newRow("start after end") << "2026-03-01" << "2026-02-01" << "" << "";
        QTest::newRow("before any movement") << "2024-01-01" << "2024-12-31" << "" << "";
        QTest::newRow("category with a quote") << "2026-02-01" << "2026-02-28" << "O'调味" << "";
        QTest::newRow("one goods item") << "2026-01-15" << "2026-02-15" << "" << "2-面粉";
        QTest::newRow("goods and category apart") << "2026-01-15" << "2026-02-15" << "粮油" << "2-面粉";
    }
    void stockStatementsAgree()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, category);
        QFETCH(QString, goods);
        // Movements of every kind on every goods item (and one unknown) over three months.
        QDate day(2026, 1, 1);
        // Over 90 days: a purchase every second day (goods 99 in place of goods 4), a sale with
        // extras every third, and a stock gain or loss every seventh.
        for (int i = 0; i < 90; ++i, day = day.addDays(1)) {
            const QString d = day.toString(Qt::ISODate);
            const int g = 1 + i % 4;
            if (i % 2 == 0)
                fixtures::add_purchar_line("", d, 1 + i % 2, g == 4 ? 99 : g, 3 + i % 5, 2.5);
            if (i % 3 == 0)
                fixtures::add_sell_line("", d, 1, 1 + i % 3, 1.5 + i % 4, 4, i % 5);
            if (i % 7 == 0)
                fixtures::add_inventory_line(d, 1 + i % 2, i % 2 ? -0.75 : 2);
        }
        erp w;
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, start, end);
        w.form()->comboBox->setCurrentText(category);
        w.form()->comboBox_2->setCurrentText(goods);
        const QStringList fast = rounded_rows(w.statement());
        // Both statements must give the same rows, including the same error when they fail.
        QCOMPARE(fast, rounded_rows(w.joined_statement()));
        // Only a category and a goods item that exclude each other may give no rows. Flour is not
        // in 粮油.
        QVERIFY(!fast.isEmpty() || (!category.isEmpty() && !goods.isEmpty()));
    }

    void stockFilters_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("no filter") << "" << "" << QStringList{"1", "2", "3"};
        // Filter texts are trimmed, so blanks filter nothing.
        QTest::newRow("blanks mean no filter") << "  " << "   " << QStringList{"1", "2", "3"};
        QTest::newRow("chosen goods") << "" << "2-面粉" << QStringList{"2"};
        // Without a "code-" prefix the goods text matches no goods.
        QTest::newRow("typed text without a code") << "" << "面粉" << QStringList{};
        QTest::newRow("category holding a quote") << "O'调味" << "" << QStringList{"2", "3"};
        QTest::newRow("category and goods apart") << "粮油" << "2-面粉" << QStringList{};
        // The text is bound as a value, so it names no category and gives no rows.
        QTest::newRow("quote text, no such category") << "x' or '1'='1" << "" << QStringList{};
    }
    void stockFilters()
    {
        QFETCH(QString, category);
        QFETCH(QString, goods);
        QFETCH(QStringList, codes);
        erp w;
        // The lists: an empty first item, then the categories and goods.
        QCOMPARE(w.form()->comboBox->itemText(0), QString());
        // One empty item followed by the two categories.
        QCOMPARE(w.form()->comboBox->count(), 3);
        QCOMPARE(w.form()->comboBox_2->itemText(2), QStringLiteral("2-面粉"));
        QVERIFY(w.form()->comboBox_2->completer());
        // The category combo is made editable so that free text, blanks included, can be typed.
        w.form()->comboBox->setEditable(true);
        w.form()->comboBox->setEditText(category);
        w.form()->comboBox_2->setEditText(goods);
        QVERIFY(w.runReport());
        QCOMPARE(fixtures::column(&w, 0), codes);
    }

    // ---- gross profit -------------------------------------------------------

    void grossProfit_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("totals");
        // The cost of row a is weighted by quantity over that day's purchases: (5 × 2 + 15 × 3) /
        // 20 = 2.75. The margin is (3.3 - 2.75) / 3.3 = 0.1667, shown as 0.17.
        const QString a = "2026-03-10|1-东方超市|1|大米|袋|4|3.3|2.75|0.17";    // two suppliers' purchases averaged
        // The price 0.004 is shown as 0 and counts as 0 in the income. The day has no rice
        // purchase, so the cost is the default 1.5, and the margin is 0 rather than a division by
        // zero.
        const QString d = "2026-03-12|1-东方超市|1|大米|袋|3|0|1.5|0";          // 0.004 counts as 0.00
        const QString b = "2026-03-11|2-O'Neil餐厅|1|大米|袋|2|2|1.5|0.25";     // no purchase that day: default price
        // The 03-12 flour purchases of 5 and -5 cancel, so the cost is 0 and the margin 1.
        const QString c = "2026-03-12|1-东方超市|2|面粉|袋|1|4|0|1";            // the day's purchases sum to 0
        const QString e = "2026-03-12|2-O'Neil餐厅|99|||1|5|0|1";              // goods without a record
        QTest::newRow("all lines") << "2026-03-10" << "2026-03-12" << "" << "" << "" << ""
                                   << QStringList{a, d, b, c, e}
                                   << "      收入26.20元，成本18.50元，毛利7.70元，毛利率0.29";
        QTest::newRow("start after end") << "2026-03-12" << "2026-03-10" << "" << "" << "" << "" << QStringList{}
                                         << "      收入0.00元，成本0.00元，毛利0.00元，毛利率0.00";
        QTest::newRow("income 0, cost not") << "2026-03-12" << "2026-03-12" << "" << "1-大米" << "" << ""
                                            << QStringList{d} << "      收入0.00元，成本4.50元，毛利-4.50元，毛利率0.00";
        QTest::newRow("customer") << "2026-03-10" << "2026-03-12" << "2-O'Neil餐厅" << "" << "" << ""
                                  << QStringList{b, e} << "      收入9.00元，成本3.00元，毛利6.00元，毛利率0.67";
        QTest::newRow("area holding a quote") << "2026-03-10" << "2026-03-12" << "" << "" << "" << "O'区"
                                              << QStringList{b, e} << "      收入9.00元，成本3.00元，毛利6.00元，毛利率0.67";
        QTest::newRow("category holding a quote") << "2026-03-10" << "2026-03-12" << "" << "" << "O'调味" << ""
                                                  << QStringList{c} << "      收入4.00元，成本0.00元，毛利4.00元，毛利率1.00";
        QTest::newRow("blanks mean no filter") << "2026-03-10" << "2026-03-10" << " " << "  " << " " << " "
                                               << QStringList{a} << "      收入13.20元，成本11.00元，毛利2.20元，毛利率0.17";
        QTest::newRow("customer text without a code") << "2026-03-10" << "2026-03-12" << "东方" << "" << "" << ""
                                                      << QStringList{} << "      收入0.00元，成本0.00元，毛利0.00元，毛利率0.00";
        QTest::newRow("injection text is only a text") << "2026-03-10" << "2026-03-12" << "" << "" << ""
                                                       << "x' or '1'='1" << QStringList{}
                                                       << "      收入0.00元，成本0.00元，毛利0.00元，毛利率0.00";
    }
    void grossProfit()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, customer);
        QFETCH(QString, goods);
        QFETCH(QString, category);
        QFETCH(QString, area);
        QFETCH(QStringList, rows);
        QFETCH(QString, totals);
        fixtures::add_purchar_line("", "2026-03-10", 1, 1, 5, 2);
        fixtures::add_purchar_line("", "2026-03-10", 2, 1, 15, 3);
        fixtures::add_purchar_line("", "2026-03-01", 1, 1, 100, 9);  // another day: no part of any cost
        fixtures::add_purchar_line("", "2026-03-13", 1, 1, 100, 9);
        fixtures::add_purchar_line("", "2026-03-12", 1, 2, 5, 2);
        fixtures::add_purchar_line("", "2026-03-12", 2, 2, -5, 3);
        fixtures::add_sell_line("", "2026-03-10", 1, 1, 4, 3.3);
        fixtures::add_sell_line("", "2026-03-11", 2, 1, 2, 2);
        fixtures::add_sell_line("", "2026-03-12", 1, 2, 1, 4);
        fixtures::add_sell_line("", "2026-03-12", 1, 1, 3, 0.004);
        fixtures::add_sell_line("", "2026-03-12", 2, 99, 1, 5, 3);  // the extra quantity is no part of the figures
        fixtures::add_sell_line("", "2026-03-13", 1, 1, 1, 9);
        profit w;
        QCOMPARE(w.windowTitle(), QStringLiteral("毛利查询"));
        QCOMPARE(w.form()->label_5->text(), QString());
        QCOMPARE(w.form()->comboBox_4->itemText(2), QStringLiteral("华东"));
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, start, end);
        w.form()->comboBox->setEditText(customer);
        w.form()->comboBox_2->setEditText(goods);
        // The category and area combos are made editable so that typed text, quotes and blanks
        // included, reaches the filters.
        w.form()->comboBox_3->setEditable(true);
        w.form()->comboBox_3->setEditText(category);
        w.form()->comboBox_4->setEditable(true);
        w.form()->comboBox_4->setEditText(area);
        QTest::mouseClick(w.form()->pushButton, Qt::LeftButton);
        QStringList shown;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            shown << fixtures::row(&w, r);
        QCOMPARE(shown, rows);
        QCOMPARE(w.form()->label_5->text(), totals);
        QVERIFY(session->answers.messages.isEmpty());
    }

    // ---- purchase details -----------------------------------------------------

    void purchaseDetails_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("supplierCategory");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("total");
        // The price 1.234 is shown as 1.23, and the amount is 10 × 1.23 = 12.3, not 12.34.
        const QString a = "2026-03-10|1-粮油公司|1|大米|袋|10|1.23|12.3";  // the product of the shown values
        const QString b = "2026-03-11|2-O'Brien行|1|大米|袋|2.5|4|10";
        const QString c = "2026-03-10|2-O'Brien行|2|面粉|袋|1|0.5|0.5";
        // Supplier 9 and goods 99 have no records, so their names stay empty while the row still
        // counts.
        const QString d = "2026-03-12||99|||3|1|3";  // supplier and goods without a record
        QTest::newRow("all") << "2026-03-10" << "2026-03-12" << "" << "" << "" << "" << QStringList{a, b, c, d}
                             << "      采购金额25.80元";
        QTest::newRow("start after end") << "2026-03-12" << "2026-03-10" << "" << "" << "" << "" << QStringList{}
                                         << "      采购金额0.00元";
        QTest::newRow("supplier") << "2026-03-10" << "2026-03-12" << "2-O'Brien行" << "" << "" << ""
                                  << QStringList{b, c} << "      采购金额10.50元";
        QTest::newRow("goods") << "2026-03-10" << "2026-03-12" << "" << "1-大米" << "" << "" << QStringList{a, b}
                               << "      采购金额22.30元";
        QTest::newRow("both categories") << "2026-03-10" << "2026-03-12" << "" << "" << "粮油" << "O'Brien类"
                                         << QStringList{b} << "      采购金额10.00元";
        QTest::newRow("supplier category holding a quote") << "2026-03-10" << "2026-03-12" << "" << "" << ""
                                                           << "O'Brien类" << QStringList{b, c} << "      采购金额10.50元";
        QTest::newRow("blanks mean no filter") << "2026-03-12" << "2026-03-12" << "  " << " " << " " << " "
                                               << QStringList{d} << "      采购金额3.00元";
    }
    void purchaseDetails()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, supplier);
        QFETCH(QString, goods);
        QFETCH(QString, category);
        QFETCH(QString, supplierCategory);
        QFETCH(QStringList, rows);
        QFETCH(QString, total);
        fixtures::add_purchar_line("", "2026-03-10", 1, 1, 10, 1.234);
        fixtures::add_purchar_line("", "2026-03-11", 2, 1, 2.5, 4);
        fixtures::add_purchar_line("", "2026-03-10", 2, 2, 1, 0.5);
        fixtures::add_purchar_line("", "2026-03-12", 9, 99, 3, 1);
        fixtures::add_purchar_line("", "2026-03-13", 1, 1, 1, 1);
        purchar_info w;
        QCOMPARE(w.windowTitle(), QStringLiteral("采购明细"));
        QCOMPARE(w.form()->comboBox_4->itemText(1), QStringLiteral("O'Brien类"));
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, start, end);
        w.form()->comboBox->setEditText(supplier);
        w.form()->comboBox_2->setEditText(goods);
        w.form()->comboBox_3->setEditable(true);
        w.form()->comboBox_3->setEditText(category);
        w.form()->comboBox_4->setEditable(true);
        w.form()->comboBox_4->setEditText(supplierCategory);
        QTest::mouseClick(w.form()->pushButton, Qt::LeftButton);
        QStringList shown;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            shown << fixtures::row(&w, r);
        QCOMPARE(shown, rows);
        QCOMPARE(w.form()->label_5->text(), total);
        // The grid keeps its column widths and header across runs.
        QCOMPARE(w.view()->columnWidth(1), 200);
        QCOMPARE(w.view()->columnWidth(3), 200);
        QVERIFY(w.view()->horizontalHeader()->height() >= 30);
        QVERIFY(w.view()->verticalHeader()->isHidden());
    }

    // Amounts of half a cent round up on their decimal value (19.50 x 16.61
    // = 323.895 gives 323.90): the exported lines add up to the total shown.
    void purchaseAmountsAddUpToTheTotal()
    {
        // 19.5 × 16.61 = 323.895 gives 323.90, 0.5 × 2.01 = 1.005 gives 1.01, and 8.5 × 3.03 =
        // 25.755 gives 25.76. The sum of the shown amounts is 350.67.
        fixtures::add_purchar_line("", "2026-03-10", 1, 1, 19.5, 16.61);
        fixtures::add_purchar_line("", "2026-03-10", 1, 2, 0.5, 2.01);
        fixtures::add_purchar_line("", "2026-03-11", 1, 2, 8.5, 3.03);
        purchar_info w;
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, "2026-03-10", "2026-03-11");
        QVERIFY(w.runReport());
        QCOMPARE(w.form()->label_5->text(), QStringLiteral("      采购金额350.67元"));
        QCOMPARE(fixtures::export_lines(&w, session->answers, "purchase.csv"),
                 (QStringList{"日期,供应商名称,商品编码,商品名称,单位,采购数量,采购单价,金额",
                              "2026-03-10,1-粮油公司,1,大米,袋,19.5,16.61,323.9",
                              "2026-03-10,1-粮油公司,2,面粉,袋,0.5,2.01,1.01",
                              "2026-03-11,1-粮油公司,2,面粉,袋,8.5,3.03,25.76"}));
    }

    // ---- shared behaviour -------------------------------------------------------

    // A report whose statement fails says so, and the report shown before
    // stays as it was, with its totals (as every list of the program).
    void failingStatementSaysSo()
    {
        fixtures::add_purchar_line("", "2026-03-10", 1, 1, 10, 1);
        purchar_info w;
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, "2026-03-01", "2026-03-31");
        QVERIFY(w.runReport());
        QCOMPARE(w.model()->rowCount(), 1);
        const QString totals = w.form()->label_5->text();
        // Renaming the table makes every report that reads purchases fail. ExpectSqlFailures lets
        // those failures happen without failing the test.
        QVERIFY(sql::exec("alter table purchar rename to purchar_gone"));
        testenv::ExpectSqlFailures expected;
        QVERIFY(!w.runReport());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("查询失败：")));
        // The rows and totals of the earlier run must stay.
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.form()->label_5->text(), totals);
        profit p;
        QVERIFY(!p.runReport());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("错误提示"));
        erp e;
        QVERIFY(!e.runReport());
        // Three failures give one error message each: purchase details, gross profit and stock
        // statistics.
        QCOMPARE(session->answers.messages.size(), 3);
    }

    // A report that honestly takes longer than the bound (its lines read
    // slowly) runs to its end under the busy cursor, a dialog showing
    // meanwhile; 取消 on that dialog stops the statement (cancelled on the
    // server, interrupted on SQLite), the report shown before stays, and the
    // user is told calmly that it was stopped.
    void longReportRunsToItsEndOrIsStopped_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("runs to its end") << false;
        QTest::newRow("取消") << true;
    }
    void longReportRunsToItsEndOrIsStopped()
    {
        QFETCH(bool, stop);
        for (int i = 0; i < 5; ++i)
            fixtures::add_purchar_line("", "2026-03-10", 1, 1, 10 + i, 1);
        purchar_info w;
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, "2026-03-01", "2026-03-31");
        // The report shown before.
        QVERIFY(w.runReport());
        QCOMPARE(w.model()->rowCount(), 5);
        const QString totals = w.form()->label_5->text();
        const int bound = Backend::waitBound();
        // The bound is lowered to 1 s and restored afterwards, so that five slowed lines (about 2
        // s) pass it.
        Backend::setWaitBound(1000);
        // Each line of the table read takes about 0.4 s.
        std::optional<fixtures::SlowedTable> slowed;
        slowed.emplace(QStringLiteral("purchar"), 0.4);
        // The stopping row answers the progress dialog at once with a cancel. The other row never
        // cancels.
        session->answers.cancelAtRows = stop ? 0 : -1;
        QElapsedTimer timer;
        timer.start();
        bool ran;
        {
            // Only a stopped statement is expected to fail.
            std::optional<testenv::ExpectSqlFailures> failing;
            if (stop)
                failing.emplace();
            ran = w.runReport();
        }
        const qint64 took = timer.elapsed();
        // The count of lines read is taken before the slowed table is dropped.
        const int served = slowed->served();
        slowed.reset();
        Backend::setWaitBound(bound);
        // Passing the bound opens exactly one progress dialog, shown with the wait cursor.
        QCOMPARE(session->answers.progresses.size(), 1);
        QCOMPARE(session->answers.progresses.first().cursors.value(0), int(Qt::WaitCursor));
        if (!stop) {
            QVERIFY2(ran, qPrintable(session->answers.lastText()));
            QVERIFY(session->answers.messages.isEmpty());
            QCOMPARE(w.model()->rowCount(), 5);
            // (Waited past the bound: a lower bound, which a busy machine only passes more easily.)
            if (testenv::is_postgres())
                QVERIFY2(took > 1500, qPrintable(QString::number(took)));
        } else {
            QVERIFY(!ran);
            QCOMPARE(session->answers.messages.size(), 1);
            QCOMPARE(session->answers.messages.first().icon, dlg::Icon::Information);
            QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
            QCOMPARE(session->answers.lastText(), QStringLiteral("已按您的要求停止：窗口中的内容保持原样。"));
            QCOMPARE(w.model()->rowCount(), 5);
            QCOMPARE(w.form()->label_5->text(), totals);
            // Stopped where it was: the slow lines were not all read first.
            QVERIFY2(served < 5, qPrintable(QString::number(served)));
        }
    }

    void sortByValueAndExport()
    {
        // Closings 9, 10 and 100: as numbers 9 < 10 < 100, as texts they would not be.
        fixtures::add_goods(10, QStringLiteral("盐"), QStringLiteral("包"), 1, 1, QStringLiteral("粮油"));
        // The period starts on 03-02, so these lines only make the openings, and with them the
        // closings, of 100, 9, 10 and 9.5.
        fixtures::add_inventory_line("2026-03-01", 1, 100);
        fixtures::add_inventory_line("2026-03-01", 2, 9);
        fixtures::add_inventory_line("2026-03-01", 3, 10);
        fixtures::add_inventory_line("2026-03-01", 10, 9.5);
        erp w;
        w.resize(900, 500);
        // The window is shown so that clicks on the header reach it.
        w.show();
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, "2026-03-02", "2026-03-31");
        QVERIFY(w.runReport());
        QCOMPARE(fixtures::column(&w, 7), (QStringList{"100", "9", "10", "9.5"}));
        fixtures::click_header(&w, 7);
        // As numbers, 9 < 9.5 < 10 < 100, where texts would put "10" and "100" before "9".
        QCOMPARE(fixtures::column(&w, 7), (QStringList{"9", "9.5", "10", "100"}));
        QCOMPARE(fixtures::column(&w, 1), (QStringList{"面粉", "盐", "酱油", "大米"}));  // whole rows move
        fixtures::click_header(&w, 7);
        QCOMPARE(fixtures::column(&w, 7), (QStringList{"100", "10", "9.5", "9"}));
        // A new 查询 keeps the chosen order.
        fixtures::add_inventory_line("2026-03-01", 2, 1000);
        QVERIFY(w.runReport());
        QCOMPARE(fixtures::column(&w, 0), (QStringList{"2", "1", "3", "10"}));
        // The export writes what the grid shows, in its order.
        QCOMPARE(fixtures::export_lines(&w, session->answers, "stock.csv"),
                 (QStringList{"商品编码,商品名称,单位,期初数量,本期采购,本期销售,本期盈亏,期末数量",
                              "2,面粉,袋,1009,0,0,0,1009", "1,大米,袋,100,0,0,0,100", "3,酱油,瓶,10,0,0,0,10",
                              "10,盐,包,9.5,0,0,0,9.5"}));
        // Codes sort as numbers too, texts as texts.
        fixtures::click_header(&w, 0);
        // Codes sort as numbers: 1, 2, 3, 10 rather than 1, 10, 2, 3.
        QCOMPARE(fixtures::column(&w, 0), (QStringList{"1", "2", "3", "10"}));
        fixtures::click_header(&w, 2);
        QCOMPARE(fixtures::column(&w, 2), (QStringList{"包", "瓶", "袋", "袋"}));
        // The two 袋 rows keep the code order 1, 2 from before.
        QCOMPARE(fixtures::column(&w, 0), (QStringList{"10", "3", "1", "2"}));  // ties keep their order
    }

    void emptyExportWritesTheHeader()
    {
        profit w;
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, "2026-03-01", "2026-03-31");
        // With no sales or purchases in range, the export holds only the header line.
        QVERIFY(w.runReport());
        QCOMPARE(fixtures::export_lines(&w, session->answers, "profit.csv"),
                 QStringList{"日期,客户名称,商品编码,商品名称,单位,销售数量,销售单价,成本单价,毛利率"});
        purchar_info p;
        QVERIFY(p.runReport());
        QCOMPARE(fixtures::export_lines(&p, session->answers, "purchase.csv"),
                 QStringList{"日期,供应商名称,商品编码,商品名称,单位,采购数量,采购单价,金额"});
    }

    void manyLinesOfOneDateSortedByDate()
    {
        QVector<sql::Row> lines;
        // Six hundred sales on one date, for known customers and goods only, so every name and
        // quantity cell has text.
        for (int i = 0; i < 600; ++i)
            lines << sql::Row{"shd", "2026-03-10", 1 + i % 2, 1 + i % 3, 1 + i % 7, 2.5};
        // The rows go in within one transaction, in batches of 100.
        QVERIFY(sql::transact([&](QString *e) {
            return sql::insert_rows("sell", {"sell_no", "date", "customer_id", "food_id", "quantity", "price"}, lines,
                                    100, e);
        }));
        profit w;
        w.show();
        set_range(w.form()->dateEdit, w.form()->dateEdit_2, "2026-03-10", "2026-03-10");
        QVERIFY(w.runReport());
        // Sorting by date ties every row. The rerun must apply that order to all 600 new rows,
        // with every cell filled.
        fixtures::click_header(&w, 0);
        QVERIFY(w.runReport());
        QCOMPARE(w.model()->rowCount(), 600);
        for (int r = 0; r < 600; ++r) {
            QCOMPARE(w.model()->text(r, 0), QStringLiteral("2026-03-10"));
            QVERIFY(!w.model()->text(r, 3).isEmpty());
            QVERIFY(!w.model()->text(r, 5).isEmpty());
        }
        QVERIFY(w.form()->label_5->text().startsWith(QStringLiteral("      收入")));
    }
};

TOVAN_TEST_MAIN(tst_reports)
#include "tst_reports.moc"
