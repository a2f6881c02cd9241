#pragma once
// Waiting on the database: the busy cursor while a statement runs, the
// watch that tells a server at work from one that cannot be reached, and
// stopping long work (取消).
//
// The bound (Backend::waitBound, 10 s) is on waiting for a lock another
// workstation holds (the server's lock_timeout, SQLite's busy timeout) and
// on a server that cannot be reached, never on a server that works: a
// statement that made no progress (no byte from the server, no row read)
// for half the bound has its server asked, from a second connection, what
// its session does. Working, or waiting on a lock that its own bound will
// end: waited for, and asked again later. Idle (it never got the statement,
// or its answer was lost), gone, or no answer to the question within a
// quarter of the bound (0.75 s at least): the connection is cut, so the
// statement ends with an error instead of waiting for ever. Nothing is
// watched on SQLite.
#include "core/sqlerror.h"

#include <QSqlDatabase>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>


namespace sql {

// Bytes a TCP socket has received so far (0 where that cannot be told).
quint64 bytes_received(int socket);

// How long a server is given to stop a statement the user stopped (取消),
// in milliseconds: a statement still running then has its connection cut.
constexpr int kStopWait = 2000;

// Lets another thread stop the statements of long work (the user's 取消).
class Stopper {
public:
    // Stops the statement running now (cancelled on the server, interrupted
    // on SQLite) and every later one. Returns at once: a server's request to
    // stop goes from a thread of its own, and what the server does with it
    // (or a network that passes nothing) holds nothing here.
    void stop();
    // The same, and when the statement is still running kStopWait later (its
    // server does not take the request or does not answer: its process
    // stopped, the request or its answer lost), its connection is cut: the
    // user asked not to wait any more. Waits that long: for a thread of its own.
    void stopAndCut();
    bool stopped() const { return m_stopped; }

private:
    friend class Watch;
    void attach(const std::function<void()> &cancel);
    void attachCut(const std::function<void()> &cut);
    void detach();
    // (Held while the engine's canceller is called, which returns at once:
    // the statement's connection stays open meanwhile, as SQLite's
    // interrupt needs.)
    std::mutex m_mutex;
    std::function<void()> m_cancel;
    std::function<void()> m_cut;
    std::atomic<bool> m_stopped{false};
};

class Watch {
public:
    // Starts watching a statement about to run on `db`; `stopper` (when
    // given) may stop it from another thread.
    explicit Watch(const QSqlDatabase &db, Stopper *stopper = nullptr);
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    // Around every call that may wait on the server (sending, each row).
    void enter();
    void leave();
    // Ends the watch: what it found when it had to cut the connection
    // (NoAnswer), Cancelled when the user stopped the statement, else None.
    ErrorKind end();

    struct Entry;
private:
    std::shared_ptr<Entry> m_entry;
    Stopper *m_stopper = nullptr;
    bool m_ended = false;
};

} // namespace sql
