// The runner every statement goes through, and the state of each
// connection it keeps (see session.h for the life of a statement).
#include "sql/session.h"

#include "sql/backend.h"
#include "sql/watch.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sql {

namespace {

constexpr int kMaxKept = 256;
// A read whose rows have all come within this long since it was sent is
// handed on to the GUI thread whole, with its end (µs).
constexpr int kQuickRead = 1000;
// The most rows a chunk handed on holds.
constexpr int kLargestChunk = 1024;

std::atomic<quint64> g_sessions{0};

// The next opening number (ConnectionState::opening).
qulonglong next_opening()
{
    static std::atomic<qulonglong> openings{0};
    return ++openings;
}

// What stops the job the worker runs now (see Run::run).
thread_local std::shared_ptr<Stopper> t_jobStop;

// The states by connection name. A connection is used by one thread at a
// time (its own, or a long read's worker while its own waits), so only the
// map needs the lock. A run holds the state it began with (see state_of).
struct Registry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<ConnectionState>> states;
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

// Statements prepared in a session that is gone are let go of without a
// word (docs/waiting.md): QtSql's PostgreSQL driver frees each on the server
// as its query goes, which fails there and warns ("Unable to free
// statement"). That warning, on the thread releasing them, is not passed on.
thread_local int t_lettingGo = 0;
std::atomic<QtMessageHandler> g_passedOn{nullptr};

void withoutUnfreedWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_lettingGo > 0 && type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    QtMessageHandler next;
    // (Noted a moment after this one is in place.)
    while (!(next = g_passedOn.load(std::memory_order_acquire)))
        std::this_thread::yield();
    next(type, context, message);
}

// Where messages go when no handler was in place before.
void printed(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

// Runs `letGo`, which lets go of statements of a gone session, without their warnings.
void quietly(const std::function<void()> &letGo)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        const QtMessageHandler before = qInstallMessageHandler(&withoutUnfreedWarnings);
        g_passedOn.store(before ? before : &printed, std::memory_order_release);
    });
    ++t_lettingGo;
    letGo();
    --t_lettingGo;
}

// `st`'s session was lost: what was prepared in it goes with it (nothing is
// released on a server that no longer has it).
void sessionGone(ConnectionState &st)
{
    if (!st.kept.isEmpty())
        quietly([&] { st.kept.clear(); });
}

// A statement met a lost session, or the program gave it up: it is closed
// at once (nothing waits on the network, and what was prepared in it goes
// without a round trip), and the next statement runs on a new session.
void sessionFoundLost(QSqlDatabase &db, ConnectionState &st)
{
    st.sessionLost = true;
    st.engine->endSession(db);
    sessionGone(st);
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
// first (after an attempt that failed, not before the pause is over; the
// opening given up at once when `stop` says so). 0 when it cannot be had,
// `why` saying why.
quint64 currentSession(QSqlDatabase &db, ConnectionState &st, QString *why, const Stopper *stop)
{
    if (!st.sessionLost && !st.engine->connectionLost(db))
        return sessionFound(db, st);
    sessionGone(st);
    // Right after an attempt that failed, the next statements fail at once
    // with its reason: an action of many statements tries the server once.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (st.failedAt != 0 && now - st.failedAt < Backend::reconnectPause()) {
        *why = st.failedWhy;
        return 0;
    }
    // (The server is tried first on a connection that can be given up: the
    // opening proper cannot be.)
    QString unreached;
    const bool reached = st.engine->reachable(db, [stop] { return stop && stop->givenUp(); }, &unreached);
    if (stop && stop->givenUp())
        return 0;
    if (!reached || !db.open()) {
        st.failedAt = QDateTime::currentMSecsSinceEpoch();
        st.failedWhy = reached ? driverText(db.lastError()) : unreached;
        if (st.failedWhy.isEmpty())
            st.failedWhy = QStringLiteral("与数据库服务器的连接已断开");
        *why = st.failedWhy;
        return 0;
    }
    // A new session; its database's identity is checked at the next write.
    st.failedAt = 0;
    st.sessionLost = false;
    return sessionFound(db, st);
}

