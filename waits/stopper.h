#pragma once
// Stopping the statements of an action (the user's 取消), at any moment of
// it, within a bound: what runs is asked to stop, nothing is sent after it,
// and a server that does not stop it within two seconds has its connection
// cut. (How a statement is watched meanwhile: sql/watch.h.)
#include "waits/off_thread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace sql {

// How long a server is given to stop a statement the user stopped (取消),
// in milliseconds: a statement still running then has its connection cut.
constexpr int kStopWait = 2000;
// How long what follows a stop is waited for (the question how a commit
// the user stopped ended, removing what the stopped work had made), in
// milliseconds: it is given up then (asked after in the background, or
// named as left behind).
constexpr int kAskAfterStop = 1000;

// How what runs on a connection is stopped, as its engine gives it while a
// statement is about to run, callable from any thread: `request` asks the
// server to stop it and returns at once, the request travelling as work of
// its own that ends within kStopWait (its task; null where it takes effect
// at once: SQLite's is interrupted); `mayArrive` tells whether a request
// that has ended may still reach the server (sent, its answer not come: the
// network may hand it on late); `cut` drops the session, through a copy of
// its socket taken then, so that such a request finds nothing of the
// clerk's next work there (null where there is none).
struct Stopping {
    std::function<std::shared_ptr<OffThread>()> request;
    std::function<bool()> mayArrive;
    std::function<void()> cut;
};

// Lets another thread stop the statements of an action (the user's 取消),
// at any moment of it (a connection being opened for it is given up).
class Stopper : public std::enable_shared_from_this<Stopper> {
public:
    // Stops the statement running now and every later one, returning at once
    // (the request travels as work of its own). A statement still running
    // kStopWait later has its connection cut; so has a session the request
    // may still arrive at, though the statement ended.
    void stop();
    bool stopped() const { return m_stopped; }
    // For what an action still does after its 取消: it is given `ms` from
    // now; a statement still running then has its connection cut unless its
    // server works on it, and none is sent after it.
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
    bool attach(const Stopping &stopping, const std::function<void()> &cutWatched,
                const std::function<bool()> &serverWorks);
    void detach();
    // (Held while the engine's request is made, which returns at once: the
    // statement's connection stays open meanwhile, as SQLite's interrupt needs.)
    mutable std::mutex m_mutex;
    std::condition_variable m_detached;
    Stopping m_stopping;  // of the last statement attached (kept after it)
    std::function<void()> m_cutWatched;
    std::function<bool()> m_serverWorks;
    bool m_attached = false;
    std::shared_ptr<OffThread> m_request;
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_stopped{false};
    std::shared_ptr<OffThread> m_given;  // giveUpAfter's time
};

} // namespace sql
