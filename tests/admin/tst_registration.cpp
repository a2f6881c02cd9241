// Company registration: refusals, a complete company, and undo of a half-made one.
#include "testenv.h"

#include "admin/add_db.h"
#include "core/connection.h"
#include "core/globals.h"
#include "common/password.h"
#include "core/sqlutil.h"
#include "db/databases.h"
#include "core/backend.h"
#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

class tst_registration : public QObject {
    Q_OBJECT

    QScopedPointer<testenv::Environment> env;

    static void fill(add_db &w, const QStringList &texts)
    {
        const QStringList edits = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6"};
        for (int i = 0; i < 6; ++i)
            w.findChild<QLineEdit *>(edits[i])->setText(texts.value(i));
    }
    static void press(add_db &w) { QTest::mouseClick(w.findChild<QPushButton *>("pushButton"), Qt::LeftButton); }
    static int registryRows()
    {
        open_connection(QStringLiteral("sqldb"));
        return sql::scalar("select count(*) from erpdb", {}, -1, QSqlDatabase::database("sqldb")).toInt();
    }

private slots:
    void init()
    {
        env.reset(new testenv::Environment);
        QVERIFY2(env->ok(), qPrintable(env->error()));
        QVERIFY(!env->addCompany(QStringLiteral("甲公司"), QStringLiteral("alpha")).isEmpty());
        testenv::Environment::closeConnections();
        QFile::remove(QStringLiteral("system.ini"));
    }
    void cleanup() { env.reset(); }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank field") << QStringList{"新公司", "fresh", "  ", "1", "u", "p"} << "内容不能为空！";
        QTest::newRow("blank password") << QStringList{"新公司", "fresh", "c", "1", "u", ""} << "内容不能为空！";
        QTest::newRow("same full name") << QStringList{"甲公司", "other", "c", "1", "u", "p"} << "公司名称或简称重复！";
        QTest::newRow("same short name, other case") << QStringList{"新公司", "ALPHA", "c", "1", "u", "p"} << "公司名称或简称重复！";
        QTest::newRow("bad short name") << QStringList{"新公司", "fresh co", "c", "1", "u", "p"}
                                        << "简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！";
        QTest::newRow("quote in short name") << QStringList{"新公司", "a'b", "c", "1", "u", "p"}
                                             << "简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！";
    }
    void refusals()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, text);
        testenv::Answerer answers;
        add_db w;
        fill(w, texts);
        press(w);
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), text);
        QCOMPARE(registryRows(), 1);
        QVERIFY(!QFile::exists(QStringLiteral("system.ini")));
    }

    void completeCompany()
    {
        testenv::Answerer answers;
        add_db w;
        QCOMPARE(w.windowTitle(), QStringLiteral("注册账套"));
        fill(w, {"  乙公司 ", "beta", "李四", "139", " boss ", " pw "});
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 2);
        QFile ini(QStringLiteral("system.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(QTextStream(&ini).readAll(), QStringLiteral("乙公司"));

        QVERIFY(env->login(QStringLiteral("beta"), QStringLiteral("boss")));
        const sql::Row admin = sql::rows("select id,name,password from login").value(0);
        QCOMPARE(admin.value(0).toInt(), 1);
        QCOMPARE(admin.value(1).toString(), QStringLiteral("boss"));
        QVERIFY(admin.value(2).toString() != QStringLiteral("pw"));
        QVERIFY(verify_password(admin.value(2).toString(), QStringLiteral("pw")));
        QCOMPARE(g_user_power.split(','), schema::shipped_rights());
        for (const char *table : {"set_other", "company", "customer", "sell", "operator", "receivable"})
            QCOMPARE(sql::scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt(), 0);
        QCOMPARE(sql::scalar("select count(*) from power").toInt(), schema::shipped_rights().size());
    }

    void failureHalfWayLeavesNothing()
    {
        // system.ini cannot be written (a folder stands in its place): the
        // registration is undone, database and registry row included.
        QVERIFY(QDir().mkdir(QStringLiteral("system.ini")));
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        press(w);
        QCOMPARE(answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(answers.lastText().contains(QStringLiteral("system.ini")));
        QCOMPARE(registryRows(), 1);
        QVERIFY(!databases::database_exists(QStringLiteral("beta")));
        QDir().rmdir(QStringLiteral("system.ini"));

        // The same company registers cleanly afterwards.
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 2);
    }
};

TOVAN_TEST_MAIN(tst_registration)
#include "tst_registration.moc"