// Which session serves the next statement sent from the GUI thread: after
// an earlier 取消 (docs/waiting.md, after 取消), a new one, opened without a
// word, but for a transaction open there, whose rollback still goes there.
enum class NextSession { AsItIs, New, TransactionsOwn };
NextSession sessionFor(const ConnectionState &st)
{
    if (!st.lastStop || !st.lastStop->sessionSpoilt())
        return NextSession::AsItIs;
    return st.inTransaction() ? NextSession::TransactionsOwn : NextSession::New;
}

// The kind of a statement's failure: what the watch found (`cut`: no answer,
// or stopped by the user), else what the driver's error says.
ErrorKind kindOf(const QSqlDatabase &db, const Backend &engine, const QSqlError &e, ErrorKind cut, bool lost)
{
    if (cut != ErrorKind::None)
        return cut;
    if (engine.isLockTimeout(e))
        return ErrorKind::Locked;
    if (engine.isCancelled(e))
        return ErrorKind::Cancelled;
    if (engine.isUniqueViolation(e))
        return ErrorKind::Duplicate;
    const ErrorKind file = engine.storageFailure(db, e);
    if (file != ErrorKind::None)
        return file;
    return lost ? ErrorKind::Unreachable : ErrorKind::Other;
}

} // namespace

std::shared_ptr<ConnectionState> state_of(const QSqlDatabase &db)
{
    Registry &r = registry();
    std::shared_ptr<ConnectionState> replaced;  // let go after the lock (its kept statements with it)
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<ConnectionState> &st = r.states[db.connectionName()];
    if (st && st->driver != db.driver())
        replaced = std::move(st);
    if (!st) {
        st = std::make_shared<ConnectionState>();
        st->name = db.connectionName();
        st->driver = db.driver();
        st->engine = &Backend::of(db.driver());
        st->opening = next_opening();
    }
    return st;
}

void end_session(QSqlDatabase &db)
{
    Registry &r = registry();
    std::shared_ptr<ConnectionState> forgotten;  // gone after the lock, unless a run still holds it
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        forgotten = r.states.take(db.connectionName());
    }
    if (forgotten)
        forgotten->worker.waitIdle();
    if (db.isValid())
        Backend::of(db.driver()).endSession(db);
    // (The session gone, they go without a round trip; a run still at work
    // keeps its own.)
    if (forgotten)
        sessionGone(*forgotten);
}

void forget_statements(const QString &connectionName)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (const std::shared_ptr<ConnectionState> st = r.states.value(connectionName))
        st->kept.clear();
}

qulonglong opening_of(const QSqlDatabase &db)
{
    return db.isValid() ? state_of(db)->opening : 0;
}

// ---- the runner -----------------------------------------------------------------

Run::Run(const QSqlDatabase &db, const QString &text, const QVariantList &values, const Options &options)
    : m_db(db), m_text(text), m_values(values), m_options(options)
{
    if (!m_db.isValid()) {
        failWith(ErrorKind::Other, QStringLiteral("数据库连接不存在"));
        return;
    }
    m_state = state_of(m_db);
    run();
}

// The rows of a read on their way from the worker that reads them to the
// GUI thread that hands them on: in chunks, the first one small, so that the
// GUI thread starts on them while the worker reads on.
struct RowStream {
    std::mutex mutex;
    std::condition_variable changed;
    bool sent = false;      // the first rows came (the columns are known), or the job ended
    bool finished = false;  // the job ended: the statement's outcome is known
    bool rows = false;      // it reads rows (a select)
    std::atomic<bool> done{false};  // the caller wants no more rows: the worker stops reading
    QSqlRecord record;
    int size = -1;
    std::deque<QVector<QVariant>> chunks;
    // Chunks handed on and done with: freed by the worker, whose memory they
    // are (freeing another thread's memory costs more than one's own).
    std::vector<QVector<QVariant>> spent;

