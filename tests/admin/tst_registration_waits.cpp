// Company registration on a server that takes long or stops answering: the
// server takes seconds over making the company's database or removing a
// leftover one (the registration waits for it, and no transaction of the
// program waits meanwhile), and a second registration in one run while the
// network is silent or the server frozen (the window stays live, the busy
// dialog offers 取消). On the test server only.
#include "registration_fixture.h"
#include "proxy.h"
#include "server_faults.h"

#include <QScopeGuard>

#include <memory>

class tst_registration_waits : public QObject, public RegistrationFixture {
    Q_OBJECT

private slots:
    void init()
    {
        if (!testenv::is_postgres())
            QSKIP("a server that takes long, a network between the program and its server");
        setUpEnvironment();
    }
    void cleanup() { env.reset(); }

    void registersWhileTheServerTakesLong_data()
    {
        QTest::addColumn<bool>("leftover");
        QTest::newRow("making its database") << false;
        QTest::newRow("removing a leftover") << true;
    }
    // The server takes 12 s over the registration's CREATE DATABASE (the
    // template held by another session, as a checkpoint holds it on a busy
    // server) or over its DROP DATABASE of a leftover of a registration that
    // died: the registration waits for it with the busy dialog, its registry
    // session sitting meanwhile (the server ends a session idle in a
    // transaction after 10 s), and the company is registered and logs in.
    void registersWhileTheServerTakesLong()
    {
        QFETCH(bool, leftover);
        const QString shortName = QStringLiteral("beta");
        if (leftover) {
            QString error;
            QVERIFY2(Backend::configured().copy(db_config(), QStringLiteral("kovra"), shortName, {}, &error),
                     qPrintable(error));
            TemporaryConnection c;
            QVERIFY(configure_and_open(c.db(), shortName));
            QVERIFY(sql::exec("insert into login (name,password) values ('old','x')", {}, nullptr, c.db()));
        }
        const int held = 12000;
        fixtures::DatabaseHeld holding(leftover ? shortName : QStringLiteral("kovra"), held);
        QVERIFY(holding.ok());
        QElapsedTimer took;
        took.start();
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", shortName, "李四", "139", "boss", "pw"});
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        // (It did wait for the server: the registry's session sat as long.)
        QVERIFY2(took.elapsed() >= held - 500, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!answers.progresses.isEmpty());
        QCOMPARE(registryRows(), 2);
        QVERIFY(canLogIn(shortName, QStringLiteral("boss"), QStringLiteral("pw")));
        QCOMPARE(sql::scalar("select count(*) from login").toInt(), 1);
    }

    void secondRegistrationOverAFailingServer_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("network silent") << false;
        QTest::newRow("server frozen") << true;
    }
    // A second registration in one run while the network is silent (nothing
    // passes, new connections are never answered) or the server frozen (the
    // registry session's server process stopped, new connections never
    // answered): the window goes on taking events all along (what the
    // first registration prepared on its session is let go of without a
    // round trip), the busy dialog offers 取消, and 取消 ends it calmly.
    // Once the server answers again the next click registers the company.
    void secondRegistrationOverAFailingServer()
    {
        QFETCH(bool, frozen);
        fixtures::ViaProxy network;
        QVERIFY(network.proxy.ok());
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCoreApplication::processEvents();
        answers.clear();
        answers.progresses.clear();
        fill(w, {"丙公司", "gamma", "王五", "138", "chief", "pw"});
        const int registrySession =
            sql::scalar("select pg_backend_pid()", {}, 0, sql::connection(QStringLiteral("conn2"))).toInt();
        QVERIFY(registrySession > 0);

        std::unique_ptr<fixtures::Paused> paused;
        network.proxy.holdNew = true;
        if (frozen)
            paused = std::make_unique<fixtures::Paused>(registrySession, 15000);
        else
            network.proxy.silent = true;
        const auto faultOver = qScopeGuard([&] {
            paused.reset();
            network.proxy.silent = network.proxy.holdNew = false;
        });
        qint64 longest;
        {
            // (A window that waits for the network would wait for ever here.)
            const fixtures::Watchdog hangs(QStringLiteral("the second registration"), 30000);
            testenv::ExpectSqlFailures failing;
            fixtures::EventLoopGaps gaps;
            answers.cancelAtRows = 0;
            press(w);
            answers.cancelAtRows = -1;
            longest = gaps.longest();
        }
        QVERIFY2(longest < 1000, qPrintable(QStringLiteral("the window took no event for %1 ms").arg(longest)));
        QCOMPARE(answers.progresses.size(), 1);
        QVERIFY(answers.progresses.first().stopping);
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers.lastText(), QStringLiteral("已按您的要求停止：窗口中的内容保持原样。"));

        paused.reset();
        network.proxy.silent = network.proxy.holdNew = false;
        QCoreApplication::processEvents();
        answers.clear();
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 3);
        QVERIFY(canLogIn(QStringLiteral("gamma"), QStringLiteral("chief"), QStringLiteral("pw")));
    }
};

TOVAN_TEST_MAIN(tst_registration_waits)
#include "tst_registration_waits.moc"
