// The PostgreSQL engine: one database per logical name on the configured
// server; sessions lost and opened again, and statements that get no answer
// cut off in time (Backend::Watch).
#include "core/backend_engines.h"

#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/sqlutil.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace engines;

namespace {

// LongWork scopes open on this thread.
thread_local int t_longWork = 0;

// What a server connection remembers (properties of its driver): its
// connection's name (to open it again), how long a statement may go without
// an answer, and the session its statements run in.
const char *const kConnection = "tovan_connection";
const char *const kWatchMs = "tovan_watch_ms";
const char *const kSessionKey = "tovan_session_key";
// The session in which the database's identity was last found unchanged.
const char *const kCheckedSession = "tovan_checked_session";
const char *const kSession = "tovan_session";
// The oid of the database it opened (with its name under kFile).
const char *const kDatabaseOid = "tovan_database_oid";

std::atomic<quint64> g_sessions{0};
std::atomic<quint64> g_sessionNames{0};

// How long a statement may go without any answer from the server.
int watchMilliseconds()
{
    const int bound = Backend::waitBound();
    return bound + bound / 5;
}

// The network part of a server connection's options: connecting waits 5 s
// at most, and a connection whose peer is gone (unacknowledged data, no
// answer to keepalive probes while idle) is given up by the system itself.
QString networkOptions()
{
    return QStringLiteral("connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                          "keepalives_count=3;tcp_user_timeout=%1")
        .arg(watchMilliseconds());
}

// The options of a working connection: the network part, the server's own
// bounds on waiting for a lock and on a statement, and a name of its own for
// its next session, by which a session made anew is told from the one before.
QString sessionOptions()
{
    return networkOptions()
        + QStringLiteral(";application_name=tovan-%1;options='-c lock_timeout=%2 -c statement_timeout=%2'")
              .arg(++g_sessionNames)
              .arg(Backend::waitBound());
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

// The connection a driver serves, when it is still registered: found by the
// name open() noted, else (a connection opened elsewhere) among them all.
QSqlDatabase connectionOf(const QSqlDriver *driver)
{
    const QString name = driver->property(kConnection).toString();
    if (!name.isEmpty() && QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driver() == driver)
            return db;
    }
    for (const QString &other : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(other, false);
        if (db.driver() == driver)
            return db;
    }
    return QSqlDatabase();
}

// A lost connection is opened again by QSqlDatabase::database() at every
// call, each time waiting up to the connect timeout when the server cannot
// be reached. Until Backend::session tries the server again, the connection
// carries options that make those attempts fail at once (a host that is a
// socket folder that does not exist: libpq takes the last host given).
const char *const kRealOptions = "tovan_real_options";
const char *const kOffline = "tovan_offline";
const char *const kFailedAt = "tovan_failed_at";
const char *const kFailedWhy = "tovan_failed_why";

void goOffline(QSqlDriver *driver, QSqlDatabase &db)
{
    if (driver->property(kOffline).toBool())
        return;
    driver->setProperty(kRealOptions, db.connectOptions());
    driver->setProperty(kOffline, true);
    db.setConnectOptions(db.connectOptions() + QStringLiteral(";host=/nonexistent/tovan-offline"));
}

void goOnline(QSqlDriver *driver, QSqlDatabase &db)
{
    if (!driver->property(kOffline).toBool())
        return;
    db.setConnectOptions(driver->property(kRealOptions).toString());
    driver->setProperty(kOffline, false);
}

// Cuts the connections of statements that got no answer in time (Backend::Watch).
class Watchdog {
public:
    static Watchdog &instance()
    {
        // Never freed: its thread may still wait when the program ends.
        static Watchdog *watchdog = new Watchdog;
        return *watchdog;
    }
    quint64 arm(int socket, int milliseconds)
    {
        // A descriptor of its own: the socket stays this one's to cut even
        // when libpq closes its descriptor meanwhile.
        const int copy = ::dup(socket);
        if (copy < 0)
            return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        const quint64 id = ++m_next;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        m_entries.emplace(id, Entry{copy, deadline, false});
        // Every deadline is as far off as the one before: the thread is woken
        // only when it sleeps past this one (or without a deadline).
        if (deadline < m_sleepUntil)
            m_wake.notify_one();
        return id;
    }
    bool disarm(quint64 id)
    {
        Entry e;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_entries.find(id);
            if (it == m_entries.end())
                return false;
            e = it->second;
            m_entries.erase(it);
        }
        ::close(e.socket);
        return e.cut;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int socket = -1;
        Clock::time_point deadline;
        bool cut = false;
    };
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto &entry : m_entries) {
                Entry &e = entry.second;
                if (e.cut)
                    continue;
                if (e.deadline <= now) {
                    // The statement waiting on it ends with a lost connection.
                    ::shutdown(e.socket, SHUT_RDWR);
                    e.cut = true;
                } else if (e.deadline < next) {
                    next = e.deadline;
                }
            }
            m_sleepUntil = next;
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Entry> m_entries;
    quint64 m_next = 0;
    bool m_started = false;
    Clock::time_point m_sleepUntil = Clock::time_point::min();  // when the thread wakes by itself
};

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

    bool beginWrite(QSqlDatabase db, QString *error, QSqlError *failure) const override
    {
        if (!stillInPlace(db.driver(), error))
            return false;
        if (db.transaction())
            return true;
        setError(error, db.lastError().text().trimmed());
        if (failure)
            *failure = db.lastError();
        return false;
    }
    bool serializeKey(const QString &key, QString *error, QSqlDatabase db) const override
    {
        return sql::exec(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"), {key}, error, db);
    }

    bool isUniqueViolation(const QSqlError &error) const override
    {
        return error.nativeErrorCode() == QLatin1String("23505");  // SQLSTATE unique_violation
    }
    bool isTimeout(const QSqlError &error) const override
    {
        // lock_not_available (lock_timeout), query_canceled (statement_timeout)
        const QString code = error.nativeErrorCode();
        return code == QLatin1String("55P03") || code == QLatin1String("57014");
    }
    bool isUnreachable(const QSqlError &error, const QSqlDriver *driver) const override
    {
        // A connection that failed to open or was lost on the way (libpq
        // marks it bad), the connection exception class, and a session ended
        // by the server (terminated, a crash, a restart).
        const QString code = error.nativeErrorCode();
        const PGconn *c = pgConnection(driver);
        return error.type() == QSqlError::ConnectionError || code.startsWith(QLatin1String("08"))
            || code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("57P03")
            || (driver && (!c || PQstatus(c) != CONNECTION_OK));
    }
    bool liftWaitBound(QSqlDatabase db, QString *error) const override
    {
        return sql::exec(QStringLiteral("select set_config('lock_timeout','0',true),"
                                        "set_config('statement_timeout','0',true)"),
                         {}, error, db);
    }
    quint64 sessionOf(QSqlDriver *driver, QString *error) const override
    {
        PGconn *c = pgConnection(driver);
        if (!c || PQstatus(c) != CONNECTION_OK) {
            // Lost (or closed): opened again under its own settings.
            QSqlDatabase db = connectionOf(driver);
            if (!db.isValid()) {
                const QString why = driver->lastError().text().trimmed();
                setError(error, why.isEmpty() ? QStringLiteral("与数据库服务器的连接已断开") : why);
                return 0;
            }
            // Right after an attempt that failed, the next statements fail at
            // once with its reason: an action of many statements tries the
            // server once, not once per statement (each may wait the whole
            // connect timeout on a network that is gone).
            const qint64 failedAt = driver->property(kFailedAt).toLongLong();
            if (failedAt != 0 && QDateTime::currentMSecsSinceEpoch() - failedAt < reconnectPause()) {
                setError(error, driver->property(kFailedWhy).toString());
                return 0;
            }
            goOnline(driver, db);
            if (!db.open()) {
                const QString why = db.lastError().text().trimmed();
                driver->setProperty(kFailedAt, QDateTime::currentMSecsSinceEpoch());
                driver->setProperty(kFailedWhy, why);
                goOffline(driver, db);
                setError(error, why);
                return 0;
            }
            driver->setProperty(kFailedAt, 0);
            c = pgConnection(driver);
            if (!c)
                return 0;
        }
        const QByteArray key = sessionKey(c);
        const QVariant seen = driver->property(kSessionKey);
        if (seen.toByteArray() == key)
            return driver->property(kSession).toULongLong();
        // A session not seen before.
        const quint64 number = ++g_sessions;
        driver->setProperty(kSessionKey, key);
        driver->setProperty(kSession, number);
        if (seen.isValid()) {
            // It replaces a lost one: lists kept from the database are read
            // again (it may have been restored meanwhile), and the session
            // after this one gets a name of its own again.
            driver->setProperty(kOpening, next_opening());
            if (driver->property(kConnection).isValid()) {
                QSqlDatabase db = connectionOf(driver);
                if (db.isValid())
                    db.setConnectOptions(sessionOptions());
            }
        }
        return number;
    }
    void sessionLost(QSqlDriver *driver) const override
    {
        PGconn *c = pgConnection(driver);
        if (c && PQstatus(c) == CONNECTION_OK)
            return;
        QSqlDatabase db = connectionOf(driver);
        if (db.isValid())
            goOffline(driver, db);
    }

    QStringList indexNames(const QSqlDatabase &db, QString *error) const override
    {
        return sql::column(QStringLiteral("select indexname from pg_indexes where schemaname=current_schema()"), {}, db,
                           error);
    }
    bool hasTable(const QSqlDatabase &db, const QString &name, QString *error) const override
    {
        const std::optional<QVariant> count =
            sql::value(QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid=c.relnamespace "
                                      "where c.relname=? and n.nspname=current_schema() and c.relkind in ('r','p')"),
                       {name}, error, db);
        return count && count->toInt() > 0;
    }
    // A server session told apart from every other: the name the program
    // gave it and the server process serving it (read from the connection,
    // no round trip).
    static QByteArray sessionKey(const PGconn *c)
    {
        const char *name = PQparameterStatus(c, "application_name");
        return QByteArray(name ? name : "") + ':' + QByteArray::number(PQbackendPID(c));
    }
    static QVariant databaseOid(const QSqlDriver *driver)
    {
        QSqlQuery q(driver->createResult());
        if (q.exec(QStringLiteral("select oid from pg_database where datname=current_database()")) && q.next())
            return q.value(0);
        return QVariant();
    }
    bool openedStillInPlace(const QSqlDriver *driver, QString *error) const override
    {
        const QVariant oid = driver->property(kDatabaseOid);
        if (!oid.isValid())
            return true;
        // QSqlDatabase silently connects anew after a lost connection, maybe
        // to another database of the same name: the database's identity says.
        // A session stays in the database it connected to, so the identity
        // is read once per session, not at every write.
        // (When it cannot be read, the write itself fails with the reason.)
        const PGconn *c = pgConnection(driver);
        const QByteArray key = c && PQstatus(c) == CONNECTION_OK ? sessionKey(c) : QByteArray();
        if (!key.isEmpty() && driver->property(kCheckedSession).toByteArray() == key)
            return true;
        const QVariant now = databaseOid(driver);
        if (now.isValid() && now.toLongLong() == oid.toLongLong()) {
            const_cast<QSqlDriver *>(driver)->setProperty(kCheckedSession, key);
            return true;
        }
        if (!now.isValid())
            return true;
        setError(error, goneMessage(driver->property(kFile).toString()));
        return false;
    }

    QString physicalName(const DbConfig &config, const QString &name) const override
    {
        return config.serverDatabase(name);
    }
    bool open(QSqlDatabase &db, const DbConfig &config, const QString &name) const override
    {
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setUserName(config.user);
        db.setPassword(config.password);
        db.setDatabaseName(config.serverDatabase(name));
        db.setConnectOptions(sessionOptions());
        QSqlDriver *driver = db.driver();
        driver->setProperty(kConnection, db.connectionName());
        driver->setProperty(kWatchMs, watchMilliseconds());
        // Opened anew on purpose: whatever a lost session left is over.
        driver->setProperty(kOffline, false);
        driver->setProperty(kFailedAt, 0);
        if (!db.open())
            return false;
        // Whatever opens it again after a lost session (QSqlDatabase::database()
        // does, or Backend::session) opens a session under another name.
        db.setConnectOptions(sessionOptions());
        // The database as opened: a write checks that it still reaches this
        // one (stillInPlace).
        const QVariant oid = databaseOid(db.driver());
        if (oid.isValid()) {
            db.driver()->setProperty(kFile, name);
            db.driver()->setProperty(kDatabaseOid, oid);
            if (const PGconn *c = pgConnection(db.driver()))
                db.driver()->setProperty(kCheckedSession, sessionKey(c));
        }
        return true;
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
};

} // namespace

const Backend &engines::postgres()
{
    static const PostgresBackend backend;
    return backend;
}

Backend::Watch::Watch(const QSqlDriver *driver)
{
    if (!driver || t_longWork > 0)
        return;
    const int ms = driver->property(kWatchMs).toInt();
    PGconn *c = ms > 0 ? pgConnection(driver) : nullptr;
    if (!c || PQstatus(c) != CONNECTION_OK || PQsocket(c) < 0)
        return;
    m_id = Watchdog::instance().arm(PQsocket(c), ms);
}

Backend::Watch::~Watch()
{
    end();
}

bool Backend::Watch::end()
{
    if (!m_id)
        return false;
    const quint64 id = m_id;
    m_id = 0;
    return Watchdog::instance().disarm(id);
}

Backend::LongWork::LongWork()
{
    ++t_longWork;
}

Backend::LongWork::~LongWork()
{
    --t_longWork;
}
