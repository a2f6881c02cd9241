// Stock gain/loss window: goods picking, the day's average purchase price,
// refused entries, saving (one transaction, changed rows only), listing,
// editing, deleting, the unsaved-changes question and export.
#include "fixtures.h"
#include "statements.h"
#include "testenv.h"
#include "workstation.h"

#include "process/clock.h"
#include "sql/sql.h"
#include "common/numbers.h"
#include "purchasing/day_price.h"
#include "purchasing/inventory.h"
#include "ui_inventory.h"

#include <QFile>
#include <memory>


// Each test function gets a fresh fixtures::Session from init, dropped again in cleanup, so every
// test starts from the same three goods and the working day 2026-03-10.
class tst_inventory : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;

    // Joins the shown cells of one grid row with '|' for every column before inventory::Tick, so
    // the expected row strings below hold ten fields and leave out the tick.
    static QString shownRow(inventory &w, int row)
    {
        QStringList cells;
        for (int c = 0; c < inventory::Tick; ++c)
            cells << fixtures::cell(fixtures::list_view(&w), row, c);
        return cells.join('|');
    }
    // Picks a goods text as the user does (Return in the search box) and adds it.
    static bool enter(inventory &w, const QString &goods, const QString &quantity)
    {
        w.form()->comboBox->setEditText(goods);
        // Return in the combo box is what runs the goods lookup that fills code, name and unit, as
        // goodsPicking checks.
        QTest::keyClick(w.form()->comboBox, Qt::Key_Return);
        w.form()->lineEdit_4->setText(quantity);
        // The result of add_row is passed on, so a refused entry makes this return false.
        return w.add_row();
    }
    // The condition is pasted into the query text as it stands, so callers quote text themselves;
    // the remark check doubles its apostrophe for that reason. The default 1=1 counts all rows.
    int rows(const QString &where = QStringLiteral("1=1"))
    {
        return fixtures::count(QStringLiteral("select count(*) from inventory where ") + where);
    }

