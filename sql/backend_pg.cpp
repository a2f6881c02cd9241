// The PostgreSQL engine: one database per logical name on the configured
// server; how a transaction's outcome is asked, how the watch on a statement
// asks the server about its session, and how a statement is cancelled.
#include "sql/backend.h"
#include "sql/backend_engines.h"

#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "waits/off_thread.h"
#include "waits/waits.h"
#include "sql/session.h"
#include "sql/watch.h"
#include "sql/sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <memory>
#include <mutex>

using namespace engines;

namespace {

// How a connection's peer is found gone (unacknowledged data, no answer to
// keepalive probes while idle), the same on the program's side and the
// server's: seconds idle before the first probe, between probes, and probes
// unanswered; and milliseconds data may stay unacknowledged.
constexpr int kKeepalivesIdle = 5;
constexpr int kKeepalivesInterval = 2;
constexpr int kKeepalivesCount = 3;
int userTimeout()
{
    const int bound = Backend::waitBound();
    return bound + bound / 5;
}

// The network part of a server connection's options: connecting waits 5 s
// at most, and a connection whose peer is gone is given up by the system
// itself. (GSSAPI encryption, which the program never uses, is not asked
// for: asking goes through the Kerberos libraries, whose state the
// program's end takes down.)
QString networkOptions()
{
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                          "keepalives_count=%4;tcp_user_timeout=%5;gssencmode=disable")
        .arg(Backend::connectBound() / 1000)
        .arg(kKeepalivesIdle)
        .arg(kKeepalivesInterval)
        .arg(kKeepalivesCount)
        .arg(userTimeout());
}

