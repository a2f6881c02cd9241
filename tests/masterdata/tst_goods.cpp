// The goods window and the goods price refresh.
#include "testenv.h"
#include "fixtures.h"
#include "workstation.h"

#include "process/process.h"
#include "common/numbers.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "grids/grid_window.h"
#include "masterdata/goods.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

using namespace fixtures;

namespace {

// Selling and purchase price of a goods item.
QPair<double, double> pricesOf(int code)
{
    const sql::Row r = sql::rows("select customer_price,purchar_price from food_info where food_id=?", {code}).value(0);
    return {r.value(0).toDouble(), r.value(1).toDouble()};
}

// Texts that are no number, each with the reason the reader gives.
void badNumbers()
{
    // Shared by numberReaderRefuses and priceCellRefusals, so the number reader and a price cell
    // at save time refuse the same texts with the same reason.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    const QString notNumber = QStringLiteral("不是数字");
    // The bound is strict: exactly 100000000000000 is refused here, while 99999999999999 reads in
    // numberReaderReads.
    const QString range = QStringLiteral("超出范围（绝对值须小于100000000000000）");
    QTest::newRow("letters") << "abc" << notNumber;
    QTest::newRow("digits then letters") << "12abc" << notNumber;
    QTest::newRow("group separator") << "1,000" << notNumber;
    QTest::newRow("full-width group separator") << QStringLiteral("１，０００") << notNumber;
    QTest::newRow("two points") << "1.2.3" << notNumber;
    QTest::newRow("two signs") << "+-1" << notNumber;
    QTest::newRow("sign only") << "-" << notNumber;
    QTest::newRow("point only") << "." << notNumber;
    QTest::newRow("inner blank") << "1 000" << notNumber;
    QTest::newRow("hex") << "0x10" << notNumber;
    QTest::newRow("nan") << "nan" << notNumber;
    QTest::newRow("NaN") << "NaN" << notNumber;
    QTest::newRow("inf") << "inf" << notNumber;
    QTest::newRow("-inf") << "-inf" << notNumber;
    QTest::newRow("Infinity") << "Infinity" << notNumber;
    // Exponent notation is refused even where it would parse as a double, so only plain decimal
    // digits with at most one point and one leading sign read as numbers.
    QTest::newRow("exponent") << "1e3" << notNumber;
    QTest::newRow("1e308") << "1e308" << notNumber;
    // Empty and blanks-only texts get the emptiness reason rather than the not-a-number one, so
    // the text is trimmed before anything else is checked.
    QTest::newRow("empty") << "" << QStringLiteral("内容为空");
    QTest::newRow("blanks") << "   " << QStringLiteral("内容为空");
    QTest::newRow("limit") << "100000000000000" << range;
    QTest::newRow("negative limit") << "-100000000000000" << range;
    QTest::newRow("far beyond") << "1234567890123456789012" << range;
    // Five decimals are refused; four, as in "0.0001" in numberReaderReads, still read.
    QTest::newRow("five decimals") << "1.23456" << QStringLiteral("最多4位小数");
}

} // namespace

// Each test function, and each data row, runs against a fresh Session built in init and dropped in
// cleanup; the Answerer reached through s->answers records every message box and supplies the
// replies queued in it.
class tst_goods : public QObject {
    Q_OBJECT