private slots:
    void init()
    {
        // The session's day is 2026-03-10, which is why the date fields and newly entered rows
        // show that date.
        session = std::make_unique<fixtures::Session>(QDate(2026, 3, 10));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        // The last number is the default price shown when the day has no purchases: 2.00 for 大米
        // here and 4.00 for 面粉 below.
        fixtures::add_goods(1, QStringLiteral("大米"), QStringLiteral("袋"), 3, 2);
        fixtures::add_goods(2, QStringLiteral("面粉"), QStringLiteral("袋"), 5, 4);
        fixtures::add_goods(3, QStringLiteral("酱油"), QStringLiteral("瓶"), 6);  // no purchase price
    }
    void cleanup()
    {
        session.reset();
    }

    void windowAsBuilt()
    {
        inventory w;
        QCOMPARE(w.windowTitle(), QStringLiteral("盈亏录入/查询"));
        // Item 0 is empty, so nothing is preselected; goods items read "code-name-unit".
        QCOMPARE(w.form()->comboBox->itemText(0), QString());
        QCOMPARE(w.form()->comboBox->itemText(1), QStringLiteral("1-大米-袋"));
        QVERIFY(w.form()->comboBox->completer());
        QCOMPARE(w.form()->dateEdit->date(), QDate(2026, 3, 10));
        QCOMPARE(w.form()->dateEdit_3->date(), QDate(2026, 3, 10));
        // The code field is disabled and only filled by picking goods.
        QVERIFY(!w.form()->lineEdit->isEnabled());
        // Eleven columns: the ten that shownRow reads plus the tick column.
        QCOMPARE(fixtures::list_view(&w)->model()->columnCount(), 11);
        QCOMPARE(fixtures::list_view(&w)->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("盈亏数量"));
        QCOMPARE(w.form()->label_6->text(), QString());
        // Once one window exists, the operator table holds exactly one 盈亏单 row.
        QCOMPARE(fixtures::count("select count(*) from operator where operator='盈亏单'"), 1);
    }

    void goodsPicking()
    {
        inventory w;
        w.show();
        w.form()->comboBox->setEditText(QStringLiteral("2-面粉-袋"));
        QTest::keyClick(w.form()->comboBox, Qt::Key_Return);
        QCOMPARE(w.form()->lineEdit->text(), QStringLiteral("2"));
        QCOMPARE(w.form()->lineEdit_2->text(), QStringLiteral("面粉"));
        QCOMPARE(w.form()->lineEdit_3->text(), QStringLiteral("袋"));
        // Focus moves to the quantity field, so the quantity can be typed straight after picking.
        QCOMPARE(w.focusWidget(), w.form()->lineEdit_4);
        // A text without "-" fills nothing.
        QVERIFY(!w.pick_goods(QStringLiteral("面粉")));
        // A text of spaces only is refused too, and the name from the earlier pick stays in place.
        QVERIFY(!w.pick_goods(QStringLiteral("   ")));
        QCOMPARE(w.form()->lineEdit_2->text(), QStringLiteral("面粉"));
    }

    void proposedPrice_data()
    {
        QTest::addColumn<QStringList>("purchases");  // "date goods quantity price"
        QTest::addColumn<int>("goods");
        QTest::addColumn<QString>("row");
        // Worked number: (5*2 + 15*3) / (5+15) = 55/20 = 2.75, and the 03-09 purchase is ignored.
        // The amount is -2.5*2.75 = -6.875, shown as -6.88.
        QTest::newRow("two purchases of the day averaged by quantity")
            << QStringList{"2026-03-10 1 5 2", "2026-03-10 1 15 3", "2026-03-09 1 100 9"} << 1
            << "2026-03-10|1|大米|袋|-2.5|2.75|-6.88||admin|0";
        // The only purchase is on another day, so the default price 2.00 applies, giving -2.5*2.00
        // = -5.00.
        QTest::newRow("bought on another day only: default price")
            << QStringList{"2026-03-09 1 5 9"} << 1 << "2026-03-10|1|大米|袋|-2.5|2.00|-5.00||admin|0";
        // Quantities 5 and -5 sum to zero, and the row shows price 0.00 rather than the default
        // 4.00.
        QTest::newRow("the day's purchases net to zero")
            << QStringList{"2026-03-10 2 5 2", "2026-03-10 2 -5 3"} << 2 << "2026-03-10|2|面粉|袋|-2.5|0.00|0.00||admin|0";
        // day_price::of gives null for this goods item (see dayPriceShapesAgree), and the grid
        // shows that as 0.00.
        QTest::newRow("no purchase and no default price") << QStringList{} << 3
                                                          << "2026-03-10|3|酱油|瓶|-2.5|0.00|0.00||admin|0";
    }
    void proposedPrice()
    {
        QFETCH(QStringList, purchases);
        QFETCH(int, goods);
        QFETCH(QString, row);
        for (const QString &p : purchases) {
            // Each purchase string splits on spaces into date, goods id, quantity and price, in
            // that order.
            const QStringList f = p.split(' ');
            fixtures::add_purchar_line("", f.at(0), 1, f.at(1).toInt(), f.at(2).toDouble(), f.at(3).toDouble());
        }
        inventory w;
        // The item index equals the goods id because item 0 is empty and the goods follow in id
        // order, as the expected rows confirm.
        const QString text = w.form()->comboBox->itemText(goods);
        {
            // The goods row is read once: whether it exists and its day price.
            fixtures::StatementCount reads("food_info");
            QVERIFY(enter(w, text, QStringLiteral("-2.5")));  // a loss
            // Where statement counting is not available, the read count goes unchecked.
            if (reads.available())
                QCOMPARE(reads.count(), 1);
        }
        QCOMPARE(shownRow(w, 0), row);
        // The entry fields are cleared for the next row.
        QCOMPARE(w.form()->lineEdit->text(), QString());
        // The combo text is cleared as well as the code field.
        QCOMPARE(w.form()->comboBox->currentText(), QString());
        QVERIFY(w.has_unsaved_changes());
        QCOMPARE(rows(), 0);  // nothing written before 保存
    }

    // The joined shape (reports) and the per-row shape (listing, entry) of the day price agree.
    void dayPriceShapesAgree()
    {
        fixtures::add_purchar_line("", "2026-03-10", 1, 1, 5, 2);
        fixtures::add_purchar_line("", "2026-03-10", 2, 1, 15, 3);
        fixtures::add_purchar_line("", "2026-03-11", 1, 2, 5, 2);
        fixtures::add_purchar_line("", "2026-03-11", 2, 2, -5, 3);
        fixtures::add_purchar_line("", "2026-03-12", 1, 3, 4, 1.25);
        fixtures::add_purchar_line("", "2026-03-12", 1, 99, 2, 7);
        // One sale per day and goods item gives 16 rows ordered by date, then goods, so the
        // expected list below reads in blocks of four per day.
        for (const char *day : {"2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"})
            for (int goods : {1, 2, 3, 99})
                fixtures::add_sell_line("", QString::fromLatin1(day), 1, goods, 1, 1);
        // The joined shape left-joins the averages over a date range, bound by the two parameters,
        // and takes the price from that alias and the goods alias.
        const QString joined =
            QStringLiteral("select t1.date,t1.food_id,%1 from sell t1 left join %2 t3 on t3.date=t1.date and "
                           "t3.food_id=t1.food_id left join food_info t4 on t4.food_id=t1.food_id order by 1,2")
                .arg(day_price::price("t3", "t4"), day_price::averages("date between ? and ?"));
        // The per-row shape computes the price from the row's date, its goods id and the goods
        // default price expression, with no range.
        const QString perRow = QStringLiteral("select t1.date,t1.food_id,%1 from sell t1 left join food_info t4 on "
                                              "t4.food_id=t1.food_id order by 1,2")
                                   .arg(day_price::price_of("t1.date", "t1.food_id", "t4.purchar_price"));
        // The range covers all of March, so all four days are averaged.
        const QVector<sql::Row> a = sql::rows(joined, {"2026-03-01", "2026-03-31"});
        const QVector<sql::Row> b = sql::rows(perRow);
        QCOMPARE(a.size(), 16);
        QCOMPARE(b.size(), 16);
        // For 03-10, goods 1 is (5*2 + 15*3)/20 = 2.75. For 03-11, goods 2 nets 5-5 = 0 and shows
        // 0.00. For 03-12, goods 3 and goods 99 each show their only purchase price.
        const QStringList expected{"2.75", "4.00", "", "",      // 03-10: averaged, default, no price at all
                                   "2.00", "0.00", "", "",      // 03-11: default, the day's purchases net to zero
                                   "2.00", "4.00", "1.25", "7.00",  // 03-12: goods without a record bought that day
                                   "2.00", "4.00", "", ""};
        for (int i = 0; i < 16; ++i) {
            // A SQL NULL becomes an empty string and anything else is formatted with two decimals,
            // so an empty expected entry means NULL, not zero.
            const QString fromJoin = a.at(i).value(2).isNull() ? QString() : fixed2(a.at(i).value(2).toDouble());
            const QString fromRow = b.at(i).value(2).isNull() ? QString() : fixed2(b.at(i).value(2).toDouble());
            QCOMPARE(fromJoin, expected.at(i));
            // Both shapes must equal the expected list and each other.
            QCOMPARE(fromRow, fromJoin);
        }
        // The single-row lookup gives the same 2.75 as both query shapes.
        QCOMPARE(day_price::of("2026-03-10", 1).toDouble(), 2.75);
        QVERIFY(day_price::of("2026-03-10", 99).isNull());  // unknown goods: no proposal
        QVERIFY(day_price::of("2026-03-10", 3).isNull());   // no purchase, no default
        // The same read tells an unknown goods item from one without a price.
        bool known = true;
        // The fourth argument reports whether the goods row exists: false for 99 and true for 3,
        // though both prices are null.
        QVERIFY(day_price::of("2026-03-10", 99, nullptr, &known).isNull());
        QVERIFY(!known);
        QVERIFY(day_price::of("2026-03-10", 3, nullptr, &known).isNull());
        QVERIFY(known);
    }

    void refusedEntries_data()
    {
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("quantity");
        QTest::newRow("quantity 0") << "1-大米-袋" << "0";
        QTest::newRow("quantity no number") << "1-大米-袋" << "abc";
        // 1e3 is refused even though it reads as a number in exponent form.
        QTest::newRow("quantity with an exponent") << "1-大米-袋" << "1e3";
        QTest::newRow("quantity nan") << "1-大米-袋" << "nan";
        QTest::newRow("quantity empty") << "1-大米-袋" << "";
        QTest::newRow("no goods picked") << "" << "3";
        // The text has the code-name-unit shape, but goods 99 is not in the goods list.
        QTest::newRow("goods not in the list") << "99-鬼-个" << "3";
    }
    void refusedEntries()
    {
        QFETCH(QString, goods);
        QFETCH(QString, quantity);
        inventory w;
        // Every case shows the same 录入提示 message and adds no row.
        QVERIFY(!enter(w, goods, quantity));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("录入格式错误！"));
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 0);
        QCOMPARE(w.form()->lineEdit_4->text(), quantity);  // the fields keep their contents
    }

    void fullWidthQuantityAccepted()
    {
        inventory w;
        // The full-width minus, digits and point are accepted and shown as the plain "-2.5".
        QVERIFY(enter(w, QStringLiteral("1-大米-袋"), QStringLiteral("－２．５")));
        QCOMPARE(fixtures::cell(fixtures::list_view(&w), 0, inventory::Quantity), QStringLiteral("-2.5"));
    }

    void saveThenList()
    {
        inventory w;
        QVERIFY(enter(w, QStringLiteral("1-大米-袋"), QStringLiteral("3")));
        // The date changes between the two entries, so the second row is stored on 03-09 and the
        // first keeps 03-10.
        w.form()->dateEdit->setDate(QDate(2026, 3, 9));
        QVERIFY(enter(w, QStringLiteral("2-面粉-袋"), QStringLiteral("-1")));
        // The apostrophe checks that the remark is stored as typed. The count at the end doubles
        // it only because rows pastes the condition into the query.
        fixtures::type_cell(fixtures::list_view(&w), 1, inventory::Remarks, QStringLiteral("破损 o'clock"));
        QTest::mouseClick(w.form()->pushButton, Qt::LeftButton);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 0);  // emptied, not listed again
        // The input column holds the session user, admin.
        QCOMPARE(rows("date='2026-03-10' and food_id=1 and quantity=3 and input='admin'"), 1);
        QCOMPARE(rows("date='2026-03-09' and food_id=2 and quantity=-1 and remarks='破损 o''clock'"), 1);

        // The start moves back to 03-01 so the listing range, ending 03-10, covers both saved
        // days.
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QTest::mouseClick(w.form()->pushButton_4, Qt::LeftButton);
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 2);
        // The listing is in date order, so the 03-09 row comes first; its amount is -1*4.00.
        QVERIFY(shownRow(w, 0).startsWith("2026-03-09|2|面粉|袋|-1|4.00|-4.00|破损 o'clock|admin|"));
        QVERIFY(shownRow(w, 1).startsWith("2026-03-10|1|大米|袋|3|2.00|6.00||admin|"));
        // The total is 3*2.00 + (-1)*4.00 = 2.00.
        QCOMPARE(w.form()->label_6->text(), QStringLiteral("      合计盈亏金额：2.00元"));
        // A fresh listing leaves nothing unsaved.
        QVERIFY(!w.has_unsaved_changes());
    }

    void listingValuesAtTodaysPurchases()
    {
        fixtures::add_inventory_line("2026-03-05", 1, 4);
        fixtures::add_purchar_line("", "2026-03-05", 1, 1, 10, 3);
        inventory w;
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QVERIFY(w.list_rows());
        // Stored quantity 4 at that day's purchase price 3.00 gives 12.00.
        QVERIFY(shownRow(w, 0).startsWith("2026-03-05|1|大米|袋|4|3.00|12.00|"));
        fixtures::add_purchar_line("", "2026-03-05", 2, 1, 30, 5);  // entered later: (10*3+30*5)/40 = 4.5
        QVERIFY(w.list_rows());
        // The price is worked out again at each listing, so a purchase entered after the first
        // listing changes it: 4*4.50 = 18.00.
        QVERIFY(shownRow(w, 0).startsWith("2026-03-05|1|大米|袋|4|4.50|18.00|"));
        QCOMPARE(w.form()->label_6->text(), QStringLiteral("      合计盈亏金额：18.00元"));
        // A start after the end lists nothing.
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 6));
        w.form()->dateEdit_3->setDate(QDate(2026, 3, 5));
        QVERIFY(w.list_rows());
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 0);
        // An empty listing resets the total to 0.00.
        QCOMPARE(w.form()->label_6->text(), QStringLiteral("      合计盈亏金额：0.00元"));
    }

    void editWritesOnlyChangedRows()
    {
        // add_inventory_line returns the new row's id; the fourth argument is the remark.
        const int first = fixtures::add_inventory_line("2026-03-05", 1, 4, "a");
        const int second = fixtures::add_inventory_line("2026-03-06", 2, -2, "b");
        inventory w;
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QVERIFY(w.list_rows());
        QTableView *v = fixtures::list_view(&w);
        // Grid row 1 is the 03-06 row, the one with id second, because the listing is in date
        // order.
        fixtures::type_cell(v, 1, inventory::Quantity, QStringLiteral("7"));  // a cell edit
        // The typed quantity is shown again with two decimals, and the amount follows: 7*4.00 =
        // 28.00.
        QCOMPARE(fixtures::cell(v, 1, inventory::Quantity), QStringLiteral("7.00"));
        QCOMPARE(fixtures::cell(v, 1, inventory::Amount), QStringLiteral("28.00"));
        QCOMPARE(rows("quantity=7"), 0);  // only 保存 writes
        QVERIFY(w.has_unsaved_changes());
        QVERIFY(w.save_changes());
        // count yields the first value of the query, used here to read the stored quantity.
        QCOMPARE(fixtures::count("select quantity from inventory where id=?", {second}), 7);
        // The untouched row was not written (its version did not move), the edited one was.
        QCOMPARE(fixtures::count("select ver from inventory where id=?", {first}), 0);
        QCOMPARE(fixtures::count("select ver from inventory where id=?", {second}), 1);
    }

    void refusedNumberSavesNothing()
    {
        fixtures::add_inventory_line("2026-03-05", 1, 4);
        inventory w;
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QVERIFY(w.list_rows());
        // This unsaved new row sits below the listed one, so the grid holds two rows.
        QVERIFY(enter(w, QStringLiteral("2-面粉-袋"), QStringLiteral("5")));
        QTableView *v = fixtures::list_view(&w);
        fixtures::type_cell(v, 0, inventory::Quantity, QStringLiteral("4x"));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("录入提示"));
        // The message counts rows from 1 and names the column and the refused text.
        QVERIFY(session->answers.lastText().contains(QStringLiteral("第1行“盈亏数量”的内容“4x”")));
        QCOMPARE(fixtures::cell(v, 0, inventory::Quantity), QStringLiteral("4x"));  // never stored as 0
        // Clearing the recorded messages lets the next check see only what the save says.
        session->answers.clear();
        // The save is refused as a whole while any cell holds a refused value, and its message
        // repeats that value.
        QVERIFY(!w.save_changes());
        QVERIFY(session->answers.lastText().contains(QStringLiteral("4x")));
        QCOMPARE(v->model()->rowCount(), 2);
        QCOMPARE(rows(), 1);  // the new row was not written either
        // The stored row keeps its quantity 4.
        QCOMPARE(rows("quantity=4"), 1);
    }

    // A listing that fails leaves the grid, its unsaved row and the total as they were.
    void failedListingKeepsTheGrid()
    {
        fixtures::add_inventory_line("2026-03-05", 1, 4);
        inventory w;
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QVERIFY(w.list_rows());
        QVERIFY(enter(w, QStringLiteral("2-面粉-袋"), QStringLiteral("5")));
        // Renaming the table makes the listing query fail.
        QVERIFY(sql::exec("alter table inventory rename to inventory_gone"));
        testenv::ExpectSqlFailures expected;
        session->answers.buttons << QMessageBox::Yes;  // the unsaved row may go
        // The queued Yes answers the unsaved-changes question, so the listing is actually tried
        // and then fails.
        QVERIFY(!w.list_rows());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("查询失败：")));
        // Both rows stay: the listed one and the unsaved one.
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 2);
        QVERIFY(shownRow(w, 0).startsWith("2026-03-05|1|大米|袋|4|2.00|8.00||admin|"));
        // The unsaved row is 5*4.00 = 20.00, and its id shows 0.
        QCOMPARE(shownRow(w, 1), QStringLiteral("2026-03-10|2|面粉|袋|5|4.00|20.00||admin|0"));
        // The total is still the last listing's 4*2.00 = 8.00; the unsaved row's 20.00 is not in
        // it.
        QCOMPARE(w.form()->label_6->text(), QStringLiteral("      合计盈亏金额：8.00元"));
        QVERIFY(w.has_unsaved_changes());
    }

    // A quantity typed over and refused leaves the row's amount as it was; an
    // accepted one works it out from the quantity with two decimals. Nothing
    // else of a listed row is typed over.
    void amountFollowsTheTypedQuantity()
    {
        // The quantity is stored with four decimals.
        fixtures::add_inventory_line("2026-03-05", 1, 1.2345);
        inventory w;
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QVERIFY(w.list_rows());
        QTableView *v = fixtures::list_view(&w);
        // Only the quantity and the remark take typing.
        for (int c = 0; c < inventory::ColumnCount; ++c)
            QCOMPARE(bool(v->model()->index(0, c).flags() & Qt::ItemIsEditable),
                     c == inventory::Quantity || c == inventory::Remarks);
        // The listed quantity shows as stored; its amount is 1.2345*2.00 = 2.469, shown as 2.47.
        QCOMPARE(fixtures::cell(v, 0, inventory::Quantity), QStringLiteral("1.2345"));
        QCOMPARE(fixtures::cell(v, 0, inventory::Amount), QStringLiteral("2.47"));
        // A comma as the decimal sign is refused.
        fixtures::type_cell(v, 0, inventory::Quantity, QStringLiteral("3,5"));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(fixtures::cell(v, 0, inventory::Amount), QStringLiteral("2.47"));
        fixtures::type_cell(v, 0, inventory::Quantity, QStringLiteral("2.125"));
        // 2.125 is shown as 2.13, and the amount uses that rounded quantity: 2.13*2.00 = 4.26, not
        // 2.125*2.00 = 4.25.
        QCOMPARE(fixtures::cell(v, 0, inventory::Quantity), QStringLiteral("2.13"));
        QCOMPARE(fixtures::cell(v, 0, inventory::Amount), QStringLiteral("4.26"));
    }

    void failedSaveKeepsTheGrid()
    {
        inventory w;
        QVERIFY(enter(w, QStringLiteral("1-大米-袋"), QStringLiteral("3")));
        QVERIFY(enter(w, QStringLiteral("2-面粉-袋"), QStringLiteral("-1")));
        fixtures::RefusedWrites refused(QStringLiteral("inventory"));
        // ok() checks that refusing writes to the inventory table is in place before the save is
        // tried.
        QVERIFY(refused.ok());
        QVERIFY(!w.save_changes());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        // The message says that nothing was written: neither of the two rows is stored.
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("保存失败，未写入任何数据！")));
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 2);
        QCOMPARE(rows(), 0);
    }

    void manyRowsInOneSave()
    {
        inventory w;
        for (int i = 0; i < 250; ++i)
            QVERIFY(enter(w, QStringLiteral("1-大米-袋"), QString::number(i + 1)));
        QVERIFY(w.save_changes());
        QCOMPARE(rows(), 250);
        // 1 + 2 + ... + 250 = 250*251/2 = 31375.
        QCOMPARE(fixtures::count("select sum(quantity) from inventory"), 250 * 251 / 2);
    }

    // Nothing new or changed: said so, nothing written (no success for what did not happen).
    void emptyGridSave()
    {
        inventory w;
        QVERIFY(!w.save_changes());
        // A fresh window has no new or changed rows.
        QCOMPARE(session->answers.lastText(), QStringLiteral("没有需要保存的修改！"));
    }

    // A row another workstation changed since it was listed is not written over.
    void rowChangedElsewhereIsKept()
    {
        const int first = fixtures::add_inventory_line("2026-03-05", 1, 4, "a");
        const int second = fixtures::add_inventory_line("2026-03-06", 2, -2, "b");
        inventory w;
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QVERIFY(w.list_rows());
        QTableView *v = fixtures::list_view(&w);
        // Both listed rows are edited before the other workstation acts.
        fixtures::type_cell(v, 0, inventory::Quantity, QStringLiteral("5"));
        fixtures::type_cell(v, 1, inventory::Quantity, QStringLiteral("-3"));
        fixtures::OtherWorkstation other;
        // The other workstation updates the second row after it was listed.
        QVERIFY(other.exec("update inventory set quantity=9 where id=?", {second}));
        session->answers.clear();
        QVERIFY(!w.save_changes());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        // The message names the row changed elsewhere by its date and goods code.
        QVERIFY(session->answers.lastText().contains(QStringLiteral("2026-03-06 2-")));
        QCOMPARE(fixtures::count("select quantity from inventory where id=?", {first}), 4);  // nothing written
        // The other workstation's value 9 stays.
        QCOMPARE(fixtures::count("select quantity from inventory where id=?", {second}), 9);
        QCOMPARE(fixtures::cell(v, 0, inventory::Quantity), QStringLiteral("5.00"));  // the grid as typed
        // The edits stay pending, so the user can still list again or answer later.
        QVERIFY(w.has_unsaved_changes());
    }

    void deleteTicked()
    {
        const int stored = fixtures::add_inventory_line("2026-03-05", 1, 4);
        fixtures::add_inventory_line("2026-03-06", 2, 1);
        inventory w;
        // Nothing is ticked, so the delete only shows a message.
        w.delete_ticked();
        QCOMPARE(session->answers.lastText(), QStringLiteral("请先选择一项！"));
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        QVERIFY(w.list_rows());
        // This unsaved row becomes grid row 2, after the two listed rows.
        QVERIFY(enter(w, QStringLiteral("1-大米-袋"), QStringLiteral("2")));
        QTableView *v = fixtures::list_view(&w);
        fixtures::tick(v, 0, inventory::Tick);
        fixtures::tick(v, 2, inventory::Tick);  // the unsaved row: only leaves the grid
        // pushButton_2 deletes the ticked rows.
        QTest::mouseClick(w.form()->pushButton_2, Qt::LeftButton);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("删除成功！"));
        // Only the 03-06 row, which was not ticked, remains in the grid and in the table.
        QCOMPARE(v->model()->rowCount(), 1);
        QCOMPARE(rows(), 1);
        QCOMPARE(fixtures::count("select count(*) from inventory where id=?", {stored}), 0);
        // 全选 ticks and unticks every row.
        QVERIFY(enter(w, QStringLiteral("1-大米-袋"), QStringLiteral("2")));
        w.form()->checkBox->setChecked(true);
        QVERIFY(fixtures::is_ticked(v, 0, inventory::Tick));
        QVERIFY(fixtures::is_ticked(v, 1, inventory::Tick));
        w.form()->checkBox->setChecked(false);
        QVERIFY(!fixtures::is_ticked(v, 1, inventory::Tick));
    }

    void unsavedRowsAreNotDroppedSilently()
    {
        // The stored row is on 03-10, inside the default listing range.
        fixtures::add_inventory_line("2026-03-10", 1, 4);
        inventory w;
        QVERIFY(enter(w, QStringLiteral("2-面粉-袋"), QStringLiteral("5")));
        // The queued No declines to drop the unsaved row, so no listing happens.
        session->answers.buttons << QMessageBox::No;
        QTest::mouseClick(w.form()->pushButton_4, Qt::LeftButton);
        QCOMPARE(session->answers.lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 1);
        // The id "0" marks the unsaved row.
        QVERIFY(fixtures::cell(fixtures::list_view(&w), 0, inventory::Id) == "0");
        session->answers.buttons << QMessageBox::Yes;
        // Yes drops the unsaved row and lists the stored one, which has a real id.
        QVERIFY(w.list_rows());
        QCOMPARE(fixtures::list_view(&w)->model()->rowCount(), 1);
        QVERIFY(fixtures::cell(fixtures::list_view(&w), 0, inventory::Id) != "0");
        // Nothing unsaved: no question; closing with an edit asks too.
        session->answers.clear();
        QVERIFY(w.list_rows());
        // With nothing unsaved, the listing shows no message at all.
        QVERIFY(session->answers.messages.isEmpty());
        w.show();
        fixtures::type_cell(fixtures::list_view(&w), 0, inventory::Remarks, QStringLiteral("改"));
        session->answers.buttons << QMessageBox::No;
        // Answering No to the question refuses the close, and the window stays visible.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
    }

    void exportWritesTheGrid()
    {
        inventory w;
        QVERIFY(enter(w, QStringLiteral("1-大米-袋"), QStringLiteral("-2")));
        const QString path = session->env.dir() + "/stock.csv";
        // The queued path answers the save-file dialog.
        session->answers.saveNames << path;
        // pushButton_3 exports the grid.
        QTest::mouseClick(w.form()->pushButton_3, Qt::LeftButton);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The header carries all eleven column titles, 选择 included. The data row ends with an
        // empty tick field, and its amount is -2*2.00 = -4.00.
        QCOMPARE(QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"日期,商品编码,商品名称,单位,盈亏数量,单价,金额,备注,录入,流水号,选择",
                              "2026-03-10,1,大米,袋,-2,2.00,-4.00,,admin,0,"}));
    }
};

TOVAN_TEST_MAIN(tst_inventory)
#include "tst_inventory.moc"
