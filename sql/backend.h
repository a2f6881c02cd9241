#pragma once
// Everything that differs between the two database engines (SQLite files and
// a PostgreSQL server) lives in one class made from the driver name: the few
// statement fragments that are spelled differently, column types, how a
// write transaction begins and how two workstations are serialized, and how
// whole databases are opened, found, created, copied and dropped. Every other
// statement of the program is written once and runs on both; no other code
// asks which engine it runs on. (The engines: backend_sqlite.cpp, backend_pg.cpp.)
#include "sql/column_kind.h"
#include "sql/connection.h"
#include "sql/sqlerror.h"
#include "waits/stopper.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

struct DbConfig;
class QSqlDriver;
class QSqlError;
namespace sql {
struct ConnectionState;
class OffThread;
}

class Backend {
public:
    virtual ~Backend() = default;

    // The backend of a connection, of a driver name, or of the configuration in force.
    static const Backend &of(const QSqlDatabase &db = sql::connection());
    static const Backend &forDriver(const QString &driverName);
    static const Backend &configured();
    // The backend of the driver a query runs on.
    static const Backend &of(const QSqlDriver *driver);

    virtual QString driverName() const = 0;

    // ---- statement fragments --------------------------------------------
    // cast(x as text): ids and whole numbers as text.
    QString textCast(const QString &expr) const;
    // a || b || c
    static QString concat(const QStringList &parts);
    // A number rounded to `decimals` decimals on its decimal value, a half
    // away from zero, as round_decimal (common/numbers) rounds it in the program.
    virtual QString roundTo(const QString &expr, int decimals) const = 0;
    // Money rounded to two decimals, as a number (what shown2 shows).
    QString round2(const QString &expr) const { return roundTo(expr, 2); }
    // Whole days from the date text `from` to the date text `to` (to - from).
    virtual QString dayDiff(const QString &from, const QString &to) const = 0;
    // The date text `dateExpr` moved by `daysExpr` days, as 'yyyy-MM-dd' text.
    virtual QString addDays(const QString &dateExpr, const QString &daysExpr) const = 0;
    // A number truncated toward zero to a whole number.
    virtual QString truncInt(const QString &expr) const = 0;
    // A bound value or expression cast to a decimal.
    virtual QString asDecimal(const QString &expr) const = 0;
    // A bound value or expression cast to a whole number.
    QString asInteger(const QString &expr) const;
    // The code of an id-name text ("12-东方超市" gives 12): the whole number
    // before its first "-"; 0 or NULL when the text starts with none. Lets a
    // join on such a text use the index on the party's code.
    virtual QString leadingCode(const QString &expr) const = 0;
    // A placeholder typed for a values list.
    virtual QString typedParam(ColumnKind kind) const = 0;
    // "lower(a) like lower(?) escape '\'": a pattern made by like_pattern().
    QString likeCondition(const QString &expr) const;
    // The table `user`, quoted (a reserved word on PostgreSQL).
    static QString userTable();
    // Quoted identifier (database names keep their case).
    static QString quoteIdentifier(const QString &name);

    // The prefix that shows a statement's plan (the benchmarks).
    virtual QString explainPrefix() const = 0;

    // An index key that sorts missing values first, as "order by x nulls first" reads it.
    virtual QString nullsFirstKey(const QString &column) const = 0;

    // ---- column types ----------------------------------------------------
    virtual QString identityColumn() const = 0;
    virtual QString moneyType() const = 0;
    virtual QString floatType() const = 0;
    // Gives the column `column` of `table` the type `type`, its values
    // converted (a schema upgrade). SQLite cannot change a declared type:
    // there it fails, and the upgrade only asks where the type differs.
    virtual bool changeColumnType(QSqlDatabase db, const QString &table, const QString &column, const QString &type,
                                  QString *error) const = 0;
    // Statements that make every update of `table` raise its `column` by one
    // (the row version the grids compare before they write).
    virtual QStringList rowVersionTrigger(const QString &table, const QString &column) const = 0;

