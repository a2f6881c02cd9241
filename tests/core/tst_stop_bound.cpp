// 取消 ends the action within about three seconds whatever becomes of the
// request to stop: the network silent both ways, the server frozen (the
// session's server process stopped, new connections taken and never
// answered), or the server stopping the statement as asked. What the clerk
// hears stays true, a request that reaches the server late stops nothing
// the clerk does next, and once the server is back the next 保存 stores
// once. On the test server, through a proxy of the test support.
#include "ledger_fixtures.h"
#include "note_window_fixture.h"
#include "stop_faults.h"
#include "workstation.h"

#include "app/dispatch.h"
#include "sql/backend.h"
#include "waits/waits.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sql_checks.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace fixtures;

namespace {

const QString kNote = QStringLiteral("shd20260305-1-3");

// Inserts into the note lines wait on the server while `hold_insert` holds
// a row (a trigger that sleeps meanwhile; the server stops it when asked).
void holdInserts()
{
    exec(QStringLiteral("create table hold_insert (x integer)"));
    exec(QStringLiteral("insert into hold_insert values (1)"));
    exec(QStringLiteral("create function held_insert() returns trigger language plpgsql as $$ begin "
                        "while exists (select 1 from hold_insert) loop perform pg_sleep(0.05); end loop; "
                        "return new; end $$"));
    exec(QStringLiteral("create trigger held_insert before insert on sell for each row execute function held_insert()"));
}

} // namespace

class tst_stop_bound : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

    // What 取消 ended: how long after the press, and whether the fault (and
    // the request to stop, held on its way) still lasted then.
    struct Stopped {
        bool faultMade = false;
        qint64 took = -1;
        bool lasted = false;
        bool requestHeld = false;
    };
    // Runs `action` (its failures expected) with 取消 pressed once its busy
    // dialog is up, `fault` beginning just before the press; the fault ends
    // as this returns.
    Stopped stopDuring(Fault fault, ViaProxy &network, int server, const std::function<void()> &action)
    {
        std::unique_ptr<FaultOn> on;
        Stopped s;
        {
            Presser presser(answers(), [] { return true; },
                            [&] { on = std::make_unique<FaultOn>(fault, network.proxy, server); });
            testenv::ExpectSqlFailures failing;
            action();
            s.took = presser.sincePress();
            s.lasted = on && on->lasts();
            s.requestHeld = network.proxy.newWaiting();
        }
        answers().cancelAtRows = -1;
        s.faultMade = on && on->ok();
        return s;
    }
    // The action stopped said `text` calmly, once, its dialog saying it
    // stops; it ended within the bound, while the fault (if any) lasted and
    // its request to stop was still unanswered.
    void checkStoppedCalmly(const Stopped &s, Fault fault, const QString &text)
    {
        QVERIFY(s.faultMade);
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY(answers().progresses.first().stopping);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers().lastText(), text);
        QVERIFY2(s.took >= 0 && s.took < kWithin, qPrintable(describe(s.took)));
        if (fault != Fault::None) {
            QVERIFY(s.lasted);
            QVERIFY(s.requestHeld);
        }
    }

