// The rights check and the rights editor.
#include "testenv.h"
#include "fixtures.h"

#include "admin/power_edit.h"
#include "admin/user_edit.h"
#include "process/process.h"
#include "common/rights.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "sql/backend.h"
#include "db/schema.h"

#include <QComboBox>
#include <QTableWidget>

using namespace fixtures;

// Tests the comma-separated rights check (has_power and require_power, driven through the global
// g_user_power) and the power_edit window, which loads a chosen user's rights into a tick grid and
// writes them back to the power column of Backend::userTable().
class tst_rights : public QObject {
    Q_OBJECT
private:
    // Created afresh in init for every test function except hasPower and dropped in cleanup, so
    // each editor test starts from the Session's own database and answers.
    QScopedPointer<Session> s;

    // Returns the column-1 texts of the rows whose column-0 item is checked, in grid order, not in
    // the order they were ticked; it expects every row to have items in both columns.
    static QStringList ticked(const QTableWidget *t)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0)->checkState() == Qt::Checked)
                out << t->item(r, 1)->text();
        return out;
    }
    // Reads the stored power text of the named user through a bound parameter, so a name is never
    // pasted into the SQL.
    static QString storedPower(const QString &user)
    {
        return sql::scalar(QStringLiteral("select power from %1 where name=?").arg(Backend::userTable()), {user})
            .toString();
    }

