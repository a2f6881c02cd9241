// The whole server restarts, or stops and starts again later, while a
// delivery-note window holds unsaved lines. On a server of this program's
// own (started with scripts/pg-server.sh), so that no other test loses its
// sessions: after a restart the next actions simply work; while the server
// is down every action says so and keeps the lines; once it is up again
// 保存 stores them exactly once.
#include "note_window_fixture.h"
#include "own_server.h"
#include "server_faults.h"

#include "app/dispatch.h"
#include "sql/backend.h"
#include "sql/sql.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <memory>
#include <thread>

using namespace fixtures;

namespace {

// Lives until the program ends: the test environment drops its databases
// on the server after the last test.
OwnServer &ownServer()
{
    static OwnServer server;
    return server;
}

} // namespace

class tst_server_restart : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

private slots:
    void initTestCase()
    {
        if (!testenv::is_postgres())
            QSKIP("a server of its own");
        Backend::setWaitBound(2000);
        QVERIFY2(ownServer().start(), "the test's own server did not start");
        // Everything this program makes goes to its own server.
        const QByteArray port = QByteArray::number(ownServer().port());
        qputenv("TOVAN_PG_HOST", "127.0.0.1");
        qputenv("TOVAN_PG_PORT", port);
        qputenv("TOVAN_PG_PORTS", port);
        qunsetenv("TOVAN_TEST_SEED");
    }

    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
        add_goods(11, QStringLiteral("梨"), QStringLiteral("个"), 3.0);
        add_quote(QStringLiteral("customer_price"), 1, 11, 7.5);
    }
    void cleanup() { session.reset(); }

    // A restart between two actions goes unnoticed: the price proposal, the
    // note list and the save run on a new session, prepared anew.
    void restartBetweenActions()
    {
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        QVERIFY(ownServer().restart());
        QVERIFY(w->pickGoods(QStringLiteral("11-梨-个")));
        QCOMPARE(w->form()->lineEdit_6->text(), QStringLiteral("7.50"));
        w->form()->lineEdit_3->setText(QStringLiteral("1"));
        w->add_line();
        QVERIFY(w->save());
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-2")), 2);
        QVERIFY(ownServer().restart());
        w->query_notes();
        QCOMPARE(column(w->form()->tableWidget_2, 0), (QStringList{"shd20260305-1-1", "shd20260305-1-2", ""}));
        QCOMPARE(testenv::sql_failures(), 0);
    }

    // The server is down for a while: 保存, 查询, a price proposal and
    // opening a window say so and keep the unsaved line; once it is up,
    // 保存 stores the line exactly once.
    void downThenUpAgain()
    {
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(ownServer().stop());
            QVERIFY(!w->save());
            QCOMPARE(answers().lastTitle(), QStringLiteral("保存提示"));
            QVERIFY2(answers().lastText().startsWith(QStringLiteral("保存失败，本单未写入：无法连接数据库服务器")),
                     qPrintable(answers().lastText()));
            w->query_notes();
            QVERIFY2(answers().lastText().startsWith(QStringLiteral("查询失败：无法连接数据库服务器")),
                     qPrintable(answers().lastText()));
            QVERIFY(!w->pickGoods(QStringLiteral("11-梨-个")));
            QVERIFY2(answers().lastText().contains(QStringLiteral("无法连接数据库服务器")), qPrintable(answers().lastText()));
            QCOMPARE(w->form()->lineEdit_6->text(), QString());
            // A window that cannot open says so once, and says nothing of
            // content kept in it.
            QWidget owner;
            for (const DispatchEntry *e : {find_entry(menu_entries(), QStringLiteral("送货录入|查询|打印")),
                                           find_entry(other_entries(), QStringLiteral("应收款管理"))}) {
                QVERIFY(e);
                answers().clear();
                QVERIFY(!open_entry(*e, &owner));
                QVERIFY2(answers().messages.size() == 1,
                         qPrintable(QStringLiteral("%1: %2 messages, the last %3")
                                        .arg(e->text)
                                        .arg(answers().messages.size())
                                        .arg(answers().lastText())));
                QVERIFY2(answers().lastText().startsWith(QStringLiteral("无法打开窗口“%1”：无法连接数据库服务器").arg(e->text)),
                         qPrintable(answers().lastText()));
                QVERIFY2(!answers().lastText().contains(QStringLiteral("窗口中的内容仍保留")), qPrintable(answers().lastText()));
            }
            QCOMPARE(w->form()->tableWidget->model()->rowCount(), 1);
            QVERIFY(w->hasUnsaved());
            QVERIFY(ownServer().startAgain());
            // The program tries the server again once its pause after a failed attempt is over.
            QTest::qSleep(Backend::reconnectPause());
        }
        answers().clear();
        QVERIFY(w->save());
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-2")), 1);
    }

    // A server whose connections are all in use answers the watch's second
    // connection with a refusal: it is there, and the statement it works on
    // is waited for to its end instead of being given up as if the server
    // could not be reached.
    void everyConnectionInUse()
    {
        // (As the other tests find it again afterwards.)
        struct Restore {
            ~Restore() { ownServer().stop() && ownServer().startAgain(); }
        } restore;
        QVERIFY(ownServer().stop());
        QVERIFY(ownServer().startAgain(8));
        QTest::qSleep(Backend::reconnectPause());
        QCOMPARE(count(QStringLiteral("select 1")), 1);  // the program's own connection, opened anew
        std::vector<std::unique_ptr<ServerAdmin>> taking;
        while (taking.size() < 20) {
            taking.push_back(std::make_unique<ServerAdmin>());
            if (!taking.back()->ok())
                break;
        }
        QVERIFY(!taking.back()->ok());
        QString error;
        const std::optional<QVariant> slept =
            sql::value(QStringLiteral("select cast(pg_sleep(?) as text)"), {Backend::waitBound() * 1.5 / 1000}, &error);
        taking.clear();
        QVERIFY2(slept.has_value(), qPrintable(error));
    }

    // The whole server stops answering (its processes paused) while the
    // rows of a read stream in: the read is given up within the bound and
    // says that the server did not answer, instead of waiting until the
    // server goes on; once it does, the next read works on a new session.
    void pausedWhileRowsStream()
    {
        fixtures::exec(QStringLiteral("create function slow_row() returns boolean language plpgsql as $$ "
                                      "begin perform pg_sleep(0.02); return true; end $$"));
        // (Rows of a kilobyte: the server sends them on as its buffer fills.)
        fixtures::exec(QStringLiteral("create view slow_rows as select g,repeat('x',1000) as filler "
                                      "from generate_series(1,400) g where slow_row()"));
        const QVector<int> server = ownServer().processes();
        QVERIFY(server.size() > 1);
        QElapsedTimer timer;
        std::atomic<qint64> pausedAt{-1};
        std::atomic<bool> done{false};
        std::atomic<bool> gaveUpWhilePaused{false};
        timer.start();
        // Paused after a moment, and going on by itself at the latest after a
        // few bounds (or when the read gave up), so that nothing hangs the test.
        std::thread pauser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (int pid : server)
                ::kill(pid, SIGSTOP);
            pausedAt = timer.elapsed();
            for (int i = 0; i < 80 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gaveUpWhilePaused = done.load();
            for (int pid : server)
                ::kill(pid, SIGCONT);
        });
        int rows = 0;
        QString error;
        bool read;
        {
            testenv::ExpectSqlFailures failing;
            read = sql::read(QStringLiteral("select g,filler from slow_rows"), {}, [&](const QSqlQuery &) { ++rows; }, &error);
        }
        const qint64 gaveUp = timer.elapsed();
        done = true;
        pauser.join();
        QVERIFY(!read);
        QVERIFY2(rows > 0 && rows < 400, qPrintable(QStringLiteral("%1 rows, %2 ms, paused at %3: %4").arg(rows).arg(gaveUp).arg(pausedAt).arg(error)));
        QVERIFY2(error.startsWith(QStringLiteral("数据库服务器没有回应")), qPrintable(error));
        // Within the bound (with room for a busy machine), while the server was still paused.
        const qint64 waited = gaveUp - pausedAt;
        QVERIFY2(pausedAt >= 0 && waited < Backend::waitBound() * 2, qPrintable(QString::number(waited)));
        QVERIFY(gaveUpWhilePaused);
        QTest::qSleep(Backend::reconnectPause());
        QCOMPARE(count(QStringLiteral("select count(*) from slow_rows where g<=3")), 3);
    }
};

TOVAN_TEST_MAIN(tst_server_restart)
#include "tst_server_restart.moc"