private slots:
    void initTestCase()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        Backend::setWaitBound(kBound);
    }
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        note_window::add_company_rows();
        actionOver();
    }
    void cleanup()
    {
        answers().cancelAtRows = -1;
        actionOver();
        session.reset();
    }

    void stoppedSave_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("network silent") << Fault::NetworkSilent;
        QTest::newRow("server frozen") << Fault::ServerFrozen;
        QTest::newRow("server stops it") << Fault::None;
    }

    // A save whose statement before the commit waits on the server, and the
    // fault begins (the busy dialog up): 取消 ends the action within seconds
    // while the fault still lasts and the request to stop is still held on
    // its way. Nothing was sent as a commit: the clerk hears calmly that
    // nothing was written, and nothing was. Once the server is back the
    // clerk adds a line and 保存 stores both lines once.
    void stoppedSave()
    {
        QFETCH(Fault, fault);
        Watchdog watchdog(QStringLiteral("a save stopped with 取消"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        holdInserts();
        const int server = ownSession();
        QVERIFY(server > 0);
        actionOver();
        answers().clear();
        bool saved = true;
        const Stopped stopped = stopDuring(fault, network, server, [&] { saved = w->save(); });
        QVERIFY(!saved);
        checkStoppedCalmly(stopped, fault, kStoppedWrite);
        if (QTest::currentTestFailed())
            return;
        actionOver();
        answers().clear();
        exec(QStringLiteral("delete from hold_insert"));
        QCOMPARE(note_window::lines(kNote), 0);
        QVERIFY(note_window::enter_line(w.get(), QStringLiteral("11-梨-个"), QStringLiteral("3")));
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(kNote), 2);
    }

    // What a 取消 sets going off the GUI thread (the request to stop, the
    // wait for it, the moment given to the rollback) ends within its bound
    // while the server stays frozen and the request held on its way: a few
    // seconds after 取消 the program runs no more threads than before it
    // (but the fault's own).
    void stopLeavesNoThreadBehind()
    {
        Watchdog watchdog(QStringLiteral("the threads of a stop"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        holdInserts();
        const int server = ownSession();
        QVERIFY(server > 0);
        actionOver();
        answers().clear();
        const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
        const int before = threads();
        std::unique_ptr<FaultOn> on;
        {
            Presser presser(answers(), [] { return true; },
                            [&] { on = std::make_unique<FaultOn>(Fault::ServerFrozen, network.proxy, server); });
            testenv::ExpectSqlFailures failing;
            QVERIFY(!w->save());
            QVERIFY2(presser.sincePress() < kWithin, qPrintable(describe(presser.sincePress())));
        }
        answers().cancelAtRows = -1;
        QVERIFY(on && on->ok());
        actionOver();
        QTest::qWait(2500);
        // (The fault's own: its limit, and the frozen process's.)
        const int during = threads();
        const bool lasted = on->lasts() && network.proxy.newWaiting();
        on.reset();
        QVERIFY(lasted);
        QVERIFY2(during <= before + 2, qPrintable(QStringLiteral("%1 threads before, %2 after").arg(before).arg(during)));
    }

    void givenUpSessionHoldsNoLocks_data()
    {
        QTest::addColumn<bool>("connectsAgain");
        QTest::newRow("the server ends it") << false;
        QTest::newRow("the program ends it as it connects again") << true;
    }

    // A save stopped with 取消 while the network is silent, and the server
    // never hears that the program gave the session up: the session, idle
    // in its transaction, holds the note numbering's lock for that customer
    // and day. It holds it a few seconds at most: the server ends a session
    // idle in a transaction by itself (another workstation saving a note of
    // that customer and day gets the lock); and as soon as the program
    // reaches the server again it ends the session it gave up, where the
    // server shows that very process holding that very transaction (the
    // clerk's next 保存 stores the note at once, without waiting on it).
    void givenUpSessionHoldsNoLocks()
    {
        QFETCH(bool, connectsAgain);
        Watchdog watchdog(QStringLiteral("a session given up"), 90000);
        // (The server's bound on a session idle in a transaction follows the
        // program's on waiting: five seconds at least.)
        Backend::setWaitBound(2000);
        const auto bound = qScopeGuard([] { Backend::setWaitBound(kBound); });
        QSqlDatabase company = sql::connection();
        QVERIFY(configure_and_open(company, QStringLiteral("acme")));
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        holdInserts();
        const int server = ownSession();
        QVERIFY(server > 0);
        // (Another workstation, already connected: it does not reach the
        // server anew afterwards, as this program does.)
        OtherWorkstation other;
        QVERIFY(other.ok());
        actionOver();
        answers().clear();
        network.proxy.keepServerSide = true;
        bool saved = true;
        const Stopped stopped = stopDuring(Fault::NetworkSilent, network, server, [&] { saved = w->save(); });
        QVERIFY(!saved);
        checkStoppedCalmly(stopped, Fault::NetworkSilent, kStoppedWrite);
        if (QTest::currentTestFailed())
            return;
        // The held insert ends on the server: the session is left idle in
        // its transaction, holding the lock.
        QVERIFY(other.exec(QStringLiteral("delete from hold_insert")));
        QTRY_COMPARE_WITH_TIMEOUT(
            sql::scalar(QStringLiteral("select count(*) from pg_stat_activity where pid=? and state like 'idle in transaction%'"),
                        {server}, {}, other.db())
                .toInt(),
            1, 3000);
        actionOver();
        answers().clear();
        QElapsedTimer waited;
        waited.start();
        if (connectsAgain) {
            QVERIFY2(w->save(), qPrintable(answers().lastText()));
            QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
            QVERIFY2(waited.elapsed() < 2000, qPrintable(QString::number(waited.elapsed())));
            QCOMPARE(note_window::lines(kNote), 1);
        } else {
            sql::Transaction tx(other.db());
            QVERIFY(tx.ok());
            QVERIFY(other.exec(QStringLiteral("select set_config('lock_timeout','30000',true)")));
            QVERIFY(other.exec(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"),
                               {QStringLiteral("sell:2026-03-05:1")}));
            QVERIFY2(waited.elapsed() < 8000, qPrintable(QString::number(waited.elapsed())));
        }
    }

    void stoppedRead_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("network silent") << Fault::NetworkSilent;
        QTest::newRow("server frozen") << Fault::ServerFrozen;
        QTest::newRow("server stops it") << Fault::None;
    }

    // The note list read again while its rows come slowly, and the fault
    // begins: 取消 ends the read within seconds while the fault lasts; the
    // list stays as it was, said calmly. Once the server is back, a note
    // another workstation stored meanwhile is listed by the next 查询.
    void stoppedRead()
    {
        QFETCH(Fault, fault);
        Watchdog watchdog(QStringLiteral("a read stopped with 取消"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        sell w(nullptr);
        w.query_notes();
        const QStringList before = column(w.form()->tableWidget_2, 0);
        QCOMPARE(before.size(), 2);  // the note and the total row
        const int server = ownSession();
        QVERIFY(server > 0);
        actionOver();
        answers().clear();
        Stopped stopped;
        {
            SlowedTable slowed(QStringLiteral("sell"), 3);
            stopped = stopDuring(fault, network, server, [&] { w.query_notes(); });
        }
        checkStoppedCalmly(stopped, fault, kStoppedRead);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(column(w.form()->tableWidget_2, 0), before);
        actionOver();
        answers().clear();
        add_sell_line(QStringLiteral("shd20260305-2-1"), QStringLiteral("2026-03-05"), 2, 11, 1, 3);
        w.query_notes();
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
        const QStringList after = column(w.form()->tableWidget_2, 0);
        QVERIFY2(after.size() == before.size() + 1 && after.contains(QStringLiteral("shd20260305-2-1")),
                 qPrintable(after.join(QLatin1Char(' '))));
    }

    void stoppedWindowOpening_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("slowed");  // the table of its first list
        QTest::addColumn<Fault>("fault");
        QTest::newRow("note window, network silent") << "送货录入|查询|打印" << "customer" << Fault::NetworkSilent;
        QTest::newRow("note window, server stops it") << "送货录入|查询|打印" << "customer" << Fault::None;
        QTest::newRow("receivables, network silent") << "应收款管理" << "customer" << Fault::NetworkSilent;
        QTest::newRow("commission, network silent") << "业务员提成明细" << "employee" << Fault::NetworkSilent;
    }

    // A window whose first list comes slowly as it opens (a document window,
    // a ledger, the commission report), and the fault begins: 取消 ends the
    // opening within seconds, on the one busy dialog; the window does not
    // open, and the clerk hears it calmly, once, naming the window, not the
    // server's words.
    void stoppedWindowOpening()
    {
        QFETCH(QString, window);
        QFETCH(QString, slowed);
        QFETCH(Fault, fault);
        Watchdog watchdog(QStringLiteral("a window's opening stopped with 取消"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        const DispatchEntry *entry = find_entry(menu_entries(), window);
        if (!entry)
            entry = find_entry(other_entries(), window);
        QVERIFY(entry);
        add_employee(QStringLiteral("张三"));  // (a salesman for the commission report to list)
        const int server = ownSession();
        QVERIFY(server > 0);
        actionOver();
        answers().clear();
        QWidget owner;
        QWidget *opened = nullptr;
        // (What the clerk met is looked at before the slowed list goes.)
        SlowedTable slow(slowed, 3);
        const Stopped stopped = stopDuring(fault, network, server, [&] { opened = open_entry(*entry, &owner); });
        QVERIFY(!opened);
        checkStoppedCalmly(stopped, fault, QStringLiteral("已按您的要求停止：窗口“%1”没有打开。").arg(window));
    }

    void stoppedAfterTheCommitWentOut_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("network silent once the commit went") << Fault::SilentAtCommit;
        QTest::newRow("server frozen at the commit") << Fault::ServerFrozen;
    }

    // The network goes silent once the save's commit has gone to the server
    // (which stores it), or the server freezes while it works on the commit
    // (a deferred check that waits): 取消 cannot tell how the commit ended,
    // and the clerk hears that in its own words, not that nothing was
    // written. Once the server is back, 保存 settles the commit first: the
    // note is stored once.
    void stoppedAfterTheCommitWentOut()
    {
        QFETCH(Fault, fault);
        Watchdog watchdog(QStringLiteral("a save stopped after its commit"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        Proxy &proxy = network.proxy;
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        const bool frozen = fault == Fault::ServerFrozen;
        if (frozen) {
            exec(QStringLiteral("create table hold_commit (x integer)"));
            exec(QStringLiteral("insert into hold_commit values (1)"));
            exec(QStringLiteral("create function held_commit() returns trigger language plpgsql as $$ begin "
                                "while exists (select 1 from hold_commit) loop perform pg_sleep(0.05); end loop; "
                                "return null; end $$"));
            exec(QStringLiteral("create constraint trigger held_commit after insert on sell deferrable initially "
                                "deferred for each row execute function held_commit()"));
        }
        const int server = ownSession();
        QVERIFY(server > 0);
        actionOver();
        answers().clear();
        bool saved;
        qint64 took;
        bool lasted;
        {
            std::unique_ptr<FaultOn> on;
            if (!frozen)
                on = std::make_unique<FaultOn>(fault, proxy, server);
            {
                // (Frozen: the busy dialog shows while the server works on the commit.)
                Presser presser(answers(), [&] { return frozen || proxy.lost > 0; },
                                [&] {
                                    if (frozen)
                                        on = std::make_unique<FaultOn>(fault, proxy, server);
                                });
                testenv::ExpectSqlFailures failing;
                saved = w->save();
                took = presser.sincePress();
                lasted = on && on->lasts();
            }
            answers().cancelAtRows = -1;
            QVERIFY(on && on->ok());
        }
        QVERIFY(!saved);
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY(answers().progresses.first().stopping);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Warning);
        QVERIFY2(answers().lastText().contains(QStringLiteral("无法确认这次修改是否已经写入")),
                 qPrintable(answers().lastText()));
        QVERIFY(lasted);
        QVERIFY2(took >= 0 && took < kWithin, qPrintable(describe(took)));
        actionOver();
        answers().clear();
        if (frozen) {
            OtherWorkstation other;
            QVERIFY(other.ok());
            QVERIFY(other.exec(QStringLiteral("delete from hold_commit")));
        }
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(kNote), 1);
    }

    // 取消 at the first moments of an action, on a connection the program
    // gave up (a read stopped before while the network was silent) while
    // new connections still wait unanswered: the action's connection is
    // being opened again when 取消 comes. The opening is given up at once
    // and nothing is sent: once the network is back, neither the read (a
    // sequence it would advance) nor the insert outside a transaction has
    // reached the server. A save (its begin the first statement) says in
    // its own words that nothing was written.
    void stoppedWhileItsConnectionIsOpened_data()
    {
        QTest::addColumn<QString>("statement");  // empty: 保存 in the note window
        QTest::newRow("a read") << "select nextval('probe_seq')";
        QTest::newRow("an insert outside a transaction")
            << "insert into customer (customer_id,customer_name) values (9001,'x')";
        QTest::newRow("a save") << "";
    }
    void stoppedWhileItsConnectionIsOpened()
    {
        QFETCH(QString, statement);
        Watchdog watchdog(QStringLiteral("取消 while a connection is opened"), 90000);
        exec(QStringLiteral("create sequence probe_seq"));
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        Proxy &proxy = network.proxy;
        actionOver();
        // A read stopped while the network is silent: the program cuts its session.
        {
            Presser presser(answers(), [] { return true; }, [&] { proxy.silent = proxy.holdNew = true; });
            testenv::ExpectSqlFailures failing;
            QString error;
            QVERIFY(!sql::value(QStringLiteral("select 1 from pg_sleep(5)"), {}, &error));
            QCOMPARE(sql::last_error_kind(), sql::ErrorKind::Cancelled);
        }
        answers().cancelAtRows = -1;
        actionOver();
        proxy.silent = false;  // (new connections still wait)
        answers().clear();
        answers().progresses.clear();
        qint64 took;
        bool ok;
        {
            Presser presser(answers(), [] { return true; }, nullptr);
            testenv::ExpectSqlFailures failing;
            QString error;
            ok = statement.isEmpty() ? w->save() : sql::exec(statement, {}, &error);
            took = presser.sincePress();
        }
        answers().cancelAtRows = -1;
        QVERIFY(!ok);
        if (statement.isEmpty()) {
            QCOMPARE(answers().messages.size(), 1);
            QCOMPARE(answers().lastText(), kStoppedWrite);
        } else {
            QCOMPARE(sql::last_error_kind(), sql::ErrorKind::Cancelled);
        }
        QVERIFY2(took >= 0 && took < 1000, qPrintable(describe(took)));
        actionOver();
        // The network back: nothing of it reaches the server, late.
        proxy.holdNew = false;
        QTest::qWait(1500);
        OtherWorkstation other;
        QVERIFY(other.ok());
        QCOMPARE(sql::scalar(QStringLiteral("select is_called from probe_seq"), {}, {}, other.db()).toBool(), false);
        QCOMPARE(sql::scalar(QStringLiteral("select count(*) from customer where customer_id=9001"), {}, {}, other.db())
                     .toInt(),
                 0);
        QCOMPARE(note_window::lines(kNote), 0);
        // The next action works as ever.
        answers().clear();
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(note_window::lines(kNote), 1);
    }

    // The server ended the session; the next 保存 opens a new one and, as
    // the first write there, looks whether the database is still the one
    // opened: that look gets no answer (lost on the way). 取消 stops it
    // within the bound, said calmly; nothing is stored, and once the
    // network passes answers again the next 保存 stores the note once.
    void stoppedWhileTheDatabaseIsLookedAt()
    {
        Watchdog watchdog(QStringLiteral("取消 while the database is looked at"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        endOwnSession(admin);
        actionOver();
        answers().clear();
        network.proxy.loseAnswerTo("datname=current_database()");
        bool saved;
        qint64 took;
        {
            Presser presser(answers(), [] { return true; }, nullptr);
            testenv::ExpectSqlFailures failing;
            saved = w->save();
            took = presser.sincePress();
        }
        answers().cancelAtRows = -1;
        QVERIFY(!saved);
        QCOMPARE(network.proxy.lost, 1);  // (the look's answer)
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), kStoppedWrite);
        QVERIFY2(took >= 0 && took < kWithin, qPrintable(describe(took)));
        actionOver();
        answers().clear();
        QCOMPARE(note_window::lines(kNote), 0);
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(kNote), 1);
    }

    // An insert outside a transaction that ends by itself after 取消 (the
    // request to stop held on its way) is stored: it is said stored, never
    // stopped, and the next action runs.
    void insertThatEndsAfterStopIsNotSaidStopped()
    {
        Watchdog watchdog(QStringLiteral("an insert that ends after 取消"), 90000);
        exec(QStringLiteral("create function slow_customer() returns trigger language plpgsql as $$ begin "
                            "perform pg_sleep(1.5); return new; end $$"));
        exec(QStringLiteral("create trigger slow_customer before insert on customer for each row execute function "
                            "slow_customer()"));
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        Proxy &proxy = network.proxy;
        actionOver();
        QString error;
        bool ok;
        {
            Presser presser(answers(), [] { return true; }, [&] { proxy.holdNew = true; });
            ok = sql::exec(QStringLiteral("insert into customer (customer_id,customer_name) values (9001,'x')"), {},
                           &error);
        }
        answers().cancelAtRows = -1;
        proxy.holdNew = false;
        QVERIFY2(ok, qPrintable(error));
        actionOver();
        QCOMPARE(count(QStringLiteral("select count(*) from customer where customer_id=9001")), 1);
        QVERIFY(sql::exec(QStringLiteral("insert into customer (customer_id,customer_name) values (9002,'y')")));
    }

    // 取消 while new connections wait unanswered (the request to stop is
    // held on its way), and the statement ends by itself a moment later:
    // the action ends, said calmly (rolled back). The clerk saves again at
    // once, before the request is over (taken, failed or cut), and the
    // save lasts past the moment the request is given up: it runs on a new
    // session, so neither the request, once it reaches the server, nor the
    // program giving it up stops it; the note is stored once.
    void lateRequestStopsNothingElse()
    {
        Watchdog watchdog(QStringLiteral("a request to stop held on its way"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        Proxy &proxy = network.proxy;
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        // The first insert ends by itself within the 2 s that 取消 gives the
        // server, the next one lasts past them.
        exec(QStringLiteral("create sequence slow_inserts"));
        exec(QStringLiteral("create function slow_insert() returns trigger language plpgsql as $$ begin "
                            "perform pg_sleep(case when nextval('slow_inserts')=1 then 1.5 else 3 end); "
                            "return new; end $$"));
        exec(QStringLiteral("create trigger slow_insert before insert on sell for each row execute function slow_insert()"));
        actionOver();
        answers().clear();
        bool saved;
        qint64 took;
        bool requestHeld;
        // (Held for a while at most, so that a program that waits for it fails instead of hanging.)
        std::atomic<bool> over{false};
        std::thread limit([&] {
            for (int i = 0; i < kFaultLimit / 50 && !over; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            proxy.holdNew = false;
        });
        const auto release = qScopeGuard([&] {
            over = true;
            limit.join();
        });
        QElapsedTimer sincePress;
        {
            Presser presser(answers(), [] { return true; }, [&] {
                proxy.holdNew = true;
                sincePress.start();
            });
            testenv::ExpectSqlFailures failing;
            saved = w->save();
            took = presser.sincePress();
            requestHeld = proxy.newWaiting();
        }
        answers().cancelAtRows = -1;
        QVERIFY(!saved);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), kStoppedWrite);
        QVERIFY2(took >= 0 && took < kWithin, qPrintable(describe(took)));
        QVERIFY(requestHeld);
        actionOver();
        answers().clear();
        // The clerk saves again before the request is over; it gets through
        // while the insert runs.
        QVERIFY2(sincePress.elapsed() < sql::kStopWait - 500, qPrintable(describe(sincePress.elapsed())));
        const int taken = proxy.taken;
        QObject during;  // (the timer goes with the save, whatever becomes of it)
        QTimer::singleShot(300, &during, [&] { proxy.holdNew = false; });
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QVERIFY(sincePress.elapsed() > sql::kStopWait);
        QVERIFY(proxy.taken >= taken + 2);  // the request and the new session
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(kNote), 1);
    }
};

TOVAN_TEST_MAIN(tst_stop_bound)
#include "tst_stop_bound.moc"