private slots:
    // Matching is exact per comma-separated piece: no trimming (" 发票审核" is not "发票审核"), no prefix
    // or substring, and case counts. An empty piece never grants anything, not even an empty name.
    void hasPower_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("granted");
        QTest::newRow("empty list") << "" << "应收录入" << false;
        QTest::newRow("empty list, empty name") << "" << "" << false;
        QTest::newRow("first of two") << "应收录入,应收审核" << "应收录入" << true;
        QTest::newRow("second of two") << "应收录入,应收审核" << "应收审核" << true;
        QTest::newRow("not listed") << "应收录入,应收审核" << "应收导入" << false;
        QTest::newRow("blank after comma") << "发票录入, 发票审核" << "发票审核" << false;
        QTest::newRow("before the blank") << "发票录入, 发票审核" << "发票录入" << true;
        QTest::newRow("part of a name") << "应收录入" << "应收" << false;
        QTest::newRow("longer than listed") << "应收" << "应收录入" << false;
        QTest::newRow("double comma, left") << "员工编辑,,权限编辑" << "员工编辑" << true;
        QTest::newRow("double comma, right") << "员工编辑,,权限编辑" << "权限编辑" << true;
        QTest::newRow("double comma, empty piece") << "员工编辑,,权限编辑" << "" << false;
        QTest::newRow("trailing comma") << "员工编辑," << "员工编辑" << true;
        QTest::newRow("listed twice") << "员工编辑,员工编辑" << "员工编辑" << true;
        QTest::newRow("case counts") << "Admin" << "admin" << false;
    }
    // Both checks must agree on every row. require_power with no parent shows exactly one warning
    // when it refuses and none when it grants. The global is cleared afterwards so the list does
    // not carry into later test functions.
    void hasPower()
    {
        QFETCH(QString, power);
        QFETCH(QString, right);
        QFETCH(bool, granted);
        testenv::Answerer local;
        g_user_power = power;
        QCOMPARE(has_power(right), granted);
        QCOMPARE(require_power(nullptr, right), granted);
        QCOMPARE(local.messages.size(), granted ? 0 : 1);
        if (!granted) {
            QCOMPARE(local.lastTitle(), QStringLiteral("权限提示"));
            QCOMPARE(local.lastText(), QStringLiteral("无此权限"));
            QVERIFY(local.messages.last().icon == dlg::Icon::Warning);
        }
        g_user_power.clear();
    }

    // hasPower needs no database, so it runs without a Session.
    void init()
    {
        if (QTest::currentTestFunction() == QLatin1String("hasPower"))
            return;
        s.reset(new Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanup()
    {
        s.reset();
    }

    void editorTicksAndSaves()
    {
        QString error;
        QVERIFY2(add_account("bob", &error), qPrintable(error));
        // The session user must hold 权限编辑, or the saves below would be refused before any user is
        // looked at.
        QVERIFY(g_user_power.split(',').contains("权限编辑"));
        power_edit w;
        w.show();
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        auto *users = w.findChild<QComboBox *>(QStringLiteral("comboBox"));
        QCOMPARE(w.windowTitle(), QStringLiteral("权限设置"));
        QCOMPARE(column(t, 1), schema::shipped_rights());
        QCOMPARE(users->currentText(), QStringLiteral("--请选择--"));
        // Three entries: the placeholder plus the two accounts, admin and bob.
        QCOMPARE(users->count(), 3);
        QVERIFY(ticked(t).isEmpty());

        // The administrator holds every right; "--请选择--" unticks them all.
        users->setCurrentText("admin");
        QCOMPARE(ticked(t), schema::shipped_rights());
        click(&w, "pushButton");  // nothing chosen yet for the save below
        users->setCurrentText("--请选择--");
        QVERIFY(ticked(t).isEmpty());
        // Cleared so that lastText shows only what the next save answers.
        s->answers.clear();
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("先选择一位用户！"));

        // Ticks are saved in grid order, joined by ",".
        users->setCurrentText("bob");
        QVERIFY(ticked(t).isEmpty());
        tick(t, 4);
        // Ticked as row 4 then row 1, yet the stored text lists row 1 first, because the save
        // walks the grid in row order.
        tick(t, 1);
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(storedPower("bob"), QStringLiteral("资产类别编辑,员工编辑"));

        // Nothing ticked stores an empty text.
        users->setCurrentText("admin");
        // Choosing admin first makes this a real change of selection, so bob's ticks are reloaded
        // from the database rather than left over from the grid.
        users->setCurrentText("bob");
        QCOMPARE(ticked(t), (QStringList{"资产类别编辑", "员工编辑"}));
        for (int r = 0; r < t->rowCount(); ++r)
            t->item(r, 0)->setCheckState(Qt::Unchecked);
        click(&w, "pushButton");
        QCOMPARE(storedPower("bob"), QString());

        // A stored text with a double comma ticks the rights on both sides; unknown names are dropped.
        QVERIFY(sql::exec(QStringLiteral("update %1 set power=? where name='bob'").arg(Backend::userTable()),
                          {"发票录入,,发票审核,旧权限"}));
        users->setCurrentText("admin");
        users->setCurrentText("bob");
        QCOMPARE(ticked(t), (QStringList{"发票录入", "发票审核"}));
        click(&w, "pushButton");
        QCOMPARE(storedPower("bob"), QStringLiteral("发票录入,发票审核"));

        // A user removed meanwhile: the save is reported as failed.
        QVERIFY(sql::exec(QStringLiteral("delete from %1 where name='bob'").arg(Backend::userTable())));
        s->answers.clear();
        click(&w, "pushButton");
        // There is exactly one message, and it is no 保存成功.
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("错误提示"));
    }

    void saveNeedsTheRight()
    {
        const QString before = storedPower("admin");
        // The trailing blank makes the last piece "权限编辑 ", which does not match 权限编辑 exactly, so
        // the user holds 员工编辑 but not the right to save.
        g_user_power = QStringLiteral("员工编辑,权限编辑 ");
        power_edit w;
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // Refused before the user choice is looked at, and nothing is written.
        click(&w, "pushButton");
        w.findChild<QComboBox *>(QStringLiteral("comboBox"))->setCurrentText("admin");
        t->item(0, 0)->setCheckState(Qt::Unchecked);
        click(&w, "pushButton");
        // Both clicks are refused the same way, with and without a chosen user.
        QCOMPARE(s->answers.messages.size(), 2);
        for (const testenv::Message &m : s->answers.messages)
            QCOMPARE(m.text, QStringLiteral("无此权限"));
        QCOMPARE(storedPower("admin"), before);
    }
};

TOVAN_TEST_MAIN(tst_rights)
#include "tst_rights.moc"
