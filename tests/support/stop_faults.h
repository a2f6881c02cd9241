#pragma once
// What the tests of 取消 share: the faults that begin as 取消 is pressed (the
// network silent, the server frozen) and end by themselves at the latest
// after a while, the press of 取消 on the busy dialog, and the words and
// bounds a stopped action is checked against.
#include "proxy.h"
#include "server_faults.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaType>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace fixtures {

// The bound on waiting while these tests run: nothing gives up by itself
// within a test's seconds (the program's is 10 s).
constexpr int kBound = 20000;
// The action ends this soon after 取消 (about three seconds: two for the
// server to stop the statement, then the connection is cut), with a margin
// for a busy machine.
constexpr int kWithin = 5000;
// A fault ends by itself then, so that a program that waits for it fails the
// test instead of hanging it.
constexpr int kFaultLimit = 12000;

const QString kStoppedRead = QStringLiteral("已按您的要求停止：窗口中的内容保持原样。");
const QString kStoppedWrite = QStringLiteral("已按您的要求停止：本次保存没有写入任何内容，窗口中的内容仍保留。");

// The action so far is over (the program is back in its event loop).
inline void actionOver()
{
    QCoreApplication::processEvents();
}

enum class Fault {
    NetworkSilent,     // nothing passes either way, new connections are never answered
    ServerFrozen,      // the session's server process stopped, new connections never answered
    None,              // the server stops the statement as asked
    SilentAtCommit,    // the network goes silent once a commit has gone to the server
    SilentAfterStored  // the network goes silent at the first statement after a commit went through
};

// A fault from its making (SilentAtCommit, SilentAfterStored: from the
// statement it waits for on) to its end, or to kFaultLimit at the latest.
// What was held then passes on, late.
class FaultOn {
public:
    FaultOn(Fault fault, Proxy &proxy, int server) : m_fault(fault), m_proxy(proxy)
    {
        switch (fault) {
        case Fault::NetworkSilent:
            proxy.silent = proxy.holdNew = true;
            break;
        case Fault::ServerFrozen:
            m_paused = std::make_unique<Paused>(server, kFaultLimit);
            proxy.holdNew = true;
            break;
        case Fault::SilentAtCommit:
            proxy.silentAfterCommit = true;
            break;
        case Fault::SilentAfterStored:
            proxy.silentAfterStored = true;
            break;
        case Fault::None:
            return;
        }
        m_limit = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(kFaultLimit), [this] { return m_ended; }))
                m_released = true;
            clear();
        });
    }
    ~FaultOn()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_done.notify_all();
        if (m_limit.joinable())
            m_limit.join();
        m_paused.reset();
    }
    bool ok() const { return !m_paused || m_paused->ok(); }
    // Whether the fault still lasts (it did not end by itself).
    bool lasts() const
    {
        if (m_fault == Fault::None || m_released)
            return false;
        const bool frozen = !m_paused || m_paused->lasts();
        const bool silent = m_fault == Fault::ServerFrozen || m_proxy.silent;
        return frozen && silent && m_proxy.holdNew;
    }

private:
    void clear()
    {
        m_proxy.silentAfterCommit = m_proxy.silentAfterStored = m_proxy.silent = m_proxy.holdNew = false;
    }
    Fault m_fault;
    Proxy &m_proxy;
    std::unique_ptr<Paused> m_paused;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
    std::atomic<bool> m_released{false};
    std::thread m_limit;
};

// Presses 取消 on the busy dialog at the first look (every 10 ms, while the
// action waits) at which `ready` says so, running `atPress` just before;
// times from then.
class Presser {
public:
    Presser(testenv::Answerer &answers, const std::function<bool()> &ready, const std::function<void()> &atPress)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &answers, ready, atPress] {
            if (m_since.isValid() || answers.progresses.isEmpty() || !ready())
                return;
            if (atPress)
                atPress();
            // (The dialog takes it at its next report, within 30 ms.)
            answers.cancelAtRows = 0;
            m_since.start();
        });
        m_timer.start();
    }
    ~Presser() { m_timer.stop(); }
    bool pressed() const { return m_since.isValid(); }
    qint64 sincePress() const { return m_since.isValid() ? m_since.elapsed() : -1; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
};

inline QString describe(qint64 took)
{
    return QStringLiteral("%1 ms after 取消").arg(took);
}

} // namespace fixtures

Q_DECLARE_METATYPE(fixtures::Fault)
