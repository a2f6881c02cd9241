// System settings and delivery-note letterheads.
#include "testenv.h"
#include "fixtures.h"

#include "admin/baseset.h"
#include "admin/company.h"
#include "process/process.h"
#include "process/clock.h"
#include "common/idname.h"
#include "masterdata/price_refresh.h"
#include "sql/sql.h"
#include "sql_checks.h"

#include <QComboBox>
#include <QTableWidget>

#include <optional>

using namespace fixtures;

// Tests the baseset window, which keeps one row in set_other and mirrors it into g_day_add,
// g_price_add, g_order_set and g_fast_set. It also tests the company window, which lists, adds and
// deletes delivery-note letterheads.
class tst_settings : public QObject {
    Q_OBJECT
private:
    QScopedPointer<Session> s;

    // The four texts come in a fixed order: day offset, markup ratio, order setting and fast
    // setting, matching the day_add, price_add, order_set and fast_set columns.
    static QStringList combos(QWidget *w)
    {
        QStringList out;
        for (const char *name : {"comboBox", "comboBox_2", "comboBox_3", "comboBox_4"})
            out << w->findChild<QComboBox *>(name)->currentText();
        return out;
    }
    // Looks the combo up by object name on each call, so it works on any baseset instance.
    static void setCombo(QWidget *w, const char *name, const QString &text)
    {
        w->findChild<QComboBox *>(name)->setCurrentText(text);
    }

private slots:
    // The refusal tests rely on this fresh Session: they expect no set_other row and g_day_add and
    // g_price_add at 0.
    void init()
    {
        s.reset(new Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanup()
    {
        s.reset();
    }

    void settingsInsertThenUpdate()
    {
        // The clock is fixed so that default_work_date can be checked exactly once the day offset
        // applies.
        clock_seam::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        baseset w;
        QCOMPARE(w.windowTitle(), QStringLiteral("其他设置"));
        // These are the values shown while set_other has no row.
        QCOMPARE(combos(&w), (QStringList{"0", "0.2", "客户编号", "否"}));

        // First save inserts the row; the globals change at once.
        setCombo(&w, "comboBox", " -3 ");
        setCombo(&w, "comboBox_2", "0.35");
        setCombo(&w, "comboBox_3", "客户简称");
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(sql::rows("select day_add,price_add,order_set,fast_set from set_other").size(), 1);
        QCOMPARE(g_day_add, -3);
        QCOMPARE(g_price_add, 0.35);
        QCOMPARE(g_order_set, QStringLiteral("客户简称"));
        QCOMPARE(g_fast_set, QStringLiteral("否"));
        // The fixed day minus three days crosses back over the end of a non-leap February.
        QCOMPARE(default_work_date(), QDate(2026, 2, 27));
        QCOMPARE(combos(&w), (QStringList{"-3", "0.35", "客户简称", "否"}));

        // Second save updates it; a day offset that is not a whole number counts as 0.
        setCombo(&w, "comboBox", "2.5");
        setCombo(&w, "comboBox_4", "是");
        click(&w, "pushButton");
        const QVector<sql::Row> rows = sql::rows("select day_add,price_add,order_set,fast_set from set_other");
        QCOMPARE(rows.size(), 1);
        // "2.5" is stored as 0, while the ratio keeps 0.35 because its combo was left unchanged.
        QCOMPARE(rows[0].value(0).toInt(), 0);
        QCOMPARE(rows[0].value(1).toDouble(), 0.35);
        QCOMPARE(rows[0].value(3).toString(), QStringLiteral("是"));
        QCOMPARE(g_day_add, 0);
        QCOMPARE(g_fast_set, QStringLiteral("是"));

        // A new window shows the stored row.
        baseset again;
        QCOMPARE(combos(&again), (QStringList{"0", "0.35", "客户简称", "是"}));

        // A ratio typed with full-width digits, as Chinese input methods type it.
        setCombo(&again, "comboBox_2", QStringLiteral("０．５"));
        click(&again, "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(g_price_add, 0.5);
    }

    // Every row must be refused with no row written. Not-a-number texts, infinities, exponents,
    // group separators, trailing letters and 1e14 are all refused with 输入提示. Only a failing
    // statement gives 错误提示.
    void badMarkupOrFailedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("refuseWrites");
        QTest::addColumn<QString>("title");
        QTest::newRow("markup not a number") << "abc" << false << "输入提示";
        QTest::newRow("markup empty") << "" << false << "输入提示";
        QTest::newRow("markup nan") << "nan" << false << "输入提示";
        QTest::newRow("markup inf") << "inf" << false << "输入提示";
        QTest::newRow("markup exponent") << "1e308" << false << "输入提示";
        QTest::newRow("markup group separator") << "1,000" << false << "输入提示";
        QTest::newRow("markup letters after digits") << "0.3abc" << false << "输入提示";
        QTest::newRow("markup beyond the range") << "100000000000000" << false << "输入提示";
        QTest::newRow("statement fails") << "0.3" << true << "错误提示";
    }
    // The day offset 5 is valid, yet nothing is stored and g_day_add stays 0, so a bad markup or a
    // failed write refuses the whole save. The optional keeps the refusal alive until the function
    // ends, and only in the row that asks for it.
    void badMarkupOrFailedSaveChangesNothing()
    {
        QFETCH(QString, markup);
        QFETCH(bool, refuseWrites);
        QFETCH(QString, title);
        std::optional<RefusedWrites> refused;
        if (refuseWrites) {
            refused.emplace("set_other");
            QVERIFY(refused->ok());
        }
        baseset w;
        setCombo(&w, "comboBox", "5");
        setCombo(&w, "comboBox_2", markup);
        click(&w, "pushButton");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), title);
        QCOMPARE(sql::scalar("select count(*) from set_other").toInt(), 0);
        QCOMPARE(g_day_add, 0);
        QCOMPARE(g_price_add, 0.0);
    }