    // Counts the changes told (changed.notify_all), looked at without the lock.
    std::atomic<quint64> toldCount{0};
    void tell()
    {
        toldCount.fetch_add(1, std::memory_order_release);
        changed.notify_all();
    }

    // Waits up to `ms` for `ready`; true when it holds. (A moment's look
    // first: most statements are back within it.)
    template <typename Ready>
    bool within(int ms, Ready ready)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (ms <= 0 || ready())
            return ready();
        const quint64 seen = toldCount.load(std::memory_order_acquire);
        lock.unlock();
        glimpse(toldCount, seen);
        lock.lock();
        return changed.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
};

namespace {

class RowsAtHandDriver : public QSqlDriver {
public:
    bool hasFeature(DriverFeature f) const override { return f == QuerySize; }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        return false;
    }
    void close() override {}
    QSqlResult *createResult() const override { return nullptr; }
};

} // namespace

const QSqlDriver *rows_at_hand_driver()
{
    static const RowsAtHandDriver *driver = new RowsAtHandDriver;  // for the whole run
    return driver;
}

// The rows handed on, one at a time, from the chunks of a stream.
class StreamedRows : public QSqlResult {
public:
    StreamedRows(const QSqlRecord &record, int size)
        : QSqlResult(rows_at_hand_driver()), m_record(record), m_width(qMax(1, record.count())), m_size(size)
    {
        setSelect(true);
        setActive(true);
        setForwardOnly(true);
        setAt(QSql::BeforeFirstRow);
    }
    // Shows row `row` of `cells` as the current one, the `counted`th handed on.
    void show(const QVector<QVariant> *cells, int row, int counted)
    {
        m_cells = cells;
        m_row = row;
        setAt(counted);
    }
    int width() const { return m_width; }

protected:
    QVariant data(int i) override { return m_cells->at(m_row * m_width + i); }
    bool isNull(int i) override { return m_cells->at(m_row * m_width + i).isNull(); }
    bool reset(const QString &) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return m_size; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return m_record; }

private:
    QSqlRecord m_record;
    int m_width;
    int m_size;
    const QVector<QVariant> *m_cells = nullptr;
    int m_row = 0;
};

void Run::sendAll()
{
    int attempt = 0;
    while (!send(attempt))
        ++attempt;
    // A begin that reads the transaction's id has it in its second result.
    if (m_ok && m_options.role == Options::Role::Begin && m_state->engine->readsTransactionId())
        m_q->nextResult();
}

