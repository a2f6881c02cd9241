/*
 * Makes server failures for tests from a connection of the test's own to the "postgres"
 * maintenance database. Unreachable uses it to close the company database and end the program's
 * session, and DatabaseHeld opens one on its own thread to keep a transaction open. Paused,
 * DatabaseHeld and Watchdog share one pattern: a worker waits on a condition variable until
 * m_ended or a time limit, and the destructor sets m_ended under the mutex, notifies and joins, so
 * destruction ends the wait early. CursorLook and EventLoopGaps measure the GUI thread from
 * another thread or from a timer.
 */
#include "server_faults.h"

#include "fixtures.h"

#include "sql/backend.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <chrono>
#include <csignal>

namespace fixtures {

ServerAdmin::ServerAdmin()
{
    const DbConfig &c = db_config();
    QSqlDatabase &db = m_connection.db();
    db.setHostName(c.host);
    db.setPort(c.port);
    db.setUserName(c.user);
    db.setPassword(c.password);
    db.setDatabaseName(QStringLiteral("postgres"));
    m_ok = db.open();
}

bool ServerAdmin::exec(const QString &statement, const QVariantList &values)
{
    QString error;
    const bool ok = sql::exec(statement, values, &error, m_connection.db());
    if (!ok)
        qWarning("server admin: %s", qPrintable(error));
    return ok;
}

QString companyDatabase()
{
    return Backend::quoteIdentifier(db_config().serverDatabase(QStringLiteral("acme")));
}

int ownSession()
{
    return count(QStringLiteral("select pg_backend_pid()"));
}

void endOwnSession(ServerAdmin &admin)
{
    const int pid = ownSession();
    QVERIFY(pid > 0);
    // With the 5000 ms timeout the server function waits for that process to end. On failure
    // QVERIFY records it and returns from this function.
    QVERIFY(admin.exec(QStringLiteral("select pg_terminate_backend(?,5000)"), {pid}));
}

Unreachable::Unreachable(ServerAdmin &admin) : m_admin(admin)
{
    // The database is closed before the session is ended, so the program cannot reconnect in
    // between. If closing failed, m_closed stays false and reopen() does nothing.
    m_closed = admin.exec(QStringLiteral("alter database %1 allow_connections false").arg(companyDatabase()));
    endOwnSession(admin);
}

Unreachable::~Unreachable()
{
    reopen();
}

// After one call m_closed is false, so the destructor's call does nothing more. The sleep lasts
// the program's pause after a failed attempt, so its next attempt finds the database open.
void Unreachable::reopen()
{
    if (m_closed) {
        m_admin.exec(QStringLiteral("alter database %1 allow_connections true").arg(companyDatabase()));
        // The program tries the server again once its pause after a failed attempt is over.
        QTest::qSleep(Backend::reconnectPause());
    }
    m_closed = false;
}

CursorLook::CursorLook(int afterMs)
    : m_thread([this, afterMs] {
          std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
          const QCursor *c = QGuiApplication::overrideCursor();
          m_shape = c ? int(c->shape()) : -1;
      })
{
}

CursorLook::~CursorLook()
{
    shape();
}

int CursorLook::shape()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_shape;
}

Paused::Paused(int pid, int limitMs) : m_pid(pid)
{
    // When SIGSTOP fails, no thread starts and lasts() is false. Otherwise the thread sends
    // SIGCONT after limitMs or on destruction, whichever comes first, and sets m_released either
    // way.
    m_ok = ::kill(pid, SIGSTOP) == 0;
    if (m_ok)
        m_limit = std::thread([this, limitMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_ended; });
            m_released = true;
            ::kill(m_pid, SIGCONT);
        });
}

Paused::~Paused()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_done.notify_all();
    if (m_limit.joinable())
        m_limit.join();
}

DatabaseHeld::DatabaseHeld(const QString &name, int ms)
{
    const QString database = Backend::quoteIdentifier(db_config().serverDatabase(name));
    m_thread = std::thread([this, database, ms] {
        // The deadline counts from the thread's start, so connecting and beginning use up part of
        // `ms`.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // (A connection of this thread's own, without the program's bound on
        // a session idle in a transaction.)
        ServerAdmin admin;
        const bool held = admin.ok() && admin.exec(QStringLiteral("begin"))
            && admin.exec(QStringLiteral("comment on database %1 is 'held'").arg(database));
        std::unique_lock<std::mutex> lock(m_mutex);
        // An m_begun of -1 means not yet known; setting it and notifying wakes ok().
        m_begun = held ? 1 : 0;
        m_changed.notify_all();
        m_changed.wait_until(lock, until, [this] { return m_ended; });
        // Unlocking before the rollback keeps the destructor from waiting on the mutex during it.
        lock.unlock();
        if (held)
            admin.exec(QStringLiteral("rollback"));
    });
}

DatabaseHeld::~DatabaseHeld()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Blocks until the thread has tried the hold, which may include a slow connect.
bool DatabaseHeld::ok()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_begun >= 0; });
    return m_begun == 1;
}

EventLoopGaps::EventLoopGaps()
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // restart() returns the time since the previous tick, so each gap is measured between
        // consecutive timeouts.
        m_longest = qMax(m_longest, m_since.restart());
    });
    m_since.start();
    m_timer.start();
}

qint64 EventLoopGaps::longest() const
{
    // Counts the gap still running, so a GUI thread blocked 300 ms when this is asked reports at
    // least that.
    return qMax(m_longest, m_since.elapsed());
}

Watchdog::Watchdog(const QString &what, int limitMs) : m_what(what.toUtf8())
{
    m_thread = std::thread([this, limitMs] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for() returns the predicate, so false means the limit passed with m_ended unset.
        // qFatal then aborts the whole process; m_what stays alive as bytes for the message.
        if (!m_done.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_ended; }))
            qFatal("%s: still not done after %d ms", m_what.constData(), limitMs);
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace fixtures
