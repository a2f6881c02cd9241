// The PostgreSQL engine: one database per logical name on the configured
// server; how a transaction's outcome is asked, how the watch on a statement
// asks the server about its session, and how a statement is cancelled.
#include "core/backend_engines.h"

#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/session.h"
#include "core/sqlutil.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace engines;

namespace {

// The network part of a server connection's options: connecting waits 5 s
// at most, and a connection whose peer is gone (unacknowledged data, no
// answer to keepalive probes while idle) is given up by the system itself.
QString networkOptions()
{
    const int bound = Backend::waitBound();
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                          "keepalives_count=3;tcp_user_timeout=%2")
        .arg(Backend::connectBound() / 1000)
        .arg(bound + bound / 5);
}

// The options of a working connection: the network part and the server's
// bound on waiting for a lock another workstation holds. (Nothing bounds a
// statement the server works on: long reports run to their end.)
QString sessionOptions()
{
    return networkOptions()
        + QStringLiteral(";application_name=tovan;options='-c lock_timeout=%1'").arg(Backend::waitBound());
}

// The libpq connection under a driver (null for any other driver, or closed).
PGconn *pgConnection(const QSqlDriver *driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// A value of a libpq connection string, quoted.
QByteArray conninfoValue(const QString &value)
{
    QByteArray v = value.toUtf8();
    v.replace('\\', "\\\\");
    v.replace('\'', "\\'");
    return '\'' + v + '\'';
}

// Waits until `socket` can be read (or written) or `deadline` passes.
bool waitSocket(int socket, bool forReading, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || socket < 0)
        return false;
    pollfd p{socket, short(forReading ? POLLIN : POLLOUT), 0};
    return ::poll(&p, 1, int(left.count())) > 0;
}

using Clock = std::chrono::steady_clock;
using OwnedConnection = std::unique_ptr<PGconn, void (*)(PGconn *)>;
using OwnedResult = std::unique_ptr<PGresult, void (*)(PGresult *)>;

// What identifies the database a session is in, in terms a restore changes:
// the server's own identity (its cluster's, made when it was first set up:
// a dump restored elsewhere lands in another) and the database's oid (a new
// one for a database restored in place or beside and renamed).
const char *const kIdentityStatement =
    "select (select cast(system_identifier as text) from pg_control_system()) || '/' || cast(oid as text) "
    "from pg_database where datname=current_database()";

// The libpq connection string of a session of its own on `server`.
QByteArray conninfoOf(const Backend::Address &server, const char *application)
{
    return "host=" + conninfoValue(server.host) + " port=" + QByteArray::number(server.port)
        + " user=" + conninfoValue(server.user) + " password=" + conninfoValue(server.password)
        + " dbname=" + conninfoValue(server.database) + " application_name='" + application + '\'';
}

// A session of its own, opened without waiting past `deadline`: null when
// the server did not take it by then, `why` saying why, and `heard` whether
// the server answered all the same (and refused it: all its connections in use).
OwnedConnection connectWithin(const QByteArray &conninfo, Clock::time_point deadline, QString *why,
                              bool *heard = nullptr)
{
    OwnedConnection c(PQconnectStart(conninfo.constData()), PQfinish);
    if (!c) {
        setError(why, QStringLiteral("无法连接数据库服务器"));
        return c;
    }
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED || PQstatus(c.get()) == CONNECTION_BAD) {
            setError(why, QString::fromUtf8(PQerrorMessage(c.get())).trimmed());
            if (heard)
                *heard = sql::bytes_received(PQsocket(c.get())) > 0;
            return OwnedConnection(nullptr, PQfinish);
        }
        if (!waitSocket(PQsocket(c.get()), polling == PGRES_POLLING_READING, deadline)) {
            setError(why, QStringLiteral("数据库服务器没有回应"));
            return OwnedConnection(nullptr, PQfinish);
        }
        polling = PQconnectPoll(c.get());
    }
    return c;
}