void Run::run()
{
    if (!on_gui_thread()) {
        // A statement the worker's job runs itself (the look whether the
        // database is still the one opened) is stopped with the job.
        m_stop = t_jobStop;
        // Its rows are read as they are asked for (next()).
        sendAll();
        return;
    }
    // A job before it still at work (rows being handed on, a list being
    // filled) is waited for first: its 取消 stops the action this belongs to.
    m_state->worker.waitIdle();
    // (A write, or a statement of a transaction: stopped, nothing of it is stored.)
    m_writing = m_options.writes || m_options.role != Options::Role::Plain || m_state->inTransaction();
    // The user stopped the action it belongs to: its later statements end at
    // once (a rollback still goes: nothing of the stopped work may stay).
    if (action::stopped() && m_options.role != Options::Role::Rollback) {
        if (m_writing)
            action::note_write_stopped();
        failWith(ErrorKind::Cancelled, QString());
        return;
    }
    // Sent, and its rows read, by the connection's worker while this thread
    // waits as its action does; 取消 asks the server to stop it (the request
    // travels on its own), and cuts the connection when the server does not
    // within a moment.
    m_stop = std::make_shared<Stopper>();
    ConnectionState &st = *m_state;
    switch (sessionFor(st)) {
    case NextSession::New:
        sessionFoundLost(m_db, st);
        [[fallthrough]];
    case NextSession::AsItIs:
        st.lastStop = m_stop;
        break;
    case NextSession::TransactionsOwn:
        break;  // (the earlier stop is looked at again once the transaction is over)
    }
    // What the action still sends after its 取消 (a rollback, the removal
    // of what it made) is given a moment: a server or network that does not
    // answer holds the clerk no longer than that.
    if (action::stopped_at_all())
        m_stop->giveUpAfter(action::left_after_stop());
    m_onWorker = true;
    m_jobDone = false;
    m_stream = std::make_shared<RowStream>();
    const std::shared_ptr<RowStream> stream = m_stream;
    const std::shared_ptr<Stopper> stop = m_stop;
    m_cancel = [stop] { stop->stop(); };
    Worker &worker = m_state->worker;
    worker.start([this, stream, stop, &worker] {
        const auto started = std::chrono::steady_clock::now();
        t_jobStop = stop;
        sendAll();
        t_jobStop = nullptr;
        QVector<QVariant> last;
        if (m_ok)
            last = readInto(*stream, started);
        else
            endStatement();
        // Done with the connection: the next statement may go to the worker
        // as soon as this thread hears of the end (one wake-up, not two).
        worker.finishing();
        std::vector<QVector<QVariant>> spent;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            if (!last.isEmpty())
                stream->chunks.push_back(std::move(last));
            stream->sent = stream->finished = true;
            spent.swap(stream->spent);
        }
        stream->tell();
    }, m_cancel);
    if (m_options.fill) {
        // The worker fills the caller's containers: nothing to hand on, and
        // nothing to wait for before the end (a window builds itself meanwhile).
        return;
    }
    action::wait([stream](int ms) { return stream->within(ms, [&] { return stream->sent; }); }, m_cancel,
                 m_options.longWork);
    bool rows;
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        m_jobDone = stream->finished;
        rows = stream->rows;
        if (rows) {
            m_streamed = new StreamedRows(stream->record, stream->size);
            m_streamQuery = std::make_unique<QSqlQuery>(m_streamed);
        }
    }
    if (m_jobDone)
        finishJob();
    if (!rows)
        m_stream.reset();  // nothing to hand on: the worker's query serves as ever
}

QVector<QVariant> Run::readInto(RowStream &stream, std::chrono::steady_clock::time_point started)
{
    if (!m_q->isSelect()) {
        m_affected = m_q->numRowsAffected();
        endStatement();
        return {};
    }
    const QSqlRecord record = m_q->record();
    const int n = record.count();
    {
        std::lock_guard<std::mutex> lock(stream.mutex);
        stream.record = record;
        stream.size = m_q->size();
        stream.rows = true;
    }
    if (m_options.fill) {
        // Filled here, row by row as the driver reads them: nothing is copied
        // into chunks, and the GUI thread has nothing to wait for but the end.
        while (watchedNext())
            m_options.fill(*m_q);
        endStatement();
        return {};
    }
    // A read back within a moment is handed on whole with its end: the GUI
    // thread wakes once. Past that moment rows are handed on as they come:
    // the first chunk one row, so that a caller that wants the first row
    // alone has it at once (and the rest is not read); then 64, then 1,024.
    // (A quick read of many rows is handed on every 1,024, so that the GUI
    // thread works on them meanwhile.)
    const auto quickUntil = started + std::chrono::microseconds(kQuickRead);
    bool quick = true;
    int wanted = 1;
    QVector<QVariant> chunk;
    chunk.reserve(wanted * n);
    int rows = 0;
    std::vector<QVector<QVariant>> spent;
    const auto hand = [&] {
        {
            std::lock_guard<std::mutex> lock(stream.mutex);
            stream.chunks.push_back(std::move(chunk));
            stream.sent = true;
            spent.swap(stream.spent);
        }
        stream.tell();
        spent.clear();
        chunk = QVector<QVariant>();
        wanted = wanted == 1 ? 64 : kLargestChunk;
        chunk.reserve(wanted * n);
        rows = 0;
    };
    while (!stream.done.load(std::memory_order_relaxed) && watchedNext()) {
        for (int i = 0; i < n; ++i)
            chunk.append(m_q->value(i));
        ++rows;
        if (quick && std::chrono::steady_clock::now() >= quickUntil)
            quick = false;
        if (quick ? rows == kLargestChunk : rows >= wanted)
            hand();
    }
    endStatement();
    // (The last rows go with the end.)
    return chunk;
}