    QScopedPointer<Session> s;

private slots:
    void init()
    {
        s.reset(new Session);
        // Fails the test at once with the session's own error text when it could not be set up, so
        // no test body runs without a session.
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanup() { s.reset(); }

    void addRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message");
        // Columns are code, name, unit, category and expected message; the category here is a
        // single blank, which counts as empty, so these fields are trimmed before the check.
        QTest::newRow("no unit") << "1" << "米" << "" << "粮" << "内容不能为空";
        QTest::newRow("no category") << "1" << "米" << "袋" << " " << "内容不能为空";
        QTest::newRow("letters") << "abc" << "米" << "袋" << "粮" << "产品编码只能为数字！";
        // Code 0 gets the same message as letters, so a code must be a number above zero.
        QTest::newRow("code 0") << "0" << "米" << "袋" << "粮" << "产品编码只能为数字！";
        QTest::newRow("comma in name") << "1" << "米,面" << "袋" << "粮" << "品名不能包含 - , ' 等特殊符号";
        QTest::newRow("same code") << "6" << "米" << "袋" << "粮" << "产品编号重复！";
        // Goods 5 on file is "AB" with unit "C"; the new "A" with "BC" joins to the same "ABC", so
        // the duplicate check compares name and unit run together, not as a pair.
        QTest::newRow("name and unit joined") << "1" << "A" << "BC" << "粮" << "产品名称与单位重复！";
        // Both conflicts hold here: code 6 exists and "A"+"BC" equals goods 5's "AB"+"C". The
        // name-and-unit message is the one given, so that check comes before the code check.
        QTest::newRow("first row decides") << "6" << "A" << "BC" << "粮" << "产品名称与单位重复！";
    }
    void addRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QString, category);
        QFETCH(QString, message);
        // Two goods for the duplicate rows above to collide with.
        add_goods(5, "AB", "C");
        add_goods(6, "X", "Y");
        testenv::Answerer &answers = s->answers;
        goods w;
        child<QLineEdit>(&w, "lineEdit")->setText(code);
        child<QLineEdit>(&w, "lineEdit_2")->setText(name);
        child<QComboBox>(&w, "comboBox")->setEditText(unit);
        child<QComboBox>(&w, "comboBox_2")->setEditText(category);
        click(&w, "pushButton");
        QCOMPARE(answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(answers.lastText(), message);
        // Still two rows: each refused add writes nothing.
        QCOMPARE(count("select count(*) from food_info"), 2);
    }

    // Another workstation adds the same code between the window's check and its insert.
    void addLosesTheRaceForACode()
    {
        testenv::Answerer &answers = s->answers;
        goods w;
        child<QLineEdit>(&w, "lineEdit")->setText("12");
        child<QLineEdit>(&w, "lineEdit_2")->setText(QStringLiteral("米"));
        child<QComboBox>(&w, "comboBox")->setEditText(QStringLiteral("袋"));
        child<QComboBox>(&w, "comboBox_2")->setEditText(QStringLiteral("粮"));
        // Marks the SQL failure expected in this scope, so the refused insert below does not fail
        // the test by itself.
        testenv::ExpectSqlFailures guard;
        const int failures = testenv::sql_failures();
        // The other connection inserts code 12 while the add click runs, so the window's duplicate
        // check finds nothing but its own insert then collides with the other row.
        while_another_workstation_writes(
            QStringLiteral("insert into food_info (food_id,food_name,unit,customer_price,purchar_price,category)"
                           " values (12,?,?,0,0,?)"),
            {QStringLiteral("油"), QStringLiteral("桶"), QStringLiteral("粮")}, [&] { click(&w, "pushButton"); });
        QCOMPARE(testenv::sql_failures(), failures + 1);  // the database refused the insert, not the check
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("录入提示"));
        // The failed insert is reported with the same text as a duplicate found by the check.
        QCOMPARE(answers.lastText(), QStringLiteral("产品编号重复！"));
        QCOMPARE(texts("select food_name from food_info"), QStringList{QStringLiteral("油")});
        // The typed name stays in the field so the user can correct the code and retry.
        QCOMPARE(child<QLineEdit>(&w, "lineEdit_2")->text(), QStringLiteral("米"));
    }

    // %, _ and \ in a search text match themselves, not any text.
    void searchMatchesWildcardsAsThemselves_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("codes");
        for (const Search &search : wildcard_searches())
            QTest::newRow(qPrintable(search.tag)) << search.keyword << search.codes;
    }
    void searchMatchesWildcardsAsThemselves()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, codes);
        const QStringList names = wildcard_names();
        // Names are added in order with codes counting from 1, so name i gets code i+1.
        for (int i = 0; i < names.size(); ++i)
            add_goods(i + 1, names.at(i));
        goods w;
        child<QLineEdit>(&w, "lineEdit_3")->setText(keyword);
        // Column 0 of the list is the goods code.
        QCOMPARE(column(list_view(&w), 0), codes);
    }

    // A search lists what the list statement's keyword condition selects in
    // the database (the window picks the rows from the whole list it keeps):
    // ASCII letters in either case, other letters as typed, Chinese, a code
    // running on into the name, goods without a name.
    void searchListsWhatTheConditionSelects()
    {
        // Goods 12 and 123 both contain "12"; "2A" and "2app" can select something only if code 12
        // is read run on into "Apple", since neither the code nor the name alone contains them.
        add_goods(12, QStringLiteral("Apple 苹果"), QString(), QVariant(), QVariant(), QStringLiteral("果"));
        add_goods(123, QStringLiteral("apple"));
        // Goods 7 has no name, yet the keyword "7" must still select it through its code.
        add_goods(7, QString());
        // The same word in upper and lower case with a non-ASCII letter; "Ä" and "ä" each have to
        // select something, as this test requires of each keyword.
        add_goods(30, QStringLiteral("ÄPFEL"));
        add_goods(31, QStringLiteral("äpfel"));
        // Code 450 run on into "0苹" gives "4500苹", which is where the keyword "00" finds a match.
        add_goods(450, QStringLiteral("0苹"));
        goods w;
        auto *search = child<QLineEdit>(&w, "lineEdit_3");
        for (const QString &keyword : {"1", "12", "2A", "2app", "APPLE", "苹果", "Ä", "ä", "PFEL", "7", "00", "0苹", "",
                                       " ", "x"}) {
            search->setText(keyword);
            // The filter is built the same way the window builds it and run straight against the
            // database, so the window's own row picking has to agree with the SQL result row for
            // row.
            const grid_window::Filter filter = goods::keyword_filter(keyword);
            QStringList selected;
            for (const sql::Row &r : sql::rows(goods::list_statement(filter), filter.values))
                selected << r.value(0).toString();
            // Every keyword but "x" must select at least one row, so the comparison below never
            // passes by matching two empty lists.
            QVERIFY2(!selected.isEmpty() || keyword == QLatin1String("x"), qPrintable(keyword));
            QCOMPARE(column(list_view(&w), 0), selected);
        }
    }

    // Goods added, renamed or removed at another workstation show at the next key.
    void searchShowsChangesMadeElsewhere()
    {
        add_goods(1, QStringLiteral("甲"));
        add_goods(2, QStringLiteral("乙"));
        goods w;
        auto *search = child<QLineEdit>(&w, "lineEdit_3");
        search->setText(QStringLiteral("1"));
        QCOMPARE(column(list_view(&w), 0), QStringList{"1"});
        OtherWorkstation other;
        QVERIFY(other.ok());
        // Written through another connection after the window has listed its goods; the next
        // search text has to read the database again to show code 10.
        QVERIFY(other.exec("insert into food_info (food_id,food_name) values (10,'丙')"));
        search->setText(QStringLiteral("10"));
        QCOMPARE(column(list_view(&w), 0), QStringList{"10"});
        QVERIFY(other.exec("update food_info set food_name='丁' where food_id=2"));
        search->setText(QStringLiteral("丁"));
        // The search by the name given elsewhere finds code 2, so renames are picked up as well.
        QCOMPARE(column(list_view(&w), 0), QStringList{"2"});
        QVERIFY(other.exec("delete from food_info where food_id=10"));
        search->setText(QString());
        // An empty search lists everything, and the deleted code 10 is gone from it.
        QCOMPARE(column(list_view(&w), 0), (QStringList{"1", "2"}));
    }

    void numberReaderRefuses_data() { badNumbers(); }
    void numberReaderRefuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        // Starts at -1 so that a refusal can be shown to leave the output untouched.
        double value = -1;
        QString reason;
        QVERIFY(!read_number(text, &value, &reason));
        QCOMPARE(reason, why);
        QCOMPARE(value, -1.0);  // untouched
        // to_number gives 0 for any text the reader refuses.
        QCOMPARE(to_number(text), 0.0);
    }

    void numberReaderReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("zero") << "0" << 0.0;
        // "-0" reads as zero, and the sign-bit check below makes sure it is a positive zero, so it
        // cannot show as "-0".
        QTest::newRow("negative zero") << "-0" << 0.0;
        QTest::newRow("whole") << "12" << 12.0;
        QTest::newRow("decimals") << "12.5" << 12.5;
        QTest::newRow("four decimals") << "0.0001" << 0.0001;
        QTest::newRow("plus") << "+7" << 7.0;
        QTest::newRow("minus") << "-3.25" << -3.25;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("trailing point") << "5." << 5.0;
        QTest::newRow("leading zeros") << "007" << 7.0;
        QTest::newRow("blanks around") << " 12.5 " << 12.5;
        // Full-width digits, point and signs, and the ideographic blank U+3000, read like their
        // ASCII forms.
        QTest::newRow("full-width") << QStringLiteral("１２．５") << 12.5;
        QTest::newRow("full-width signs") << QStringLiteral("－３") << -3.0;
        QTest::newRow("full-width plus") << QStringLiteral("＋１") << 1.0;
        QTest::newRow("ideographic blanks") << QStringLiteral("\u3000８\u3000") << 8.0;
        // Half-width and full-width characters may be mixed within one text.
        QTest::newRow("mixed widths") << QStringLiteral("1２.５") << 12.5;
        QTest::newRow("largest whole") << "99999999999999" << 99999999999999.0;
        // The .5 is exact in a double at this size, since 10^14 is far below 2^53, so the exact
        // comparison holds.
        QTest::newRow("most negative") << "-99999999999999.5" << -99999999999999.5;
    }
    void numberReaderReads()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        double read = -1;
        QString why;
        QVERIFY2(read_number(text, &read, &why), qPrintable(why));
        QCOMPARE(read, value);
        if (value == 0)
            QVERIFY(!std::signbit(read));  // no "-0"
        QCOMPARE(to_number(text), value);
    }

    void priceCellRefusals_data() { badNumbers(); }
    void priceCellRefusals()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        // Goods 1 is priced 3 selling and 2 purchase, goods 2 is priced 4 and 3.
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2);
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4, 3);
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        // A valid rename in another row of the same save, so the refusal below must hold back this
        // good edit too.
        type_cell(v, 0, 1, QStringLiteral("大米"));  // a good edit in the same save
        // Column 4 is the purchase price; grid row 1 is reported as row 2, counting from 1.
        type_cell(v, 1, 4, text);
        click(&w, "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        // number_problem builds the expected text from the row, the column label, the typed text
        // and the reader's reason.
        QCOMPARE(answers.lastText(), number_problem(2, QStringLiteral("采购价格"), text, why));
        QVERIFY(answers.lastText().startsWith(QStringLiteral("第2行“采购价格”")));
        // Nothing is written, the grid stays as typed with the refused cell current.
        QCOMPARE(pricesOf(2), qMakePair(4.0, 3.0));
        QCOMPARE(sql::scalar("select food_name from food_info where food_id=1").toString(), QStringLiteral("米"));
        QCOMPARE(cell(v, 1, 4), text);
        QCOMPARE(cell(v, 0, 1), QStringLiteral("大米"));
        // The refused cell becomes the current one, so the user lands on it.
        QCOMPARE(v->currentIndex().row(), 1);
        QCOMPARE(v->currentIndex().column(), 4);
        // Both typed cells are still pending, so the window keeps counting them as unsaved.
        QVERIFY(w.hasUnsaved());
    }

    void addWithUnitBoxKeys()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2, QStringLiteral("粮"));
        testenv::Answerer &answers = s->answers;
        goods w;
        auto *unit = child<QComboBox>(&w, "comboBox");
        // One distinct unit is on file and none is null, so there is no empty item here.
        QCOMPARE(unit->count(), 1);
        unit->setEditText(QStringLiteral("桶"));
        unit->setFocus();
        // Neither Return nor Enter adds the typed unit to the box's items.
        QTest::keyClick(unit, Qt::Key_Return);
        QTest::keyClick(unit, Qt::Key_Enter);
        QCOMPARE(unit->count(), 1);  // Return does not add the text to the items
        QCOMPARE(unit->currentText(), QStringLiteral("桶"));
        // The code is given with blanks around it; it is trimmed, since the row lands at code 12.
        child<QLineEdit>(&w, "lineEdit")->setText(" 12 ");
        child<QLineEdit>(&w, "lineEdit_2")->setText(QStringLiteral("油"));
        click(&w, "pushButton");
        QVERIFY(answers.messages.isEmpty());
        // Prices default to 0, and the category comes from the category box's first item, the only
        // one on file, since that box was never set.
        QCOMPARE(sql::rows("select food_name,unit,customer_price,purchar_price,category from food_info where food_id=12"),
                 (QVector<sql::Row>{{"油", "桶", 0.0, 0.0, "粮"}}));
        // The search box gets the code exactly as typed, blanks included, so the new row shows in
        // the list.
        QCOMPARE(child<QLineEdit>(&w, "lineEdit_3")->text(), QStringLiteral(" 12 "));
    }

    // The unit and category boxes list each existing unit and category once,
    // in the database's order with an empty one first, and start with the first.
    void unitAndCategoryChoices()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 0, 0, QStringLiteral("粮"));
        add_goods(2, QStringLiteral("面"), QStringLiteral("斤"), 0, 0, QStringLiteral("粮"));
        add_goods(3, QStringLiteral("油"), QStringLiteral("桶"), 0, 0, QStringLiteral("油"));
        add_goods(4, QStringLiteral("盐"), QStringLiteral("袋"), 0, 0, QStringLiteral("调味"));
        // Goods 5 has a null unit and category; that null group is the empty item, sorted first.
        QVERIFY(sql::exec("insert into food_info (food_id,food_name,unit,category) values (5,'糖',null,null)"));
        goods w;
        const auto items = [](const QComboBox *box) {
            QStringList out;
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
            return out;
        };
        const QStringList units = items(child<QComboBox>(&w, "comboBox"));
        const QStringList categories = items(child<QComboBox>(&w, "comboBox_2"));
        // The expected items come from the same grouping query, so the box order follows the
        // database's sort with nulls first.
        QCOMPARE(units, texts("select max(unit) from food_info group by unit order by 1 nulls first"));
        QCOMPARE(categories, texts("select max(category) from food_info group by category order by 1 nulls first"));
        // Null, 袋, 斤 and 桶: the second 袋 is listed only once.
        QCOMPARE(units.size(), 4);
        QCOMPARE(units.first(), QString());
        QCOMPARE(categories.size(), 4);
        QVERIFY(categories.contains(QStringLiteral("调味")));
        // The unit box starts on its first item, here the empty one.
        QCOMPARE(child<QComboBox>(&w, "comboBox")->currentText(), QString());
    }

    void saveKeepsFullPrecisionAndIsAllOrNothing()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2);
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4, 3);
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        // Prices display with two decimals.
        QCOMPARE(column(v, 3), (QStringList{"3.00", "4.00"}));
        type_cell(v, 0, 3, "12345.67");
        // A full-width zero saves as 0, as the price pair below shows.
        type_cell(v, 0, 4, QStringLiteral("０"));  // full-width, as Chinese input methods type it
        type_cell(v, 1, 5, QStringLiteral("食品类"));
        click(&w, "pushButton_3");
        QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(pricesOf(1), qMakePair(12345.67, 0.0));
        QCOMPARE(sql::scalar("select category from food_info where food_id=2").toString(), QStringLiteral("食品类"));
        // After a save the cell shows the stored value, not a rounded form of it.
        QCOMPARE(column(v, 3).value(0), QStringLiteral("12345.67"));

        // SQL failures from here on are expected.
        testenv::expect_sql_failures();
        // A unique index on the name, so renaming goods 2 to 米 below makes the save fail in the
        // database.
        QVERIFY(sql::exec("create unique index ux_probe on food_info (food_name)"));
        // A valid price edit to goods 1 in the same save, which has to be rolled back with the
        // failing rename.
        type_cell(v, 0, 3, "1");
        type_cell(v, 1, 1, QStringLiteral("米"));
        answers.clear();
        click(&w, "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        QVERIFY(answers.lastText() != QStringLiteral("保存成功！"));
        // Goods 1 keeps its old price, so nothing of the failed save was kept.
        QCOMPARE(pricesOf(1).first, 12345.67);
        // The grid still shows both typed values, ready to be corrected and saved again.
        QCOMPARE(cell(v, 0, 3), QStringLiteral("1"));
        QCOMPARE(cell(v, 1, 1), QStringLiteral("米"));
    }

    void deleteRefusedWhileReferenced_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::newRow("delivery note") << "sell";
        QTest::newRow("purchase order") << "purchar";
        QTest::newRow("stock gain or loss") << "inventory";
    }
    void deleteRefusedWhileReferenced()
    {
        QFETCH(QString, reference);
        add_goods(1, QStringLiteral("米"));
        add_goods(2, QStringLiteral("面"));
        // Each data row makes goods 1 referenced from one kind of document; goods 2 is referenced
        // by none.
        if (reference == "sell")
            add_sell_line("", "2026-03-01", 1, 1, 1, 1);
        else if (reference == "purchar")
            add_purchar_line("", "2026-03-01", 1, 1, 1, 1);
        else
            add_inventory_line("2026-03-01", 1, 1);
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        // Column 7 is the tick column, headed "选择" in an export.
        tick(v, 0, 7);
        tick(v, 1, 7);
        // pushButton_2 deletes the ticked rows.
        click(&w, "pushButton_2");
        QCOMPARE(answers.messages.size(), 1);
        // The one unreferenced goods is deleted, and the referenced one is named by code and name
        // together with the reason.
        QCOMPARE(answers.lastText(), QStringLiteral("已删除 1 项。\n以下 1 项不能删除，仍留在列表中：\n"
                                                    "1 米（已用于送货单、采购单或盈亏单）"));
        QCOMPARE(column(v, 0), QStringList{"1"});
        // The goods that was kept is still ticked.
        QVERIFY(is_ticked(v, 0, 7));
        QCOMPARE(count("select count(*) from food_info"), 1);
    }

    void refreshPrices()
    {
        // 1: latest delivery day 5 and 6 (earlier 9), latest purchase day 4 and 3 (earlier 1)
        add_goods(1, "g1", "袋", 0, 0);
        // Goods 1's last delivery day has prices 5 and 6; its result of 6 and 3 below are the
        // values of the line added second on each last day, not the day's highest for both or
        // lowest for both.
        add_sell_line("", "2026-03-01", 1, 1, 1, 9);
        add_sell_line("", "2026-03-05", 1, 1, 1, 5);
        add_sell_line("", "2026-03-05", 2, 1, 1, 6);
        add_purchar_line("", "2026-03-01", 1, 1, 1, 1);
        add_purchar_line("", "2026-03-04", 1, 1, 1, 4);
        add_purchar_line("", "2026-03-04", 2, 1, 1, 3);
        // With g_price_add 0.2 a goods never delivered sells at purchase times 1.2: 10 gives 12.
        add_goods(2, "g2", "袋", 0, 10);  // never delivered: markup
        add_goods(3, "g3", "袋", 7, 10);  // never delivered, priced: kept
        add_goods(4, "g4", "袋", 8, 5);   // latest delivery day priced 0: markup after all
        // Goods 4's last delivery is priced 0, so the earlier 3 is ignored and the markup applies:
        // 5 times 1.2 gives 6.
        add_sell_line("", "2026-02-01", 1, 4, 1, 3);
        add_sell_line("", "2026-02-02", 1, 4, 1, 0);
        add_goods(5, "g5", "袋", 0, 0);   // nothing at all
        g_price_add = 0.2;
        testenv::Answerer &answers = s->answers;
        goods w;
        // The first reply answers the refresh's own question with No, so nothing changes.
        answers.buttons << QMessageBox::No;
        click(&w, "pushButton_6");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastText(), QStringLiteral("适合价格变动频繁，根据采购价定销售价的商品！"));
        QCOMPARE(pricesOf(1), qMakePair(0.0, 0.0));

        click(&w, "pushButton_6");
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("刷新成功！"));
        // Goods 1 gets 6 from its last delivery day and 3 from its last purchase day.
        QCOMPARE(pricesOf(1), qMakePair(6.0, 3.0));
        QCOMPARE(pricesOf(2), qMakePair(12.0, 10.0));
        QCOMPARE(pricesOf(3), qMakePair(7.0, 10.0));
        QCOMPARE(pricesOf(4), qMakePair(6.0, 5.0));
        // Goods 5 has no deliveries, no purchases and no purchase price, so it stays at 0 and 0.
        QCOMPARE(pricesOf(5), qMakePair(0.0, 0.0));
        // The list is read again after the refresh, in code order.
        QCOMPARE(column(list_view(&w), 3), (QStringList{"6.00", "12.00", "7.00", "6.00", "0.00"}));

        // A failing statement leaves every price as it was.
        QVERIFY(sql::exec("update food_info set customer_price=1 where food_id=1"));
        testenv::expect_sql_failures();
        // With the purchase table gone the refresh statement fails.
        QVERIFY(sql::exec("drop table purchar"));
        click(&w, "pushButton_6");
        QVERIFY(answers.lastText() != QStringLiteral("刷新成功！"));
        QCOMPARE(pricesOf(1).first, 1.0);
    }

    // Another window or workstation changes goods while this window has them
    // listed: a save writes only the rows edited here, and never over a row
    // changed or deleted elsewhere since it was read.
    void concurrentSaves_data()
    {
        // Column values are "window" or "workstation".
        QTest::addColumn<QString>("other");   // a second window or another workstation
        // "edit 2", "edit 1" or "delete 1"; the code changed is the digit at the end.
        QTest::addColumn<QString>("change");  // to goods 2 (another row) or goods 1 (the same row)
        QTest::addColumn<bool>("saved");
        for (const QString other : {"window", "workstation"}) {
            QTest::newRow(qPrintable(other + ": another row")) << other << "edit 2" << true;
            QTest::newRow(qPrintable(other + ": same row")) << other << "edit 1" << false;
        }
        QTest::newRow("workstation: same row deleted") << "workstation" << "delete 1" << false;
    }
    void concurrentSaves()
    {
        QFETCH(QString, other);
        QFETCH(QString, change);
        QFETCH(bool, saved);
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2);
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4, 3);
        testenv::Answerer &answers = s->answers;
        // Both windows list the goods before either change is made, so this one holds the rows as
        // first read.
        goods mine;
        goods theirs;
        const int code = change.endsWith('1') ? 1 : 2;
        if (other == "window") {
            // The second window renames the goods in the grid and saves it.
            type_cell(list_view(&theirs), code - 1, 1, QStringLiteral("改名"));
            click(&theirs, "pushButton_3");
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        } else {
            fixtures::OtherWorkstation ws;
            QVERIFY(ws.ok());
            // The other workstation deletes or renames through its own connection.
            if (change.startsWith("delete"))
                ws.exec(QStringLiteral("delete from food_info where food_id=?"), {code});
            else
                ws.exec(QStringLiteral("update food_info set food_name=? where food_id=?"), {QStringLiteral("改名"), code});
        }
        answers.clear();

        // This window changes goods 1's selling price and saves.
        QTableView *v = list_view(&mine);
        QCOMPARE(column(v, 0), (QStringList{"1", "2"}));
        // This window's list still holds both rows as read before the change.
        type_cell(v, 0, 3, "5");
        QVERIFY(mine.hasUnsaved());
        click(&mine, "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        const QString names = QStringLiteral("select food_name from food_info order by food_id");
        if (saved) {
            // Only the changed row was written: the other one's change stays.
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
            // Goods 2's new name survives, so the save wrote only goods 1.
            QCOMPARE(texts(names), (QStringList{QStringLiteral("米"), QStringLiteral("改名")}));
            QCOMPARE(pricesOf(1), qMakePair(5.0, 2.0));
            QVERIFY(!mine.hasUnsaved());
            // After a save the list is read again and shows the change made elsewhere.
            QCOMPARE(cell(v, 1, 1), QStringLiteral("改名"));  // the list was read again
            // So were the versions: a second edit saves as well.
            type_cell(v, 0, 4, "2.5");
            click(&mine, "pushButton_3");
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(pricesOf(1), qMakePair(5.0, 2.5));
        } else {
            // The refused row is named by its row number, code and name as this window read them.
            QVERIFY(answers.lastText().contains(QStringLiteral("第1行（1-米）")));
            QVERIFY(answers.lastText().contains(QStringLiteral("未写入任何数据")));
            // The untouched goods 2 is not named.
            QVERIFY(!answers.lastText().contains(QStringLiteral("第2行")));
            if (change.startsWith("delete"))
                QCOMPARE(texts(names), QStringList{QStringLiteral("面")});
            else
                QCOMPARE(pricesOf(1), qMakePair(3.0, 2.0));
            // The grid keeps the typed price and the name as it was read.
            QCOMPARE(cell(v, 0, 3), QStringLiteral("5"));  // the list as typed
            QCOMPARE(cell(v, 0, 1), QStringLiteral("米"));
            QVERIFY(mine.hasUnsaved());
        }
    }

    // A row changed elsewhere in the second batch of a save keeps the first batch out too.
    void rowChangedElsewhereInTheLastBatch()
    {
        // 310 rows, enough for a save to be written in more than one batch.
        for (int i = 1; i <= 310; ++i)
            add_goods(i, QStringLiteral("货%1").arg(i));
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        QAbstractItemModel *m = v->model();
        QCOMPARE(m->rowCount(), 310);
        for (int r = 0; r < m->rowCount(); ++r)
            QVERIFY(m->setData(m->index(r, 5), QStringLiteral("北区")));
        fixtures::OtherWorkstation ws;
        QVERIFY(ws.ok());
        // Only the last row changes elsewhere.
        ws.exec(QStringLiteral("update food_info set unit='箱' where food_id=310"));
        click(&w, "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        // Only one row is named in the message.
        QCOMPARE(answers.lastText().count(QStringLiteral("第")), 1);
        QVERIFY(answers.lastText().contains(QStringLiteral("第310行（310-货310）")));
        // Not one category was written: the earlier batches were kept out as well.
        QCOMPARE(count("select count(*) from food_info where category=?", {QStringLiteral("北区")}), 0);
        // Every typed category is still in the grid.
        QCOMPARE(column(v, 5).count(QStringLiteral("北区")), 310);
    }

    // The name, unit and category cells warn about an empty text or "-", "," and "'"; the text stays.
    void cellCheck_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("内容不能为空！");
        const QString special = QStringLiteral("内容不能含有 - , ' 等特殊符号");
        QTest::newRow("name emptied") << 1 << "" << empty;
        QTest::newRow("name blanks") << 1 << "  " << empty;
        QTest::newRow("name apostrophe") << 1 << "O'Neil" << special;
        QTest::newRow("unit hyphen") << 2 << "-" << special;
        QTest::newRow("category comma") << 5 << "粮,油" << special;
        QTest::newRow("good name") << 1 << "大米" << "";
        // Price cells are not checked while typing; they are checked on save, as in
        // priceCellRefusals.
        QTest::newRow("price not checked here") << 3 << "a-b" << "";
    }
    void cellCheck()
    {
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(QString, message);
        add_goods(1, QStringLiteral("米"));
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        type_cell(v, 0, col, text);
        if (message.isEmpty()) {
            QVERIFY(answers.messages.isEmpty());
        } else {
            QCOMPARE(answers.messages.size(), 1);
            QCOMPARE(answers.lastTitle(), QStringLiteral("输入提示"));
            QCOMPARE(answers.lastText(), message);
        }
        // A warned text stays in the cell as typed.
        QCOMPARE(cell(v, 0, col), text);
        QVERIFY(w.hasUnsaved());
        // Typing never writes to the database, warned or not.
        QCOMPARE(count("select count(*) from food_info where food_name=?", {QStringLiteral("米")}), 1);
    }

    void tickAll()
    {
        for (int i = 1; i <= 3; ++i)
            add_goods(i, QStringLiteral("货%1").arg(i));
        goods w;
        QTableView *v = list_view(&w);
        auto *all = child<QCheckBox>(&w, "checkBox");
        all->click();
        for (int r = 0; r < 3; ++r)
            QVERIFY(is_ticked(v, r, 7));
        // A tick is not an edit, so the window has nothing unsaved.
        QVERIFY(!w.hasUnsaved());  // a tick is no edit
        all->click();
        for (int r = 0; r < 3; ++r)
            QVERIFY(!is_ticked(v, r, 7));
        // A single tick touches only its own row.
        tick(v, 1, 7);
        QVERIFY(is_ticked(v, 1, 7));
        QVERIFY(!is_ticked(v, 0, 7));
    }

    void deleteRowChangedElsewhere()
    {
        add_goods(1, QStringLiteral("米"));
        add_goods(2, QStringLiteral("面"));
        testenv::Answerer &answers = s->answers;
        goods w;
        fixtures::OtherWorkstation ws;
        QVERIFY(ws.ok());
        // Goods 1 is renamed elsewhere after the window has read it.
        ws.exec(QStringLiteral("update food_info set food_name='改名' where food_id=1"));
        QTableView *v = list_view(&w);
        tick(v, 0, 7);
        tick(v, 1, 7);
        click(&w, "pushButton_2");
        // The unchanged row goes; the changed one is kept, and the message says why.
        QCOMPARE(answers.messages.size(), 1);
        // The kept goods is named by the name this window read, not the new one.
        QVERIFY(answers.lastText().contains(QStringLiteral("1 米：")));
        QVERIFY(answers.lastText().contains(QStringLiteral("其他用户修改或删除")));
        // Goods 2 is deleted; goods 1 stays listed.
        QCOMPARE(column(v, 0), QStringList{"1"});
        // The row changed elsewhere keeps the other workstation's name.
        QCOMPARE(texts("select food_name from food_info"), QStringList{QStringLiteral("改名")});
    }

    void discardQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("discard");
        for (const QString action : {"close", "search", "add", "refresh prices"}) {
            QTest::newRow(qPrintable(action + ": yes")) << action << true;
            QTest::newRow(qPrintable(action + ": no")) << action << false;
        }
    }
    void discardQuestion()
    {
        QFETCH(QString, action);
        QFETCH(bool, discard);
        // A category on file, so that the add below has one to take.
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2, QStringLiteral("食品"));
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4, 3, QStringLiteral("食品"));
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        auto *search = child<QLineEdit>(&w, "lineEdit_3");

        // Nothing edited: nothing is asked.
        search->setText("2");
        search->clear();
        QVERIFY(answers.messages.isEmpty());

        type_cell(v, 0, 1, QStringLiteral("大米"));
        // The refresh asks its own question before the unsaved-changes question, so the latter is
        // message 1 there.
        if (action == "refresh prices")
            answers.buttons << QMessageBox::Yes;  // the refresh's own question first
        answers.buttons << (discard ? QMessageBox::Yes : QMessageBox::No);
        bool closed = false;
        if (action == "close") {
            closed = w.close();
        } else if (action == "search") {
            search->setText("2");
        } else if (action == "add") {
            child<QLineEdit>(&w, "lineEdit")->setText("3");
            child<QLineEdit>(&w, "lineEdit_2")->setText(QStringLiteral("油"));
            click(&w, "pushButton");
        } else {
            click(&w, "pushButton_6");
        }
        const testenv::Message question = answers.messages.value(action == "refresh prices" ? 1 : 0);
        QCOMPARE(question.icon, dlg::Icon::Question);
        QCOMPARE(question.title, QStringLiteral("保存提示"));
        QCOMPARE(question.text, QStringLiteral("有未保存的修改，是否放弃？"));
        // Neither answer writes the typed rename.
        QCOMPARE(count("select count(*) from food_info where food_name=?", {QStringLiteral("大米")}), 0);
        if (discard) {
            if (action == "close")
                QVERIFY(closed);
            else if (action == "search")
                QCOMPARE(column(v, 0), QStringList{"2"});
            else if (action == "add")
                QCOMPARE(column(v, 0), QStringList{"3"});
            else
                QCOMPARE(answers.lastText(), QStringLiteral("刷新成功！"));
            // After an add or a refresh the list is read again, so row 0 shows the newly added 油
            // after an add or the stored 米 after a refresh.
            if (action != "close" && action != "search")
                QCOMPARE(cell(v, 0, 1), action == "add" ? QStringLiteral("油") : QStringLiteral("米"));
            QCOMPARE(count("select count(*) from food_info"), action == "add" ? 3 : 2);
            // Closing only hides the window, so its typed edits are still pending.
            QCOMPARE(w.hasUnsaved(), action == "close");  // a closed window is only hidden
        } else {
            // Exactly as it was.
            QVERIFY(!closed);
            QCOMPARE(answers.messages.size(), action == "refresh prices" ? 2 : 1);
            QCOMPARE(column(v, 0), (QStringList{"1", "2"}));
            QCOMPARE(cell(v, 0, 1), QStringLiteral("大米"));
            // Answering No also undoes the search text change.
            QVERIFY(search->text().isEmpty());
            QCOMPARE(count("select count(*) from food_info"), 2);
            if (action == "add")
                QCOMPARE(child<QLineEdit>(&w, "lineEdit_2")->text(), QStringLiteral("油"));
            QVERIFY(w.hasUnsaved());
        }
    }

    // An export writes the rows listed, as they show (typed texts included).
    void exportAfterSearch()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 12.5, 10, QStringLiteral("粮"));
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4, 3, QStringLiteral("粮"));
        add_goods(12, QStringLiteral("油"), QStringLiteral("桶"), 60, 50, QStringLiteral("粮"));
        testenv::Answerer &answers = s->answers;
        goods w;
        // The keyword "1" lists codes 1 and 12.
        child<QLineEdit>(&w, "lineEdit_3")->setText("1");
        QTableView *v = list_view(&w);
        // Listed row 1 is code 12; its unsaved typed name is the one exported.
        type_cell(v, 1, 1, QStringLiteral("菜油"));
        // A tick is not exported: the last column stays empty.
        tick(v, 0, 7);
        const QString path = QDir::current().absoluteFilePath("listed.csv");
        // The queued name answers the save-file dialog.
        answers.saveNames << path;
        click(&w, "pushButton_4");
        // The file ends with a line break, hence the final empty part; the serial column shows 3
        // for code 12, not its place in the list.
        QCOMPARE(QString::fromLocal8Bit(read_file(path)).split('\n'),
                 (QStringList{QStringLiteral("商品编码,商品名称,单位,销售价格,采购价格,类别,流水号,选择"),
                              QStringLiteral("1,米,袋,12.50,10.00,粮,1,"), QStringLiteral("12,菜油,桶,60.00,50.00,粮,3,"),
                              ""}));
    }

    void exportThenImportGoods()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 12.5, 10, QStringLiteral("粮"));
        // 50.25 has to survive the round trip through the file's two-decimal text.
        add_goods(2, QStringLiteral("油"), QStringLiteral("桶"), 60, 50.25, QStringLiteral("粮"));
        testenv::Answerer &answers = s->answers;
        goods w;
        const QString path = QDir::current().absoluteFilePath("goods.csv");
        answers.saveNames << path;
        click(&w, "pushButton_4");
        const QStringList lines = QString::fromLocal8Bit(read_file(path)).split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("商品编码,商品名称,单位,销售价格,采购价格,类别,流水号,选择"));
        QCOMPARE(lines.value(1), QStringLiteral("1,米,袋,12.50,10.00,粮,1,"));
        // The table is emptied so the import can put back every row.
        QVERIFY(sql::exec("delete from food_info"));
        answers.openNames << path;
        click(&w, "pushButton_5");
        QCOMPARE(answers.lastText(), QStringLiteral("导入成功！"));
        QCOMPARE(count("select count(*) from food_info"), 2);
        QCOMPARE(count("select count(*) from food_info where food_id=2 and purchar_price=50.25"), 1);

        // The same file again: every code exists, nothing goes in, the first line is named.
        answers.openNames << path;
        click(&w, "pushButton_5");
        QCOMPARE(answers.lastTitle(), QStringLiteral("导入提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("第 2 行的编码 1 已存在，未导入任何记录！"));
        QCOMPARE(count("select count(*) from food_info"), 2);
    }
};

TOVAN_TEST_MAIN(tst_goods)
#include "tst_goods.moc"
