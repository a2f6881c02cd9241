// Every wait has a way out: an action that has waited on the server past
// about a second shows one busy dialog for the whole action, whose 取消
// stops it; a stopped write stores nothing and the window keeps its edits,
// a stopped read leaves the list as it was, and the user is told calmly
// (information, not an error) that it was stopped.
#include "note_window_fixture.h"
#include "server_faults.h"
#include "workstation.h"

#include "app/dispatch.h"
#include "sql/backend.h"
#include "waits/waits.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sql_checks.h"
#include "purchasing/inventory.h"
#include "purchasing/profit.h"
#include "report_fixtures.h"
#include "sales/sell.h"
#include "ui_inventory.h"
#include "ui_profit.h"
#include "ui_sell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <csignal>
#include <thread>

using namespace fixtures;

namespace {

// The bound on waiting while these tests run (the program's is 10 s).
constexpr int kBound = 4000;

const QString kStoppedRead = QStringLiteral("已按您的要求停止：窗口中的内容保持原样。");
const QString kStoppedWrite = QStringLiteral("已按您的要求停止：本次保存没有写入任何内容，窗口中的内容仍保留。");

// The action so far is over (the program is back in its event loop).
void actionOver()
{
    QCoreApplication::processEvents();
}

} // namespace

class tst_waits : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