void Run::finishJob()
{
    if (!m_jobDone) {
        const std::shared_ptr<RowStream> stream = m_stream;
        action::wait([stream](int ms) { return stream->within(ms, [&] { return stream->finished; }); }, m_cancel,
                     m_options.longWork);
        m_jobDone = true;
    }
    if (!m_onWorker)
        return;
    m_onWorker = false;
    if (m_ok && m_options.role == Options::Role::Commit)
        action::note_write_stored();
    if (m_unrecorded) {
        m_unrecorded = false;
        if (m_kind == ErrorKind::Cancelled && m_writing)
            action::note_write_stopped();
        if (!m_options.silent)
            record(m_text, m_kind, m_error);
    }
}

Run::~Run()
{
    if (!m_ended)
        end();
}

// One sending, in the steps of the life of a statement (session.h): true
// when done (sent, or failed for good); false when it is to be sent once
// more on a new session.
bool Run::send(int attempt)
{
    // 1. The session to run in (nothing is sent when there is none, or the
    //    statement is refused at once).
    if (refusedAtOnce())
        return true;
    const quint64 session = sessionToRun();
    if (!session)
        return true;
    // 2. A write outside a transaction: still the database opened; no
    //    write to a database found damaged.
    if (!databaseWritable())
        return true;
    // 3. Sent under the watch (not when the action was stopped meanwhile:
    //    nothing is sent after 取消, whenever it came).
    m_watching = std::make_unique<Watch>(m_db, m_stop.get());
    if (m_watching->refused()) {
        m_watching.reset();
        failWith(ErrorKind::Cancelled, QString());
        return true;
    }
    m_watching->enter();
    m_sent = true;
    const bool ok = execute();
    m_watching->leave();
    if (ok) {
        // 4. Its rows are read under the same watch (next(), end()).
        noteTransaction(session, true, false);
        m_sessionId = m_state->sessionId;
        m_ok = true;
        return true;
    }
    const ErrorKind cut = m_watching->end();
    m_watching.reset();
    const QSqlError e = m_q->lastError();
    m_q->finish();
    // 5. Sent once more on a new session, or failed.
    return !toSendAgain(attempt, cut, e);
}

// Statements refused before anything else: work the user stopped, a
// transaction begun inside another one.
bool Run::refusedAtOnce()
{
    const ConnectionState &st = *m_state;
    if (m_stop && m_stop->stopped()) {
        failWith(ErrorKind::Cancelled, QString());
        return true;
    }
    if (m_options.role == Options::Role::Begin && st.inTransaction()) {
        // A server would take the second begin as part of the first
        // transaction, and its commit would end both: the outer rollback
        // then undoes nothing.
        failWith(ErrorKind::Other, QStringLiteral("上一个数据库事务尚未结束，不能在其中再开始一个事务，本次操作未执行"));
        return true;
    }
    return false;
}

// The session to run in: the transaction's own inside one, else the
// connection's, a lost one opened again. 0 when there is none (it failed).
quint64 Run::sessionToRun()
{
    using Role = Options::Role;
    ConnectionState &st = *m_state;
    const Backend &engine = *st.engine;
    if (m_options.role == Role::Rollback && (st.sessionLost || engine.connectionLost(m_db))) {
        // Nothing to roll back on a session that is gone (and nothing sent elsewhere).
        st.transactionSession = 0;
        sessionGone(st);
        failWith(ErrorKind::Unreachable, QString());
        return 0;
    }
    if (st.inTransaction()) {
        // Nothing of a transaction runs outside the session it began in.
        if (st.sessionLost || engine.connectionLost(m_db) || engine.sessionId(m_db) != st.sessionId) {
            sessionGone(st);
            // (Its end leaves the connection free for the next transaction.)
            if (m_options.role == Role::Commit || m_options.role == Role::Rollback)
                st.transactionSession = 0;
            failWith(ErrorKind::Unreachable, QStringLiteral("与数据库服务器的连接已断开，本次操作未完成"));
            return 0;
        }
        return st.session;
    }
    if (st.reopen && !openedAnew())
        return 0;
    QString why;
    const quint64 session = currentSession(m_db, st, &why, m_stop.get());
    if (!session)
        failWith(m_stop && m_stop->givenUp() ? ErrorKind::Cancelled : ErrorKind::Unreachable, why);
    return session;
}