// The options of a working connection: the network part and the server's
// bound on waiting for a lock another workstation holds (nothing bounds a
// statement the server works on). A transaction never pauses between its
// statements, so the server ends one left idle for a few seconds (a session
// the program gave up) with its locks, and looks itself whether the
// workstation of a session is still there (docs/waiting.md, after 取消).
QString sessionOptions()
{
    return networkOptions()
        + QStringLiteral(";application_name=tovan;options='-c lock_timeout=%1 -c idle_in_transaction_session_timeout=%2 "
                         "-c tcp_keepalives_idle=%3 -c tcp_keepalives_interval=%4 -c tcp_keepalives_count=%5 "
                         "-c tcp_user_timeout=%6'")
              .arg(Backend::waitBound())
              .arg(qMax(Backend::waitBound(), 5000))
              .arg(kKeepalivesIdle)
              .arg(kKeepalivesInterval)
              .arg(kKeepalivesCount)
              .arg(userTimeout());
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

using Clock = std::chrono::steady_clock;

// Whether work given up on asks to end (null: never, but by its deadline).
using GivenUp = std::function<bool()>;

// How often a wait looks whether the work was given up.
constexpr int kLookEvery = 50;

// Waits until `socket` can be read (or written), `deadline` passes or the
// work is given up.
bool waitSocket(int socket, bool forReading, Clock::time_point deadline, const GivenUp &givenUp = nullptr)
{
    for (;;) {
        if (socket < 0 || (givenUp && givenUp()))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{socket, short(forReading ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&p, 1, int(givenUp ? qMin<qint64>(left.count(), kLookEvery) : left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

using Lookup = std::function<QList<QByteArray>(const QByteArray &)>;
// (Never freed, as all that work of other threads reaches: work that
// outlives its waiter finds it whole even as the program ends.)
std::mutex &g_lookupMutex = *new std::mutex;
Lookup &g_lookup = *new Lookup;

// The system's look-up of `name`: its addresses as text, in the order it
// gives them (the order libpq tries them in), or none with `error` saying why.
QList<QByteArray> systemLookup(const QByteArray &name, QString *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (rc != 0 || !list) {
        *error = QString::fromLocal8Bit(::gai_strerror(rc));
        return {};
    }
    QList<QByteArray> addresses;
    for (const addrinfo *a = list; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void *at = a->ai_family == AF_INET6
            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr)
            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr);
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) && ::inet_ntop(a->ai_family, at, text, sizeof text)
            && !addresses.contains(text))
            addresses << text;
    }
    ::freeaddrinfo(list);
    return addresses;
}

// The addresses to reach `host` at, in order, looked up within `deadline`
// (the system's look-up of a name waits as long as its resolver does: it
// goes as work of its own, and is given up on then). None, `why` saying
// why, when none was found by then; a literal address or a socket folder is
// taken as it is (`asIs`: the one "address" is the host itself).
QList<QByteArray> hostAddresses(const QString &host, Clock::time_point deadline, const GivenUp &givenUp, bool *asIs,
                                QString *why)
{
    const QByteArray name = host.toUtf8();
    in6_addr literal{};
    *asIs = host.isEmpty() || host.startsWith(QLatin1Char('/')) || ::inet_pton(AF_INET, name.constData(), &literal) == 1
        || ::inet_pton(AF_INET6, name.constData(), &literal) == 1;
    if (*asIs)
        return {name};
    struct Found {
        QList<QByteArray> addresses;
        QString error;
    };
    const auto found = std::make_shared<Found>();
    Lookup lookup;
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        lookup = g_lookup;
    }
    // (The only work whose end is not its own: the resolver ends it when it
    // gives up. Nothing waits for it past the deadline.)
    const std::shared_ptr<sql::OffThread> lookUp =
        sql::OffThread::start(deadline, [name, found, lookup](const sql::OffThread &) {
            QString error;
            const QList<QByteArray> addresses = lookup ? lookup(name) : systemLookup(name, &error);
            found->addresses = addresses;
            found->error = addresses.isEmpty() && error.isEmpty() ? QStringLiteral("没有这个名称") : error;
        });
    while (!lookUp->waitFor(kLookEvery)) {
        if (Clock::now() >= deadline || (givenUp && givenUp())) {
            setError(why, QStringLiteral("无法在限定时间内找到数据库服务器“%1”的地址（域名解析没有回应）").arg(host));
            return {};
        }
    }
    if (found->addresses.isEmpty())
        setError(why, QStringLiteral("找不到数据库服务器“%1”的地址\n%2").arg(host, found->error));
    return found->addresses;
}
using OwnedConnection = std::unique_ptr<PGconn, void (*)(PGconn *)>;
using OwnedResult = std::unique_ptr<PGresult, void (*)(PGresult *)>;

// What an earlier release noted of the database a save was made on: the
// server's own identity and the database's oid (a server that does not let
// every user read pg_control_system() answers it with an error).
const char *const kIdentityStatement =
    "select (select cast(system_identifier as text) from pg_control_system()) || '/' || cast(oid as text) "
    "from pg_database where datname=current_database()";

// The libpq connection string of a session of its own on `server`;
// `hostaddr`, when given, is where the server's name was found. (No GSSAPI
// encryption, as the program's connections: networkOptions.)
QByteArray conninfoOf(const Backend::Address &server, const char *application, const QByteArray &hostaddr = QByteArray())
{
    return "host=" + conninfoValue(server.host) + (hostaddr.isEmpty() ? QByteArray() : " hostaddr=" + hostaddr)
        + " port=" + QByteArray::number(server.port) + " user=" + conninfoValue(server.user)
        + " password=" + conninfoValue(server.password) + " dbname=" + conninfoValue(server.database)
        + " application_name='" + application + "' gssencmode=disable";
}

// How far a session of its own got (connectWithin): taken; the server's name
// not found; no answer by the deadline; refused by a server that answered
// (all its connections in use, a wrong password); failed on the way (no
// server at that address and port); given up (the clerk's 取消).
enum class Reach { Taken, NotFound, NoAnswer, Refused, Failed, GivenUp };

// A session of its own on `server` at one of its addresses (`hostaddr`;
// empty: its host as it is), opened without waiting past `deadline`, nor
// past `share` while the address has not taken the connection itself.
OwnedConnection connectAt(const Backend::Address &server, const char *application, const QByteArray &hostaddr,
                          Clock::time_point share, Clock::time_point deadline, QString *why, Reach *reach,
                          const GivenUp &givenUp)
{
    OwnedConnection none(nullptr, PQfinish);
    OwnedConnection c(PQconnectStart(conninfoOf(server, application, hostaddr).constData()), PQfinish);
    if (!c) {
        setError(why, QStringLiteral("无法连接数据库服务器"));
        *reach = Reach::Failed;
        return c;
    }
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED || PQstatus(c.get()) == CONNECTION_BAD) {
            setError(why, QString::fromUtf8(PQerrorMessage(c.get())).trimmed());
            *reach = sql::bytes_received(PQsocket(c.get())) > 0 ? Reach::Refused : Reach::Failed;
            return none;
        }
        const bool taken = PQstatus(c.get()) != CONNECTION_STARTED;
        if (!waitSocket(PQsocket(c.get()), polling == PGRES_POLLING_READING, taken ? deadline : share, givenUp)) {
            setError(why, givenUp && givenUp() ? QStringLiteral("已按您的要求不再等待")
                                               : QStringLiteral("数据库服务器没有回应"));
            *reach = Reach::NoAnswer;
            return none;
        }
        polling = PQconnectPoll(c.get());
    }
    *reach = Reach::Taken;
    return c;
}

