// User management and change password.
#include "testenv.h"
#include "fixtures.h"

#include "admin/pwd_update.h"
#include "admin/user_edit.h"
#include "app/dispatch.h"
#include "process/process.h"
#include "app/login.h"
#include "common/password.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "sql/backend.h"

#include <QLineEdit>
#include <QTableWidget>

using namespace fixtures;

// Each slot runs on a Session that init rebuilds and cleanup destroys. Windows report their
// messages into s->answers, where a test can read the last text and title or clear them.
// user_edit's grid shows account names in column 1 and login ids in column 2. pushButton adds the
// name typed in lineEdit, and pushButton_2 deletes the ticked rows.
class tst_users : public QObject {
    Q_OBJECT
private:
    // Owned per slot. Its answers record every message a window shows, and its env lets a slot log
    // in again as another account.
    QScopedPointer<Session> s;

    // The rights table's name comes from Backend, so queries on it are built with arg rather than
    // naming the table directly.
    static QString userTable() { return Backend::userTable(); }

private slots:
    // A session that fails to open stops the slot here and reports the session's own error text.
    void init()
    {
        s.reset(new Session(QDate(), testenv::Environment::Databases::RegistryOnly));  // logs in again
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    // Resetting here also tears the session down after the last slot, not only when the next init
    // replaces it.
    void cleanup()
    {
        s.reset();
    }

    // Opening the window is expected to write exactly one row naming it into the operator table,
    // so the count before any click is 1.
    void administratorAddsAndDeletes()
    {
        user_edit w;
        w.show();
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(w.windowTitle(), QStringLiteral("用户管理"));
        QCOMPARE(column(t, 1), QStringList{"admin"});
        QCOMPARE(column(t, 2), QStringList{"1"});
        QCOMPARE(sql::scalar("select count(*) from operator where operator='用户管理'").toInt(), 1);

        // Blanks only, then a name with blanks around it (stored trimmed), then the same name again.
        type(&w, "lineEdit", "   ");
        // Three blanks count as empty, so the add is refused. The messages are then cleared so the
        // next emptiness check sees only what the real add says.
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("内容不能为空！"));
        s->answers.clear();
        type(&w, "lineEdit", "  bob  ");
        click(&w, "pushButton");
        // A successful add shows no message at all; only the grid and the tables show it worked.
        QVERIFY(s->answers.messages.isEmpty());
        QCOMPARE(column(t, 1), (QStringList{"admin", "bob"}));
        // The new account gets the default password 947 stored as a hash, so it is checked with
        // verify_password rather than compared as text.
        QVERIFY(verify_password(sql::scalar("select password from login where name='bob'").toString(), "947"));
        // Exactly one rights row is made for the new account, and its power reads as empty: a new
        // user starts with no rights.
        QCOMPARE(sql::rows(QStringLiteral("select power from %1 where name='bob'").arg(userTable())).size(), 1);
        QCOMPARE(sql::scalar(QStringLiteral("select power from %1 where name='bob'").arg(userTable())).toString(),
                 QString());
        // "bob " trims to "bob", which already exists. The add is refused and the login table
        // still holds only admin and bob.
        type(&w, "lineEdit", "bob ");
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("输入提示"));
        QCOMPARE(s->answers.lastText(), QStringLiteral("用户名重复！"));
        QCOMPARE(sql::scalar("select count(*) from login").toInt(), 2);

        // A name holding a quote and a placeholder is stored as typed.
        type(&w, "lineEdit", "o'neil %1");
        // The grid shows the name exactly as typed, so neither the quote nor the %1 reaches the
        // stored name altered.
        click(&w, "pushButton");
        QCOMPARE(column(t, 1), (QStringList{"admin", "bob", "o'neil %1"}));