// A connection that met a failure it may keep (a full disk, an I/O error:
// the engine's connection may go on failing after the room or the disk is
// back) is closed and opened again before it runs anything else. False
// (failed, saying why) when it cannot be opened.
bool Run::openedAnew()
{
    ConnectionState &st = *m_state;
    // What was prepared went with the connection closed.
    sessionGone(st);
    QString why;
    ErrorKind kind = ErrorKind::CannotOpen;
    if (!st.engine->reopen(m_db, &why, &kind)) {
        failWith(kind, why);
        return false;
    }
    st.reopen = false;
    qCInfo(lcSql, "connection %s opened anew after a failure it may have kept", qUtf8Printable(st.name));
    return true;
}

// A write, or the begin of a transaction: false (failed) when, outside a
// transaction, the database is no longer the one opened, or when the
// connection met a damaged page of its database. Its words are made true:
// nothing more is written there until the file is put back and opened anew.
bool Run::databaseWritable()
{
    ConnectionState &st = *m_state;
    if (!(m_options.writes || m_options.role == Options::Role::Begin))
        return true;
    QString why;
    if (!st.inTransaction() && !st.engine->stillInPlace(m_db, st, &why)) {
        failWith(ErrorKind::Other, why);
        return false;
    }
    if (st.damaged.isEmpty())
        return true;
    failWith(ErrorKind::Damaged, st.damaged);
    return false;
}

// Runs the statement: a bound one (or one marked to keep) prepared once per
// session and kept, any other made for this run alone.
bool Run::execute()
{
    const bool keep = (m_options.keep || !m_values.isEmpty()) && !m_options.scrollable && !m_options.planned;
    if (!keep) {
        m_scratch = QSqlQuery(m_db);
        m_scratch.setForwardOnly(!m_options.scrollable);
        m_q = &m_scratch;
        if (m_values.isEmpty())
            return m_scratch.exec(m_text);
        m_ownStatement = true;
        if (!m_scratch.prepare(m_text))
            return false;
        for (const QVariant &v : m_values)
            m_scratch.addBindValue(v);
        return m_scratch.exec();
    }
    ConnectionState &st = *m_state;
    const auto found = st.kept.constFind(m_text);
    // The kept one of a run still in progress (a read whose rows are read
    // meanwhile) is left to it: this run prepares one of its own.
    const bool inUse = found != st.kept.cend() && found.value().use_count() > 1;
    if (found != st.kept.cend() && !inUse) {
        m_kept = found.value();
    } else {
        m_kept = std::make_shared<QSqlQuery>(m_db);
        m_kept->setForwardOnly(true);
        m_q = m_kept.get();
        if (!m_kept->prepare(m_text))
            return false;
        if (!inUse && m_db.isOpen()) {
            if (st.kept.size() >= kMaxKept)
                st.kept.clear();
            st.kept.insert(m_text, m_kept);
        }
    }
    m_q = m_kept.get();
    for (const QVariant &v : m_values)
        m_q->addBindValue(v);
    return m_q->exec();
}

