#pragma once
// A shared server that fails part-way, for the tests of a lost, refused,
// stalled or restarted server: a connection of the test's own that ends the
// program's session and closes the company's database to new connections, a
// server process stopped for a while, the busy cursor looked at from another
// thread, and a watchdog that ends a test program whose GUI thread hangs.
#include "sql/opening.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fixtures {

// A connection of the test's own to the server's maintenance database: it
// ends sessions and closes the company's database to new connections.
class ServerAdmin {
public:
    ServerAdmin();
    bool ok() const { return m_ok; }
    // Runs `statement`; a failure is logged as a warning and gives false.
    bool exec(const QString &statement, const QVariantList &values = {});

private:
    TemporaryConnection m_connection;
    bool m_ok = false;
};

// The company database's name on the server (quoted).
QString companyDatabase();

// The server process of the program's own session.
int ownSession();

// Ends the program's own session from another connection, as a restart or
// an administrator would, and waits until it is gone (a failure fails the test).
void endOwnSession(ServerAdmin &admin);

// While it lives the company's database takes no new connection and the
// program's session is ended: the server cannot be reached.
class Unreachable {
public:
    explicit Unreachable(ServerAdmin &admin);
    ~Unreachable();
    // The server takes connections again (and the program's pause after a
    // failed attempt is over).
    void reopen();
    bool ok() const { return m_closed; }

private:
    ServerAdmin &m_admin;
    bool m_closed = false;
};

// The override cursor's shape, looked at from another thread a moment after
// it starts (while the GUI thread waits on a statement): -1 for none.
class CursorLook {
public:
    explicit CursorLook(int afterMs);
    ~CursorLook();
    int shape();

private:
    std::atomic<int> m_shape{-2};
    std::thread m_thread;
};

// Stops a server process (SIGSTOP) while it lives: a server that takes the
// connection but answers nothing. Goes on by itself after `limitMs` at the
// latest, so that a program that waits for ever does not hang the test.
class Paused {
public:
    Paused(int pid, int limitMs);
    ~Paused();
    bool ok() const { return m_ok; }
    // Whether the process is still stopped (neither its end nor its limit came).
    bool lasts() const { return m_ok && !m_released; }

private:
    int m_pid;
    bool m_ok = false;
    std::atomic<bool> m_released{false};
    bool m_ended = false;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_limit;
};

// Holds the server database `name` (a logical name: the template, a
// company) for `ms` from a session of its own, on a thread of its own: a
// transaction there changes the database's comment and ends only then, so
// CREATE DATABASE from it, or DROP DATABASE of it, waits that long on the
// server, as they wait for a checkpoint on a busy server.
class DatabaseHeld {
public:
    DatabaseHeld(const QString &name, int ms);
    ~DatabaseHeld();
    DatabaseHeld(const DatabaseHeld &) = delete;
    DatabaseHeld &operator=(const DatabaseHeld &) = delete;
    // Whether the hold began (waits for it).
    bool ok();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_begun = -1;  // 1 held, 0 failed
    bool m_ended = false;
    std::thread m_thread;
};

// The longest time the GUI thread's event loop went without running a
// timer of its own (every 10 ms) while it lives: how long the window took
// no click or key.
class EventLoopGaps {
public:
    EventLoopGaps();
    qint64 longest() const;

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Ends the test program (qFatal, from a thread of its own) when it still
// lives `limitMs` after it was made: work on the GUI thread that never
// returns fails the run instead of hanging it (a QTimer cannot fire while
// the GUI thread loops). `what` names the work in the message.
class Watchdog {
public:
    Watchdog(const QString &what, int limitMs);
    ~Watchdog();

private:
    QByteArray m_what;
    bool m_ended = false;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_thread;
};

} // namespace fixtures
