#pragma once
// The watch on a statement: it tells a server at work from one that cannot
// be reached.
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