// What a statement that opens or ends a transaction leaves: the session
// of the transaction begun, or none once it ended. One that failed leaves
// what the session itself holds (a begin may have begun before a later part
// of it failed, a commit refused may leave its transaction open), and what
// is still open there is rolled back first; a lost session holds nothing.
void Run::noteTransaction(quint64 session, bool ok, bool lost)
{
    using Role = Options::Role;
    ConnectionState &st = *m_state;
    if (m_options.role == Role::Plain)
        return;
    if (ok) {
        st.transactionSession = m_options.role == Role::Begin ? session : 0;
        return;
    }
    const Backend &engine = *st.engine;
    if (!lost && m_options.role != Role::Rollback && engine.transactionOpen(m_db)) {
        // Sent here, on the thread the statement ran on, before anything
        // else runs on the session; watched as any statement is.
        Watch watch(m_db);
        watch.enter();
        QSqlQuery rollback(m_db);
        if (!rollback.exec(QStringLiteral("rollback")))
            qCInfo(lcSql, "rollback after a failed %s: %s", m_options.role == Role::Begin ? "begin" : "commit",
                   qUtf8Printable(driverText(rollback.lastError())));
        watch.leave();
    }
    st.transactionSession = !lost && engine.transactionOpen(m_db) ? st.session : 0;
}

// What a statement that failed (`e`, or cut by the watch: `cut`) leaves of
// the connection: a lost session goes with what was kept on it (this run
// keeps its own until it ends), a failure the connection may keep has it
// opened anew before its next statement, and the transaction state is the
// server's. True when the session was lost.
bool Run::noteFailure(ErrorKind cut, const QSqlError &e)
{
    ConnectionState &st = *m_state;
    const Backend &engine = *st.engine;
    // (A connection cut, by the watch or after 取消, is lost.)
    const bool lost = cut != ErrorKind::None || engine.connectionLost(m_db) || engine.isUnreachable(e);
    if (lost) {
        sessionFoundLost(m_db, st);
        // What this run prepared went with the session too: let go of on
        // the connection that lost it, not after a new session is opened.
        quietly([this] {
            m_q = &m_scratch;
            m_kept.reset();
            m_scratch = QSqlQuery(m_db);
            m_ownStatement = false;
        });
    }
    if (engine.reopenAfter(e))
        st.reopen = true;
    noteTransaction(0, false, lost);
    return lost;
}

// After a failed sending: true when the statement is to be sent once more
// on a new session; else false, and it fails, saying why.
bool Run::toSendAgain(int attempt, ErrorKind cut, const QSqlError &e)
{
    ConnectionState &st = *m_state;
    const Backend &engine = *st.engine;
    const bool lost = noteFailure(cut, e);
    if (lost && attempt == 0 && cut == ErrorKind::None && m_options.send == Send::Again && !st.inTransaction()) {
        qCInfo(lcSql, "session lost (%s); sent again on a new session: %s", qUtf8Printable(driverText(e)),
               qUtf8Printable(m_text.simplified().left(200)));
        return true;
    }
    failWith(kindOf(m_db, engine, e, cut, lost), driverText(e));
    return false;
}

bool Run::watchedNext()
{
    m_watching->enter();
    const bool more = m_q->next();
    m_watching->leave();
    return more;
}

bool Run::next()
{
    if (!m_stream) {
        if (!m_ok)
            return false;
        if (m_onWorker || !m_watching)
            return m_q->next();  // rows read already, or a statement ended
        return watchedNext();
    }
    // The next row the worker handed on.
    while (m_chunkRow + 1 >= m_chunkRows)
        if (!takeChunk())
            return false;
    ++m_chunkRow;
    m_streamed->show(&m_chunk, m_chunkRow, m_handedOn++);
    return true;
}

bool Run::takeRows(QVector<QVariant> *cells)
{
    if (!m_stream)
        return false;
    // Moved out of the chunks as they come (the chunks, freed by the worker,
    // hold nothing then).
    const int width = m_streamed->width();
    do {
        QVariant *chunk = m_chunk.data();
        for (int i = (m_chunkRow + 1) * width; i < m_chunkRows * width; ++i)
            cells->append(std::move(chunk[i]));
        m_handedOn += m_chunkRows - (m_chunkRow + 1);
        m_chunkRow = m_chunkRows - 1;
    } while (takeChunk());
    return true;
}