    // ---- transactions ------------------------------------------------------
    // The statement that begins a transaction that will write: on SQLite the
    // write lock is taken at once, so what the transaction reads first cannot
    // change before it writes; on a server it also reads the transaction's
    // id, the server process and its start, and (`marked`) leaves the save's
    // mark in `save_mark` in the same round trip (docs/unknown-saves.md).
    virtual QString beginStatement(bool marked) const = 0;
    virtual bool readsTransactionId() const = 0;
    // What a transaction leaves to be asked by: its mark and when it was
    // made (the server's clock, UTC), its id and the server process it ran
    // in; an entry of an earlier release has no mark, and may name its
    // database's identity instead (the server's system identifier and the
    // database's oid).
    struct Trace {
        QString mark;
        QString made;
        QString identity;
        qint64 id = 0;
        qint64 pid = 0;
    };
    // How the transaction `save` of the database `server` names ended, asked
    // by `deadline` from a session made for the question alone (it may be
    // asked from any thread): by its mark in the database the company is now,
    // a save without a mark (an earlier release's) by its id
    // (docs/unknown-saves.md). NotYet while the server cannot tell; Never
    // when it never will; `why` says why: its first line in Chinese, the
    // engine's own words (when any) on the lines after it.
    struct Address {
        QString host;
        int port = -1;
        QString user;
        QString password;
        QString database;
    };
    enum class Outcome { Committed, RolledBack, NotYet, Never };
    // Where `db`'s connection reaches its server and database.
    static Address addressOf(const QSqlDatabase &db);
    virtual Outcome outcome(const Address &server, const Trace &save,
                            std::chrono::steady_clock::time_point deadline, QString *why) const = 0;
    // A session the program gave up while it held the transaction `id`,
    // begun in the server process `pid` (begun at `began`, the server's time):
    // ended as soon as the program next reaches that server, but only where
    // the server shows that very process holding that very transaction
    // (docs/waiting.md, after 取消).
    virtual void leftBehind(const QSqlDatabase &db, qint64 id, qint64 pid, const QString &began) const = 0;
    // Whether `db`'s session holds a transaction open now (one a failed
    // statement aborted included), as the engine itself keeps it: told
    // without a round trip, and true as well while the engine cannot tell
    // yet (the end of the last answer still unread), when rolling back is the
    // safe side. False on a connection that is lost or closed.
    virtual bool transactionOpen(const QSqlDatabase &db) const = 0;
    // Inside a transaction: waits until no other transaction holds `key` and
    // holds it until this one ends (SQLite write transactions are serialized already).
    virtual bool serializeKey(const QString &key, QString *error, QSqlDatabase db) const = 0;
    // Holds `key` across the installation for `db`'s session, outside any
    // transaction (work on other sessions that may take long is serialized
    // without a transaction waiting on it), until releaseKey or the end of
    // the session or program, however it ends; waits as on a lock another
    // workstation holds. `heldIn` gets the session (sessionId) holding it.
    virtual bool holdKey(const QString &key, QSqlDatabase db, qint64 *heldIn, QString *error) const = 0;
    // Lets go of it (a server's session `heldIn` ends): nothing waits on
    // the network, nor is anything sent to a session opened since.
    virtual void releaseKey(const QString &key, QSqlDatabase db, qint64 heldIn) const = 0;

    // ---- errors --------------------------------------------------------------
    // True when `error` is a unique index refusing a second row with the same key
    // (a code added by another workstation a moment ago, a code imported twice).
    virtual bool isUniqueViolation(const QSqlError &error) const = 0;
    // True when `error` says that the statement waited on a lock longer than
    // it may (a lock another workstation holds).
    virtual bool isLockTimeout(const QSqlError &error) const = 0;
    // True when `error` says that the statement was cancelled (the user's 取消).
    virtual bool isCancelled(const QSqlError &error) const = 0;
    // True when `error` says that the server could not be reached or ended
    // the session (a restart, a session ended by the server, a lost network).
    virtual bool isUnreachable(const QSqlError &error) const = 0;
    // The kind of `error`, met just now on `db`, when it is a failure of the
    // database file itself: a full disk (a write past the file-size limit
    // too), a file or folder that may not be written, a file that cannot be
    // opened, a damaged file. None for any other error (and on a server,
    // whose files are its own business).
    virtual sql::ErrorKind storageFailure(const QSqlDatabase &db, const QSqlError &error) const = 0;
    // True when `db`'s server connection is lost (or was never opened):
    // the runner opens it again before its next statement.
    virtual bool connectionLost(const QSqlDatabase &db) const = 0;
    // True when `error` is a failure that the connection meeting it may keep
    // after its cause is gone (SQLite's full disk or I/O error): the runner
    // opens that connection anew before its next statement (reopen).
    virtual bool reopenAfter(const QSqlError &error) const = 0;
    // Closes `db` and opens it again as open() left it, its settings made
    // anew; false when it cannot be opened, with the driver's text in `error`
    // and what kind of failure it is in `kind`.
    virtual bool reopen(QSqlDatabase &db, QString *error, sql::ErrorKind *kind) const = 0;
    // What tells `db`'s server session from the one before (read without a
    // round trip): it changes whenever the connection was opened anew.
    virtual qint64 sessionId(const QSqlDatabase &db) const = 0;
    // Closes `db` at once, its session thrown away: nothing waits on the
    // network (the close goes when the connection takes it at once), and
    // what was prepared in the session goes without a round trip.
    virtual void endSession(QSqlDatabase &db) const = 0;

