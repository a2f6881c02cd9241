#pragma once
// The life of a statement.
//
// Every statement of the program goes through one runner, sql::Run: reads,
// writes, kept (prepared) statements, and the begin and commit of a
// transaction. In this order:
//  1. The connection's state gives the session to run in. A server
//     connection found lost is opened again here and nowhere else
//     (connection() never opens one); a new session forgets what was
//     prepared in the old one and numbers the opening anew, so lists kept
//     from the database are read again. Inside a transaction nothing runs
//     on a session other than the one it began in.
//  2. A write first checks that the connection met no damage in its
//     database and, outside a transaction, that it is still the one opened.
//  3. The statement is sent, a bound one prepared once per session and
//     kept: on the GUI thread by the connection's worker while the GUI
//     thread waits as its action does (waits/waits.h), under a watch
//     (sql/watch.h).
//  4. Its rows are read under the same watch, and handed on to the GUI
//     thread in chunks as they come (or, Options::fill, put into the
//     caller's lists by the worker); the read ends with one check that it
//     reached the end in the session it began in.
//  5. A statement that met a lost session is sent once more on a new
//     session only when the caller marked it Send::Again, it was not in a
//     transaction, and the server did not leave it unanswered (that would
//     double the wait).
//  6. A commit whose answer was lost is settled with the server before
//     anything is stored again (settling.h).
// How long each wait lasts and what 取消 does: docs/waiting.md.
#include "sql/connection.h"
#include "waits/waits.h"
#include "sql/sqlerror.h"
#include "sql/watch.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

class Backend;
class QSqlDriver;
class QSqlError;

namespace sql {

struct RowStream;
class StreamedRows;

// Whether a statement whose answer was lost with its session may be sent
// once more on a new session: a read, the begin of a transaction, a write
// that stores the same when it runs twice. Anything else is sent once.
enum class Send { Once, Again };

// What the program knows of one connection, beside QtSql's own object.
struct ConnectionState {
    QString name;
    const QSqlDriver *driver = nullptr;  // a connection made anew under the name starts afresh
    const Backend *engine = nullptr;

    // The session statements run in: a number for each opening (0: none
    // yet), and what the engine tells it by (Backend::sessionId).
    quint64 session = 0;
    qint64 sessionId = 0;
    // A statement found the session lost (the server ended it, or the watch
    // cut it) before the connection noticed: the next one opens a new session.
    bool sessionLost = false;
    // Numbers every opening and every new session: lists kept from the
    // database are read again when it changes.
    qulonglong opening = 0;
    // The last attempt to open a lost connection again, when it failed.
    qint64 failedAt = 0;
    QString failedWhy;
    // A failure the connection may keep was met (SQLite's full disk or I/O
    // error): it is opened anew before its next statement.
    bool reopen = false;
    // A damaged page of the database was met (the engine's text): nothing
    // more is written on the connection while it lives.
    QString damaged;

    // The database as opened (the write check): its logical name or file,
    // what identifies it, and the session it was last found unchanged in.
    QString opened;
    QVariant identity;
    quint64 checkedSession = 0;

    // An open transaction: its session.
    quint64 transactionSession = 0;

    // Statements prepared in the current session. A run holds the one it
    // uses as well: when the set is cleared under it (its session lost, or
    // too many kept, by a statement run while it reads), it keeps its own.
    QHash<QString, std::shared_ptr<QSqlQuery>> kept;

    // Where its statements are sent and read from the GUI thread.
    Worker worker;
    // What may have stopped the last statement sent from the GUI thread, or
    // the one whose session a transaction still holds (sessionFor). The GUI
    // thread's own, looked at while the worker is idle.
    std::shared_ptr<Stopper> lastStop;