bool Run::takeChunk()
{
    const std::shared_ptr<RowStream> stream = m_stream;
    for (;;) {
        bool taken = false;
        bool finished;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            if (!stream->chunks.empty()) {
                if (!m_chunk.isEmpty() && !stream->finished)
                    stream->spent.push_back(std::move(m_chunk));
                m_chunk = std::move(stream->chunks.front());
                stream->chunks.pop_front();
                taken = true;
            }
            finished = stream->finished;
        }
        if (taken) {
            m_chunkRows = m_chunk.size() / m_streamed->width();
            m_chunkRow = -1;
            return true;
        }
        if (finished) {
            finishJob();
            return false;
        }
        action::wait([stream](int ms) {
            return stream->within(ms, [&] { return !stream->chunks.empty() || stream->finished; });
        }, m_cancel, m_options.longWork);
    }
}

bool Run::end(QString *error)
{
    if (!m_ended) {
        m_ended = true;
        // (Rows the caller did not ask for are not read: the worker stops.)
        if (m_stream) {
            m_stream->done = true;
            finishJob();
        } else if (!m_onWorker)
            endStatement();
    }
    if (!m_ok && error)
        *error = m_error;
    return m_ok;
}

void Run::endStatement()
{
    if (m_statementEnded)
        return;
    m_statementEnded = true;
    if (m_ok) {
        // Reading stopped on an error (a session ended, a statement cut or
        // cancelled) instead of at the end of the rows, or the connection
        // was opened anew meanwhile (the rest of the rows went with the
        // session they came in).
        const Backend &engine = *m_state->engine;
        const QSqlError e = m_q->lastError();
        const ErrorKind cut = m_watching ? m_watching->end() : ErrorKind::None;
        const bool moved = engine.sessionId(m_db) != m_sessionId;
        const bool broken = e.isValid() || cut != ErrorKind::None || moved;
        m_q->finish();
        if (broken) {
            m_ok = false;
            const bool lost = noteFailure(cut, e);
            failWith(kindOf(m_db, engine, e, cut, lost || moved), driverText(e));
        }
    }
    m_watching.reset();
    letGo();
}

// The kept statement is free for the next run. One this run prepared for
// itself alone (planned, or while the kept one was in use) joins the kept
// ones, to go with them (on the connection's thread under a watch, or
// without a round trip with their session): QtSql frees a prepared
// statement on the server as its query goes, a wait on the network that
// must not fall to the thread that drops the run (the GUI thread).
void Run::letGo()
{
    if (!m_state)
        return;
    ConnectionState &st = *m_state;
    const bool live = !st.sessionLost && !st.engine->connectionLost(m_db);
    std::shared_ptr<QSqlQuery> own;
    if (m_kept && m_kept.use_count() == 1)
        own = std::move(m_kept);
    else if (m_ownStatement)
        own = std::make_shared<QSqlQuery>(m_scratch);
    m_q = &m_scratch;
    m_kept.reset();
    m_scratch = QSqlQuery(m_db);
    m_ownStatement = false;
    if (own && live) {
        static std::atomic<quint64> parked{0};
        st.kept.insert(QStringLiteral("\x01own %1").arg(++parked), std::move(own));
    } else if (own) {
        quietly([&own] { own.reset(); });
    }
}

void Run::failWith(ErrorKind kind, const QString &text)
{
    m_ok = false;
    // (After 取消, a session given up or cut, or a wait on a lock given up,
    // is the stop itself: no message blames the server or another
    // workstation for it.)
    QString said = text;
    if (m_stop && m_stop->stopped()
        && (kind == ErrorKind::Unreachable || kind == ErrorKind::NoAnswer || kind == ErrorKind::Locked
            || kind == ErrorKind::Cancelled)) {
        kind = ErrorKind::Cancelled;
        said.clear();
    }
    m_kind = kind;
    // (A failure of the database file itself names the file.)
    m_error = describe(kind, said, m_db.databaseName());
    // (A damaged page met: the connection writes nothing more.)
    if (kind == ErrorKind::Damaged && m_state && m_state->damaged.isEmpty())
        m_state->damaged = said;
    // (Failures are recorded on the thread that asked for the statement.)
    if (m_onWorker)
        m_unrecorded = true;
    else if (!m_options.silent)
        record(m_text, kind, m_error);
}

} // namespace sql