    // ---- waiting --------------------------------------------------------------
    // How long a statement may wait, in milliseconds, on a lock another
    // workstation holds, and about how long a server that cannot be reached
    // is waited for (sql/watch.h). Connections opened later take a new value
    // (the tests shorten it).
    static int waitBound();
    static void setWaitBound(int milliseconds);
    // After an attempt to open a lost connection failed, the next attempt
    // waits this long (a quarter of the bound); meanwhile statements fail at
    // once with that attempt's reason.
    static int reconnectPause();
    // How long opening a server connection waits for the server (5 s).
    static int connectBound();
    // Before a lost connection is opened again on `db`: whether its server
    // takes a connection now, tried on a session of its own within the
    // connect bound and given up when `givenUp` says so, so that the opening
    // proper, which cannot be given up, waits on nothing. False, `why` saying
    // why, when it does not (always true on SQLite).
    virtual bool reachable(const QSqlDatabase &db, const std::function<bool()> &givenUp, QString *why) const = 0;
    // Whether an attempt to open a connection that failed after `ms` had
    // waited out that bound: nothing answered, and another connection to
    // the same server would wait as long once more.
    virtual bool waitedOut(qint64 ms) const = 0;
    // Inside a transaction: its statements may wait on locks as long as they need.
    virtual bool liftWaitBound(QSqlDatabase db, QString *error) const = 0;
    // Runs `work` with the statements it sends on `db` not waiting on a lock
    // another workstation holds: one that meets such a lock fails at once
    // (kind Locked) where it would wait for the bound (a write that can as
    // well be made later, with the next one). On SQLite the file's busy
    // timeout is set aside meanwhile; a server's inserts wait on no other
    // workstation's write, so there `work` runs as it is.
    virtual bool withoutWaiting(QSqlDatabase db, const std::function<bool()> &work) const = 0;

    // What the watch on a statement needs of its connection: the socket,
    // how to reach the server from a second connection, the server process.
    struct Watched {
        int socket = -1;
        Address server;
        qint64 pid = 0;
    };
    // False when nothing is watched (SQLite, a connection not open).
    virtual bool watched(const QSqlDatabase &db, Watched *out) const = 0;
    // What the server says of the session `w.pid`, asked from a second
    // connection within `milliseconds` (on the watch's thread): Refused when
    // the server answered but took no second connection (all its
    // connections in use), Unreachable when nothing answered in time.
    enum class ServerSays { Unreachable, Refused, NoSession, Idle, WaitingOnLock, Working };
    virtual ServerSays ask(const Watched &w, int milliseconds) const = 0;
    // How what runs on `db`'s connection is stopped (the user's 取消), taken
    // while its statement is about to run (see sql::Stopping).
    using Stopping = sql::Stopping;
    virtual Stopping stopping(const QSqlDatabase &db) const = 0;

    // ---- the database opened --------------------------------------------------
    // Whether the database that `db` opened (through open()) is still the
    // one under its name: a SQLite file removed or replaced since, or a
    // server database dropped and made anew under the same name, must not
    // take writes (they would vanish or land in the wrong company). The
    // runner checks it before every write outside a transaction and every
    // begin (on a server once per session: a session never changes database).
    virtual bool stillInPlace(const QSqlDatabase &db, sql::ConnectionState &state, QString *error) const = 0;

