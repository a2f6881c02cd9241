#include "waits/off_thread.h"

#include <thread>

namespace sql {

std::shared_ptr<OffThread> OffThread::start(Clock::time_point deadline,
                                            const std::function<void(const OffThread &)> &work)
{
    auto task = std::make_shared<OffThread>(deadline);
    // (Detached: its end is its deadline, and the task lives while it works.
    // It counts from before its thread starts until what it held is let go.)
    ++s_living;
    std::thread([task, job = work]() mutable {
        job(*task);
        {
            std::lock_guard<std::mutex> lock(task->m_mutex);
            task->m_done = true;
        }
        task->m_ended.notify_all();
        job = nullptr;
        task.reset();
        --s_living;
    }).detach();
    return task;
}

bool OffThread::done() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

bool OffThread::waitUntil(Clock::time_point until) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_ended.wait_until(lock, std::min(until, m_deadline + kGrace), [this] { return m_done; });
}

} // namespace sql
