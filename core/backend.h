#pragma once
// Everything that differs between the two database engines (SQLite files and
// a PostgreSQL server) lives in one class made from the driver name: the few
// statement fragments that are spelled differently, column types, how a
// write transaction begins and how two workstations are serialized, and how
// whole databases are opened, found, created, copied and dropped. Every other
// statement of the program is written once and runs on both; no other code
// asks which engine it runs on. (The engines: backend_sqlite.cpp, backend_pg.cpp.)
#include "core/column_kind.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

struct DbConfig;
class QSqlDriver;
class QSqlError;

class Backend {
public:
    virtual ~Backend() = default;

    // The backend of a connection, of a driver name, or of the configuration in force.
    static const Backend &of(const QSqlDatabase &db = QSqlDatabase::database());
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
    // The last `n` characters of a text.
    virtual QString lastChars(const QString &expr, int n) const = 0;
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
    // Begins a transaction that will write: on SQLite the write lock is taken
    // at once, so what the transaction reads first cannot change before it writes.
    // `failure` (when given) gets the driver's error of a begin that failed.
    virtual bool beginWrite(QSqlDatabase db, QString *error, QSqlError *failure = nullptr) const = 0;
    // Inside a transaction: waits until no other transaction holds `key` and
    // holds it until this one ends (SQLite write transactions are serialized already).
    virtual bool serializeKey(const QString &key, QString *error, QSqlDatabase db) const = 0;

    // ---- errors --------------------------------------------------------------
    // True when `error` is a unique index refusing a second row with the same key
    // (a code added by another workstation a moment ago, a code imported twice).
    virtual bool isUniqueViolation(const QSqlError &error) const = 0;
    // True when `error` says that the statement waited longer than it may (a
    // lock held by another workstation, a statement the server gave up on).
    virtual bool isTimeout(const QSqlError &error) const = 0;
    // True when `error`, met by `driver`'s connection, says that the server
    // could not be reached or ended the session (a restart, a session ended
    // by the server, a lost network).
    virtual bool isUnreachable(const QSqlError &error, const QSqlDriver *driver) const = 0;

    // ---- waiting --------------------------------------------------------------
    // How long a statement may wait, in milliseconds, before it gives up: on a
    // lock another workstation holds (SQLite's busy timeout, PostgreSQL's lock
    // and statement timeouts), and, with a little more time, on a server that
    // sends no answer at all. Connections opened later take a new value (the
    // tests shorten it).
    static int waitBound();
    static void setWaitBound(int milliseconds);

    // While a statement runs on a server connection: when the server has sent
    // no answer after the bound and a fifth of it more, the connection is cut,
    // so the statement ends with an error instead of waiting for ever (a
    // server that stopped, a network that silently dropped the connection).
    // Nothing is watched on SQLite, nor within a LongWork.
    class Watch {
    public:
        explicit Watch(const QSqlDriver *driver);
        ~Watch();
        // Ends the watch: true when it had to cut the connection.
        bool end();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
    private:
        quint64 m_id = 0;
    };
    // Statements that may take as long as they need (a schema upgrade over
    // big tables): no Watch of this thread cuts a connection meanwhile. Inside
    // the transaction, liftWaitBound() lifts the server's own bound too.
    class LongWork {
    public:
        LongWork();
        ~LongWork();
        LongWork(const LongWork &) = delete;
        LongWork &operator=(const LongWork &) = delete;
    };
    // Inside a transaction: its statements may wait as long as they need.
    virtual bool liftWaitBound(QSqlDatabase db, QString *error) const = 0;

    // ---- the server session ---------------------------------------------------
    // The session `driver`'s statements run in: a number that changes
    // whenever the connection was made anew (after a server restart, a
    // session the server ended or a network that dropped it, the connection
    // is opened again, here or by QSqlDatabase::database()), so that nothing
    // prepared on an earlier session is used again; lists kept from the
    // database are read again then (kOpening changes). A connection found
    // lost is opened again here, under its own settings. 0 when it cannot be
    // opened (`error` says why). SQLite connections keep one session.
    static quint64 session(const QSqlDriver *driver, QString *error);
    // After a statement found `driver`'s session lost: until session() tries
    // the server again, QSqlDatabase::database()'s own attempts to open the
    // connection fail at once. After an attempt that failed, session() tries
    // again only once reconnectPause() milliseconds have passed (a quarter of
    // the bound); meanwhile it fails at once with that attempt's reason.
    static void lost(const QSqlDriver *driver);
    static int reconnectPause();

    // ---- whole databases ---------------------------------------------------
    // Points `db` (added with this backend's driver) at the logical database
    // `name` and opens it. A missing SQLite file is never created.
    virtual bool open(QSqlDatabase &db, const DbConfig &config, const QString &name) const = 0;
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
    // Whether an open database holds the table `name` (one look-up, where
    // listing every table costs a catalog join on a server); false with
    // `error` filled when that cannot be read.
    virtual bool hasTable(const QSqlDatabase &db, const QString &name, QString *error = nullptr) const = 0;

    // Whether the database that `driver`'s connection opened (through open())
    // is still the one under its name: a SQLite file removed or replaced
    // since, or a server connection silently re-established to another
    // database of the same name, must not take writes (they would vanish or
    // land in the wrong company). Every write transaction, and every write
    // statement of sql::exec outside one, checks it.
    static bool stillInPlace(const QSqlDriver *driver, QString *error);

protected:
    virtual bool openedStillInPlace(const QSqlDriver *driver, QString *error) const = 0;
    virtual quint64 sessionOf(QSqlDriver *driver, QString *error) const = 0;
    virtual void sessionLost(QSqlDriver *driver) const = 0;
};

// The pattern that finds `text` anywhere, with %, _ and \ matching themselves
// (for Backend::likeCondition).
QString like_pattern(const QString &text);