    bool inTransaction() const { return transactionSession != 0; }
};

// The state of `db` (made at its first use, afresh for a connection made anew).
std::shared_ptr<ConnectionState> state_of(const QSqlDatabase &db);
// Ends `db`'s session and forgets its state (before the connection is
// removed or opened anew), once its worker has read the last rows it was
// asked for: closed at once (Backend::endSession: nothing waits on the
// network), and what was prepared in the session let go of without a word,
// nothing sent in its name. A run in progress keeps the state it began with.
void end_session(QSqlDatabase &db);
// Releases the statements kept on a connection (on the thread that made
// them, before the connection goes to another thread).
void forget_statements(const QString &connectionName);
// The opening number of `db` (see ConnectionState::opening).
qulonglong opening_of(const QSqlDatabase &db);

// One statement on its way: sent (with everything the life above says),
// then its rows read, then ended. Failures are recorded (log, counters,
// last kind) on the thread that asks for the text, through fail() or end().
class Run {
public:
    struct Options {
        Send send = Send::Once;
        // Checks that the database is still the one opened before (a write
        // outside a transaction).
        bool writes = false;
        // Prepared once per session and kept (statements with values are,
        // unless `planned`).
        bool keep = false;
        // Prepared for this run alone, so that the server plans it for these
        // values (a long report, whose best plan depends on its dates: a
        // statement kept and run often gets one plan for any values).
        bool planned = false;
        // The rows come all at once: a query the caller may step back in.
        bool scrollable = false;
        // Statements that open or end a transaction (the runner keeps its session).
        enum class Role { Plain, Begin, Commit, Rollback } role = Role::Plain;
        // Not recorded (the caller records).
        bool silent = false;
        // Work known to be long (a report over years): the busy dialog shows sooner.
        bool longWork = false;
        // A read whose rows only fill the caller's own containers: each row
        // goes to this function where it is read (on the GUI thread, by the
        // connection's worker, while the GUI thread waits), not handed on
        // to the GUI thread, and next() has no rows then. It may touch
        // nothing but what the caller gave it.
        std::function<void(const QSqlQuery &)> fill;
    };
    Run(const QSqlDatabase &db, const QString &text, const QVariantList &values, const Options &options);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // (Rows being handed on: a read that breaks says so at its end.)
    bool ok() const { return m_stream || m_ok; }
    // The query at its current row (next()); valid while ok().
    QSqlQuery &query() { return m_stream ? *m_streamQuery : *m_q; }
    // The rows a write changed (-1 when not known).
    int rowsAffected() const { return m_affected; }
    // The next row, under the watch.
    bool next();
    // The rest of a read's rows handed on by the worker, their cells row
    // after row appended to `cells` (the query has no current row then);
    // false, with nothing taken, for a read whose rows are read here (next()).
    bool takeRows(QVector<QVariant> *cells);
    // Ends the statement: true when it succeeded and its rows (if read) were
    // read to their end. On failure `error` gets the reason (and it is
    // recorded unless silent).
    bool end(QString *error = nullptr);
    // The failure when !ok() or after end(): its kind and text.
    ErrorKind kind() const { return m_kind; }
    QString error() const { return m_error; }
    // Whether it reached the server (a statement refused before, on a
    // session that was gone, did not).
    bool sent() const { return m_sent; }

private:
    // Sends it (and sends again, as step 5 says): on the GUI thread by the
    // connection's worker, which then reads its rows into the stream.
    void run();
    void sendAll();
    // The query's next row, read under the watch.
    bool watchedNext();
    // The worker's reading of the rows into the stream, then the end of the
    // statement (`started`: when it was sent); the last rows are given back,
    // to be handed on with the end.
    QVector<QVariant> readInto(RowStream &stream, std::chrono::steady_clock::time_point started);
    // The next chunk the worker handed on, waited for as the action waits; false at the end.
    bool takeChunk();
    // The GUI thread: waits until the worker's job has ended, then takes its outcome.
    void finishJob();
    // The end of the statement: whether its rows were read to their end.
    void endStatement();
    void letGo();
    bool send(int attempt);
    bool refusedAtOnce();
    quint64 sessionToRun();
    bool databaseWritable();
    bool openedAnew();
    bool execute();
    void noteTransaction(quint64 session, bool ok, bool lost);
    bool noteFailure(ErrorKind cut, const QSqlError &e);
    bool toSendAgain(int attempt, ErrorKind cut, const QSqlError &e);
    void failWith(ErrorKind kind, const QString &text);

    QSqlDatabase m_db;
    QString m_text;
    QVariantList m_values;
    Options m_options;
    std::shared_ptr<ConnectionState> m_state;
    // (Made on the connection: a query made without one would ask QtSql for
    // the default connection, which another thread may not.)
    QSqlQuery m_scratch{m_db};
    // The kept statement it runs, when it runs one.
    std::shared_ptr<QSqlQuery> m_kept;
    // Whether m_scratch holds a statement prepared for this run alone.
    bool m_ownStatement = false;
    QSqlQuery *m_q = &m_scratch;
    std::unique_ptr<Watch> m_watching;
    // What told its session apart when it was sent (Backend::sessionId).
    qint64 m_sessionId = 0;
    int m_affected = -1;
    // Sent by the worker: a failure is recorded once the GUI thread has it.
    bool m_onWorker = false;
    bool m_unrecorded = false;
    bool m_statementEnded = false;
    bool m_writing = false;
    // The user's 取消 of the action it belongs to.
    std::shared_ptr<Stopper> m_stop;
    // On the GUI thread, the rows as the worker reads them, handed on here
    // as they come: the query over the current row, and what this thread
    // may say of it before the worker's job has ended.
    std::shared_ptr<RowStream> m_stream;
    StreamedRows *m_streamed = nullptr;  // owned by m_streamQuery
    // (Made only once rows are handed on, over them: a query made without a
    // connection would ask QtSql for the default one, from whatever thread
    // this run is on.)
    std::unique_ptr<QSqlQuery> m_streamQuery;
    QVector<QVariant> m_chunk;  // the rows handed on now
    int m_chunkRows = 0;
    int m_chunkRow = -1;
    int m_handedOn = 0;
    bool m_jobDone = true;
    std::function<void()> m_cancel;
    bool m_ok = false;
    bool m_ended = false;
    bool m_sent = false;
    ErrorKind m_kind = ErrorKind::None;
    QString m_error;
};

// The driver of a query over rows already at hand (handed on from a worker,
// or read whole): it tells their number, so a query model takes them at once.
const QSqlDriver *rows_at_hand_driver();

} // namespace sql
