// The runner every statement goes through, and the state of each
// connection it keeps (see session.h for the life of a statement).
#include "core/session.h"

#include "core/backend.h"
#include "core/waiting.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <mutex>

namespace sql {

namespace {

constexpr int kMaxKept = 256;

std::atomic<quint64> g_sessions{0};

// The states by connection name. A connection is used by one thread at a
// time (its own, or a long read's worker while its own waits), so only the
// map needs the lock.
struct Registry {
    std::mutex mutex;
    QHash<QString, ConnectionState *> states;
};

Registry &registry()
{
    static Registry *r = new Registry;  // for the whole run: no state outlives it
    return *r;
}

QString driverText(const QSqlError &e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

// `st`'s session was lost: what was prepared in it goes with it (nothing is
// released on a server that no longer has it).
void sessionGone(ConnectionState &st)
{
    st.kept.clear();
}

// Notes a session found open: a new one when the engine tells it apart
// from the last one (the connection was opened anew, here or by QtSql).
quint64 sessionFound(const QSqlDatabase &db, ConnectionState &st)
{
    const qint64 id = st.engine->sessionId(db);
    if (st.session && id == st.sessionId)
        return st.session;
    if (st.session) {
        // It replaces a lost one: what was kept from the database is read
        // again (it may have been restored meanwhile), what was prepared goes.
        sessionGone(st);
        st.opening = next_opening();
    }
    st.session = ++g_sessions;
    st.sessionId = id;
    return st.session;
}

// The session of `db` to run in now, a lost server connection opened again
// first (after an attempt that failed, not before the pause is over). 0 when
// it cannot be had, `why` saying why.
quint64 currentSession(QSqlDatabase &db, ConnectionState &st, QString *why)
{
    if (!st.engine->connectionLost(db))
        return sessionFound(db, st);
    sessionGone(st);
    // Right after an attempt that failed, the next statements fail at once
    // with its reason: an action of many statements tries the server once.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (st.failedAt != 0 && now - st.failedAt < Backend::reconnectPause()) {
        *why = st.failedWhy;
        return 0;
    }
    if (!db.open()) {
        st.failedAt = QDateTime::currentMSecsSinceEpoch();
        st.failedWhy = driverText(db.lastError());
        if (st.failedWhy.isEmpty())
            st.failedWhy = QStringLiteral("与数据库服务器的连接已断开");
        *why = st.failedWhy;
        return 0;
    }
    // A new session; its database's identity is checked at the next write.
    st.failedAt = 0;
    return sessionFound(db, st);
}

// The kind of a statement's failure: what the watch found (`cut`: no answer,
// or stopped by the user), else what the driver's error says.
ErrorKind kindOf(const Backend &engine, const QSqlError &e, ErrorKind cut, bool lost)
{
    if (cut != ErrorKind::None)
        return cut;
    if (engine.isLockTimeout(e))
        return ErrorKind::Locked;
    if (engine.isCancelled(e))
        return ErrorKind::Cancelled;
    if (engine.isUniqueViolation(e))
        return ErrorKind::Duplicate;
    const ErrorKind file = engine.storageFailure(e);
    if (file != ErrorKind::None)
        return file;
    return lost ? ErrorKind::Unreachable : ErrorKind::Other;
}

} // namespace

qulonglong next_opening()
{
    static std::atomic<qulonglong> openings{0};
    return ++openings;
}

ConnectionState &state_of(const QSqlDatabase &db)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ConnectionState *&st = r.states[db.connectionName()];
    if (st && st->driver != db.driver()) {
        delete st;
        st = nullptr;
    }
    if (!st) {
        st = new ConnectionState;
        st->name = db.connectionName();
        st->driver = db.driver();
        st->engine = &Backend::of(db.driver());
        st->opening = next_opening();
    }
    return *st;
}

void forget_state(const QString &connectionName)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    delete r.states.take(connectionName);
}

void forget_statements(const QString &connectionName)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (ConnectionState *st = r.states.value(connectionName))
        st->kept.clear();
}

qulonglong opening_of(const QSqlDatabase &db)
{
    return db.isValid() ? state_of(db).opening : 0;
}

// ---- the runner -----------------------------------------------------------------

Run::Run(const QSqlDatabase &db, const QString &text, const QVariantList &values, const Options &options)
    : m_db(db), m_text(text), m_values(values), m_options(options)
{
    if (!m_db.isValid()) {
        failWith(ErrorKind::Other, QStringLiteral("数据库连接不存在"));
        return;
    }
    m_state = &state_of(m_db);
    int attempt = 0;
    while (!send(attempt))
        ++attempt;
}

Run::~Run()
{
    if (!m_ended)
        end();
}

