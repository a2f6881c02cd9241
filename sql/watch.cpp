// The watch on a statement (see watch.h): a server that stops answering has
// its connection cut.
#include "sql/watch.h"

#include "sql/backend.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

namespace sql {

using Clock = std::chrono::steady_clock;

// A statement watched: what the watchdog thread knows of it. Its socket (a
// copy of the connection's, the entry's own) is closed with the entry, when
// neither the watch nor a look of the watchdog holds it any more: its number
// is never one that something else opened meanwhile.
struct Watch::Entry {
    ~Entry()
    {
        if (watched.socket >= 0)
            ::close(watched.socket);
    }
    const Backend *engine = nullptr;
    Backend::Watched watched;       // its connection: a socket of the entry's own, how to ask the server
    std::atomic<bool> inCall{false};  // its thread waits on the server now
    std::atomic<quint64> calls{0};    // calls begun so far (each row is one)
    // Whether the watch ended, and whether the watchdog cut the connection:
    // one or the other, under the lock (once the watch ended, the connection
    // serves the next statement and is never cut for this one).
    std::mutex mutex;
    bool ended = false;
    bool cut = false;
    // The watchdog's own notes (its thread only).
    Clock::time_point nextCheck;
    quint64 seenCalls = 0;
    quint64 seenBytes = 0;
};

quint64 bytes_received(int socket)
{
    struct tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(struct tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

namespace {

std::chrono::milliseconds checkPeriod()
{
    return std::chrono::milliseconds(qMax(50, Backend::waitBound() / 2));
}

// (A machine under load may take a while to make the second connection:
// never less than three quarters of a second.)
constexpr int kShortestAsk = 750;
int askMilliseconds()
{
    return qMax(kShortestAsk, Backend::waitBound() / 4);
}

// Looks at the watched statements every half bound, on a thread of its own.
class Watchdog {
public:
    static Watchdog &instance()
    {
        // Never freed: its thread may still wait when the program ends.
        static Watchdog *watchdog = new Watchdog;
        return *watchdog;
    }
    void arm(const std::shared_ptr<Watch::Entry> &e)
    {
        e->nextCheck = Clock::now() + checkPeriod();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        m_entries.emplace(e.get(), e);
        // The thread is woken only when it sleeps past this check: without
        // one, or (the bound shortened meanwhile) for a later one.
        if (e->nextCheck < m_wakeAt)
            m_wake.notify_one();
    }
    void disarm(Watch::Entry *e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(e);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            std::vector<std::shared_ptr<Watch::Entry>> due;
            Clock::time_point next = Clock::time_point::max();
            for (auto &entry : m_entries) {
                Watch::Entry &e = *entry.second;
                if (e.nextCheck <= now)
                    due.push_back(entry.second);
                else if (e.nextCheck < next)
                    next = e.nextCheck;
            }
            if (!due.empty()) {
                // Asking a server takes time: the statements are not held meanwhile.
                lock.unlock();
                for (const auto &e : due)
                    check(*e);
                lock.lock();
                continue;
            }
            m_wakeAt = next;
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }
    // One look at a statement: progress (a byte received, a row read) since
    // the last look, or a thread that does not wait on the server, is fine;
    // else the server is asked what the session does (watch.h).
    static void check(Watch::Entry &e)
    {
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            if (e.ended || e.cut)
                return;
        }
        const quint64 calls = e.calls;
        const quint64 bytes = bytes_received(e.watched.socket);
        const bool moved = calls != e.seenCalls || bytes != e.seenBytes;
        e.seenCalls = calls;
        e.seenBytes = bytes;
        e.nextCheck = Clock::now() + checkPeriod();
        if (moved || !e.inCall)
            return;
        // (A question nobody waits for at the program's end.)
        const Backend::ServerSays says = [&] {
            const OffThread::Living asking;
            return e.engine->ask(e.watched, askMilliseconds());
        }();
        if (says == Backend::ServerSays::Working || says == Backend::ServerSays::WaitingOnLock
            || says == Backend::ServerSays::Refused)
            return;
        std::lock_guard<std::mutex> lock(e.mutex);
        // (An answer that arrived while the server was asked is progress after all.)
        if (e.ended || !e.inCall || e.calls != calls || bytes_received(e.watched.socket) != bytes)
            return;
        // The statement waiting on it ends with a lost connection (and is
        // logged as failed by its runner).
        qCInfo(lcSql, "no answer from the database server (%s); connection cut",
               says == Backend::ServerSays::Idle ? "its session is idle" : "it cannot be reached");
        e.cut = true;
        ::shutdown(e.watched.socket, SHUT_RDWR);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<Watch::Entry *, std::shared_ptr<Watch::Entry>> m_entries;
    bool m_started = false;
    Clock::time_point m_wakeAt = Clock::time_point::max();  // when the thread wakes by itself
};

} // namespace

Watch::Watch(const QSqlDatabase &db, Stopper *stopper) : m_stopper(stopper)
{
    const Backend &engine = Backend::of(db.driver());
    Backend::Watched watched;
    if (engine.watched(db, &watched)) {
        // A socket of the entry's own: it stays the entry's to cut even when
        // the driver closes its own meanwhile.
        watched.socket = ::dup(watched.socket);
        if (watched.socket >= 0) {
            auto e = std::make_shared<Entry>();
            e->watched = std::move(watched);
            e->engine = &engine;
            // Progress is counted from here: the bytes received so far, and
            // the call about to begin (sending the statement).
            e->seenBytes = bytes_received(e->watched.socket);
            e->seenCalls = 1;
            m_entry = std::move(e);
        }
    }
    if (m_stopper) {
        std::function<void()> cut;
        std::function<bool()> works;
        if (m_entry) {
            // Cut as the watchdog cuts, unless the watch ended meanwhile.
            const std::shared_ptr<Entry> entry = m_entry;
            cut = [entry] {
                std::lock_guard<std::mutex> lock(entry->mutex);
                if (entry->ended || entry->cut)
                    return;
                entry->cut = true;
                ::shutdown(entry->watched.socket, SHUT_RDWR);
            };
            // Asked as the watchdog asks, within the shortest time it ever
            // gives the question (the clerk asked not to wait).
            works = [entry] {
                const Backend::ServerSays says = entry->engine->ask(entry->watched, kShortestAsk);
                return says == Backend::ServerSays::Working || says == Backend::ServerSays::WaitingOnLock
                    || says == Backend::ServerSays::Refused;
            };
        }
        m_attached = m_stopper->attach(engine.stopping(db), cut, works);
        m_refused = !m_attached;
    }
    if (m_entry && !m_refused)
        Watchdog::instance().arm(m_entry);
}

Watch::~Watch()
{
    end();
}

void Watch::enter()
{
    if (m_entry) {
        m_entry->calls.fetch_add(1, std::memory_order_relaxed);
        m_entry->inCall.store(true, std::memory_order_relaxed);
    }
}

void Watch::leave()
{
    if (m_entry)
        m_entry->inCall.store(false, std::memory_order_relaxed);
}

ErrorKind Watch::end()
{
    if (m_ended)
        return ErrorKind::None;
    m_ended = true;
    bool cut = false;
    if (m_entry) {
        {
            std::lock_guard<std::mutex> lock(m_entry->mutex);
            m_entry->ended = true;
            cut = m_entry->cut;
        }
        Watchdog::instance().disarm(m_entry.get());
        m_entry.reset();
    }
    if (m_attached)
        m_stopper->detach();
    m_attached = false;
    // (A statement that ended by itself is not stopped, whenever 取消 came:
    // what it did stays done, and is said so.)
    if (!cut)
        return ErrorKind::None;
    return m_stopper && m_stopper->stopped() ? ErrorKind::Cancelled : ErrorKind::NoAnswer;
}

} // namespace sql
