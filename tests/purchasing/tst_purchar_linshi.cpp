// The temporary purchase-order window: the import of a day's delivered
// quantities, its category list, and saving imported lines.
#include "fixtures.h"
#include "testenv.h"

#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "purchasing/purchar_linshi.h"
#include "sales/delivered.h"
#include "ui_purchar_linshi.h"

#include <memory>

using namespace fixtures;

// Each slot gets its own Session, dated 2026-03-05, which the import date starts on.
class tst_purchar_linshi : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

    // Each line as "code|name|unit|quantity|price|amount|remarks|id".
    static QStringList lines(purchar_linshi *w)
    {
        QStringList out;
        QTableView *t = w->form()->tableWidget;
        for (int r = 0; r < t->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 8; ++c)
                cells << cell(t, r, c);
            out << cells.join('|');
        }
        return out;
    }
    static void importFor(purchar_linshi *w, const QString &supplier, const QString &category)
    {
        // The supplier is typed as "code-name" into the editable combo, and pushButton_9 runs the
        // import.
        w->form()->comboBox_2->setEditText(supplier);
        w->form()->comboBox_6->setCurrentText(category);
        QTest::mouseClick(w->form()->pushButton_9, Qt::LeftButton);
    }
    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_supplier(1, QStringLiteral("华北农场"));
        add_supplier(2, QStringLiteral("南方果业"));
        add_supplier(3, QStringLiteral("西山菜园"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 9.0, 3.0, QStringLiteral("水果"));
        // The pear has no purchase price, so its imported price is 0.00, shown in red.
        add_goods(11, QStringLiteral("梨"), QStringLiteral("个"), 9.0, QVariant(), QStringLiteral("水果"));
        // The quote in this category name checks that the filter text is used as a value, not as
        // part of the statement.
        add_goods(12, QStringLiteral("白菜"), QStringLiteral("棵"), 9.0, 1.2, QStringLiteral("蔬'菜"));
        add_goods(13, QStringLiteral("土豆"), QStringLiteral("斤"), 9.0, 0.8);  // not delivered
        add_quote("purchar_price", 1, 10, 4.5);
        add_quote("purchar_price", 2, 10, 4.5);
        // Supplier 2 quotes apples three times, and the import takes the lowest, 4.0. The quantity
        // must still count once (10, not 30), even though the quotes multiply the joined rows.
        add_quote("purchar_price", 2, 10, 4.0);
        add_quote("purchar_price", 2, 10, 6.0);
        add_quote("purchar_price", 1, 12, 1.0);
        // Three notes of one day carry 5, 3 and 2 apples; extras never count.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 5, 8, 4, 1.5);
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 10, 3, 8, kNull, kNull);
        add_sell_line("shd20260305-3-1", "2026-03-05", 3, 10, 2, 8, kNull, 2);
        add_sell_line("shd20260305-3-1", "2026-03-05", 3, 11, 1, 8, kNull, kNull);
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 12, 2.5, 8, kNull, kNull);
        // Goods 77 has no record, so its line imports with an empty name and unit and a price of
        // 0.00.
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 77, 6, 8, kNull, kNull);   // goods without a record
        add_sell_line("shd20260304-1-1", "2026-03-04", 1, 10, 100, 8, kNull, kNull);  // another day
    }
    void cleanup()
    {
        session.reset();
    }

    void importLines_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected");
        // The last field, an id of 0, marks a line that is not stored yet.
        const QString pear = QStringLiteral("11|梨|个|1.00|0.00|0.00||0");
        const QString cabbage = QStringLiteral("12|白菜|棵|2.50|1.20|3.00||0");
        const QString unknown = QStringLiteral("77|||6.00|0.00|0.00||0");
        // With no supplier, the default purchase prices apply: 10 × 3.00 = 30.00 for apples and
        // 2.5 × 1.20 = 3.00 for cabbage.
        QTest::newRow("no supplier: default prices")
            << "" << "" << QStringList{QStringLiteral("10|苹果|斤|10.00|3.00|30.00||0"), pear, cabbage, unknown};
        // Supplier 1's quotes replace the defaults: 10 × 4.50 = 45.00 for apples and 2.5 × 1.00 =
        // 2.50 for cabbage.
        QTest::newRow("supplier quote over the default price")
            << "1-华北农场" << "" << QStringList{QStringLiteral("10|苹果|斤|10.00|4.50|45.00||0"), pear,
                                                QStringLiteral("12|白菜|棵|2.50|1.00|2.50||0"), unknown};
        QTest::newRow("several quotes: lowest, quantity once")
            << "2-南方果业" << "" << QStringList{QStringLiteral("10|苹果|斤|10.00|4.00|40.00||0"), pear, cabbage, unknown};
        QTest::newRow("supplier without quotes")
            << "3-西山菜园" << "" << QStringList{QStringLiteral("10|苹果|斤|10.00|3.00|30.00||0"), pear, cabbage, unknown};
        QTest::newRow("category filter")
            << "2-南方果业" << "水果" << QStringList{QStringLiteral("10|苹果|斤|10.00|4.00|40.00||0"), pear};
        QTest::newRow("category holding a quote")
            << "" << "蔬'菜" << QStringList{cabbage};
    }
    void importLines()
    {
        QFETCH(QString, supplier);
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        purchar_linshi w;
        importFor(&w, supplier, category);
        QVERIFY(session->answers.messages.isEmpty());
        QCOMPARE(lines(&w), expected);
        QTableView *t = w.form()->tableWidget;
        for (int r = 0; r < t->model()->rowCount(); ++r) {
            // Only a zero price is red. The quantity column opens an editor, the name column does
            // not, and no line starts ticked.
            const bool zero = cell(t, r, 4) == QStringLiteral("0.00");
            QCOMPARE(text_colour(t, r, 4), QColor(zero ? Qt::red : Qt::black));
            QVERIFY(opens_editor(t, r, 3));
            QVERIFY(!opens_editor(t, r, 1));
            QVERIFY(!is_ticked(t, r, 8));
        }
        // The same rows without the window.
        QCOMPARE(delivered_goods(QDate(2026, 3, 5), supplier.section('-', 0, 0).toInt(), category).size(),
                 expected.size());
    }

    void categoriesFollowTheImportDate()
    {
        purchar_linshi w;
        QCOMPARE(w.windowTitle(), QStringLiteral("临时采购单查询/录入/打印"));
        QCOMPARE(w.form()->dateEdit_4->date(), QDate(2026, 3, 5));
        QComboBox *categories = w.form()->comboBox_6;
        // The category list holds the categories of the goods delivered on the import date.
        // Potatoes have no category and no delivery.
        QCOMPARE(items(categories), (QStringList{"", "水果", "蔬'菜"}));
        QCOMPARE(categories->currentIndex(), 0);
        // A day without deliveries: the empty item alone, and the import empties the grid.
        importFor(&w, "", "");
        QCOMPARE(w.form()->tableWidget->model()->rowCount(), 4);
        w.form()->dateEdit_4->setDate(QDate(2026, 3, 6));
        QCOMPARE(items(categories), QStringList{""});
        // The Yes answers the question about dropping the unsaved imported lines. 03-06 has no
        // deliveries, so the grid ends up empty.
        session->answers.buttons << QMessageBox::Yes;  // the imported lines are dropped
        QVERIFY(w.importDeliveries());
        QCOMPARE(w.form()->tableWidget->model()->rowCount(), 0);
        w.form()->dateEdit_4->setDate(QDate(2026, 3, 4));
        // On 03-04 only apples were delivered, so only 水果 follows the empty item.
        QCOMPARE(items(categories), (QStringList{"", "水果"}));
        // 刷新 leaves the category list alone.
        w.refillLists();
        QCOMPARE(items(categories), (QStringList{"", "水果"}));
    }

    void unlistedSupplierIsRefused()
    {
        purchar_linshi w;
        // Code 2 belongs to another name, so the typed text matches no list entry and the import
        // is refused.
        importFor(&w, "2-华北农场", "");
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("请从列表中选择！"));
        QCOMPARE(w.form()->tableWidget->model()->rowCount(), 0);
    }

    void freshOrderFromADaysDeliveries()
    {
        purchar_linshi w;
        w.form()->comboBox_2->setEditText("2-南方果业");
        w.newOrder();
        importFor(&w, "2-南方果业", "水果");
        QTableView *t = w.form()->tableWidget;
        // Editing an imported line recomputes its amount.
        type_cell(t, 1, 4, "2.5");
        QCOMPARE(cell(t, 1, 5), QStringLiteral("2.50"));
        QCOMPARE(text_colour(t, 1, 4), QColor(Qt::black));
        QVERIFY(w.save());
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
        // The order number is built from the date and supplier 2. The apples keep the 4.0 quote,
        // and the pear keeps the typed 2.5.
        QCOMPARE(sql::rows("select purchar_no,date,supplier_id,food_id,quantity,price,input from purchar order by id"),
                 (QVector<sql::Row>{{"cgd20260305-2-1", "2026-03-05", 2, 10, 10.0, 4.0, "admin"},
                                    {"cgd20260305-2-1", "2026-03-05", 2, 11, 1.0, 2.5, "admin"}}));
    }

    void importIntoAStoredOrder()
    {
        // A stored order of supplier 3, dated 03-01, holding 7 potatoes. Its row id is returned to
        // check that the line survives.
        const int kept = add_purchar_line("cgd20260301-3-1", "2026-03-01", 3, 13, 7, 0.8);
        purchar_linshi w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.queryOrders();
        w.form()->tableWidget_2->setCurrentIndex(w.form()->tableWidget_2->model()->index(0, 0));
        w.loadNote(0);
        // Column 7 holds the stored line's id.
        QCOMPARE(column(w.form()->tableWidget, 7), QStringList{QString::number(kept)});
        importFor(&w, "3-西山菜园", "蔬'菜");
        // The import replaces the grid's lines with the one cabbage line of 03-05, yet the save
        // below must leave the stored potato line in place.
        QCOMPARE(column(w.form()->tableWidget, 0), QStringList{"12"});
        QVERIFY(w.save());
        // The imported line joins the order; its earlier line stays as it was.
        QCOMPARE(sql::rows("select id,date,supplier_id,food_id,quantity from purchar where purchar_no='cgd20260301-3-1' "
                           "order by id"),
                 (QVector<sql::Row>{{kept, "2026-03-01", 3, 13, 7.0},
                                    {sql::scalar("select max(id) from purchar"), "2026-03-01", 3, 12, 2.5}}));
    }

    void importAndUnsavedLines_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("discard");
        // Four rows: each way of replacing the lines, answered Yes and No.
        for (const QString then : {"new order", "import again"}) {
            QTest::newRow(qPrintable(then + ": yes")) << then << true;
            QTest::newRow(qPrintable(then + ": no")) << then << false;
        }
    }
    // Imported lines are unsaved: replacing them asks first.
    void importAndUnsavedLines()
    {
        QFETCH(QString, then);
        QFETCH(bool, discard);
        purchar_linshi w;
        importFor(&w, "", "水果");
        QCOMPARE(w.form()->tableWidget->model()->rowCount(), 2);
        QVERIFY(w.hasUnsaved());
        session->answers.buttons << (discard ? QMessageBox::Yes : QMessageBox::No);
        if (then == "new order") {
            w.form()->comboBox_2->setEditText("1-华北农场");
            w.newOrder();
        } else {
            importFor(&w, "", "");
        }
        // Exactly one question is asked, whichever way the lines are replaced.
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        // On No, the two fruit lines stay. On Yes, a new order empties the grid, and a fresh
        // import without a category brings all four lines.
        const int expected = !discard ? 2 : then == "new order" ? 0 : 4;
        QCOMPARE(w.form()->tableWidget->model()->rowCount(), expected);
    }
};

TOVAN_TEST_MAIN(tst_purchar_linshi)
#include "tst_purchar_linshi.moc"
