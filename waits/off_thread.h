#pragma once
// Work on a thread of its own, under one rule for its bound and its end.
//
// Everything it waits on is bounded by the deadline it starts with (or ends
// at once when asked to stop); nobody waits for it past that, nor at the
// program's end, which goes without the exit's destructors while any such
// work runs (end_program, app/startup.h). What it works on is its own, and
// what it hands back is read once it is done.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace sql {

class OffThread {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `work` on a thread of its own; it is to end by `deadline`.
    static std::shared_ptr<OffThread> start(Clock::time_point deadline,
                                            const std::function<void(const OffThread &)> &work);

    // A moment past its deadline that a waiter still gives it: the work
    // gives up at its deadline, then hands back what it found.
    static constexpr std::chrono::milliseconds kGrace{200};

    Clock::time_point deadline() const { return m_deadline; }
    // Whether the work has ended; what it handed back may be read then.
    bool done() const;
    // Whether its deadline and the moment after it are past: nobody waits
    // for it any more.
    bool overdue() const { return Clock::now() >= m_deadline + kGrace; }
    // Waits until the work has ended or `until` (at most its deadline and
    // the moment after it) is past; true when it has ended.
    bool waitUntil(Clock::time_point until) const;
    bool waitFor(int ms) const { return waitUntil(Clock::now() + std::chrono::milliseconds(ms)); }
    // Asks the work to end now: what it waits on gives up at its next look.
    void stop() { m_stopped = true; }
    // Whether it was asked to end now (the work's own look), or that or its
    // deadline is past.
    bool stopped() const { return m_stopped; }
    bool over() const { return m_stopped || Clock::now() >= m_deadline; }

    explicit OffThread(Clock::time_point deadline) : m_deadline(deadline) {}

    // How many pieces of such work run now (their threads not yet past
    // their last use of anything of the program's).
    static int living() { return s_living; }
    // Counts, while it lives, work of another thread that nobody waits for
    // either (the watch's question to a server) as such work.
    struct Living {
        Living() { ++s_living; }
        ~Living() { --s_living; }
    };

private:
    static inline std::atomic<int> s_living{0};
    const Clock::time_point m_deadline;
    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    bool m_done = false;
};

} // namespace sql
