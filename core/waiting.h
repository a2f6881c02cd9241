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
#include "core/backend.h"
#include "core/off_thread.h"
#include "core/sqlerror.h"

#include <QSqlDatabase>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>


namespace sql {

// Bytes a TCP socket has received so far (0 where that cannot be told).
quint64 bytes_received(int socket);

// How long a server is given to stop a statement the user stopped (取消),
// in milliseconds: a statement still running then has its connection cut.
constexpr int kStopWait = 2000;
// How long what follows a stop is waited for (the question how a commit
// the user stopped ended, removing what the stopped work had made), in
// milliseconds: it is given up then (asked after in the background, or
// named as left behind).
constexpr int kAskAfterStop = 1000;

// Lets another thread stop the statements of an action (the user's 取消),
// at any moment of it: a statement running is stopped, and nothing is sent
// after it (one about to be sent, or whose connection is being opened, is
// not sent; the opening is given up).
class Stopper : public std::enable_shared_from_this<Stopper> {
public:
    // Stops the statement running now (the server asked to stop it, SQLite's
    // interrupted) and every later one. Returns at once: the request travels
    // as work of its own, and what the server does with it (or a network
    // that passes nothing) holds nothing here. When the statement is still
    // running kStopWait later (its server does not take the request or does
    // not answer: its process stopped, the request or its answer lost), its
    // connection is cut, as the user asked not to wait any more; so is the
    // session when the request may still arrive there, though the statement
    // ended (it would stop whatever runs there then).
    void stop();
    bool stopped() const { return m_stopped; }
    // For what an action still does after its 取消 (the rollback of the
    // stopped transaction, removing what the stopped work made): it is
    // given `ms` from now; a statement still running then has its server
    // asked what its session does, and its connection is cut unless the
    // server works on it (a server that works is never cut off), and none
    // is sent after it.
    void giveUpAfter(int ms);
    // Whether it was stopped, or what it was given is over: nothing more is sent.
    bool givenUp() const;
    // Whether the session of the statement it stopped may not serve the next
    // one: its request may still arrive, or the program cut it (sessionFor).
    bool sessionSpoilt() const;

private:
    friend class Watch;
    // While a statement runs: how to stop it, how to cut its watched
    // connection, and how to ask its server whether it works on it. False
    // when the stop came before: the statement is not sent.
    bool attach(const Backend::Stopping &stopping, const std::function<void()> &cutWatched,
                const std::function<bool()> &serverWorks);
    void detach();
    // (Held while the engine's request is made, which returns at once: the
    // statement's connection stays open meanwhile, as SQLite's interrupt needs.)
    mutable std::mutex m_mutex;
    std::condition_variable m_detached;
    Backend::Stopping m_stopping;  // of the last statement attached (kept after it)
    std::function<void()> m_cutWatched;
    std::function<bool()> m_serverWorks;
    bool m_attached = false;
    std::shared_ptr<OffThread> m_request;
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_stopped{false};
    std::shared_ptr<OffThread> m_given;  // giveUpAfter's time
};

class Watch {
public:
    // Starts watching a statement about to run on `db`; `stopper` (when
    // given) may stop it from another thread. When it stopped the action
    // already, the statement is not to be sent (refused()).
    explicit Watch(const QSqlDatabase &db, Stopper *stopper = nullptr);
    bool refused() const { return m_refused; }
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
    bool m_attached = false;
    bool m_refused = false;
    bool m_ended = false;
};

} // namespace sql
