// Daily order statistics: the day's totals beside the stored baseline, the
// ordering lines per goods item, the baseline replaced per goods shown, export.
#include "fixtures.h"
#include "testenv.h"

#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "sales/sell_total.h"
#include "ui_sell_total.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>

using namespace fixtures;

// Tests the daily order statistics window. Each test uses a fresh Session dated 2026-03-05 with
// two customers and three goods in two categories.
class tst_sell_total : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    // This is the session's date; the window's date starts on it unless g_day_add moves it.
    const QString kDay = QStringLiteral("2026-03-05");

    // The grid's rows as "code|name|unit|previous|current|difference|details".
    static QStringList shown(sell_total *w)
    {
        QStringList out;
        QTableWidget *t = w->form()->tableWidget;
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c)
                cells << cell(t, r, c);
            out << cells.join('|');
        }
        return out;
    }
    // Returns the stored baseline of one day, by goods id, which the next run reads as its
    // previous quantities.
    static QVector<sql::Row> baseline(const QString &day)
    {
        return sql::rows("select food_id,quantity from sell_total where date=? order by food_id", {day});
    }
    // pushButton runs the statistics for the chosen date and category.
    static void run(sell_total *w)
    {
        QTest::mouseClick(w->form()->pushButton, Qt::LeftButton);
    }

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(3, QStringLiteral("东方超市"));
        add_customer(12, QStringLiteral("南苑酒店"));
        // Only customer 12 gets a short name, so naming by short name can be told apart from
        // naming by code.
        QVERIFY(sql::exec("update customer set short_name='南苑' where customer_id=12"));
        add_goods(10, QStringLiteral("白菜"), QStringLiteral("斤"), 9.0, 1.0, QStringLiteral("蔬菜"));
        add_goods(11, QStringLiteral("苹果"), QStringLiteral("斤"), 9.0, 2.0, QStringLiteral("水果"));
        add_goods(12, QStringLiteral("萝卜"), QStringLiteral("斤"), 9.0, 1.0, QStringLiteral("蔬菜"));
        // g_order_set chooses how customers are named in the details column. It is by code here
        // unless a test changes it.
        g_order_set = QStringLiteral("客户编号");
    }
    void cleanup()
    {
        session.reset();
    }

    void opensOnTheWorkDateWithItsCategories()
    {
        add_sell_line("shd20260307-3-1", "2026-03-07", 3, 10, 1, 1);
        add_sell_line("shd20260307-3-1", "2026-03-07", 3, 11, 1, 1);
        add_sell_line("shd20260308-3-1", "2026-03-08", 3, 12, 1, 1);
        // With g_day_add set to 2, the window opens on 2026-03-07, two days after the session
        // date.
        g_day_add = 2;
        sell_total w;
        QCOMPARE(w.windowTitle(), QStringLiteral("订单统计"));
        QCOMPARE(w.form()->dateEdit->date(), QDate(2026, 3, 7));
        QComboBox *box = w.form()->comboBox;
        // The list holds an empty entry, then the categories of goods that have lines on that
        // date: goods 10 and 11. Goods 12 has lines on 2026-03-08 only.
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(0), QString());
        QCOMPARE(box->itemText(1), QStringLiteral("水果"));
        QCOMPARE(box->itemText(2), QStringLiteral("蔬菜"));
        // A date change refills the list; it does not run the statistics.
        w.form()->dateEdit->setDate(QDate(2026, 3, 9));
        QCOMPARE(box->count(), 1);
        QCOMPARE(w.form()->tableWidget->rowCount(), 0);
        QCOMPARE(sql::scalar("select count(*) from sell_total").toInt(), 0);
        // Nothing is stored in sell_total and nothing is logged to operator until a run.
        QCOMPARE(sql::scalar("select count(*) from operator").toInt(), 0);
    }

    void baselineStoredAndCompared()
    {
        add_sell_line("shd20260305-12-1", kDay, 12, 10, 5, 1);
        add_sell_line("shd20260305-3-1", kDay, 3, 10, 2.5, 1);
        // The id is kept so that the line can be deleted later.
        const int pear = add_sell_line("shd20260305-3-1", kDay, 3, 11, 4, 2);
        // Quantity 9 on another day must not count toward 2026-03-05.
        add_sell_line("shd20260306-3-1", "2026-03-06", 3, 11, 9, 2);  // another day
        sell_total w;
        run(&w);
        // Goods 10 sums 5 + 2.5 = 7.50 over two customers. With no baseline yet, the previous
        // quantity is 0.00 and the difference equals the current quantity. Each detail entry is
        // the customer, the quantity in brackets, then the line's remarks.
        QCOMPARE(shown(&w), (QStringList{"10|白菜|斤|0.00|7.50|7.50|12【5】，3【2.5】，", "11|苹果|斤|0.00|4.00|4.00|3【4】，"}));
        // The run stores each goods item's current quantity as the day's baseline.
        QCOMPARE(baseline(kDay), (QVector<sql::Row>{{10, 7.5}, {11, 4.0}}));
        // A second run without changes: no difference.
        run(&w);
        QCOMPARE(shown(&w), (QStringList{"10|白菜|斤|7.50|7.50|0.00|12【5】，3【2.5】，", "11|苹果|斤|4.00|4.00|0.00|3【4】，"}));
        // Lines changed and deleted since: a goods item without lines stays, with 0.
        QVERIFY(sql::exec("delete from sell where id=?", {pear}));
        // The last argument is the line's remarks, which appear after its bracket in the details.
        add_sell_line("shd20260305-12-2", kDay, 12, 10, 1, 1, QVariant(), QVariant(), QStringLiteral("加急"));
        run(&w);
        // Goods 10 now sums 7.5 + 1 = 8.50, which is 1.00 above the baseline. Goods 11 has no
        // lines left but is still listed because it has a baseline row, giving 0 − 4 = −4.00.
        QCOMPARE(shown(&w), (QStringList{"10|白菜|斤|7.50|8.50|1.00|12【5】，3【2.5】，12【1】加急，",
                                         "11|苹果|斤|4.00|0.00|-4.00|"}));
        // A goods item without lines is stored with 0 rather than removed from the baseline.
        QCOMPARE(baseline(kDay), (QVector<sql::Row>{{10, 8.5}, {11, 0.0}}));
        run(&w);
        // The zero baseline keeps goods 11 listed, now with no difference.
        QCOMPARE(shown(&w).at(1), QStringLiteral("11|苹果|斤|0.00|0.00|0.00|"));
        QVERIFY(session->answers.messages.isEmpty());
    }

    // A run of one category replaces the baseline of that category's goods only.
    void categoryRunKeepsOtherGoods()
    {
        add_sell_line("shd20260305-3-1", kDay, 3, 10, 5, 1);
        add_sell_line("shd20260305-3-1", kDay, 3, 11, 4, 1);
        add_sell_line("shd20260305-3-1", kDay, 3, 12, 1, 1);
        sell_total w;
        // The first run stores 5, 4 and 1 for goods 10, 11 and 12.
        run(&w);
        add_sell_line("shd20260305-3-2", kDay, 3, 10, 1, 1);
        add_sell_line("shd20260305-3-2", kDay, 3, 11, 1, 1);
        w.form()->comboBox->setCurrentText(QStringLiteral("蔬菜"));
        run(&w);
        // Only the 蔬菜 goods, 10 and 12, are shown. Goods 10 went from 5 to 6 and goods 12 stayed
        // at 1.
        QCOMPARE(shown(&w), (QStringList{"10|白菜|斤|5.00|6.00|1.00|3【5】，3【1】，", "12|萝卜|斤|1.00|1.00|0.00|3【1】，"}));
        // Goods 11 keeps the 4 from the first run, although its lines have grown to 5.
        QCOMPARE(baseline(kDay), (QVector<sql::Row>{{10, 6.0}, {11, 4.0}, {12, 1.0}}));
        // The fruit keeps its baseline: the next run of it still sees the change.
        w.form()->comboBox->setCurrentText(QStringLiteral("水果"));
        run(&w);
        QCOMPARE(shown(&w), QStringList{"11|苹果|斤|4.00|5.00|1.00|3【4】，3【1】，"});
        // Other days keep theirs throughout.
        QVERIFY(sql::exec("insert into sell_total (date,food_id,quantity) values ('2026-03-04',10,9)"));
        // Index 0 is the empty entry, which runs all goods of the day.
        w.form()->comboBox->setCurrentIndex(0);
        run(&w);
        // A run replaces only the baseline of its own date.
        QCOMPARE(baseline("2026-03-04"), (QVector<sql::Row>{{10, 9.0}}));
        QCOMPARE(w.form()->tableWidget->rowCount(), 3);
    }

    void detailsByCustomer_data()
    {
        QTest::addColumn<QString>("orderSet");
        QTest::addColumn<QString>("details");
        // The 备注 line shows its remark after the bracket, and quantities keep their own digits, as
        // 2.5 and 0.25 show.
        QTest::newRow("by code") << "客户编号" << "12【5】，3【2.5】备注，99【1】，3【0.25】，";
        // Customers without a short name, or without a record, are named by code.
        QTest::newRow("by short name") << "客户简称" << "南苑【5】，3【2.5】备注，99【1】，3【0.25】，";
    }
    void detailsByCustomer()
    {
        QFETCH(QString, orderSet);
        QFETCH(QString, details);
        // Clears customer 3's short name, so the short-name row must fall back to its code.
        QVERIFY(sql::exec("update customer set short_name=null where customer_id=3"));
        add_sell_line("shd20260305-12-1", kDay, 12, 10, 5, 1);
        add_sell_line("shd20260305-3-1", kDay, 3, 10, 2.5, 1, QVariant(), QVariant(), QStringLiteral("备注"));
        add_sell_line("shd20260305-99-1", kDay, 99, 10, 1, 1);
        // A line whose remarks are empty in the database still counts.
        const int last = add_sell_line("shd20260305-3-2", kDay, 3, 10, 0.25, 1);
        // The null remark must not drop the line: its 0.25 still appears in the details and in the
        // total.
        QVERIFY(sql::exec("update sell set remarks=null where id=?", {last}));
        g_order_set = orderSet;
        sell_total w;
        run(&w);
        QCOMPARE(w.form()->tableWidget->item(0, 6)->text(), details);
        // The total is 5 + 2.5 + 1 + 0.25 = 8.75.
        QCOMPARE(w.form()->tableWidget->item(0, 4)->text(), QStringLiteral("8.75"));
        // order_detail builds one entry on its own. Quantity 12 shows with no decimals, and an
        // empty remark adds nothing after the bracket.
        QCOMPARE(order_detail("3", 12.0, QString()), QStringLiteral("3【12】，"));
    }

    void exportsTheGrid()
    {
        add_sell_line("shd20260305-12-1", kDay, 12, 10, 5, 1);
        add_sell_line("shd20260305-3-1", kDay, 3, 11, 2.5, 1);
        sell_total w;
        run(&w);
        const QString path = session->env.dir() + "/total.csv";
        session->answers.saveNames << path;
        QTest::mouseClick(w.form()->pushButton_2, Qt::LeftButton);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Splitting without SkipEmptyParts keeps the trailing empty entry, which checks that the
        // file ends with a newline.
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n');
        // The goods columns come first, then quantities with two decimals, then the details as
        // they appear in the grid.
        QCOMPARE(lines, (QStringList{"商品编码,商品名称,单位,上一次数量,本次数量,差数,明细",
                                     "10,白菜,斤,0.00,5.00,5.00,12【5】，", "11,苹果,斤,0.00,2.50,2.50,3【2.5】，",
                                     ""}));
    }

    // A run whose statistics cannot be read stores nothing; one whose
    // baseline cannot be stored shows the figures and keeps the old baseline.
    void failuresStoreNothing()
    {
        add_sell_line("shd20260305-3-1", kDay, 3, 10, 5, 1);
        // Sets a baseline of 2 and 3 for the day before the window runs.
        QVERIFY(sql::exec("insert into sell_total (date,food_id,quantity) values (?,10,2),(?,11,3)", {kDay, kDay}));
        sell_total w;
        {
            // While this object lives, inserts into sell_total fail; it ends with the block.
            RefusedWrites refused("sell_total", "insert");
            QVERIFY(refused.ok());
            run(&w);
            QCOMPARE(session->answers.lastTitle(), QStringLiteral("错误提示"));
            // The figures were read, so the grid still shows them against the old baseline. Goods
            // 11 has no lines, but its stored 3 keeps it listed at −3.00.
            QVERIFY(session->answers.lastText().startsWith(QStringLiteral("本次数量未能保存")));
            QCOMPARE(shown(&w), (QStringList{"10|白菜|斤|2.00|5.00|3.00|3【5】，", "11|苹果|斤|3.00|0.00|-3.00|"}));
            // The failed insert leaves the old baseline rows as they were.
            QCOMPARE(baseline(kDay), (QVector<sql::Row>{{10, 2.0}, {11, 3.0}}));
        }
        // Marks the SQL errors that follow as expected.
        testenv::expect_sql_failures();
        // Dropping the goods table makes the statistics query itself fail.
        QVERIFY(sql::exec("drop table food_info"));
        session->answers.clear();
        run(&w);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("统计失败")));
        // A failed read empties the grid and stores nothing.
        QCOMPARE(w.form()->tableWidget->rowCount(), 0);
        QCOMPARE(baseline(kDay), (QVector<sql::Row>{{10, 2.0}, {11, 3.0}}));
    }

    void manyGoodsStored()
    {
        QVector<sql::Row> goods, lines;
        // Builds 301 goods, each with one line of quantity 1 on the day.
        for (int g = 1000; g < 1301; ++g) {
            goods << sql::Row{g, QStringLiteral("商品%1").arg(g), QStringLiteral("个"), 1.0};
            lines << sql::Row{"shd20260305-3-1", kDay, 3, g, 1.0, 1.0};
        }
        QVERIFY(sql::insert_rows("food_info", {"food_id", "food_name", "unit", "customer_price"}, goods, 100));
        QVERIFY(sql::insert_rows("sell", {"sell_no", "date", "customer_id", "food_id", "quantity", "price"}, lines, 100));
        // Runs the statistics without the window, for all categories.
        const OrderStatistics s = run_order_statistics(QDate(2026, 3, 5), QString(), false);
        // read and stored report that both the query and the baseline write succeeded.
        QVERIFY(s.read && s.stored);
        QCOMPARE(s.rows.size(), 301);
        QCOMPARE(sql::scalar("select count(*) from sell_total where date=?", {kDay}).toInt(), 301);
        const OrderStatistics again = run_order_statistics(QDate(2026, 3, 5), QString(), false);
        // The second run reads the first run's baseline as its previous quantity.
        QCOMPARE(again.rows.last().previous, 1.0);
        // The count is still 301 because the day's baseline is replaced, not added to.
        QCOMPARE(sql::scalar("select count(*) from sell_total where date=?", {kDay}).toInt(), 301);
    }

    // On a 1024-wide screen the grid is two columns wider than the window:
    // the horizontal bar's handle, most of the bar, is what stands out (the
    // darker part) and sits at the left while 商品编码 shows; its right arrow
    // moves the grid and the handle to the right. (A handle painted lighter
    // than its groove left the groove's dark rest at the right end to be
    // taken for the handle, and dragging that paged to the end.)
    void horizontalBarRunsLeftToRight()
    {
        add_sell_line("shd20260305-3-1", kDay, 3, 10, 2, 1);
        add_sell_line("shd20260305-3-1", kDay, 3, 11, 1, 1);
        sell_total w;
        // At 1016 × 734 the grid is wider than the window, so the horizontal bar appears.
        w.resize(1016, 734);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        run(&w);
        QTableWidget *t = w.form()->tableWidget;
        QScrollBar *bar = t->horizontalScrollBar();
        // Lets pending layout events set the bar's range before it is checked.
        QCoreApplication::processEvents();
        QVERIFY(bar->isVisible());
        // A maximum above 0 means there is something to scroll. A value of 0, with column 0 at
        // viewport position 0, means the grid starts at its left edge.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(t->columnViewportPosition(0), 0);
        // The brightness along the bar's middle line: the handle's part
        // against the rest of the groove.
        const auto handleStandsOut = [bar] {
            // Fills the style option from the bar's own state, so the style returns the same
            // handle and groove rectangles it uses to paint this bar.
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = Qt::Horizontal;
            option.state |= QStyle::State_Horizontal;
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.upsideDown = bar->invertedAppearance();
            option.subControls = QStyle::SC_All;
            const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
            const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
            // Takes the painted bar as an image and samples its middle row.
            const QImage image = bar->grab().toImage();
            const int y = bar->height() / 2;
            double inHandle = 0, elsewhere = 0;
            int nHandle = 0, nElsewhere = 0;
            // Two pixels at each end of the groove are left out.
            for (int x = groove.left() + 2; x < groove.right() - 1; ++x) {
                // Pixels within about two of either handle edge are skipped, so the borders do not
                // sway either average.
                if (x >= handle.left() - 1 && x <= handle.right() + 1 && !(x > handle.left() + 2 && x < handle.right() - 2))
                    continue;  // the handle's edges
                const int grey = qGray(image.pixel(x, y));
                if (x > handle.left() && x < handle.right()) {
                    inHandle += grey;
                    ++nHandle;
                } else {
                    elsewhere += grey;
                    ++nElsewhere;
                }
            }
            // The handle stands out when both parts have samples and its mean grey is more than 10
            // below the mean of the rest.
            return std::make_pair(handle, nHandle > 0 && nElsewhere > 0 && inHandle / nHandle + 10 < elsewhere / nElsewhere);
        };
        const auto [first, standsOut] = handleStandsOut();
        QVERIFY2(standsOut, "the handle is not the darker part of the bar");
        // At value 0 the handle starts within the bar's left quarter.
        QVERIFY(first.left() < bar->width() / 4);
        // The right arrow: one column on, the handle with it.
        const QPoint rightArrow(bar->width() - bar->height() / 2, bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, rightArrow);
        QCoreApplication::processEvents();
        // One step moves the grid by one column: column 0 scrolls off and column 1 starts the
        // viewport.
        QCOMPARE(bar->value(), 1);
        QVERIFY(t->columnViewportPosition(0) < 0);
        QCOMPARE(t->columnViewportPosition(1), 0);
        const auto [moved, stillStandsOut] = handleStandsOut();
        QVERIFY(stillStandsOut);
        // The handle has moved right with the grid and is still the darker part.
        QVERIFY(moved.left() > first.left());
    }
};

TOVAN_TEST_MAIN(tst_sell_total)
#include "tst_sell_total.moc"