// One sending: true when done (sent, or failed for good); false when it is
// to be sent once more on a new session.
bool Run::send(int attempt)
{
    using Role = Options::Role;
    ConnectionState &st = *m_state;
    const Backend &engine = *st.engine;
    if (st.lentOut && !m_options.lent) {
        failWith(ErrorKind::Other, QStringLiteral("数据库正忙：另一项查询正在进行，请稍后再试"));
        return true;
    }
    if (m_options.stopper && m_options.stopper->stopped()) {
        failWith(ErrorKind::Cancelled, QString());
        return true;
    }
    QString why;
    quint64 session;
    if (m_options.role == Role::Rollback && engine.connectionLost(m_db)) {
        // Nothing to roll back on a session that is gone (and nothing sent elsewhere).
        st.transactionSession = 0;
        sessionGone(st);
        failWith(ErrorKind::Unreachable, QString());
        return true;
    }
    if (st.inTransaction() && m_options.role != Role::Begin) {
        // Nothing of a transaction runs outside the session it began in.
        if (engine.connectionLost(m_db) || engine.sessionId(m_db) != st.sessionId) {
            sessionGone(st);
            if (m_options.role == Role::Commit)
                st.transactionSession = 0;
            failWith(ErrorKind::Unreachable, QStringLiteral("与数据库服务器的连接已断开，本次操作未完成"));
            return true;
        }
        session = st.session;
    } else {
        session = currentSession(m_db, st, &why);
        if (!session) {
            failWith(ErrorKind::Unreachable, why);
            return true;
        }
    }
    if ((m_options.writes || m_options.role == Role::Begin) && !st.inTransaction()
        && !engine.stillInPlace(m_db, st, &why)) {
        failWith(ErrorKind::Other, why);
        return true;
    }

    const bool keep = (m_options.keep || !m_values.isEmpty()) && !m_options.scrollable && !m_options.planned;
    bool ok;
    ErrorKind cut;
    m_watching = std::make_unique<Watch>(m_db, m_options.stopper);
    m_watching->enter();
    m_sent = true;
    if (keep) {
        auto it = st.kept.find(m_text);
        if (it != st.kept.end()) {
            m_q = &it.value();
            ok = true;
        } else {
            m_scratch = QSqlQuery(m_db);
            m_scratch.setForwardOnly(true);
            ok = m_scratch.prepare(m_text);
            m_q = &m_scratch;
            if (ok && m_db.isOpen()) {
                if (st.kept.size() >= kMaxKept)
                    st.kept.clear();
                m_q = &st.kept.insert(m_text, m_scratch).value();
                m_scratch.clear();
            }
        }
        if (ok) {
            for (const QVariant &v : m_values)
                m_q->addBindValue(v);
            ok = m_q->exec();
        }
    } else {
        m_scratch = QSqlQuery(m_db);
        m_scratch.setForwardOnly(!m_options.scrollable);
        m_q = &m_scratch;
        if (m_values.isEmpty()) {
            ok = m_scratch.exec(m_text);
        } else {
            ok = m_scratch.prepare(m_text);
            if (ok) {
                for (const QVariant &v : m_values)
                    m_scratch.addBindValue(v);
                ok = m_scratch.exec();
            }
        }
    }
    m_watching->leave();
    if (ok) {
        if (m_options.role == Role::Begin)
            st.transactionSession = session;
        else if (m_options.role == Role::Commit || m_options.role == Role::Rollback)
            st.transactionSession = 0;
        m_ok = true;
        return true;
    }
    cut = m_watching->end();
    m_watching.reset();

    const QSqlError e = m_q->lastError();
    m_q->finish();
    const bool lost = cut == ErrorKind::NoAnswer || engine.connectionLost(m_db) || engine.isUnreachable(e);
    if (lost) {
        sessionGone(st);
        // (The kept statement went with its session.)
        if (m_q != &m_scratch)
            m_q = &m_scratch;
    }
    if (m_options.role == Role::Commit || m_options.role == Role::Rollback
        || (lost && m_options.role == Role::Begin))
        st.transactionSession = 0;
    const bool inTransaction = st.inTransaction() && m_options.role != Role::Begin;
    if (lost && attempt == 0 && cut == ErrorKind::None && m_options.send == Send::Again && !inTransaction) {
        qCInfo(lcSql, "session lost (%s); sent again on a new session: %s", qUtf8Printable(driverText(e)),
               qUtf8Printable(m_text.simplified().left(200)));
        return false;
    }
    failWith(kindOf(engine, e, cut, lost), driverText(e));
    return true;
}

bool Run::next()
{
    if (!m_ok || !m_watching)
        return false;
    m_watching->enter();
    const bool more = m_q->next();
    m_watching->leave();
    return more;
}

bool Run::end(QString *error)
{
    if (m_ended) {
        if (!m_ok && error)
            *error = m_error;
        return m_ok;
    }
    m_ended = true;
    if (m_ok) {
        // Reading stopped on an error (a session ended, a statement cut or
        // cancelled) instead of at the end of the rows.
        const QSqlError e = m_q->lastError();
        const ErrorKind cut = m_watching ? m_watching->end() : ErrorKind::None;
        const bool broken = e.isValid() || cut != ErrorKind::None;
        m_q->finish();
        if (broken) {
            m_ok = false;
            const Backend &engine = *m_state->engine;
            const bool lost = engine.connectionLost(m_db) || engine.isUnreachable(e);
            if (lost)
                sessionGone(*m_state);
            failWith(kindOf(engine, e, cut, lost), driverText(e));
        }
    }
    m_watching.reset();
    if (!m_ok && error)
        *error = m_error;
    return m_ok;
}

void Run::failWith(ErrorKind kind, const QString &text)
{
    m_ok = false;
    m_kind = kind;
    // (A failure of the database file itself names the file.)
    m_error = describe(kind, text, m_db.databaseName());
    if (!m_options.silent)
        record(m_text, kind, m_error);
}

} // namespace sql