        // Nothing ticked.
        s->answers.clear();
        // With no row ticked, the delete button answers with a hint instead of deleting.
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.lastText(), QStringLiteral("请先选择一项！"));

        // The administrator's row stays, and the message says so; the others go with their rights rows.
        tick(t, 0);
        // Rows 0, 1 and 2 are admin, bob and o'neil %1. Two are deleted and admin is kept, so the
        // message gives the count 2 and then lists the one kept row with its reason.
        tick(t, 1);
        tick(t, 2);
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.lastText(),
                 QStringLiteral("已删除 2 项。\n以下 1 项不能删除，仍留在列表中：\nadmin（管理员账号不能注销）"));
        QCOMPARE(column(t, 1), QStringList{"admin"});
        // Both the login table and the rights table keep only admin, so a delete removes the
        // account's rows from both.
        QCOMPARE(texts("select name from login"), QStringList{"admin"});
        QCOMPARE(texts(QStringLiteral("select name from %1").arg(userTable())), QStringList{"admin"});
    }

    // 注销 says what it removed and what it kept, never success for a row that stays.
    void deleteSaysWhatStays_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("left");
        const QString kept = QStringLiteral("以下 1 项不能删除，仍留在列表中：\nadmin（管理员账号不能注销）");
        QTest::newRow("administrator only") << QList<int>{0} << kept << QStringList{"admin", "bob"};
        QTest::newRow("administrator and another")
            << QList<int>{0, 1} << QStringLiteral("已删除 1 项。\n") + kept << QStringList{"admin"};
        QTest::newRow("another only") << QList<int>{1} << QStringLiteral("删除成功！") << QStringList{"admin"};
    }
    void deleteSaysWhatStays()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QString, message);
        QFETCH(QStringList, left);
        QString error;
        // bob is added before the window opens, so the grid starts as admin in row 0 and bob in
        // row 1.
        QVERIFY2(add_account("bob", &error), qPrintable(error));
        user_edit w;
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        for (int row : ticked)
            tick(t, row);
        click(&w, "pushButton_2");
        // Whatever mix is ticked, the delete shows exactly one message, always titled as an
        // operation hint.
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(s->answers.lastText(), message);
        QCOMPARE(column(t, 1), left);
        // Ordering by id makes the table's names line up with the expected list, whatever order
        // the backend returns rows in.
        QCOMPARE(texts("select name from login order by id"), left);
    }

    void othersMayOnlyLook()
    {
        QString error;
        QVERIFY2(add_account("bob", &error), qPrintable(error));
        // From here the logged-in user is bob, not the administrator.
        QVERIFY(s->env.login("acme", "bob"));
        user_edit w;
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(column(t, 1), (QStringList{"admin", "bob"}));
        tick(t, 1);
        click(&w, "pushButton");   // empty name: refused before the name is looked at
        click(&w, "pushButton_2");
        // Both buttons answer with the same no-permission message, and nothing is added or
        // removed.
        QCOMPARE(s->answers.messages.size(), 2);
        for (const testenv::Message &m : s->answers.messages) {
            QCOMPARE(m.title, QStringLiteral("操作提示"));
            QCOMPARE(m.text, QStringLiteral("不是管理员，没有权限！"));
        }
        QCOMPARE(sql::scalar("select count(*) from login").toInt(), 2);
    }

    void administratorIsAccountOne()
    {
        // A second account sharing the administrator's name (made outside the window)
        // is no administrator and deleting it leaves account 1 and its rights alone.
        QVERIFY(sql::exec("insert into login (name,password) values ('admin','x')"));
        // The login name is given with blanks around it.
        QVERIFY(s->env.login("acme", " admin "));
        user_edit w;
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // Two accounts are now named admin, with ids 1 and 2. The window tells them apart by id:
        // only id 1 is kept as the administrator.
        QCOMPARE(column(t, 2), (QStringList{"1", "2"}));
        tick(t, 0);
        tick(t, 1);
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.lastText(),
                 QStringLiteral("已删除 1 项。\n以下 1 项不能删除，仍留在列表中：\nadmin（管理员账号不能注销）"));
        QCOMPARE(column(t, 2), QStringList{"1"});
        QCOMPARE(texts("select cast(id as text) from login"), QStringList{"1"});
        // The administrator's single rights row survives the deletion of the other same-named
        // account.
        QCOMPARE(sql::scalar(QStringLiteral("select count(*) from %1 where name='admin'").arg(userTable())).toInt(), 1);

        // The second account's name logged in: not the administrator.
        QVERIFY(sql::exec("update login set name='Admin2' where id=1"));
        // With account 1 renamed, the logged-in name no longer matches account 1. The next delete
        // is refused for lack of permission, not carried out.
        s->answers.clear();
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.lastText(), QStringLiteral("不是管理员，没有权限！"));
    }

    void failedStatementsAreReported()
    {
        QString error;
        QVERIFY2(add_account("bob", &error), qPrintable(error));
        user_edit w;
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // While refused lives, writes to the rights table fail for the rest of the slot, so both
        // the add and the delete below meet a failing statement.
        RefusedWrites refused("user");
        QVERIFY(refused.ok());

        // The login row of a failed add is rolled back with its rights row.
        type(&w, "lineEdit", "carol");
        // Only an error message is checked here: the login row written before the failing rights
        // write is gone.
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(sql::scalar("select count(*) from login where name='carol'").toInt(), 0);

        // A failed delete keeps the account and its grid row, without a success message.
        s->answers.clear();
        // bob is row 1. His delete fails, so one warning names him after the failure line and he
        // stays in the grid and in login.
        tick(t, 1);
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.messages.first().icon, dlg::Icon::Warning);
        QVERIFY2(s->answers.lastText().startsWith(QStringLiteral("以下 1 项删除失败，仍留在列表中：\nbob：")),
                 qPrintable(s->answers.lastText()));
        QCOMPARE(column(t, 1), (QStringList{"admin", "bob"}));
        QCOMPARE(sql::scalar("select count(*) from login where name='bob'").toInt(), 1);
    }

    // The administrator's password before each case is secret. New and repeated passwords are
    // trimmed, so "  " counts as empty and "new pw " matches "new pw". The old password is
    // compared as typed: a trailing blank or a changed case is wrong.
    void changePassword_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("message");
        QTest::newRow("new empty") << "secret" << "  " << "x" << "不能有内容为空！";
        QTest::newRow("repeat empty") << "secret" << "x" << "" << "不能有内容为空！";
        QTest::newRow("mismatch") << "secret" << "abc" << "abd" << "两次密码输入不一致！";
        QTest::newRow("old empty") << "" << "abc" << "abc" << "旧密码错误！";
        QTest::newRow("old with blank") << "secret " << "abc" << "abc" << "旧密码错误！";
        QTest::newRow("old wrong") << "Secret" << "abc" << "abc" << "旧密码错误！";
        QTest::newRow("success, new trimmed") << "secret" << "new pw " << "new pw" << "修改密码成功！";
    }
    // Exactly one message follows each click. The stored hash must still verify secret unless the
    // change succeeded, must verify new pw only if it did, and is never the new password in plain
    // text.
    void changePassword()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, fresh);
        QFETCH(QString, repeated);
        QFETCH(QString, message);
        pwd_update w;
        QCOMPARE(w.windowTitle(), QStringLiteral("修改密码"));
        // The old-password field hides what is typed.
        QCOMPARE(w.findChild<QLineEdit *>("lineEdit")->echoMode(), QLineEdit::Password);
        type(&w, "lineEdit", oldPassword);
        type(&w, "lineEdit_2", fresh);
        type(&w, "lineEdit_3", repeated);
        click(&w, "pushButton");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastText(), message);
        const QString stored = sql::scalar("select password from login where name='admin'").toString();
        const bool changed = message == QStringLiteral("修改密码成功！");
        // Success carries a success title, and every refusal an input-hint title.
        QCOMPARE(s->answers.lastTitle(), changed ? QStringLiteral("成功提示") : QStringLiteral("输入提示"));
        QCOMPARE(verify_password(stored, "secret"), !changed);
        QCOMPARE(verify_password(stored, "new pw"), changed);
        QVERIFY(stored != "new pw");
    }

    // The new password holds a quote. After the change, the login dialog refuses the old password,
    // accepts the new one, and sets g_user_name.
    void loginWithChangedPassword()
    {
        pwd_update w;
        type(&w, "lineEdit", "secret");
        type(&w, "lineEdit_2", "n3w'pw");
        type(&w, "lineEdit_3", "n3w'pw");
        click(&w, "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("修改密码成功！"));

        login dialog;
        dialog.findChild<QLineEdit *>("lineEdit")->setText("admin");
        dialog.findChild<QLineEdit *>("lineEdit_2")->setText("secret");
        QVERIFY(!dialog.try_login());
        dialog.findChild<QLineEdit *>("lineEdit_2")->setText("n3w'pw");
        QVERIFY(dialog.try_login());
        QCOMPARE(g_user_name, QStringLiteral("admin"));
    }

    // panel picks the panel entries instead of the menu entries. windowClass is compared with the
    // opened window's class name, and only the delivery-note header window opens maximised.
    void dispatcherOpensAdministrationWindows_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("menu 修改密码") << false << "修改密码" << "pwd_update" << false;
        QTest::newRow("menu 用户管理") << false << "用户管理" << "user_edit" << false;
        QTest::newRow("panel 用户管理") << true << "用户管理" << "user_edit" << false;
        QTest::newRow("menu 系统设置") << false << "系统设置" << "baseset" << false;
        QTest::newRow("menu 送货单抬头") << false << "送货单抬头" << "company" << true;
    }
    void dispatcherOpensAdministrationWindows()
    {
        QFETCH(bool, panel);
        QFETCH(QString, text);
        QFETCH(QString, windowClass);
        QFETCH(bool, maximised);
        QWidget main;
        // find_entry yields null for a text not among the entries, which QVERIFY then stops on.
        const DispatchEntry *entry = find_entry(panel ? panel_entries() : menu_entries(), text);
        QVERIFY(entry);
        QWidget *w = open_entry(*entry, &main);
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), windowClass);
        // Parented to main, the opened window is destroyed with it at the end of the slot.
        QCOMPARE(w->parent(), &main);
        QCOMPARE(w->isMaximized(), maximised);
    }

    void failedPasswordUpdateIsReported()
    {
        RefusedWrites refused("login");
        // With writes to login refused, the update shows one error-titled message and the stored
        // hash still verifies secret.
        QVERIFY(refused.ok());
        pwd_update w;
        type(&w, "lineEdit", "secret");
        type(&w, "lineEdit_2", "abc");
        type(&w, "lineEdit_3", "abc");
        click(&w, "pushButton");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(verify_password(sql::scalar("select password from login where name='admin'").toString(), "secret"));
    }
};

TOVAN_TEST_MAIN(tst_users)
#include "tst_users.moc"