private slots:
    void initTestCase() { Backend::setWaitBound(kBound); }
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        note_window::add_company_rows();
        actionOver();
    }
    void cleanup()
    {
        actionOver();
        session.reset();
    }

    // A save waiting on a lock another workstation holds shows the busy
    // dialog after about a second (not before), the busy cursor with it;
    // 取消 stops it, not the bound: nothing is stored, the lines stay, and
    // the clerk hears calmly that nothing was written. Once the lock is
    // gone, 保存 stores the lines once.
    void saveWaitingOnALockIsStopped()
    {
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        actionOver();
        OtherWorkstation other;
        QVERIFY(other.ok());
        qint64 took;
        sql::ErrorKind stoppedBy;
        {
            sql::Transaction holding(other.db());
            QVERIFY(holding.ok());
            if (testenv::is_postgres())
                QVERIFY(other.exec(QStringLiteral("lock table sell in exclusive mode")));
            testenv::ExpectSqlFailures failing;
            answers().cancelAtRows = 0;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!w->save());
            took = timer.elapsed();
            stoppedBy = sql::last_error_kind();
        }
        answers().cancelAtRows = -1;
        QCOMPARE(answers().progresses.size(), 1);
        QCOMPARE(answers().progresses.first().cursors.value(0), int(Qt::WaitCursor));
        // (A lower bound: a busy machine only waits longer.)
        QVERIFY2(took >= 900, qPrintable(QString::number(took)));
        // The statement ended as stopped, not at the lock's bound.
        QCOMPARE(stoppedBy, sql::ErrorKind::Cancelled);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers().lastText(), kStoppedWrite);
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 0);
        QVERIFY(w->hasUnsaved());
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), 1);
        actionOver();
        answers().clear();
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 1);
    }

    void stoppedInsideTheBegin_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stopped with 取消") << true;
        QTest::newRow("failing") << false;
    }

    // A save whose begin (on a server one message: the begin, then the
    // reading of the transaction's id and server process) has begun the
    // transaction when that reading is stopped with 取消, or fails: nothing
    // is left open on the session: what is read afterwards reads, and the
    // next 保存 stores the line once.
    void stoppedInsideTheBegin()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's begin of two statements");
        QFETCH(bool, stopped);
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        actionOver();
        // The reading of the server process made slow, or failing, on this
        // session: a function of its name found before the server's own.
        exec(stopped ? QStringLiteral("create function public.pg_backend_pid() returns integer language sql as $$ "
                                      "select pg_sleep(30); select pg_catalog.pg_backend_pid() $$")
                     : QStringLiteral("create function public.pg_backend_pid() returns integer language plpgsql as $$ "
                                      "begin raise exception 'refused'; end $$"));
        exec(QStringLiteral("set search_path to public, pg_catalog"));
        {
            testenv::ExpectSqlFailures failing;
            answers().cancelAtRows = stopped ? 0 : -1;
            QVERIFY(!w->save());
        }
        answers().cancelAtRows = -1;
        QCOMPARE(answers().progresses.size(), stopped ? 1 : 0);
        OtherWorkstation other;
        QVERIFY(other.ok());
        QVERIFY(other.exec(QStringLiteral("drop function public.pg_backend_pid()")));
        actionOver();
        answers().clear();
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 0);
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 1);
    }

    // 取消 of a save whose server process is stopped: the server cannot take
    // the request, and the action goes on until the connection is cut. A
    // click on 保存 meanwhile (sent as soon as 取消 is pressed) reaches no
    // window: nothing saves inside the stopped action, nothing more is said,
    // and once the server goes on, 保存 stores the line once.
    void noInputWhileStopping()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's process");
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        actionOver();
        const int server = ownSession();
        QVERIFY(server > 0);
        Backend::setWaitBound(60000);  // the connection is cut by 取消 alone
        const auto boundAgain = qScopeGuard([] { Backend::setWaitBound(kBound); });
        bool clicked = false;
        QTimer clicker;
        clicker.setInterval(20);
        connect(&clicker, &QTimer::timeout, [&] {
            if (!clicked && sql::action::stopped()) {
                clicked = true;
                QTest::mouseClick(w->form()->pushButton, Qt::LeftButton);
            }
        });
        clicker.start();
        {
            Paused paused(server, 30000);
            QVERIFY(paused.ok());
            testenv::ExpectSqlFailures failing;
            answers().cancelAtRows = 0;
            QVERIFY(!w->save());
        }
        clicker.stop();
        answers().cancelAtRows = -1;
        QVERIFY(clicked);
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY(answers().progresses.first().stopping);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers().lastText(), kStoppedWrite);
        actionOver();
        answers().clear();
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 0);
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 1);
    }

    // The busy dialog itself (no answerer stands in for it) while a read
    // waits on a server process that is stopped: 取消 clicked on it leaves
    // it up, saying "正在停止……" without a 取消 button, and it cannot be
    // closed, until the read is over; a click on a button of another window
    // meanwhile is not taken.
    void busyDialogStaysWhileStopping()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's process");
        Backend::setWaitBound(60000);  // the connection is cut by 取消 alone
        const auto boundAgain = qScopeGuard([] { Backend::setWaitBound(kBound); });
        QPushButton other(QStringLiteral("保存"));
        other.show();
        int taken = 0;
        connect(&other, &QPushButton::clicked, [&] { ++taken; });
        const int server = ownSession();
        QVERIFY(server > 0);
        bool pressed = false;
        int looks = 0;
        int stayed = 0;
        QTimer looker;
        looker.setInterval(20);
        connect(&looker, &QTimer::timeout, [&] {
            QProgressDialog *dialog = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QProgressDialog *>(top); d && d->isVisible())
                    dialog = d;
            if (!dialog)
                return;
            if (!pressed) {
                auto *cancel = dialog->findChild<QPushButton *>();
                if (cancel && cancel->text() == QStringLiteral("取消")) {
                    pressed = true;
                    QTest::mouseClick(cancel, Qt::LeftButton);
                }
                return;
            }
            ++looks;
            QTest::mouseClick(&other, Qt::LeftButton);
            dialog->close();
            if (dialog->isVisible() && dialog->labelText() == QStringLiteral("正在停止……")
                && !dialog->findChild<QPushButton *>())
                ++stayed;
        });
        looker.start();
        bool read;
        {
            Paused paused(server, 30000);
            QVERIFY(paused.ok());
            testenv::ExpectSqlFailures failing;
            dlg::set_answerer(nullptr);
            read = sql::read(QStringLiteral("select 1"), {}, [](const QSqlQuery &) {});
            dlg::set_answerer(&answers());
        }
        looker.stop();
        QVERIFY(!read);
        QCOMPARE(sql::last_error_kind(), sql::ErrorKind::Cancelled);
        QVERIFY(pressed);
        QVERIFY(looks > 0);
        QCOMPARE(stayed, looks);
        QCOMPARE(taken, 0);
    }

    // A lock held past the bound: the message says in Chinese first that
    // the data is in use and the window's content kept, then the engine's
    // own words on a line of their own.
    void lockBoundSaysItInChineseFirst()
    {
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        OtherWorkstation other;
        QVERIFY(other.ok());
        {
            sql::Transaction holding(other.db());
            QVERIFY(holding.ok());
            if (testenv::is_postgres())
                QVERIFY(other.exec(QStringLiteral("lock table sell in exclusive mode")));
            testenv::ExpectSqlFailures failing;
            QVERIFY(!w->save());
        }
        const QStringList lines = answers().lastText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);  // (the server's code after its text)
        QVERIFY2(lines.first().startsWith(QStringLiteral("保存失败，本单未写入：等待超过4秒仍未完成：所需的数据正被其他工作站使用")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().endsWith(QStringLiteral("窗口中的内容仍保留。")), qPrintable(lines.first()));
        QVERIFY2(!lines.last().isEmpty() && lines.last().at(0).unicode() < 128 && lines.last() == lines.last().trimmed(),
                 qPrintable(lines.last()));
    }

    // The note list read again while its lines read slowly: 取消 on the
    // busy dialog leaves the list shown before, and the clerk hears calmly
    // that it was stopped; the next 查询 works.
    void stoppedReadKeepsTheList()
    {
        sell w(nullptr);
        w.query_notes();
        const QStringList before = column(w.form()->tableWidget_2, 0);
        QCOMPARE(before.size(), 2);  // the note and the total row
        actionOver();
        answers().clear();
        int served;
        int held;
        {
            SlowedTable slowed(QStringLiteral("sell"), 3);
            held = count(QStringLiteral("select count(*) from sell_rows"));
            testenv::ExpectSqlFailures failing;
            answers().cancelAtRows = 0;
            w.query_notes();
            served = slowed.served();
        }
        answers().cancelAtRows = -1;
        QCOMPARE(answers().progresses.size(), 1);
        // Stopped where it was, not read to its end first.
        QVERIFY2(served < held, qPrintable(QStringLiteral("%1 of %2 rows").arg(served).arg(held)));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers().lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers().lastText(), kStoppedRead);
        QCOMPARE(column(w.form()->tableWidget_2, 0), before);
        actionOver();
        answers().clear();
        w.query_notes();
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
        QCOMPARE(column(w.form()->tableWidget_2, 0), before);
    }

    // The note window opened from the menu (deleted when it closes), closed
    // from its title bar, as the window manager closes it, while its own
    // 查询 waits on the server (the lines read slowly): nothing runs inside
    // the action, so the close is not taken. The window outlives its action,
    // which ends as ever, every line listed; it stays open, and closes at the
    // clerk's next ×.
    void closedFromTheTitleBarDuringItsAction()
    {
        const DispatchEntry *entry = find_entry(menu_entries(), QStringLiteral("送货录入|查询|打印"));
        QVERIFY(entry);
        QPointer<QWidget> w = open_entry(*entry, nullptr);
        QVERIFY(w);
        auto *notes = qobject_cast<sell *>(w.data());
        QVERIFY(notes);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        notes->query_notes();
        const QStringList listed = column(notes->form()->tableWidget_2, 0);
        QVERIFY(listed.size() >= 2);
        // A note another workstation saved meanwhile: the next 查询 lists it.
        add_sell_line(QStringLiteral("shd20260305-9-1"), QStringLiteral("2026-03-05"), 1, 10, 1, 3);
        actionOver();
        answers().clear();
        // The window manager's close: to the window on screen, from outside the program.
        const auto closeFromTitleBar = [](QWidget *window) {
            QCloseEvent close;
            QSpontaneKeyEvent::setSpontaneous(&close);
            QApplication::sendEvent(window->windowHandle(), &close);
            return close.isAccepted();
        };
        int sent = 0;
        bool taken = false;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, [&] {
            if (sent == 0 && w && sql::action::waiting()) {
                ++sent;
                taken = closeFromTitleBar(w);
            }
        });
        closer.start();
        const int lines = count(QStringLiteral("select count(*) from sell"));
        {
            // About two seconds in all.
            SlowedTable slowed(QStringLiteral("sell"), 2.0 / lines);
            notes->query_notes();
            QVERIFY(w);
        }
        closer.stop();
        QCOMPARE(sent, 1);
        QVERIFY(!taken);
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
        const QStringList now = column(notes->form()->tableWidget_2, 0);
        QCOMPARE(now.size(), listed.size() + 1);
        QVERIFY2(now.contains(QStringLiteral("shd20260305-9-1")), qPrintable(now.join('|')));
        actionOver();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        // Once the action is over, the title bar's × closes it.
        QVERIFY(closeFromTitleBar(w));
        QTRY_VERIFY(!w);
    }

    // The stock gain/loss listing, whose rows the connection's worker keeps
    // as it reads them, stopped with 取消 while the rows come slowly: the
    // grid and its total stay as they were, and the clerk, told calmly,
    // widens the range and lists again: every row, totalled as a window
    // opened afresh totals them.
    void stoppedListingKeepsTheRows()
    {
        add_inventory_line(QStringLiteral("2026-03-02"), 10, 2);
        add_inventory_line(QStringLiteral("2026-03-04"), 11, -1);
        inventory w;
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        w.form()->dateEdit_3->setDate(QDate(2026, 3, 3));
        QVERIFY(w.list_rows());
        QTableView *grid = list_view(&w);
        const QStringList before = column(grid, inventory::Code);
        QCOMPARE(before, QStringList{QStringLiteral("10")});
        const QString total = w.form()->label_6->text();
        actionOver();
        answers().clear();
        w.form()->dateEdit_3->setDate(QDate(2026, 3, 5));
        {
            SlowedTable slowed(QStringLiteral("inventory"), 3);
            testenv::ExpectSqlFailures failing;
            answers().cancelAtRows = 0;
            QVERIFY(!w.list_rows());
        }
        answers().cancelAtRows = -1;
        QCOMPARE(answers().progresses.size(), 1);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers().lastText(), kStoppedRead);
        QCOMPARE(column(grid, inventory::Code), before);
        QCOMPARE(w.form()->label_6->text(), total);
        actionOver();
        answers().clear();
        w.form()->dateEdit_2->setDate(QDate(2026, 2, 1));
        QVERIFY(w.list_rows());
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
        QCOMPARE(column(grid, inventory::Code), (QStringList{QStringLiteral("10"), QStringLiteral("11")}));
        inventory fresh;
        fresh.form()->dateEdit_2->setDate(QDate(2026, 2, 1));
        fresh.form()->dateEdit_3->setDate(QDate(2026, 3, 5));
        QVERIFY(fresh.list_rows());
        QCOMPARE(w.form()->label_6->text(), fresh.form()->label_6->text());
    }

    // The gross-profit report over a range whose lines come slowly, stopped
    // with 取消 once some of them were read (SQLite hands them on as they
    // come, goods item after goods item; a server's come all at once): the
    // report shown before stays, with its totals, and a 查询 afterwards
    // lists the wider range.
    void stoppedReportKeepsTheRows()
    {
        for (int day = 1; day <= 4; ++day)
            add_sell_line(QString(), QStringLiteral("2026-03-0%1").arg(day), 1, 10, day, 4);
        // Listed first in the wider range, then the slow rest.
        for (int goods = 1; goods <= 9; ++goods)
            add_sell_line(QString(), QStringLiteral("2026-03-06"), 2, goods, 1, 3);
        for (int i = 0; i < 20; ++i)
            add_sell_line(QString(), QStringLiteral("2026-03-10"), 2, 11, 1, 3);
        const int held = 34;
        profit w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 5));
        QVERIFY(w.runReport());
        const QStringList before = column(&w, 0);
        QCOMPARE(before.size(), 5);
        const QString totals = w.form()->label_5->text();
        actionOver();
        answers().clear();
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 10));
        int served;
        {
            SlowedTable slowed(QStringLiteral("sell"), 0.03);
            testenv::ExpectSqlFailures failing;
            answers().cancelAtRows = 0;
            QVERIFY(!w.runReport());
            served = slowed.served();
        }
        answers().cancelAtRows = -1;
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY2(served < held, qPrintable(QString::number(served)));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers().lastText(), kStoppedRead);
        QCOMPARE(column(&w, 0), before);
        QCOMPARE(w.form()->label_5->text(), totals);
        actionOver();
        answers().clear();
        QVERIFY(w.runReport());
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
        QCOMPARE(column(&w, 0).size(), held);
    }

    // A read whose caller takes its first row and wants no more ends there:
    // the rows after it are not read (ten rows and more, half a second
    // each). The worker reads on while the caller's "no more" is on its
    // way: the row in hand then is the last.
    void readEndsWithItsLastRowAsked()
    {
        if (testenv::is_postgres())
            QSKIP("the PostgreSQL driver takes a result whole from the server");
        for (int i = 0; i < 9; ++i)
            add_sell_line(QStringLiteral("shd20260305-9-1"), QStringLiteral("2026-03-05"), 1, 10, 1, 3);
        QVERIFY(sql::scalar(QStringLiteral("select count(*) from sell")).toInt() >= 10);
        QVariant first;
        int served;
        {
            SlowedTable slowed(QStringLiteral("sell"), 0.5);
            first = sql::scalar(QStringLiteral("select id from sell"));
            served = slowed.served();
        }
        QVERIFY(first.isValid());
        QVERIFY2(served <= 2, qPrintable(QString::number(served)));
    }

    // When the dialog shows: not for an action that waits less than a
    // second; once an action has waited past a second, over all its
    // statements, and then one dialog for the whole action; for work known
    // to be long (a report), after 0.3 s.
    void dialogForTheWholeAction_data()
    {
        QTest::addColumn<QList<double>>("waits");  // the statements' seconds, in one action
        QTest::addColumn<bool>("longWork");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("a short wait") << QList<double>{0.4} << false << 0;
        QTest::newRow("a long wait") << QList<double>{1.5} << false << 1;
        QTest::newRow("three waits adding up") << QList<double>{0.6, 0.6, 0.6} << false << 1;
        QTest::newRow("a short wait of long work") << QList<double>{0.6} << true << 1;
    }
    void dialogForTheWholeAction()
    {
        if (!testenv::is_postgres())
            QSKIP("statements that take a chosen time (a server's pg_sleep)");
        QFETCH(QList<double>, waits);
        QFETCH(bool, longWork);
        QFETCH(int, dialogs);
        answers().progresses.clear();
        for (double seconds : waits) {
            QString error;
            const bool ok = longWork
                ? sql::read_long(QStringLiteral("select pg_sleep(?)"), {seconds}, [](const QSqlQuery &) {}, &error)
                : sql::read(QStringLiteral("select pg_sleep(?)"), {seconds}, [](const QSqlQuery &) {}, &error);
            QVERIFY2(ok, qPrintable(error));
        }
        QCOMPARE(answers().progresses.size(), dialogs);
        actionOver();
        // The next action starts afresh.
        QVERIFY(sql::read(QStringLiteral("select pg_sleep(0.4)"), {}, [](const QSqlQuery &) {}));
        QCOMPARE(answers().progresses.size(), dialogs);
    }

    void stopWhileTheServerIsStopped_data()
    {
        // Rows handed on to this thread as they come, or taken by the worker
        // into the caller's list while this thread only waits, or while it
        // goes on until a statement of its own waits behind the list.
        QTest::addColumn<int>("how");
        QTest::newRow("rows handed on") << 0;
        QTest::newRow("a list filled by the worker") << 1;
        QTest::newRow("a statement behind a list being filled") << 2;
    }

    // The server's processes stop while the rows of a list stream in (the
    // server still counts the connection as at work, so nothing cuts it by
    // itself): 取消 ends the wait while the server is still stopped, though
    // it cannot even take the request, and the read says it was stopped;
    // once the server goes on, the next read works.
    void stopWhileTheServerIsStopped()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's processes");
        QFETCH(int, how);
        const int bound = Backend::waitBound();
        Backend::setWaitBound(60000);  // nothing gives up by itself meanwhile
        exec(QStringLiteral("create or replace function slow_row() returns boolean language plpgsql as $$ "
                            "begin perform pg_sleep(0.02); return true; end $$"));
        exec(QStringLiteral("create or replace view slow_rows as select g,repeat('x',1000) as filler "
                            "from generate_series(1,400) g where slow_row()"));
        ServerAdmin admin;
        QVERIFY(admin.ok());
        const int server = ownSession();
        QVERIFY(server > 0);
        std::atomic<bool> done{false};
        // (Whether the read had ended when the server went on by itself, at
        // the latest after half a minute, so that nothing hangs the test.)
        std::atomic<bool> endedWhileStopped{false};
        std::thread pauser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(server, SIGSTOP);
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            endedWhileStopped = done.load();
            ::kill(server, SIGCONT);
        });
        int rows = 0;
        bool read;
        bool behindFailed = true;
        QString error;
        {
            testenv::ExpectSqlFailures failing;
            answers().cancelAtRows = 0;
            const QString list = QStringLiteral("select g,filler from slow_rows");
            const auto row = [&](const QSqlQuery &) { ++rows; };
            if (how == 0) {
                read = sql::read(list, {}, row, &error);
            } else if (how == 1) {
                read = sql::fill(list, {}, row, &error);
            } else {
                sql::Filling begun(list, {}, row);
                behindFailed = !sql::value(QStringLiteral("select 1"), {}, &error);
                read = begun.end(&error);
            }
        }
        done = true;
        pauser.join();
        answers().cancelAtRows = -1;
        Backend::setWaitBound(bound);
        QVERIFY(!read);
        QVERIFY(behindFailed);
        QVERIFY2(rows < 400, qPrintable(QString::number(rows)));
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY(endedWhileStopped);
        QCOMPARE(sql::last_error_kind(), sql::ErrorKind::Cancelled);
        actionOver();
        QTest::qSleep(Backend::reconnectPause());
        QCOMPARE(count(QStringLiteral("select count(*) from slow_rows where g<=3")), 3);
    }
};

TOVAN_TEST_MAIN(tst_waits)
#include "tst_waits.moc"
