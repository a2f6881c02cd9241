// Company registration: refusals, a complete company, a database left
// without its registry row, and undo of a half-made one (failed, or stopped
// with 取消). Registrations
// killed at each step and racing ones: tst_registration_processes.
#include "registration_fixture.h"
#include "fixtures.h"
#include "proxy.h"
#include "server_faults.h"

#include "sql/backend.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

class tst_registration : public QObject, public RegistrationFixture {
    Q_OBJECT

private slots:
    void init() { setUpEnvironment(); }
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
        // The administrator's password is hashed at the program's real cost here.
        set_cheap_password_hashes(false);
        const auto cheapAgain = qScopeGuard([] { set_cheap_password_hashes(true); });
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
        // system.ini and the new database file are readable by their owner only.
        QCOMPARE(int(QFile::permissions(ini.fileName()) & 0x0077), 0);
        if (QFileInfo(db_config().sqliteFile(QStringLiteral("beta"))).exists())
            QCOMPARE(int(QFile::permissions(db_config().sqliteFile(QStringLiteral("beta"))) & 0x0077), 0);

        QVERIFY(env->login(QStringLiteral("beta"), QStringLiteral("boss")));
        const sql::Row admin = sql::rows("select id,name,password from login").value(0);
        QCOMPARE(admin.value(0).toInt(), 1);
        QCOMPARE(admin.value(1).toString(), QStringLiteral("boss"));
        QVERIFY(admin.value(2).toString() != QStringLiteral("pw"));
        QVERIFY(verify_password(admin.value(2).toString(), QStringLiteral("pw")));
        QVERIFY2(admin.value(2).toString().startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")),
                 qPrintable(admin.value(2).toString()));
        QCOMPARE(g_user_power.split(','), schema::shipped_rights());
        for (const char *table : {"set_other", "company", "customer", "sell", "operator", "receivable"})
            QCOMPARE(sql::scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt(), 0);
        QCOMPARE(sql::scalar("select count(*) from power").toInt(), schema::shipped_rights().size());
    }

    void shortNameIsCheckedWhole_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::newRow("trailing line break") << "beta\n";
        QTest::newRow("line break inside") << "beta\nx";
        QTest::newRow("trailing blank") << "beta ";
    }
    void shortNameIsCheckedWhole()
    {
        QFETCH(QString, shortName);
        CompanyRegistration r{QStringLiteral("乙公司"), shortName, QStringLiteral("李四"), QStringLiteral("1"),
                              QStringLiteral("boss"), QStringLiteral("pw")};
        QString error;
        bool input = false;
        QVERIFY(!register_company(r, &error, &input));
        QVERIFY(input);
        QCOMPARE(error, QStringLiteral("简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！"));
        QCOMPARE(registryRows(), 1);
        QVERIFY(!databases::database_exists(QStringLiteral("beta")));
    }

    void databaseWithoutRegistryRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("left by a registration") << "leftover" << true;
        QTest::newRow("a company in use") << "in use" << false;
        QTest::newRow("not a company") << "foreign" << false;
        QTest::newRow("the template") << "template" << false;
    }
    void databaseWithoutRegistryRow()
    {
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        const Backend &b = Backend::configured();
        QString shortName = QStringLiteral("beta");
        QString error;
        if (kind == QLatin1String("template")) {
            shortName = QStringLiteral("kovra");
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(b.create(db_config(), shortName, [](QSqlDatabase &db, QString *e) {
                return sql::exec("create table notes (a text)", {}, e, db) && sql::exec("insert into notes values ('x')", {}, e, db);
            }, &error));
        } else {
            QVERIFY2(b.copy(db_config(), QStringLiteral("kovra"), shortName, {}, &error), qPrintable(error));
            TemporaryConnection c;
            QVERIFY(configure_and_open(c.db(), shortName));
            QVERIFY(sql::exec("insert into login (name,password) values ('old','x')", {}, nullptr, c.db()));
            if (kind == QLatin1String("in use"))
                QVERIFY(sql::exec("insert into customer (customer_id,customer_name) values (1,'老客户')", {}, nullptr, c.db()));
        }
        CompanyRegistration r{QStringLiteral("乙公司"), shortName, QStringLiteral("李四"), QStringLiteral("1"),
                              QStringLiteral("boss"), QStringLiteral("pw")};
        bool input = false;
        QCOMPARE(register_company(r, &error, &input), replaced);
        QCOMPARE(registryRows(), replaced ? 2 : 1);
        if (replaced) {
            QVERIFY(canLogIn(shortName, QStringLiteral("boss"), QStringLiteral("pw")));
            QCOMPARE(sql::scalar("select count(*) from login").toInt(), 1);
            return;
        }
        QVERIFY(input);
        QCOMPARE(error, kDuplicate);
        // What was there stays as it was.
        TemporaryConnection c;
        QVERIFY(configure_and_open(c.db(), shortName));
        if (kind == QLatin1String("in use"))
            QCOMPARE(sql::scalar("select customer_name from customer", {}, QString(), c.db()).toString(), QStringLiteral("老客户"));
        else if (kind == QLatin1String("foreign"))
            QCOMPARE(sql::scalar("select a from notes", {}, QString(), c.db()).toString(), QStringLiteral("x"));
        else
            QCOMPARE(sql::scalar("select count(*) from power", {}, 0, c.db()).toInt(), schema::shipped_rights().size());
    }

    // The registry cannot be read for a while as the clerk registers (a
    // disk that takes no more: the registry's shared index cannot be made,
    // an I/O error on the read): the registration says so and writes
    // nothing; once the disk takes writes again, the same window registers
    // the company, without a restart, and it logs in. Meanwhile another
    // program (the sqlite3 tool) read the registry and ended, the login's
    // connection to it open: the registry's log stays where the program
    // writes it.
    void registersOnceTheRegistryReadsAgain()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        open_connection(QStringLiteral("sqldb"));
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        {
            testenv::ExpectSqlFailures failing;
            fixtures::FileSizeLimit full(1);
            QVERIFY(full.ok());
            press(w);
        }
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY2(answers.lastText().startsWith(QStringLiteral("注册失败："))
                     && answers.lastText().contains(QStringLiteral("disk I/O error")),
                 qPrintable(answers.lastText()));
        QVERIFY(!databases::database_exists(QStringLiteral("beta")));
        QVERIFY(!QFile::exists(QStringLiteral("system.ini")));
        const QString registry = db_config().sqliteFile(QStringLiteral("sqldb"));
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {registry, QStringLiteral("select count(*) from erpdb")});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.readAllStandardOutput().trimmed(), QByteArray("1"));
        QVERIFY(QFile::exists(registry + QStringLiteral("-wal")));
        answers.clear();
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 2);
        QVERIFY(canLogIn(QStringLiteral("beta"), QStringLiteral("boss"), QStringLiteral("pw")));
    }

    void stoppedAfterItsDatabaseWasMade_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("writing its administrator") << int(RegistrationStep::DatabaseMade);
        QTest::newRow("the database in place") << int(RegistrationStep::DatabasePlaced);
        QTest::newRow("before the commit") << int(RegistrationStep::SystemIniWritten);
    }
    // A registration that waits on the database after it made the company's
    // database (a statement of the same click, slow here), stopped with 取消
    // on the busy dialog: the database it made is removed, the registry and
    // system.ini are as before, and the clerk hears calmly that nothing was
    // written. The same company registers cleanly afterwards.
    void stoppedAfterItsDatabaseWasMade()
    {
        QFETCH(int, step);
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        TemporaryConnection slow;
        QVERIFY(configure_and_open(slow.db(), QStringLiteral("sqldb")));
        const QString waitsLong = testenv::is_postgres()
            ? QStringLiteral("select pg_sleep(30)")
            : QStringLiteral("with recursive c(n) as (select 1 union all select n+1 from c where n<150000000) "
                             "select count(*) from c");
        set_registration_hook([&](RegistrationStep reachedStep) {
            if (int(reachedStep) == step)
                sql::value(waitsLong, {}, nullptr, slow.db());
        });
        const auto noHook = qScopeGuard([] { set_registration_hook({}); });
        {
            testenv::ExpectSqlFailures failing;
            answers.cancelAtRows = 0;
            press(w);
            answers.cancelAtRows = -1;
        }
        set_registration_hook({});
        QCOMPARE(answers.progresses.size(), 1);
        QVERIFY(!databases::database_exists(QStringLiteral("beta")));
        QVERIFY(partialFiles().isEmpty());
        QCOMPARE(registryRows(), 1);
        QVERIFY(!QFile::exists(QStringLiteral("system.ini")));
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers.lastText(), QStringLiteral("已按您的要求停止：本次保存没有写入任何内容，窗口中的内容仍保留。"));
        QCoreApplication::processEvents();
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 2);
    }

    void stoppedOverANetworkThatFails_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("network a black hole") << false;
        QTest::newRow("server frozen") << true;
    }
    // A registration that waits on the server once it made the company's
    // database, and the network goes dead (or the server freezes): 取消
    // ends it within the bound of a stop, removing the database is given a
    // moment and no more, and the message names the database left on the
    // server. Once the network is back the same company registers: neither
    // the database left nor the registry session the program gave up (its
    // lock) stands in the way.
    void stoppedOverANetworkThatFails()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(bool, frozen);
        Backend::setWaitBound(20000);
        const auto bound = qScopeGuard([] { Backend::setWaitBound(10000); });
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        fixtures::ViaProxy network;
        QVERIFY(network.proxy.ok());
        fixtures::Proxy &proxy = network.proxy;
        TemporaryConnection slow;
        QVERIFY(configure_and_open(slow.db(), QStringLiteral("sqldb")));
        const int slowPid = sql::scalar("select pg_backend_pid()", {}, 0, slow.db()).toInt();
        set_registration_hook([&](RegistrationStep reachedStep) {
            if (reachedStep == RegistrationStep::DatabasePlaced)
                sql::value(QStringLiteral("select pg_sleep(30)"), {}, nullptr, slow.db());
        });
        const auto noHook = qScopeGuard([] { set_registration_hook({}); });
        std::unique_ptr<fixtures::Paused> paused;
        QElapsedTimer sincePress;
        QTimer press;
        press.setInterval(10);
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (sincePress.isValid() || answers.progresses.isEmpty())
                return;
            proxy.holdNew = true;
            if (frozen)
                paused = std::make_unique<fixtures::Paused>(slowPid, 15000);
            else
                proxy.silent = true;
            answers.cancelAtRows = 0;
            sincePress.start();
        });
        press.start();
        {
            testenv::ExpectSqlFailures failing;
            QTest::mouseClick(w.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        }
        const qint64 took = sincePress.elapsed();
        press.stop();
        answers.cancelAtRows = -1;
        set_registration_hook({});
        QVERIFY(sincePress.isValid());
        // (Two seconds for the stop, one for what follows it, a look at a
        // server found silent then, and a margin for a busy machine.)
        QVERIFY2(took < 6000, qPrintable(QString::number(took)));
        QCOMPARE(answers.messages.size(), 1);
        const QString said = answers.lastText();
        QVERIFY2(said.contains(QStringLiteral("新建的账套数据库“%1”未能删除").arg(db_config().serverDatabase("beta"))),
                 qPrintable(said));
        QVERIFY2(!said.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("server")), qPrintable(said));
        // The network back: the same company registers.
        paused.reset();
        proxy.silent = proxy.holdNew = false;
        QCoreApplication::processEvents();
        answers.clear();
        QElapsedTimer again;
        again.start();
        QTest::mouseClick(w.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QVERIFY2(again.elapsed() < 5000, qPrintable(QString::number(again.elapsed())));
        QCOMPARE(registryRows(), 2);
        QVERIFY(canLogIn(QStringLiteral("beta"), QStringLiteral("boss"), QStringLiteral("pw")));
    }

    // 取消 while the registration opens its connection to the company's new
    // database (the server takes new connections and answers nothing; it
    // made the database slowly, the template held by another session), the
    // database then left as the server still answers nothing: the clerk
    // hears that the program stopped waiting as asked, and which database
    // stayed, never that the server gave no answer in 5 s. Once the server
    // answers, the same company registers (the leftover removed).
    void stoppedWhileItsDatabaseIsOpened()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        fixtures::ViaProxy network;
        QVERIFY(network.proxy.ok());
        fixtures::Proxy &proxy = network.proxy;
        fixtures::DatabaseHeld template_(QStringLiteral("kovra"), 2500);
        QVERIFY(template_.ok());
        // Once the busy dialog is up (the server making the database), new
        // connections are held; 取消 as the next one waits.
        QElapsedTimer sincePress;
        QTimer presser;
        presser.setInterval(10);
        QObject::connect(&presser, &QTimer::timeout, [&] {
            if (answers.progresses.isEmpty() || sincePress.isValid())
                return;
            if (!proxy.holdNew) {
                proxy.holdNew = true;
            } else if (proxy.newWaiting()) {
                answers.cancelAtRows = 0;
                sincePress.start();
            }
        });
        presser.start();
        {
            testenv::ExpectSqlFailures failing;
            press(w);
        }
        presser.stop();
        answers.cancelAtRows = -1;
        QVERIFY(sincePress.isValid());
        QVERIFY2(sincePress.elapsed() < 3000, qPrintable(QString::number(sincePress.elapsed())));
        QCOMPARE(answers.messages.size(), 1);
        const QString said = answers.lastText();
        QVERIFY2(said.contains(QStringLiteral("已按您的要求不再等待数据库服务器")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("新建的数据库“%1”未能删除").arg(db_config().serverDatabase("beta"))),
                 qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("没有应答")) && !said.contains(QStringLiteral("没有回应")), qPrintable(said));
        proxy.holdNew = false;
        QCOMPARE(registryRows(), 1);
        QCoreApplication::processEvents();
        answers.clear();
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 2);
    }

    // Over a network that takes connections and answers nothing, a
    // registration shows the busy dialog as every wait does, and says in
    // Chinese that the server does not answer, naming it, the engine's
    // words (when any) on lines of their own.
    void registrationOverASilentNetwork()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        fixtures::ViaProxy network;
        QVERIFY(network.proxy.ok());
        network.proxy.answerNothing = true;
        {
            testenv::ExpectSqlFailures failing;
            QTest::mouseClick(w.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        }
        network.proxy.answerNothing = false;
        QCOMPARE(answers.progresses.size(), 1);
        QCOMPARE(answers.messages.size(), 1);
        const QString first = answers.lastText().section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(first.contains(QStringLiteral("数据库服务器没有回应：服务器 %1:%2").arg(db_config().host).arg(db_config().port)),
                 qPrintable(answers.lastText()));
        QVERIFY2(!answers.lastText().contains(QStringLiteral("timeout expired")), qPrintable(answers.lastText()));
        QCOMPARE(registryRows(), 1);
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
