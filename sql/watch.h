#pragma once
// The watch on a statement: it tells a server at work from one that cannot
// be reached (docs/waiting.md). A statement that made no progress (no byte
// from the server, no row read) for half the bound (Backend::waitBound) has
// its server asked, from a second connection, what its session does:
// working, or waiting on a lock its own bound will end, it is waited for;
// idle, gone, or no answer within a quarter of the bound (0.75 s at least),
// the connection is cut. Nothing is watched on SQLite.
#include "sql/sqlerror.h"
#include "waits/stopper.h"

#include <QSqlDatabase>

#include <memory>

namespace sql {

// Bytes a TCP socket has received so far (0 where that cannot be told).
quint64 bytes_received(int socket);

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