    // ---- whole databases ---------------------------------------------------
    // Why the databases of `config` must not be used where they lie, naming
    // the place; empty when they may: SQLite's files on a network file system
    // are refused (docs/sqlite.md). open() and create() refuse them too.
    virtual QString placeFault(const DbConfig &config) const = 0;
    // Points `db` (added with this backend's driver) at the logical database
    // `name` and opens it; on failure `error` says why, and `kind` (when
    // given) what kind of failure it is where it is the database file's own
    // (Damaged, ReadOnly, CannotOpen; else None). A missing SQLite file is
    // never created, and one that is empty, damaged or may not be written is
    // refused, named, before anything may write it (docs/sqlite.md).
    virtual bool open(QSqlDatabase &db, const DbConfig &config, const QString &name, QString *error = nullptr,
                      sql::ErrorKind *kind = nullptr) const = 0;
    // The name a connection to the logical database `name` carries (a file, a server database).
    virtual QString physicalName(const DbConfig &config, const QString &name) const = 0;
    // Points `db` where opening must fail (an invalid name).
    virtual void openNowhere(QSqlDatabase &db, const DbConfig &config) const = 0;
    // Whether the database `name` exists; false with `error` filled when that
    // cannot be found out (a server that cannot be reached).
    virtual bool exists(const DbConfig &config, const QString &name, QString *error = nullptr) const = 0;
    // Creates an empty database `name`, lets `fill` make its tables on an open
    // connection, and keeps it only when `fill` succeeds: nothing half-made stays.
    virtual bool create(const DbConfig &config, const QString &name,
                        const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const = 0;
    // A new database `name` as a copy of `source` (its tables and rows), with
    // `fill` (when given) run on an open connection to the copy before it
    // takes its name: a copy whose `fill` fails is removed, and an interrupted
    // one never appears under `name` on SQLite. Fails when `name` exists
    // already. Only one copy to a name may run at a time (the caller
    // serializes): a leftover of an interrupted copy is replaced.
    virtual bool copy(const DbConfig &config, const QString &source, const QString &name,
                      const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const = 0;
    virtual bool drop(const DbConfig &config, const QString &name, QString *error) const = 0;
    // The logical names of the databases this installation holds whose names
    // start with `prefix` (the test clean-up).
    virtual QStringList list(const DbConfig &config, const QString &prefix) const = 0;
    // Files and folders of the installation readable by their owner only
    // (a no-op for a server). An empty `name` means the folder and every
    // file in it.
    virtual void restrictAccess(const DbConfig &config, const QString &name) const = 0;

    // The names of the indexes an open database holds; empty with `error`
    // filled when they cannot be read.
    virtual QStringList indexNames(const QSqlDatabase &db, QString *error = nullptr) const = 0;
    // The names of the tables an open database holds, and the names of the
    // columns of its table `table` in their order (none for a table it does
    // not hold), read from the catalog through the runner like any statement;
    // empty with `error` filled when they cannot be read.
    virtual QStringList tableNames(const QSqlDatabase &db, QString *error = nullptr) const = 0;
    virtual QStringList columnNames(const QSqlDatabase &db, const QString &table, QString *error = nullptr) const = 0;
    // Whether an open database holds the table `name` (one look-up, where
    // listing every table costs a catalog join on a server); false with
    // `error` filled when that cannot be read.
    virtual bool hasTable(const QSqlDatabase &db, const QString &name, QString *error = nullptr) const = 0;

    // Notes in `state` what identifies the database `db` just opened as `name`.
    virtual void identify(const QSqlDatabase &db, const QString &name, sql::ConnectionState &state) const = 0;
};

// The file system a folder lies on, as the system names its type (statfs's
// f_type; 0 when it cannot be told). Tests put a probe of their own in its
// place (an empty one puts the system's back).
quint64 file_system_of(const QString &folder);
void set_file_system_probe(const std::function<quint64(const QString &folder)> &probe);
// The name of a network file system type, empty for one on this computer.
QString network_file_system(quint64 type);

// How a server's name is looked up (the system's resolver, whose wait is its
// own): its addresses as text, in the order they are tried; none when none
// is found. Tests put a look-up of their own in its place (an empty one puts
// the system's back).
void set_name_lookup(const std::function<QList<QByteArray>(const QByteArray &name)> &lookup);

// The pattern that finds `text` anywhere, with %, _ and \ matching themselves
// (for Backend::likeCondition).
QString like_pattern(const QString &text);