// A session of its own on `server`, opened without waiting past `deadline`
// (the look-up of the server's name included) and given up at once when
// `givenUp` says so: null when the server did not take it by then, `why`
// saying why, and `reach` how far it got. A name with several addresses is
// tried at each in turn, as libpq does (docs/postgresql.md); a server that
// answered and refused (a wrong password) is not tried elsewhere. `at`
// (when given) is the address that took it (empty for a host as it is).
OwnedConnection connectWithin(const Backend::Address &server, const char *application, Clock::time_point deadline,
                              QString *why, Reach *reach = nullptr, const GivenUp &givenUp = nullptr,
                              QByteArray *at = nullptr)
{
    OwnedConnection none(nullptr, PQfinish);
    const auto reached = [reach, &givenUp](Reach r) {
        if (reach)
            *reach = givenUp && givenUp() ? Reach::GivenUp : r;
    };
    bool asIs = true;
    const QList<QByteArray> addresses = hostAddresses(server.host, deadline, givenUp, &asIs, why);
    if (addresses.isEmpty()) {
        reached(Reach::NotFound);
        return none;
    }
    QStringList said;
    Reach furthest = Reach::Failed;
    for (int i = 0; i < addresses.size(); ++i) {
        const QByteArray hostaddr = asIs ? QByteArray() : addresses.at(i);
        const Clock::time_point share = Clock::now() + (deadline - Clock::now()) / (addresses.size() - i);
        QString failed;
        Reach got = Reach::Failed;
        OwnedConnection c = connectAt(server, application, hostaddr, share, deadline, &failed, &got, givenUp);
        if (c) {
            if (at)
                *at = hostaddr;
            reached(Reach::Taken);
            return c;
        }
        // (The engine's words name the address; a silence is named here.)
        said << (got == Reach::NoAnswer && addresses.size() > 1 && !(givenUp && givenUp())
                     ? QStringLiteral("数据库服务器在地址 %1 没有回应").arg(QString::fromLatin1(hostaddr))
                     : failed);
        if (got == Reach::Refused || furthest == Reach::Failed)
            furthest = got;
        if (got == Reach::Refused || Clock::now() >= deadline || (givenUp && givenUp()))
            break;
    }
    setError(why, said.join(QLatin1Char('\n')));
    reached(furthest);
    return none;
}