    // The markup ratio is kept as typed, whatever its decimals, and the
    // goods price refresh applies it: the new selling price as a price
    // column holds it (four decimals), alike on both backends.
    void markupKeptAsTyped_data()
    {
        // The expected price is 10 × (1 + ratio) to four decimals. For example, 10 × 1.123456 =
        // 11.23456 becomes 11.2346, −0.05 gives 9.5, and 1e-10 gives 10.000000001, which becomes
        // 10.0.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("refreshed");  // the selling price of goods bought at 10
        QTest::newRow("five decimals") << "0.12345" << 0.12345 << "0.12345" << 11.2345;
        QTest::newRow("six decimals, full-width") << QStringLiteral("０．１２３４５６") << 0.123456 << "0.123456" << 11.2346;
        QTest::newRow("one decimal, blanks") << " 0.2 " << 0.2 << "0.2" << 12.0;
        QTest::newRow("negative") << "-0.05" << -0.05 << "-0.05" << 9.5;
        QTest::newRow("many decimals") << "0.0000000001" << 1e-10 << "0.0000000001" << 10.0;
    }
    // The first window is closed in its own block before the stored value and the reopened window
    // are checked. The reopened window shows 1e-10 as "0.0000000001", not in exponent form.
    void markupKeptAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(double, ratio);
        QFETCH(QString, shown);
        QFETCH(double, refreshed);
        {
            baseset w;
            setCombo(&w, "comboBox_2", typed);
            click(&w, "pushButton");
            QCOMPARE(s->answers.lastText(), QStringLiteral("保存成功！"));
        }
        QCOMPARE(g_price_add, ratio);
        QCOMPARE(sql::scalar("select price_add from set_other").toDouble(), ratio);
        baseset again;
        QCOMPARE(combos(&again).at(1), shown);
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 0, 10);
        QString error;
        // The refresh is given the ratio the save put into g_price_add, not the typed text.
        QVERIFY2(refresh_goods_prices(g_price_add, &error), qPrintable(error));
        QCOMPARE(sql::scalar("select customer_price from food_info where food_id=1").toDouble(), refreshed);
    }

    // Only a text that is no number is refused, and the message says so
    // (a number beyond what every number field takes says that).
    void markupRefusalSaysWhy_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << "abc" << QStringLiteral("价格上浮比率“abc”不是数字，未保存！");
        // The typed blank is trimmed before it is quoted, so the message shows an empty “”.
        QTest::newRow("empty") << " " << QStringLiteral("价格上浮比率“”不是数字，未保存！");
        QTest::newRow("two points") << "0.1.2" << QStringLiteral("价格上浮比率“0.1.2”不是数字，未保存！");
        QTest::newRow("beyond the range") << "100000000000000"
                                          << QStringLiteral("价格上浮比率“100000000000000”超出范围（绝对值须小于100000000000000），未保存！");
    }
    // Exactly one 输入提示 message carries the reason, and set_other stays empty.
    void markupRefusalSaysWhy()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        baseset w;
        setCombo(&w, "comboBox_2", typed);
        click(&w, "pushButton");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("输入提示"));
        QCOMPARE(s->answers.lastText(), message);
        QCOMPARE(sql::scalar("select count(*) from set_other").toInt(), 0);
    }

    // Letterhead names are trimmed and stored as typed. Text that only looks like SQL or a
    // placeholder, such as "乙's %1", comes back unchanged, and column 0 shows the row ids in id
    // order.
    void letterheads()
    {
        company w;
        w.show();
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(w.windowTitle(), QStringLiteral("送货单抬头设置"));
        QCOMPARE(t->rowCount(), 0);

        // Blanks only: nothing, silently. The same name twice gives two rows.
        type(&w, "lineEdit", "   ");
        click(&w, "pushButton");
        QCOMPARE(t->rowCount(), 0);
        for (const QString &name : {QStringLiteral(" 甲公司 "), QStringLiteral("甲公司"), QStringLiteral("乙's %1")}) {
            type(&w, "lineEdit", name);
            click(&w, "pushButton");
        }
        QVERIFY(s->answers.messages.isEmpty());
        QCOMPARE(column(t, 1), (QStringList{"甲公司", "甲公司", "乙's %1"}));
        QCOMPARE(column(t, 0), texts("select cast(id as text) from company order by id"));

        // Nothing ticked, then two rows ticked: both deleted, one message.
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.lastText(), QStringLiteral("请先选择一项！"));
        // Column 2 holds the tick boxes that choose rows for deletion.
        tick(t, 0, 2);
        tick(t, 2, 2);
        s->answers.clear();
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(column(t, 1), QStringList{"甲公司"});
        QCOMPARE(texts("select name from company"), QStringList{"甲公司"});

        // A reload after an add shows each row once.
        type(&w, "lineEdit", "丙公司");
        click(&w, "pushButton");
        QCOMPARE(column(t, 1), (QStringList{"甲公司", "丙公司"}));

        // A failed delete keeps the row and reports the failure only.
        RefusedWrites refused("company");
        QVERIFY(refused.ok());
        s->answers.clear();
        tick(t, 1, 2);
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("操作提示"));
        // The failure message names the row it could not delete.
        QVERIFY(s->answers.lastText().contains(QStringLiteral("丙公司")));
        QVERIFY(!s->answers.lastText().contains(QStringLiteral("删除成功")));
        QCOMPARE(column(t, 1), (QStringList{"甲公司", "丙公司"}));
        // So does a failed add.
        s->answers.clear();
        type(&w, "lineEdit", "丁公司");
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("错误提示"));
        // The refused add leaves the grid at its two rows.
        QCOMPARE(t->rowCount(), 2);
    }
};

TOVAN_TEST_MAIN(tst_settings)
#include "tst_settings.moc"
