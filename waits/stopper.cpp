// Stopping long work (see stopper.h).
#include "waits/stopper.h"

#include <chrono>

namespace sql {

using Clock = std::chrono::steady_clock;

namespace {

// Whether a request to stop may still reach the server (not over, or sent and not answered).
bool mayArrive(const std::shared_ptr<OffThread> &request, const Stopping &stopping)
{
    return request && (!request->done() || (stopping.mayArrive && stopping.mayArrive()));
}

// What follows a stop once its bound is over, from what was seen then (see
// Stopper::stop in stopper.h).
enum class AfterStop { Nothing, CutStatement, CutSession };
AfterStop afterStop(bool stillRunning, bool requestMayArrive)
{
    return stillRunning ? AfterStop::CutStatement : requestMayArrive ? AfterStop::CutSession : AfterStop::Nothing;
}

} // namespace

void Stopper::stop()
{
    m_stopped = true;
    std::shared_ptr<OffThread> request;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // (Nothing runs: the next statement is not sent, nor any after it.)
        if (!m_attached)
            return;
        if (m_stopping.request)
            m_request = m_stopping.request();
        request = m_request;
        if (!m_stopping.cut)
            return;  // stopped at once (SQLite)
    }
    // The bound on the stop, as work of its own: once the statement ended (at
    // once for a server that stops it) or the bound is over, and the request
    // too, what was seen decides what follows, under the lock.
    const std::shared_ptr<Stopper> self = shared_from_this();
    OffThread::start(Clock::now() + std::chrono::milliseconds(kStopWait), [self, request](const OffThread &t) {
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->m_detached.wait_until(lock, t.deadline(), [&] { return !self->m_attached; });
        lock.unlock();
        if (request)
            request->waitUntil(request->deadline() + OffThread::kGrace);
        lock.lock();
        switch (afterStop(self->m_attached && self->m_cutWatched, mayArrive(request, self->m_stopping))) {
        case AfterStop::Nothing:
            return;
        case AfterStop::CutStatement:
            self->m_cutWatched();
            break;
        case AfterStop::CutSession:
            self->m_stopping.cut();
            break;
        }
        self->m_cut = true;
    });
}

void Stopper::giveUpAfter(int ms)
{
    const std::shared_ptr<Stopper> self = shared_from_this();
    const auto until = OffThread::Clock::now() + std::chrono::milliseconds(ms);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_given = OffThread::start(until, [self](const OffThread &t) {
        std::unique_lock<std::mutex> lock(self->m_mutex);
        // (Woken early by the statement's end; only a statement still
        // running at the time is looked at.)
        while (OffThread::Clock::now() < t.deadline())
            self->m_detached.wait_until(lock, t.deadline());
        if (!self->m_attached || !self->m_cutWatched)
            return;
        const std::function<bool()> works = self->m_serverWorks;
        lock.unlock();
        // (A server at work on it is left to it, the watch looking on as
        // ever; one that cannot be reached, or whose session sits idle, is
        // given up now.)
        if (works && works())
            return;
        lock.lock();
        if (self->m_attached && self->m_cutWatched) {
            self->m_cutWatched();
            self->m_cut = true;
        }
    });
}

bool Stopper::givenUp() const
{
    if (m_stopped)
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_given && OffThread::Clock::now() >= m_given->deadline();
}

bool Stopper::sessionSpoilt() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cut || mayArrive(m_request, m_stopping);
}

bool Stopper::attach(const Stopping &stopping, const std::function<void()> &cutWatched,
                     const std::function<bool()> &serverWorks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // (Stopped before: under the lock, a stop either finds it attached and
    // stops it, or is found here and nothing is sent.)
    if (m_stopped || (m_given && OffThread::Clock::now() >= m_given->deadline()))
        return false;
    m_stopping = stopping;
    m_cutWatched = cutWatched;
    m_serverWorks = serverWorks;
    m_attached = true;
    return true;
}

void Stopper::detach()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_attached = false;
        m_cutWatched = nullptr;
        m_serverWorks = nullptr;
    }
    m_detached.notify_all();
}

} // namespace sql
