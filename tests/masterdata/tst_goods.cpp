// The goods window and the goods price refresh.
#include "testenv.h"
#include "masterdata_fixtures.h"

#include "core/globals.h"
#include "common/numbers.h"
#include "core/sqlutil.h"
#include "masterdata/goods.h"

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
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    const QString notNumber = QStringLiteral("不是数字");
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
    QTest::newRow("exponent") << "1e3" << notNumber;
    QTest::newRow("1e308") << "1e308" << notNumber;
    QTest::newRow("empty") << "" << QStringLiteral("内容为空");
    QTest::newRow("blanks") << "   " << QStringLiteral("内容为空");
    QTest::newRow("limit") << "100000000000000" << range;
    QTest::newRow("negative limit") << "-100000000000000" << range;
    QTest::newRow("far beyond") << "1234567890123456789012" << range;
    QTest::newRow("five decimals") << "1.23456" << QStringLiteral("最多4位小数");
}

} // namespace

class tst_goods : public QObject {
    Q_OBJECT

    QScopedPointer<Session> s;

private slots:
    void init()
    {
        s.reset(new Session);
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
        QTest::newRow("no unit") << "1" << "米" << "" << "粮" << "内容不能为空";
        QTest::newRow("no category") << "1" << "米" << "袋" << " " << "内容不能为空";
        QTest::newRow("letters") << "abc" << "米" << "袋" << "粮" << "产品编码只能为数字！";
        QTest::newRow("code 0") << "0" << "米" << "袋" << "粮" << "产品编码只能为数字！";
        QTest::newRow("comma in name") << "1" << "米,面" << "袋" << "粮" << "品名不能包含 - , ' 等特殊符号";
        QTest::newRow("same code") << "6" << "米" << "袋" << "粮" << "产品编号重复！";
        QTest::newRow("name and unit joined") << "1" << "A" << "BC" << "粮" << "产品名称与单位重复！";
        QTest::newRow("first row decides") << "6" << "A" << "BC" << "粮" << "产品名称与单位重复！";
    }
    void addRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QString, category);
        QFETCH(QString, message);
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
        testenv::ExpectSqlFailures guard;
        const int failures = testenv::sql_failures();
        while_another_workstation_writes(
            QStringLiteral("insert into food_info (food_id,food_name,unit,customer_price,purchar_price,category)"
                           " values (12,?,?,0,0,?)"),
            {QStringLiteral("油"), QStringLiteral("桶"), QStringLiteral("粮")}, [&] { click(&w, "pushButton"); });
        QCOMPARE(testenv::sql_failures(), failures + 1);  // the database refused the insert, not the check
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("产品编号重复！"));
        QCOMPARE(texts("select food_name from food_info"), QStringList{QStringLiteral("油")});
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
        for (int i = 0; i < names.size(); ++i)
            add_goods(i + 1, names.at(i));
        goods w;
        child<QLineEdit>(&w, "lineEdit_3")->setText(keyword);
        QCOMPARE(column(list_view(&w), 0), codes);
    }

    void numberReaderRefuses_data() { badNumbers(); }
    void numberReaderRefuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        double value = -1;
        QString reason;
        QVERIFY(!read_number(text, &value, &reason));
        QCOMPARE(reason, why);
        QCOMPARE(value, -1.0);  // untouched
        QCOMPARE(to_number(text), 0.0);
    }

    void numberReaderReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("zero") << "0" << 0.0;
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
        QTest::newRow("full-width") << QStringLiteral("１２．５") << 12.5;
        QTest::newRow("full-width signs") << QStringLiteral("－３") << -3.0;
        QTest::newRow("full-width plus") << QStringLiteral("＋１") << 1.0;
        QTest::newRow("ideographic blanks") << QStringLiteral("\u3000８\u3000") << 8.0;
        QTest::newRow("mixed widths") << QStringLiteral("1２.５") << 12.5;
        QTest::newRow("largest whole") << "99999999999999" << 99999999999999.0;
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
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2);
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4, 3);
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        type_cell(v, 0, 1, QStringLiteral("大米"));  // a good edit in the same save
        type_cell(v, 1, 4, text);
        click(&w, "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(answers.lastText(), number_problem(2, QStringLiteral("采购价格"), text, why));
        QVERIFY(answers.lastText().startsWith(QStringLiteral("第2行“采购价格”")));
        // Nothing is written, the grid stays as typed with the refused cell current.
        QCOMPARE(pricesOf(2), qMakePair(4.0, 3.0));
        QCOMPARE(sql::scalar("select food_name from food_info where food_id=1").toString(), QStringLiteral("米"));
        QCOMPARE(cell(v, 1, 4), text);
        QCOMPARE(cell(v, 0, 1), QStringLiteral("大米"));
        QCOMPARE(v->currentIndex().row(), 1);
        QCOMPARE(v->currentIndex().column(), 4);
        QVERIFY(w.hasUnsaved());
    }

    void addWithUnitBoxKeys()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2, QStringLiteral("粮"));
        testenv::Answerer &answers = s->answers;
        goods w;
        auto *unit = child<QComboBox>(&w, "comboBox");
        QCOMPARE(unit->count(), 1);
        unit->setEditText(QStringLiteral("桶"));
        unit->setFocus();
        QTest::keyClick(unit, Qt::Key_Return);
        QTest::keyClick(unit, Qt::Key_Enter);
        QCOMPARE(unit->count(), 1);  // Return does not add the text to the items
        QCOMPARE(unit->currentText(), QStringLiteral("桶"));
        child<QLineEdit>(&w, "lineEdit")->setText(" 12 ");
        child<QLineEdit>(&w, "lineEdit_2")->setText(QStringLiteral("油"));
        click(&w, "pushButton");
        QVERIFY(answers.messages.isEmpty());
        QCOMPARE(sql::rows("select food_name,unit,customer_price,purchar_price,category from food_info where food_id=12"),
                 (QVector<sql::Row>{{"油", "桶", 0.0, 0.0, "粮"}}));
        QCOMPARE(child<QLineEdit>(&w, "lineEdit_3")->text(), QStringLiteral(" 12 "));
    }

    void saveKeepsFullPrecisionAndIsAllOrNothing()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3, 2);
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4, 3);
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        QCOMPARE(column(v, 3), (QStringList{"3.00", "4.00"}));
        type_cell(v, 0, 3, "12345.67");
        type_cell(v, 0, 4, QStringLiteral("０"));  // full-width, as Chinese input methods type it
        type_cell(v, 1, 5, QStringLiteral("食品类"));
        click(&w, "pushButton_3");
        QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(pricesOf(1), qMakePair(12345.67, 0.0));
        QCOMPARE(sql::scalar("select category from food_info where food_id=2").toString(), QStringLiteral("食品类"));
        QCOMPARE(column(v, 3).value(0), QStringLiteral("12345.67"));

        testenv::expect_sql_failures();
        QVERIFY(sql::exec("create unique index ux_probe on food_info (food_name)"));
        type_cell(v, 0, 3, "1");
        type_cell(v, 1, 1, QStringLiteral("米"));
        answers.clear();
        click(&w, "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        QVERIFY(answers.lastText() != QStringLiteral("保存成功！"));
        QCOMPARE(pricesOf(1).first, 12345.67);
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
        if (reference == "sell")
            add_sell_line(1, 1, "2026-03-01", 1);
        else if (reference == "purchar")
            add_purchar_line(1, 1, "2026-03-01", 1);
        else
            add_inventory_line(1, "2026-03-01");
        testenv::Answerer &answers = s->answers;
        goods w;
        QTableView *v = list_view(&w);
        tick(v, 0, 7);
        tick(v, 1, 7);
        click(&w, "pushButton_2");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastText(), QStringLiteral("已删除 1 项。\n以下 1 项不能删除，仍留在列表中：\n"
                                                    "1 米（已用于送货单、采购单或盈亏单）"));
        QCOMPARE(column(v, 0), QStringList{"1"});
        QVERIFY(is_ticked(v, 0, 7));
        QCOMPARE(count("select count(*) from food_info"), 1);
    }

    void refreshPrices()
    {
        // 1: latest delivery day 5 and 6 (earlier 9), latest purchase day 4 and 3 (earlier 1)
        add_goods(1, "g1", "袋", 0, 0);
        add_sell_line(1, 1, "2026-03-01", 9);
        add_sell_line(1, 1, "2026-03-05", 5);
        add_sell_line(2, 1, "2026-03-05", 6);
        add_purchar_line(1, 1, "2026-03-01", 1);
        add_purchar_line(1, 1, "2026-03-04", 4);
        add_purchar_line(2, 1, "2026-03-04", 3);
        add_goods(2, "g2", "袋", 0, 10);  // never delivered: markup
        add_goods(3, "g3", "袋", 7, 10);  // never delivered, priced: kept
        add_goods(4, "g4", "袋", 8, 5);   // latest delivery day priced 0: markup after all
        add_sell_line(1, 4, "2026-02-01", 3);
        add_sell_line(1, 4, "2026-02-02", 0);
        add_goods(5, "g5", "袋", 0, 0);   // nothing at all
        g_price_add = 0.2;
        testenv::Answerer &answers = s->answers;
        goods w;
        answers.buttons << QMessageBox::No;
        click(&w, "pushButton_6");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastText(), QStringLiteral("适合价格变动频繁，根据采购价定销售价的商品！"));
        QCOMPARE(pricesOf(1), qMakePair(0.0, 0.0));

        click(&w, "pushButton_6");
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("刷新成功！"));
        QCOMPARE(pricesOf(1), qMakePair(6.0, 3.0));
        QCOMPARE(pricesOf(2), qMakePair(12.0, 10.0));
        QCOMPARE(pricesOf(3), qMakePair(7.0, 10.0));
        QCOMPARE(pricesOf(4), qMakePair(6.0, 5.0));
        QCOMPARE(pricesOf(5), qMakePair(0.0, 0.0));
        QCOMPARE(column(list_view(&w), 3), (QStringList{"6.00", "12.00", "7.00", "6.00", "0.00"}));

        // A failing statement leaves every price as it was.
        QVERIFY(sql::exec("update food_info set customer_price=1 where food_id=1"));
        testenv::expect_sql_failures();
        QVERIFY(sql::exec("drop table purchar"));
        click(&w, "pushButton_6");
        QVERIFY(answers.lastText() != QStringLiteral("刷新成功！"));
        QCOMPARE(pricesOf(1).first, 1.0);
    }

    void exportThenImportGoods()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 12.5, 10, QStringLiteral("粮"));
        add_goods(2, QStringLiteral("油"), QStringLiteral("桶"), 60, 50.25, QStringLiteral("粮"));
        testenv::Answerer &answers = s->answers;
        goods w;
        const QString path = QDir::current().absoluteFilePath("goods.csv");
        answers.saveNames << path;
        click(&w, "pushButton_4");
        const QStringList lines = QString::fromLocal8Bit(read_file(path)).split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("商品编码,商品名称,单位,销售价格,采购价格,类别,流水号,选择"));
        QCOMPARE(lines.value(1), QStringLiteral("1,米,袋,12.50,10.00,粮,1,"));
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