// One statement with its values (as text) on `c`, its answer waited for
// until `deadline`: null when none came by then, `why` saying why.
OwnedResult askWithin(PGconn *c, const QByteArray &statement, const std::vector<QByteArray> &values,
                      Clock::time_point deadline, QString *why, const GivenUp &givenUp = nullptr)
{
    std::vector<const char *> bound;
    for (const QByteArray &v : values)
        bound.push_back(v.constData());
    OwnedResult none(nullptr, PQclear);
    if (!PQsendQueryParams(c, statement.constData(), int(bound.size()), nullptr, bound.data(), nullptr, nullptr, 0)) {
        setError(why, QString::fromUtf8(PQerrorMessage(c)).trimmed());
        return none;
    }
    while (PQisBusy(c)) {
        if (!waitSocket(PQsocket(c), true, deadline, givenUp) || !PQconsumeInput(c)) {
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

// How long a save's mark is kept (days): a save not settled by then can
// never be (its mark may be gone).
constexpr int kMarkKeptDays = 30;
// How long the first look for a mark waits on a transaction holding it (ms).
constexpr int kFirstLook = 250;

// The server's time `days` ago, UTC, as the mark's `made` text holds it.
QString utcNow(int days)
{
    return QStringLiteral("to_char(now() at time zone 'UTC'%1,'YYYY-MM-DD HH24:MI:SS')")
        .arg(days ? QStringLiteral("-interval '%1 days'").arg(days) : QString());
}

// Sessions the program gave up while they held a transaction (leftBehind):
// ended at the next connection to their server.
struct Left {
    Backend::Address server;
    qint64 id = 0;
    qint64 pid = 0;
    QString began;
};
std::mutex &g_leftMutex = *new std::mutex;
std::vector<Left> &g_left = *new std::vector<Left>;

bool sameServer(const Backend::Address &a, const Backend::Address &b)
{
    return a.host == b.host && a.port == b.port && a.user == b.user;
}

// The statement that ends the server process `pid` only while it holds the
// transaction `id` (its 32 low bits are what the server shows of it), or,
// once a failed statement aborted it (the server shows neither its id nor
// its start then), while that very session (the process begun at
// `began`) sits in its aborted transaction.
const char *const kEndHeld =
    "select pg_terminate_backend(pid) from pg_stat_activity where pid=cast($1 as integer) and "
    "(backend_xid=cast($2 as xid) or (state='idle in transaction (aborted)' and "
    "backend_start=cast(nullif($3,'') as timestamptz)))";

std::vector<QByteArray> heldBy(qint64 pid, qint64 id)
{
    return {QByteArray::number(pid), QByteArray::number(quint64(id) & 0xffffffffu)};
}

// Ends, on `c` (a session of the program's own on `server`), the sessions
// the program left behind there (those still holding their transaction).
void endSessionsLeftBehind(PGconn *c, const Backend::Address &server, Clock::time_point deadline)
{
    std::vector<Left> mine;
    {
        std::lock_guard<std::mutex> lock(g_leftMutex);
        const auto there = std::stable_partition(g_left.begin(), g_left.end(),
                                                 [&](const Left &l) { return !sameServer(l.server, server); });
        mine.assign(there, g_left.end());
        g_left.erase(there, g_left.end());
    }
    for (const Left &l : mine) {
        std::vector<QByteArray> held = heldBy(l.pid, l.id);
        held.push_back(l.began.toUtf8());
        const OwnedResult r = askWithin(c, kEndHeld, held, deadline, nullptr);
        if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
            if (PQntuples(r.get()) > 0)
                qCInfo(lcSql, "a session given up that still held its transaction is ended (process %lld)",
                       static_cast<long long>(l.pid));
            continue;
        }
        // (Not told yet: tried again at the next connection.)
        std::lock_guard<std::mutex> lock(g_leftMutex);
        g_left.push_back(l);
    }
}

// What the look before a connection is opened found: how far it got, why
// not further (the engine's words), the address that took it (empty: the host).
struct Look {
    Reach reach = Reach::NoAnswer;
    QString why;
    QByteArray at;
};

// The look before a connection is opened on `server`, as work of its own: the
// GUI thread waits for it as an action's wait (the busy dialog after a moment,
// whose 取消 gives it up), any other thread until `givenUp` says so. It opens
// a session of its own there, and on it ends the sessions the program left
// behind there.
Look lookBeforeOpening(const Backend::Address &server, const GivenUp &givenUp)
{
    // It is given the connect bound; on the GUI thread after 取消, the moment
    // left to what the action still does (elsewhere `givenUp` ends it then).
    bool stopped = sql::on_gui_thread() && sql::action::stopped_at_all();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(stopped ? sql::action::left_after_stop() : Backend::connectBound());
    const auto found = std::make_shared<Look>();
    const auto looking = sql::OffThread::start(deadline, [server, found](const sql::OffThread &t) {
        Look &look = *found;
        const OwnedConnection c = connectWithin(server, "tovan-look", t.deadline(), &look.why, &look.reach,
                                                [&t] { return t.stopped(); }, &look.at);
        if (!c)
            return;
        look.reach = Reach::Taken;
        endSessionsLeftBehind(c.get(), server, t.deadline());
    });
    const auto over = [looking](int ms) { return looking->waitFor(ms) || looking->overdue(); };
    const auto giveUp = [&] {
        stopped = true;
        looking->stop();
    };
    if (sql::on_gui_thread())
        sql::action::wait(over, giveUp, false, QStringLiteral("正在连接数据库服务器，请稍候……"));
    else
        while (!over(kLookEvery))
            if (!stopped && givenUp && givenUp())
                giveUp();
    Look got = looking->done() ? *found : Look{Reach::NoAnswer, QStringLiteral("数据库服务器没有回应"), {}};
    // (After 取消, what has not answered by then was given up by the clerk.)
    if (stopped && got.reach == Reach::NoAnswer)
        got.reach = Reach::GivenUp;
    return got;
}

// What the clerk is told of a connection to the server of `config` not
// opened, by how far the look before it got (Taken: the opening failed):
// in Chinese, naming the server, the engine's words on a line of their own.
QString notOpened(const Look &look, const DbConfig &config)
{
    const QString server = QStringLiteral("%1:%2").arg(config.host).arg(config.port);
    switch (look.reach) {
    case Reach::GivenUp:
        return QStringLiteral("已按您的要求不再等待数据库服务器 %1。").arg(server);
    case Reach::NotFound:
        return look.why;  // (the look-up's own words, naming the server)
    case Reach::NoAnswer:
        // (It took the connection and never answered within the one bound.)
        return QStringLiteral("数据库服务器没有回应：服务器 %1 接受了连接，但%2秒内没有应答"
                              "（服务器停止工作或网络中断），已不再等待，请稍后再试。\n")
                   .arg(server, QString::number(Backend::connectBound() / 1000))
            + look.why;
    case Reach::Refused:
        return QStringLiteral("数据库服务器 %1 拒绝了连接。\n").arg(server) + look.why;
    case Reach::Taken:
    case Reach::Failed:
        break;
    }
    return QStringLiteral("无法连接数据库服务器 %1（服务器未启动、地址或端口不对，或网络不通）。\n").arg(server) + look.why;
}

// Points `db`'s connection straight at `address` of its server (empty: at
// its host as it is), where the look before its opening found the server
// taking connections: the opening neither looks the name up again nor waits
// on another of its addresses first.
void pinTo(QSqlDatabase db, const QByteArray &address)
{
    // (The address goes last, after the options open() set.)
    const QString options = db.connectOptions().section(QStringLiteral(";hostaddr="), 0, 0);
    db.setConnectOptions(address.isEmpty() ? options : options + QStringLiteral(";hostaddr=") + QLatin1String(address));
}

// QtSql's own opening of `db` (its connect, within the connect bound, then
// its first statements): on the GUI thread it runs on the connection's
// worker while the GUI thread waits as the action waits.
bool openOffTheGuiThread(QSqlDatabase &db)
{
    if (!sql::on_gui_thread())
        return db.open();
    const std::shared_ptr<sql::ConnectionState> state = sql::state_of(db);
    const auto opened = std::make_shared<bool>(false);
    QSqlDatabase *opening = &db;  // (it outlives the wait below)
    state->worker.start([opening, opened] { *opened = opening->open(); });
    state->worker.waitIdle();
    return *opened;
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
    QString leadingCode(const QString &expr) const override
    {
        return QStringLiteral("cast(substring(%1 from '^([0-9]{1,9})-') as integer)").arg(expr);
    }
    QString typedParam(ColumnKind kind) const override
    {
        const QString p = QStringLiteral("?");
        return kind == ColumnKind::Int ? asInteger(p) : kind == ColumnKind::Money ? asDecimal(p) : textCast(p);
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

    QString beginStatement(bool marked) const override
    {
        // One round trip: the transaction, its id, the server process, when
        // that process began (the session's start), and the save's mark with
        // the time it was made. The mark the session's last transaction left
        // goes (that save's outcome is known: this session is still the one
        // it ran in), and so do a few of those older than the marks are
        // kept, which no other save waits on: the table stays small.
        if (!marked)
            return QStringLiteral("begin; select txid_current(), pg_backend_pid(), cast((select backend_start from "
                                  "pg_stat_activity where pid=pg_backend_pid()) as text), '', ''");
        return QStringLiteral(
                   "begin; with gone as (delete from save_mark where mark=current_setting('tovan.mark',true) or mark in "
                   "(select mark from save_mark where made<%1 limit 8 for update skip locked) returning 1), "
                   "made as (insert into save_mark (mark,made) values (md5(random()::text||clock_timestamp()::text||"
                   "pg_backend_pid()::text),%2) returning mark,made) "
                   "select txid_current(), pg_backend_pid(), cast((select backend_start from pg_stat_activity where "
                   "pid=pg_backend_pid()) as text), mark, made, set_config('tovan.mark',mark,false) "
                   "from made, (select count(*) from gone) g")
            .arg(utcNow(kMarkKeptDays), utcNow(0));
    }
    bool readsTransactionId() const override { return true; }
    Outcome outcome(const Address &server, const Trace &save, Clock::time_point deadline, QString *why) const override
    {
        QString said;
        const OwnedConnection c = connectWithin(server, "tovan-settle", deadline, &said);
        if (!c) {
            setError(why, said);
            return Outcome::NotYet;
        }
        return save.mark.isEmpty() ? byTransaction(c.get(), save, deadline, why) : byMark(c.get(), save, deadline, why);
    }
    // A save with a mark: looked for in the database as it is now. The look
    // tries to put the same mark in (rolled back at once): a transaction
    // still holding it makes the look wait, one committed makes it find the
    // mark there; otherwise it was never committed in this database.
    static Outcome byMark(PGconn *c, const Trace &save, Clock::time_point deadline, QString *why)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // (First a moment only: a session of the program's own that it
            // gave up holds it idle, and is ended before the second look.)
            const qint64 wait = qBound<qint64>(1, attempt == 0 ? kFirstLook : left, Backend::waitBound());
            QString said;
            OwnedResult r = askWithin(c, "begin", {}, deadline, &said);
            if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK)
                r = askWithin(c, ("select set_config('lock_timeout',$1,true), $2<" + utcNow(kMarkKeptDays - 1)).toUtf8(),
                              {QByteArray::number(wait), save.made.toUtf8()}, deadline, &said);
            const bool tooOld = r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && qstrcmp(PQgetvalue(r.get(), 0, 1), "t") == 0;
            if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && !tooOld)
                r = askWithin(c, "insert into save_mark (mark,made) values ($1,'') on conflict do nothing",
                              {save.mark.toUtf8()}, deadline, &said);
            askWithin(c, "rollback", {}, deadline, nullptr);
            if (tooOld) {
                setError(why, QStringLiteral("这次保存已超过%1天，数据库中不再保留它的标记").arg(kMarkKeptDays - 1));
                return Outcome::Never;
            }
            if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK)
                return qstrcmp(PQcmdTuples(r.get()), "0") == 0 ? Outcome::Committed : Outcome::RolledBack;
            const QByteArray code = r ? QByteArray(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)) : QByteArray();
            // A database without the table holds no mark, nor a transaction that made one.
            if (code == "42P01")
                return Outcome::RolledBack;
            if (code != "55P03")
                return failed(r.get(), said, why);
            if (attempt > 0 || !endHeld(c, save, deadline))
                break;
        }
        setError(why, QStringLiteral("数据库服务器仍在处理上次的提交"));
        return Outcome::NotYet;
    }
    // A save an earlier release noted, without a mark: asked by its
    // transaction's id, once its database is found to be the one it ran on
    // (when it was noted).
    static Outcome byTransaction(PGconn *c, const Trace &save, Clock::time_point deadline, QString *why)
    {
        QString said;
        if (!save.identity.isEmpty()) {
            const OwnedResult now = askWithin(c, kIdentityStatement, {}, deadline, &said);
            if (!now || PQresultStatus(now.get()) != PGRES_TUPLES_OK || PQntuples(now.get()) != 1)
                return failed(now.get(), said, why);
            const QString found = QString::fromUtf8(PQgetvalue(now.get(), 0, 0));
            if (found != save.identity) {
                qCInfo(lcSql, "database identity %s, was %s", qUtf8Printable(found), qUtf8Printable(save.identity));
                setError(why, QStringLiteral("数据库已不是保存时的那个数据库：它在那之后被恢复或重建过，其中的事务记录与这次保存无关"));
                return Outcome::Never;
            }
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            const OwnedResult status =
                askWithin(c, "select txid_status(cast($1 as bigint))", {QByteArray::number(save.id)}, deadline, &said);
            if (!status || PQresultStatus(status.get()) != PGRES_TUPLES_OK || PQntuples(status.get()) != 1) {
                // An id this server never gave (the database restored into
                // another cluster): "transaction ID … is in the future".
                const char *code = status ? PQresultErrorField(status.get(), PG_DIAG_SQLSTATE) : nullptr;
                if (code && qstrcmp(code, "22023") == 0) {
                    setError(why, QStringLiteral("数据库服务器从未给出过这个事务编号（数据库可能已被恢复到另一台服务器上）\n")
                                      + QString::fromUtf8(PQresultErrorMessage(status.get())).trimmed());
                    return Outcome::Never;
                }
                return failed(status.get(), said, why);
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
            if (attempt > 0 || !endHeld(c, save, deadline))
                break;
        }
        setError(why, QStringLiteral("数据库服务器仍在处理上次的提交"));
        return Outcome::NotYet;
    }
    // Still open in the session the program lost (the server has not
    // noticed yet): ended, which rolls it back. Only when the server shows
    // that very process holding that very transaction (a process id read
    // from a record brought from elsewhere, or reused since, is another
    // clerk's session). True when it was ended.
    static bool endHeld(PGconn *c, const Trace &save, Clock::time_point deadline)
    {
        if (save.pid <= 0)
            return false;
        const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        std::vector<QByteArray> held = heldBy(save.pid, save.id);
        held.push_back(QByteArray::number(qBound<qint64>(1, left, Backend::waitBound())));
        const OwnedResult ended = askWithin(c,
                                            "select pg_terminate_backend(pid, cast($3 as bigint)) from pg_stat_activity "
                                            "where pid=cast($1 as integer) and backend_xid=cast($2 as xid)",
                                            held, deadline, nullptr);
        return ended && PQresultStatus(ended.get()) == PGRES_TUPLES_OK && PQntuples(ended.get()) == 1
            && qstrcmp(PQgetvalue(ended.get(), 0, 0), "t") == 0;
    }
    // A question that failed: not yet, when the server could not answer it
    // now (no answer, a session ended, too busy, a lock); never, when it
    // refuses to answer it at all (no right to, say): asked again, it
    // would refuse for ever, and hold every later save back meanwhile.
    static Outcome failed(const PGresult *r, const QString &said, QString *why)
    {
        const QByteArray code = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
        const QString engine = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : said;
        static const char *const passing[] = {"08", "40", "53", "55P03", "57", "58"};
        const bool passes = code.isEmpty()
            || std::any_of(std::begin(passing), std::end(passing), [&](const char *p) { return code.startsWith(p); });
        if (passes) {
            setError(why, engine);
            return Outcome::NotYet;
        }
        setError(why, QStringLiteral("数据库服务器拒绝回答这次保存的结果（登录用户没有询问的权限，或数据库不同于保存时）\n") + engine);
        return Outcome::Never;
    }
    void leftBehind(const QSqlDatabase &db, qint64 id, qint64 pid, const QString &began) const override
    {
        if (id <= 0 || pid <= 0)
            return;
        std::lock_guard<std::mutex> lock(g_leftMutex);
        g_left.push_back({Backend::addressOf(db), id, pid, began});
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
    bool holdKey(const QString &key, QSqlDatabase db, qint64 *heldIn, QString *error) const override
    {
        // A lock of the session, not of a transaction: the server lets go of
        // it with the session. (Taken again on a new session when the one it
        // met was lost: the lock went with that one.)
        if (!sql::value(QStringLiteral("select pg_advisory_lock(hashtext(?))"), {key}, error, db))
            return false;
        *heldIn = sessionId(db);
        return true;
    }
    void releaseKey(const QString &, QSqlDatabase db, qint64 heldIn) const override
    {
        // Its session ends, letting go of it: no round trip, and nothing
        // sent to a session opened since in the name of that one.
        if (!connectionLost(db) && sessionId(db) == heldIn)
            sql::end_session(db);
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
    sql::ErrorKind storageFailure(const QSqlDatabase &, const QSqlError &) const override { return sql::ErrorKind::None; }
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
    void endSession(QSqlDatabase &db) const override
    {
        // (Its last message, the close, goes without waiting for room on the
        // socket, which a silent network never gives.)
        if (PGconn *c = pgConnection(db.driver()))
            PQsetnonblocking(c, 1);
        db.close();
    }
    bool reachable(const QSqlDatabase &db, const std::function<bool()> &givenUp, QString *why) const override
    {
        const Look look = lookBeforeOpening(Backend::addressOf(db), givenUp);
        if (look.reach == Reach::Taken)
            pinTo(db, look.at);
        else
            setError(why, look.why);
        return look.reach == Reach::Taken;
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
        out->server = Backend::addressOf(db);
        return true;
    }
    ServerSays ask(const Watched &w, int milliseconds) const override
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        Reach reach = Reach::Failed;
        const OwnedConnection c = connectWithin(w.server, "tovan-watch", deadline, nullptr, &reach);
        // A server that answered and refused (all its connections in use) is
        // there all the same; nothing heard is unreachable.
        if (!c)
            return reach == Reach::Refused ? ServerSays::Refused : ServerSays::Unreachable;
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
    Stopping stopping(const QSqlDatabase &db) const override
    {
        PGconn *c = pgConnection(db.driver());
        if (!c || PQstatus(c) != CONNECTION_OK || PQsocket(c) < 0)
            return {};
        // The session is known by its server process. The request goes as a
        // statement of a session of its own, bounded by the stopper's wait
        // (sql::kStopWait): it is sent only once that session is open, so a
        // request given up on a network that went silent never arrives later;
        // one whose answer alone was lost may (mayArrive: the stopper cuts
        // the session then).
        const qint64 pid = PQbackendPID(c);
        const Address server = Backend::addressOf(db);
        // A copy of the session's socket, its own, taken while it is open.
        struct Socket {
            explicit Socket(int s) : fd(s) {}
            ~Socket()
            {
                if (fd >= 0)
                    ::close(fd);
            }
            Socket(const Socket &) = delete;
            Socket &operator=(const Socket &) = delete;
            const int fd;
        };
        const auto socket = std::make_shared<Socket>(::dup(PQsocket(c)));
        Stopping s;
        const auto inFlight = std::make_shared<std::atomic<bool>>(false);
        s.request = [server, pid, inFlight] {
            return sql::OffThread::start(
                Clock::now() + std::chrono::milliseconds(sql::kStopWait), [server, pid, inFlight](const sql::OffThread &t) {
                    const GivenUp givenUp = [&t] { return t.over(); };
                    const OwnedConnection asking =
                        connectWithin(server, "tovan-stop", t.deadline(), nullptr, nullptr, givenUp);
                    if (!asking)
                        return;
                    *inFlight = true;
                    if (askWithin(asking.get(), "select pg_cancel_backend(cast($1 as integer))",
                                  {QByteArray::number(pid)}, t.deadline(), nullptr, givenUp))
                        *inFlight = false;
                });
        };
        s.mayArrive = [inFlight] { return inFlight->load(); };
        s.cut = [socket] {
            if (socket->fd >= 0)
                ::shutdown(socket->fd, SHUT_RDWR);
        };
        return s;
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
    // The database's oid: a database dropped and made anew under its name
    // (restored from a dump in place, or beside and renamed) has another.
    static QString databaseOid(const QSqlDatabase &db)
    {
        QString error;
        return sql::value(QStringLiteral("select cast(oid as text) from pg_database where datname=current_database()"),
                          {}, &error, db)
            .value_or(QVariant())
            .toString();
    }
    void identify(const QSqlDatabase &db, const QString &name, sql::ConnectionState &state) const override
    {
        const QString oid = databaseOid(db);
        if (oid.isEmpty())
            return;
        state.opened = name;
        state.identity = oid;
        state.checkedSession = state.session;
    }
    bool stillInPlace(const QSqlDatabase &db, sql::ConnectionState &state, QString *error) const override
    {
        // A session stays in the database it connected to: a new session
        // (opened again after a lost one, maybe to another database of the
        // same name) has the database's oid read once.
        if (!state.identity.isValid() || state.checkedSession == state.session)
            return true;
        const QString now = databaseOid(db);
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
        return openOn(db, config, config.serverDatabase(name), sessionOptions(), error);
    }
    // Opens `db` on the server database `database` once the look before it
    // found its server taking connections (lookBeforeOpening); else says why
    // (notOpened), without a second wait.
    bool openOn(QSqlDatabase &db, const DbConfig &config, const QString &database, const QString &options,
                QString *error) const
    {
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setUserName(config.user);
        db.setPassword(config.password);
        db.setDatabaseName(database);
        db.setConnectOptions(options);
        Look look = lookBeforeOpening(Backend::addressOf(db), nullptr);
        if (look.reach == Reach::Taken) {
            pinTo(db, look.at);
            if (openOffTheGuiThread(db))
                return true;
            look.why = db.lastError().text().trimmed();
        }
        setError(error, notOpened(look, config));
        return false;
    }
    void openNowhere(QSqlDatabase &db, const DbConfig &) const override
    {
        db.setHostName(QStringLiteral("/nonexistent"));
        db.setDatabaseName(QStringLiteral("none"));
    }
    // The server's maintenance database, where databases are created and dropped.
    // Creating and copying databases may take long: no bound on waiting.
    bool maintenance(QSqlDatabase &db, const DbConfig &config, QString *error) const
    {
        return openOn(db, config, QStringLiteral("postgres"), networkOptions(), error);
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
    bool create(const DbConfig &config, const QString &name,
                const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        return copy(config, QString(), name, fill, error);
    }
    // (An empty `source`: an empty database.)
    bool copy(const DbConfig &config, const QString &source, const QString &name,
              const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        const QString statement =
            source.isEmpty()
                ? QStringLiteral("create database %1 with template template0 encoding 'UTF8' lc_collate 'C' "
                                 "lc_ctype 'C'")
                      .arg(quoteIdentifier(config.serverDatabase(name)))
                : QStringLiteral("create database %1 with template %2")
                      .arg(quoteIdentifier(config.serverDatabase(name)),
                           quoteIdentifier(config.serverDatabase(source)));
        QString err;
        {
            TemporaryConnection admin;
            if (!maintenance(admin.db(), config, error))
                return false;
            // CREATE DATABASE is atomic: the copy exists whole or not at all.
            if (!sql::exec(statement, {}, &err, admin.db())) {
                setError(error, QStringLiteral("创建数据库失败：%1").arg(err));
                return false;
            }
        }
        if (!fill)
            return true;
        bool filled;
        {
            TemporaryConnection conn;
            filled = open(conn.db(), config, name, &err) && fill(conn.db(), &err);
        }
        if (!filled)
            setError(error, err + dropMade(config, name));
        return filled;
    }
    // Removes the database `name` that a creation made and does not want:
    // nothing to say when it went; else what names the database left on the
    // server (its own words said, not a calm 取消).
    QString dropMade(const DbConfig &config, const QString &name) const
    {
        QString why;
        if (drop(config, name, &why))
            return QString();
        sql::action::keep_own_words();
        return QStringLiteral("\n新建的数据库“%1”未能删除，它留在了数据库服务器上：请让管理员删除它。\n%2")
            .arg(config.serverDatabase(name), why);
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

void set_name_lookup(const std::function<QList<QByteArray>(const QByteArray &)> &lookup)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_lookup = lookup;
}

const Backend &engines::postgres()
{
    // (Never freed: work of other threads may still ask it as the program ends.)
    static const PostgresBackend *const backend = new PostgresBackend;
    return *backend;
}