// One statement with its values (as text) on `c`, its answer waited for
// until `deadline`: null when none came by then, `why` saying why.
OwnedResult askWithin(PGconn *c, const char *statement, const std::vector<QByteArray> &values,
                      Clock::time_point deadline, QString *why)
{
    std::vector<const char *> bound;
    for (const QByteArray &v : values)
        bound.push_back(v.constData());
    OwnedResult none(nullptr, PQclear);
    if (!PQsendQueryParams(c, statement, int(bound.size()), nullptr, bound.data(), nullptr, nullptr, 0)) {
        setError(why, QString::fromUtf8(PQerrorMessage(c)).trimmed());
        return none;
    }
    while (PQisBusy(c)) {
        if (!waitSocket(PQsocket(c), true, deadline) || !PQconsumeInput(c)) {
            setError(why, QStringLiteral("数据库服务器没有回应"));
            return none;
        }
    }
    OwnedResult first(PQgetResult(c), PQclear);
    while (PGresult *more = PQgetResult(c))
        PQclear(more);
    if (!first)
        setError(why, QString::fromUtf8(PQerrorMessage(c)).trimmed());
    return first;
}

class PostgresBackend final : public Backend {
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }

    // A double is cast with its 15 significant digits, then rounded as a decimal.
    QString roundTo(const QString &expr, int decimals) const override
    {
        return QStringLiteral("round(cast(%1 as numeric),%2)").arg(expr).arg(decimals);
    }
    QString dayDiff(const QString &from, const QString &to) const override
    {
        return QStringLiteral("(cast(%2 as date)-cast(%1 as date))").arg(from, to);
    }
    QString addDays(const QString &dateExpr, const QString &daysExpr) const override
    {
        return QStringLiteral("to_char(cast(%1 as date)+cast(%2 as integer),'YYYY-MM-DD')").arg(dateExpr, daysExpr);
    }
    QString truncInt(const QString &expr) const override
    {
        return QStringLiteral("cast(trunc(cast(%1 as numeric)) as integer)").arg(expr);
    }
    QString asDecimal(const QString &expr) const override { return QStringLiteral("cast(%1 as numeric)").arg(expr); }
    QString lastChars(const QString &expr, int n) const override
    {
        return QStringLiteral("right(%1,%2)").arg(expr).arg(n);
    }
    QString leadingCode(const QString &expr) const override
    {
        return QStringLiteral("cast(substring(%1 from '^([0-9]{1,9})-') as integer)").arg(expr);
    }
    QString typedParam(ColumnKind kind) const override
    {
        switch (kind) {
        case ColumnKind::Int:
            return asInteger(QStringLiteral("?"));
        case ColumnKind::Money:
            return asDecimal(QStringLiteral("?"));
        case ColumnKind::Text:
            break;
        }
        return textCast(QStringLiteral("?"));
    }

    QString explainPrefix() const override { return QStringLiteral("explain "); }
    QString nullsFirstKey(const QString &column) const override { return column + QStringLiteral(" nulls first"); }
    QString identityColumn() const override
    {
        return QStringLiteral("integer generated by default as identity primary key");
    }
    QString moneyType() const override { return QStringLiteral("numeric(18,4)"); }
    QString floatType() const override { return QStringLiteral("double precision"); }
    bool changeColumnType(QSqlDatabase db, const QString &table, const QString &column, const QString &type,
                          QString *error) const override
    {
        return sql::exec(QStringLiteral("alter table %1 alter column %2 type %3 using cast(%2 as %3)")
                             .arg(table, column, type),
                         {}, error, db);
    }
    QStringList rowVersionTrigger(const QString &table, const QString &column) const override
    {
        return {QStringLiteral("create or replace function tr_%1_%2() returns trigger language plpgsql as $$ "
                               "begin if new.%2 is not distinct from old.%2 then new.%2 := coalesce(old.%2,0)+1; "
                               "end if; return new; end $$")
                    .arg(table, column),
                QStringLiteral("create trigger tr_%1_%2 before update on %1 for each row execute function tr_%1_%2()")
                    .arg(table, column)};
    }

    QString beginStatement() const override
    {
        // One round trip: the transaction, its id and the server process.
        return QStringLiteral("begin; select txid_current(), pg_backend_pid()");
    }
    bool readsTransactionId() const override { return true; }
    Outcome outcome(const Address &server, const QString &identity, qint64 id, qint64 pid,
                    Clock::time_point deadline, QString *why) const override
    {
        QString said;
        const OwnedConnection c = connectWithin(conninfoOf(server, "tovan-settle"), deadline, &said);
        if (!c) {
            setError(why, said);
            return Outcome::NotYet;
        }
        if (!identity.isEmpty()) {
            // Only the database the transaction ran on knows it: one under
            // that name restored since has transactions of its own under
            // the same numbers (or none), whatever they say.
            const OwnedResult now = askWithin(c.get(), kIdentityStatement, {}, deadline, &said);
            if (!now || PQresultStatus(now.get()) != PGRES_TUPLES_OK || PQntuples(now.get()) != 1) {
                setError(why, now ? QString::fromUtf8(PQresultErrorMessage(now.get())).trimmed() : said);
                return Outcome::NotYet;
            }
            const QString found = QString::fromUtf8(PQgetvalue(now.get(), 0, 0));
            if (found != identity) {
                setError(why, QStringLiteral("数据库“%1”已不是保存时的那个数据库：它在那之后被恢复或重建过，"
                                             "其中的事务记录与这次保存无关")
                                  .arg(server.database)
                             + QStringLiteral("\n") + QStringLiteral("database identity %1, was %2").arg(found, identity));
                return Outcome::Never;
            }
        }
        const QByteArray transaction = QByteArray::number(id);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const OwnedResult status =
                askWithin(c.get(), "select txid_status(cast($1 as bigint))", {transaction}, deadline, &said);
            if (!status) {
                setError(why, said);
                return Outcome::NotYet;
            }
            if (PQresultStatus(status.get()) != PGRES_TUPLES_OK || PQntuples(status.get()) != 1) {
                const QString engine = QString::fromUtf8(PQresultErrorMessage(status.get())).trimmed();
                // An id this server never gave (the database restored into
                // another cluster): "transaction ID … is in the future".
                const char *code = PQresultErrorField(status.get(), PG_DIAG_SQLSTATE);
                if (code && qstrcmp(code, "22023") == 0) {
                    setError(why, QStringLiteral("数据库服务器从未给出过这个事务编号（数据库可能已被恢复到另一台服务器上）\n")
                                      + engine);
                    return Outcome::Never;
                }
                setError(why, engine);
                return Outcome::NotYet;
            }
            if (PQgetisnull(status.get(), 0, 0)) {
                // Too old for the server to remember (or an id read damaged).
                setError(why, QStringLiteral("数据库服务器已不再保留这个事务的记录"));
                return Outcome::Never;
            }
            const QByteArray s = PQgetvalue(status.get(), 0, 0);
            if (s == "committed")
                return Outcome::Committed;
            if (s == "aborted")
                return Outcome::RolledBack;
            if (s != "in progress" || attempt > 0 || pid <= 0)
                break;
            // Still open in the session the program lost (the server has not
            // noticed yet): ended, which rolls it back, then asked again. Only
            // when the server shows that very process holding that very
            // transaction (a process id read from a record brought from
            // elsewhere, or reused since, is another clerk's session).
            const qint64 left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            const QByteArray wait = QByteArray::number(qBound<qint64>(1, left, Backend::waitBound()));
            const OwnedResult ended = askWithin(
                c.get(),
                "select pg_terminate_backend(pid, cast($3 as bigint)) from pg_stat_activity "
                "where pid=cast($1 as integer) and backend_xid=cast($2 as xid)",
                {QByteArray::number(pid), QByteArray::number(quint64(id) & 0xffffffffu), wait}, deadline, &said);
            if (!ended || PQresultStatus(ended.get()) != PGRES_TUPLES_OK || PQntuples(ended.get()) != 1
                || qstrcmp(PQgetvalue(ended.get(), 0, 0), "t") != 0)
                break;
        }
        setError(why, QStringLiteral("数据库服务器仍在处理上次的提交"));
        return Outcome::NotYet;
    }
    bool transactionOpen(const QSqlDatabase &db) const override
    {
        const PGconn *c = pgConnection(db.driver());
        if (!c || PQstatus(c) != CONNECTION_OK)
            return false;
        // (Active: the end of the answer to a statement that failed is not
        // read yet, the server skipping the rest of its message; what that
        // leaves is not known, so it counts as open.)
        const PGTransactionStatusType status = PQtransactionStatus(c);
        return status != PQTRANS_IDLE && status != PQTRANS_UNKNOWN;
    }
    bool serializeKey(const QString &key, QString *error, QSqlDatabase db) const override
    {
        return sql::exec(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"), {key}, error, db);
    }

    bool isUniqueViolation(const QSqlError &error) const override
    {
        return error.nativeErrorCode() == QLatin1String("23505");  // SQLSTATE unique_violation
    }
    bool isLockTimeout(const QSqlError &error) const override
    {
        return error.nativeErrorCode() == QLatin1String("55P03");  // lock_not_available (lock_timeout)
    }
    bool isCancelled(const QSqlError &error) const override
    {
        return error.nativeErrorCode() == QLatin1String("57014");  // query_canceled
    }
    bool isUnreachable(const QSqlError &error) const override
    {
        // A connection that failed to open or was lost on the way, the
        // connection exception class, and a session ended by the server
        // (terminated, a crash, a restart).
        const QString code = error.nativeErrorCode();
        return error.type() == QSqlError::ConnectionError || code.startsWith(QLatin1String("08"))
            || code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("57P03");
    }
    sql::ErrorKind storageFailure(const QSqlError &) const override { return sql::ErrorKind::None; }
    bool connectionLost(const QSqlDatabase &db) const override
    {
        const PGconn *c = pgConnection(db.driver());
        return !c || PQstatus(c) != CONNECTION_OK;
    }
    // (A server's files are its own business; a lost connection is opened
    // again by the runner as it is.)
    bool reopenAfter(const QSqlError &) const override { return false; }
    bool reopen(QSqlDatabase &db, QString *error, sql::ErrorKind *kind) const override
    {
        db.close();
        if (db.open())
            return true;
        *kind = sql::ErrorKind::Unreachable;
        setError(error, db.lastError().text().trimmed());
        return false;
    }
    qint64 sessionId(const QSqlDatabase &db) const override
    {
        // The server process and the client's connection object: both new
        // for a connection opened anew (also by QtSql itself).
        const PGconn *c = pgConnection(db.driver());
        return c ? (qint64(PQbackendPID(c)) << 32) ^ qint64(reinterpret_cast<quintptr>(c) & 0xffffffff) : 0;
    }
    bool waitedOut(qint64 ms) const override
    {
        // (The bound is counted in whole seconds of the clock: it runs out
        // after one second less at the earliest.)
        return ms >= connectBound() - 1000;
    }
    bool liftWaitBound(QSqlDatabase db, QString *error) const override
    {
        return sql::exec(QStringLiteral("select set_config('lock_timeout','0',true)"), {}, error, db);
    }
    bool withoutWaiting(QSqlDatabase, const std::function<bool()> &work) const override { return work(); }

    bool watched(const QSqlDatabase &db, Watched *out) const override
    {
        const PGconn *c = pgConnection(db.driver());
        if (!c || PQstatus(c) != CONNECTION_OK || PQsocket(c) < 0)
            return false;
        out->socket = PQsocket(c);
        out->pid = PQbackendPID(c);
        // The same way to the server as the program's own connection.
        out->conninfo = conninfoOf({db.hostName(), db.port(), db.userName(), db.password(), db.databaseName()},
                                   "tovan-watch");
        return true;
    }
    ServerSays ask(const Watched &w, int milliseconds) const override
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        bool heard = false;
        const OwnedConnection c = connectWithin(w.conninfo, deadline, nullptr, &heard);
        // A server that answered and refused (all its connections in use) is
        // there all the same; nothing heard is unreachable.
        if (!c)
            return heard ? ServerSays::Refused : ServerSays::Unreachable;
        const OwnedResult r = askWithin(c.get(), "select state, wait_event_type from pg_stat_activity where pid=$1",
                                        {QByteArray::number(w.pid)}, deadline, nullptr);
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            return ServerSays::Unreachable;
        if (PQntuples(r.get()) == 0)
            return ServerSays::NoSession;
        const QByteArray state = PQgetvalue(r.get(), 0, 0);
        const QByteArray wait = PQgetvalue(r.get(), 0, 1);
        return state != "active" ? ServerSays::Idle : wait == "Lock" ? ServerSays::WaitingOnLock : ServerSays::Working;
    }
    std::function<void()> canceller(const QSqlDatabase &db) const override
    {
        PGconn *c = pgConnection(db.driver());
        PGcancel *made = c ? PQgetCancel(c) : nullptr;
        if (!made)
            return [] {};
        // A request to stop goes to the server on a connection of its own,
        // which the server answers only by closing it, and libpq sends it
        // only waiting for that: it goes from a thread of its own, which a
        // server or network that does not answer holds (alone) for as long
        // as that lasts. A request not over within the stopper's wait
        // (sql::kStopWait) may still reach the server later and stop
        // whatever the session runs then: the session is cut instead,
        // through a copy of its socket taken now, while it is open.
        struct Socket {
            explicit Socket(int s) : fd(s) {}
            ~Socket() { ::close(fd); }
            Socket(const Socket &) = delete;
            Socket &operator=(const Socket &) = delete;
            const int fd;
        };
        struct Over {
            std::mutex mutex;
            std::condition_variable told;
            bool over = false;  // taken, or failed (it never arrives later)
        };
        const std::shared_ptr<PGcancel> cancel(made, PQfreeCancel);
        const int fd = ::dup(PQsocket(c));
        const std::shared_ptr<Socket> socket = fd >= 0 ? std::make_shared<Socket>(fd) : nullptr;
        return [cancel, socket] {
            const auto sent = std::make_shared<Over>();
            std::thread([cancel, sent] {
                char error[256];
                PQcancel(cancel.get(), error, sizeof error);
                {
                    std::lock_guard<std::mutex> lock(sent->mutex);
                    sent->over = true;
                }
                sent->told.notify_all();
            }).detach();
            if (!socket)
                return;
            std::thread([socket, sent] {
                std::unique_lock<std::mutex> lock(sent->mutex);
                if (!sent->told.wait_for(lock, std::chrono::milliseconds(sql::kStopWait), [&] { return sent->over; }))
                    ::shutdown(socket->fd, SHUT_RDWR);
            }).detach();
        };
    }

    QStringList indexNames(const QSqlDatabase &db, QString *error) const override
    {
        return sql::column(QStringLiteral("select indexname from pg_indexes where schemaname=current_schema()"), {}, db,
                           error);
    }
    QStringList tableNames(const QSqlDatabase &db, QString *error) const override
    {
        return sql::column(QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid=c.relnamespace "
                                          "where n.nspname=current_schema() and c.relkind in ('r','p')"),
                           {}, db, error);
    }
    QStringList columnNames(const QSqlDatabase &db, const QString &table, QString *error) const override
    {
        return sql::column(QStringLiteral("select a.attname from pg_attribute a join pg_class c on c.oid=a.attrelid "
                                          "join pg_namespace n on n.oid=c.relnamespace where c.relname=? and "
                                          "n.nspname=current_schema() and c.relkind in ('r','p') and a.attnum>0 and "
                                          "not a.attisdropped order by a.attnum"),
                           {table}, db, error);
    }
    bool hasTable(const QSqlDatabase &db, const QString &name, QString *error) const override
    {
        const std::optional<QVariant> count =
            sql::value(QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid=c.relnamespace "
                                      "where c.relname=? and n.nspname=current_schema() and c.relkind in ('r','p')"),
                       {name}, error, db);
        return count && count->toInt() > 0;
    }
    static QString databaseIdentity(const QSqlDatabase &db)
    {
        QString error;
        return sql::value(QLatin1String(kIdentityStatement), {}, &error, db).value_or(QVariant()).toString();
    }
    void identify(const QSqlDatabase &db, const QString &name, sql::ConnectionState &state) const override
    {
        const QString identity = databaseIdentity(db);
        if (identity.isEmpty())
            return;
        state.opened = name;
        state.identity = identity;
        state.checkedSession = state.session;
    }
    bool stillInPlace(const QSqlDatabase &db, sql::ConnectionState &state, QString *error) const override
    {
        // A session stays in the database it connected to: a new session
        // (opened again after a lost one, maybe to another database of the
        // same name) has the database's identity read once.
        if (!state.identity.isValid() || state.checkedSession == state.session)
            return true;
        const QString now = databaseIdentity(db);
        // (When it cannot be read, the write itself fails with the reason.)
        if (now.isEmpty() || now == state.identity.toString()) {
            if (!now.isEmpty())
                state.checkedSession = state.session;
            return true;
        }
        setError(error, goneMessage(state.opened));
        return false;
    }

    QString physicalName(const DbConfig &config, const QString &name) const override
    {
        return config.serverDatabase(name);
    }
    bool open(QSqlDatabase &db, const DbConfig &config, const QString &name, QString *error = nullptr,
              sql::ErrorKind *kind = nullptr) const override
    {
        if (kind)
            *kind = sql::ErrorKind::None;
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setUserName(config.user);
        db.setPassword(config.password);
        db.setDatabaseName(config.serverDatabase(name));
        db.setConnectOptions(sessionOptions());
        const auto began = std::chrono::steady_clock::now();
        if (db.open())
            return true;
        const QString driverText = db.lastError().text().trimmed();
        const qint64 waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        // A server that took the connection and never answered: said as
        // such, naming it, after the one bound (nothing more is tried).
        if (waitedOut(waited))
            setError(error, QStringLiteral("数据库服务器没有回应：服务器 %1:%2 接受了连接，但%3秒内没有应答"
                                           "（服务器停止工作或网络中断），已不再等待，请稍后再试。")
                                .arg(config.host)
                                .arg(config.port)
                                .arg(connectBound() / 1000)
                         + QLatin1Char('\n') + driverText);
        else
            setError(error, driverText);
        return false;
    }
    void openNowhere(QSqlDatabase &db, const DbConfig &) const override
    {
        db.setHostName(QStringLiteral("/nonexistent"));
        db.setDatabaseName(QStringLiteral("none"));
    }
    // The server's maintenance database, where databases are created and dropped.
    bool maintenance(QSqlDatabase &db, const DbConfig &config, QString *error) const
    {
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setUserName(config.user);
        db.setPassword(config.password);
        db.setDatabaseName(QStringLiteral("postgres"));
        // Creating and copying databases may take long: no bound on waiting.
        db.setConnectOptions(networkOptions());
        if (db.open())
            return true;
        setError(error, QStringLiteral("无法连接数据库服务器：%1").arg(db.lastError().text()));
        return false;
    }
    bool exists(const DbConfig &config, const QString &name, QString *error) const override
    {
        TemporaryConnection admin;
        if (!maintenance(admin.db(), config, error))
            return false;
        const std::optional<QVariant> count = sql::value(QStringLiteral("select count(*) from pg_database where datname=?"),
                                                         {config.serverDatabase(name)}, error, admin.db());
        return count && count->toInt() > 0;
    }
    bool createFrom(const DbConfig &config, const QString &name, const QString &source, QString *error) const
    {
        TemporaryConnection admin;
        if (!maintenance(admin.db(), config, error))
            return false;
        const QString statement =
            source.isEmpty()
                ? QStringLiteral("create database %1 with template template0 encoding 'UTF8' lc_collate 'C' "
                                 "lc_ctype 'C'")
                      .arg(quoteIdentifier(config.serverDatabase(name)))
                : QStringLiteral("create database %1 with template %2")
                      .arg(quoteIdentifier(config.serverDatabase(name)),
                           quoteIdentifier(config.serverDatabase(source)));
        QString err;
        if (!sql::exec(statement, {}, &err, admin.db())) {
            setError(error, QStringLiteral("创建数据库失败：%1").arg(err));
            return false;
        }
        return true;
    }
    bool create(const DbConfig &config, const QString &name,
                const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        if (!createFrom(config, name, QString(), error))
            return false;
        bool made;
        QString err;
        {
            TemporaryConnection conn;
            made = open(conn.db(), config, name);
            if (!made)
                err = conn.db().lastError().text();
            else
                made = fill(conn.db(), &err);
        }
        if (!made) {
            drop(config, name, nullptr);
            setError(error, err);
        }
        return made;
    }
    bool copy(const DbConfig &config, const QString &source, const QString &name,
              const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        // CREATE DATABASE is atomic: the copy exists whole or not at all.
        if (!createFrom(config, name, source, error))
            return false;
        if (!fill)
            return true;
        bool filled;
        QString err;
        {
            TemporaryConnection conn;
            filled = open(conn.db(), config, name);
            if (!filled)
                err = conn.db().lastError().text();
            else
                filled = fill(conn.db(), &err);
        }
        if (!filled) {
            drop(config, name, nullptr);
            setError(error, err);
        }
        return filled;
    }
    bool drop(const DbConfig &config, const QString &name, QString *error) const override
    {
        // (A database is dropped to take away what was made and is not
        // wanted: that goes also when the user stopped the work.)
        const sql::action::Unstoppable undoing;
        TemporaryConnection admin;
        if (!maintenance(admin.db(), config, error))
            return false;
        return sql::exec(QStringLiteral("drop database if exists %1 with (force)")
                             .arg(quoteIdentifier(config.serverDatabase(name))),
                         {}, error, admin.db());
    }
    QStringList list(const DbConfig &config, const QString &prefix) const override
    {
        TemporaryConnection admin;
        QStringList out;
        if (!maintenance(admin.db(), config, nullptr))
            return out;
        const QString serverPrefix = config.serverDatabase(prefix);
        for (const sql::Row &r :
             sql::rows(QStringLiteral("select datname from pg_database where datname like ? escape '\\'"),
                       {like_pattern(serverPrefix).mid(1)}, admin.db()))
            out << r.value(0).toString().mid(config.prefix.size());
        return out;
    }
    void restrictAccess(const DbConfig &, const QString &) const override {}
    // (The server keeps its files where it may.)
    QString placeFault(const DbConfig &) const override { return QString(); }
};

} // namespace

const Backend &engines::postgres()
{
    static const PostgresBackend backend;
    return backend;
}

