#include "core/sqlutil.h"

#include "core/backend.h"

#include "core/dialogs.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QHash>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>

#include <functional>

Q_LOGGING_CATEGORY(lcSql, "tovan.sql")

namespace sql {

namespace {
thread_local ErrorKind t_lastKind = ErrorKind::None;
thread_local int t_failures = 0;
thread_local QString t_lastFailure;
}

ErrorKind last_error_kind()
{
    return t_lastKind;
}

int failure_count()
{
    return t_failures;
}

QString last_failure()
{
    return t_lastFailure;
}

void log_failure(const QString &statement, const QString &error)
{
    t_lastKind = ErrorKind::Other;
    ++t_failures;
    t_lastFailure = error;
    // Multi-row statements repeat one tuple hundreds of times: the head says enough.
    QString text = statement.simplified();
    if (text.size() > 400)
        text = text.left(400) + QStringLiteral("…");
    qCWarning(lcSql, "%s -- %s", qUtf8Printable(text), qUtf8Printable(error));
}

namespace {

// What the user is told first, before the driver's text, of a failure that
// is no fault of the statement.
QString leadOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Unreachable:
        return QStringLiteral("无法连接数据库服务器（连接已断开或服务器未启动），请稍后再试，窗口中的内容仍保留。");
    case ErrorKind::Timeout:
        return QStringLiteral("等待超过%1秒仍未完成（数据正被其他用户使用，或数据库没有回应），请稍后再试，"
                              "窗口中的内容仍保留。")
            .arg(qMax(1, qRound(Backend::waitBound() / 1000.0)));
    default:
        return QString();
    }
}

// The kind of a failure `e` met on `driver`'s connection; `cut` when the
// connection was cut because the server did not answer in time.
ErrorKind kindOf(const QSqlError &e, const QSqlDriver *driver, bool cut)
{
    const Backend &b = Backend::of(driver);
    if (cut || b.isTimeout(e))
        return ErrorKind::Timeout;
    if (b.isUniqueViolation(e))
        return ErrorKind::Duplicate;
    if (b.isUnreachable(e, driver))
        return ErrorKind::Unreachable;
    return ErrorKind::Other;
}

// The text of a failure: the lead of its kind, then the driver's text.
QString describe(ErrorKind kind, const QString &driverText)
{
    const QString lead = leadOf(kind);
    if (lead.isEmpty())
        return driverText.isEmpty() ? QStringLiteral("数据库语句执行失败") : driverText;
    return driverText.isEmpty() ? lead : lead + QLatin1Char('\n') + driverText;
}

// Logs a failure of `kind` and fills `error`.
void report(const QString &statement, ErrorKind kind, const QString &driverText, QString *error)
{
    const QString text = describe(kind, driverText);
    log_failure(statement, text);
    t_lastKind = kind;
    if (error)
        *error = text;
}

QString errorText(const QSqlError &e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

// Logs the failure of `q` running `statement`, records its kind and fills `error`.
void failed(const QSqlQuery &q, const QString &statement, QString *error, bool cut = false)
{
    report(statement, kindOf(q.lastError(), q.driver(), cut), errorText(q.lastError()), error);
}

// While a statement runs: the busy cursor (the GUI thread's statements), and
// the backend's watch on a server that stops answering.
class Waiting {
public:
    explicit Waiting(const QSqlDriver *driver)
    {
        // (Under long work that shows it already, the cursor is left alone:
        // each change goes to every window.)
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (app && QThread::currentThread() == app->thread()) {
            const QCursor *shown = QGuiApplication::overrideCursor();
            if (!shown || shown->shape() != Qt::WaitCursor)
                m_cursor.emplace();
        }
        m_watch.emplace(driver);
    }
    // Ends the wait: true when the server did not answer in time.
    bool end()
    {
        const bool cut = m_watch->end();
        m_cursor.reset();
        return cut;
    }

private:
    std::optional<BusyCursor> m_cursor;
    std::optional<Backend::Watch> m_watch;
};

} // namespace

// Whether a statement writes rows (the check before a write outside a transaction).
static bool writesRows(const QString &statement)
{
    int i = 0;
    while (i < statement.size() && statement.at(i).isSpace())
        ++i;
    const QStringRef head = statement.midRef(i, 6);
    return head.compare(QLatin1String("insert"), Qt::CaseInsensitive) == 0
        || head.compare(QLatin1String("update"), Qt::CaseInsensitive) == 0
        || head.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
}

// Set on a connection's driver while a Transaction is open on it: the
// session it began in (the transaction checked the database when it began).
static const char *const kInTransaction = "tovan_in_transaction";

static void markTransaction(const QSqlDatabase &db, quint64 session)
{
    if (QSqlDriver *d = db.driver())
        d->setProperty(kInTransaction, session);
}

static quint64 transactionSession(const QSqlDriver *driver)
{
    return driver ? driver->property(kInTransaction).toULongLong() : 0;
}

static bool inTransaction(const QSqlDriver *driver)
{
    return transactionSession(driver) != 0;
}

// ---- prepared statements, kept per connection and session ---------------------
// A bound statement is prepared once per connection and run again with new
// values: on PostgreSQL a prepare and its release are a round trip each.
namespace {

struct Statements {
    const QSqlDriver *driver = nullptr;
    quint64 session = 0;
    QHash<QString, QSqlQuery> byText;
};

constexpr int kMaxStatements = 256;

// Per thread (a connection belongs to the thread that made it); never freed,
// so no statement outlives its driver at exit.
QHash<QString, Statements> &statementCache()
{
    static thread_local QHash<QString, Statements> *cache = new QHash<QString, Statements>;
    return *cache;
}

// Forgets what was prepared on `driver` in sessions other than `session`
// (0: in every session): done before anything else runs in a new session,
// never inside a transaction of it.
void forgetOtherSessions(const QSqlDriver *driver, quint64 session)
{
    for (Statements &s : statementCache())
        if (s.driver == driver && s.session != session) {
            s.byText.clear();
            s.session = session;
        }
}

// The session `driver`'s statements run in now (see Backend::session), with
// what was prepared in an earlier one forgotten. 0 when the connection is
// lost for good (`why` says why), and also when a transaction is open but
// its session is gone: nothing of it may run outside it, on a new session.
quint64 currentSession(const QSqlDriver *driver, QString *why)
{
    const quint64 session = Backend::session(driver, why);
    const quint64 transaction = transactionSession(driver);
    if (session && transaction && session != transaction) {
        *why = QStringLiteral("与数据库服务器的连接已断开，本次操作未完成");
        return 0;
    }
    if (session)
        forgetOtherSessions(driver, session);
    return session;
}

// `driver`'s session is gone: what was prepared in it is forgotten at once
// (no release is sent to a server that has no session for it), and the
// backend knows.
void lost(const QSqlDriver *driver)
{
    forgetOtherSessions(driver, 0);
    Backend::lost(driver);
}

// After a statement failed on `driver`: true (and lost()) when its session is gone.
bool sessionLost(const QSqlDriver *driver, const QSqlError &e)
{
    if (!driver || !Backend::of(driver).isUnreachable(e, driver))
        return false;
    lost(driver);
    return true;
}

// Whether a statement that met a lost session is sent once more on a new
// one: outside a transaction, when it cannot have written anything, and not
// after the server failed to answer in time (that would double the wait).
bool sendAgain(int attempt, const QString &statement, const QSqlDriver *driver, bool cut)
{
    return attempt == 0 && !cut && !inTransaction(driver) && !writesRows(statement);
}

void noteSentAgain(const QString &statement, const QSqlError &e)
{
    qCInfo(lcSql, "session lost (%s); sent again on a new session: %s", qUtf8Printable(errorText(e)),
           qUtf8Printable(statement.simplified().left(200)));
}

// Before a write outside a transaction: the database is still the one opened.
bool writableHere(const QSqlDriver *driver, const QString &statement, QString *error)
{
    if (!writesRows(statement) || !driver || inTransaction(driver))
        return true;
    QString text;
    if (Backend::stillInPlace(driver, &text))
        return true;
    log_failure(statement, text);
    if (error)
        *error = text;
    return false;
}

// The kept statement of `text` on `db` in `session`, or null when there is none yet.
QSqlQuery *kept(const QSqlDatabase &db, const QString &text, quint64 session)
{
    Statements &s = statementCache()[db.connectionName()];
    if (s.driver != db.driver() || s.session != session) {
        s.byText.clear();
        s.driver = db.driver();
        s.session = session;
    }
    auto it = s.byText.find(text);
    if (it == s.byText.end())
        return nullptr;
    // A statement of a driver since gone (a connection of the same name made anew) is dropped.
    if (it->driver() == db.driver())
        return &it.value();
    s.byText.erase(it);
    return nullptr;
}

// Keeps a statement just prepared on `db`.
QSqlQuery *keep(const QSqlDatabase &db, const QString &text, const QSqlQuery &q)
{
    Statements &s = statementCache()[db.connectionName()];
    if (s.byText.size() >= kMaxStatements)
        s.byText.clear();
    return &s.byText.insert(text, q).value();
}

} // namespace

bool exec(QSqlQuery &q, const QString &statement, const QVariantList &values, QString *error)
{
    const QSqlDriver *driver = q.driver();
    for (int attempt = 0;; ++attempt) {
        QString why;
        if (!currentSession(driver, &why)) {
            report(statement, ErrorKind::Unreachable, why, error);
            return false;
        }
        if (!writableHere(driver, statement, error))
            return false;
        bool ok, cut;
        {
            Waiting waiting(driver);
            if (values.isEmpty()) {
                ok = q.exec(statement);
            } else {
                ok = q.prepare(statement);
                if (ok) {
                    for (const QVariant &v : values)
                        q.addBindValue(v);
                    ok = q.exec();
                }
            }
            cut = waiting.end();
        }
        if (ok)
            return true;
        if (sessionLost(driver, q.lastError()) && sendAgain(attempt, statement, driver, cut)) {
            noteSentAgain(statement, q.lastError());
            continue;
        }
        failed(q, statement, error, cut);
        return false;
    }
}

namespace {

// Runs `text` with `values`: a bound statement through the kept statements,
// one without values as it is. The query stays active for its rows.
QSqlQuery *run(const QSqlDatabase &db, const QString &text, const QVariantList &values, QString *error,
               QSqlQuery &scratch)
{
    if (values.isEmpty()) {
        scratch = QSqlQuery(db);
        scratch.setForwardOnly(true);
        return exec(scratch, text, {}, error) ? &scratch : nullptr;
    }
    const QSqlDriver *driver = db.driver();
    for (int attempt = 0;; ++attempt) {
        QString why;
        const quint64 session = currentSession(driver, &why);
        if (!session) {
            report(text, ErrorKind::Unreachable, why, error);
            return nullptr;
        }
        if (!writableHere(driver, text, error))
            return nullptr;
        // A closed connection keeps nothing: the driver says why the statement fails.
        QSqlQuery *q = db.isOpen() ? kept(db, text, session) : nullptr;
        bool ok, cut;
        {
            Waiting waiting(driver);
            if (!q) {
                scratch = QSqlQuery(db);
                scratch.setForwardOnly(true);
                ok = scratch.prepare(text);
                q = ok && db.isOpen() ? keep(db, text, scratch) : &scratch;
            } else {
                ok = true;
            }
            if (ok) {
                for (const QVariant &v : values)
                    q->addBindValue(v);
                ok = q->exec();
            }
            cut = waiting.end();
        }
        if (ok)
            return q;
        // (A kept statement goes with its session: nothing of it is used after that.)
        const QSqlError e = q->lastError();
        const bool gone = Backend::of(driver).isUnreachable(e, driver);
        if (gone && sendAgain(attempt, text, driver, cut)) {
            q->finish();
            lost(driver);
            noteSentAgain(text, e);
            continue;
        }
        failed(*q, text, error, cut);
        q->finish();
        if (gone)
            lost(driver);
        return nullptr;
    }
}

} // namespace

void forget_statements(const QString &connectionName)
{
    statementCache().remove(connectionName);
}

bool exec(const QString &statement, const QVariantList &values, QString *error, const QSqlDatabase &db)
{
    QSqlQuery scratch;
    QSqlQuery *q = run(db, statement, values, error, scratch);
    if (q)
        q->finish();
    return q != nullptr;
}

// After reading every row of `q`: false (the failure reported) when the
// reading stopped on an error instead of at the end.
static bool readToEnd(QSqlQuery &q, const QString &statement, QString *error)
{
    const bool ok = !q.lastError().isValid();
    if (!ok)
        failed(q, statement, error);
    q.finish();
    return ok;
}

std::optional<QVariant> value(const QString &statement, const QVariantList &values, QString *error,
                              const QSqlDatabase &db)
{
    QSqlQuery scratch;
    QSqlQuery *q = run(db, statement, values, error, scratch);
    if (!q)
        return std::nullopt;
    const QVariant v = q->next() ? q->value(0) : QVariant();
    if (!readToEnd(*q, statement, error))
        return std::nullopt;
    return v;
}

QVariant scalar(const QString &statement, const QVariantList &values, const QVariant &fallback,
                const QSqlDatabase &db)
{
    QSqlQuery scratch;
    QSqlQuery *q = run(db, statement, values, nullptr, scratch);
    if (!q)
        return fallback;
    const QVariant v = q->next() ? q->value(0) : fallback;
    q->finish();
    return v;
}

QStringList column(const QString &statement, const QVariantList &values, const QSqlDatabase &db, QString *error)
{
    QStringList out;
    QSqlQuery scratch;
    QSqlQuery *q = run(db, statement, values, error, scratch);
    if (!q)
        return out;
    while (q->next())
        out << q->value(0).toString();
    if (!readToEnd(*q, statement, error))
        out.clear();
    return out;
}

int fetch_all(const QAbstractItemModel *model)
{
    auto *m = const_cast<QAbstractItemModel *>(model);
    while (m->canFetchMore(QModelIndex()))
        m->fetchMore(QModelIndex());
    return model->rowCount();
}

bool fill_model(QSqlQueryModel *model, const QString &statement, const QVariantList &values, QString *error,
                const QSqlDatabase &db)
{
    // Read at once through the connection's kept statements, then handed to
    // the model as its query's rows.
    QSqlRecord record;
    QVector<QVariant> cells;
    if (!read_all(statement, values, &record, &cells, error, db)) {
        model->clear();
        return false;
    }
    model->setQuery(loaded_query(record, cells));
    return true;
}

QVector<Row> rows(const QString &statement, const QVariantList &values, const QSqlDatabase &db, QString *error)
{
    QVector<Row> out;
    QSqlQuery scratch;
    QSqlQuery *q = run(db, statement, values, error, scratch);
    if (!q)
        return out;
    const int n = q->record().count();
    while (q->next()) {
        Row r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r << q->value(i);
        out << r;
    }
    if (!readToEnd(*q, statement, error))
        out.clear();
    return out;
}

bool read_all(const QString &statement, const QVariantList &values, QSqlRecord *record, QVector<QVariant> *cells,
              QString *error, const QSqlDatabase &db)
{
    QSqlQuery scratch;
    QSqlQuery *q = run(db, statement, values, error, scratch);
    if (!q)
        return false;
    *record = q->record();
    const int n = record->count();
    if (q->size() > 0)
        cells->reserve(q->size() * n);
    while (q->next())
        for (int i = 0; i < n; ++i)
            *cells << q->value(i);
    if (!readToEnd(*q, statement, error)) {
        cells->clear();
        return false;
    }
    return true;
}

namespace {

// The driver of rows already read: it tells their number, so the query model
// takes them at once (as it does a server's result) instead of in chunks
// that each grow the grid.
class LoadedDriver : public QSqlDriver {
public:
    bool hasFeature(DriverFeature f) const override { return f == QuerySize; }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        return false;
    }
    void close() override {}
    QSqlResult *createResult() const override { return nullptr; }
};

const QSqlDriver *loadedDriver()
{
    static const LoadedDriver *driver = new LoadedDriver;  // for the whole run
    return driver;
}

// Rows already read (`cells`, row after row), served to the query model as
// the result of its query.
class LoadedRows : public QSqlResult {
public:
    LoadedRows(const QSqlRecord &record, const QVector<QVariant> &cells)
        : QSqlResult(loadedDriver()), m_record(record), m_width(qMax(1, record.count())), m_cells(cells)
    {
        setSelect(true);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override { return m_cells.at(at() * m_width + i); }
    bool isNull(int i) override { return m_cells.at(at() * m_width + i).isNull(); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        if (i < 0 || i >= size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(size() - 1); }
    int size() override { return m_record.isEmpty() ? 0 : m_cells.size() / m_width; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return m_record; }

private:
    QSqlRecord m_record;
    int m_width;
    QVector<QVariant> m_cells;
};

} // namespace

QSqlQuery loaded_query(const QSqlRecord &record, const QVector<QVariant> &cells)
{
    return QSqlQuery(new LoadedRows(record, cells));
}

namespace {

// Ends a transaction on `db` (commit or rollback), within the bound on waiting.
bool endTransaction(QSqlDatabase &db, bool commit, bool *cut)
{
    Waiting waiting(db.driver());
    const bool ok = commit ? db.commit() : db.rollback();
    *cut = waiting.end();
    return ok;
}

} // namespace

Transaction::Transaction(const QSqlDatabase &db) : m_db(db)
{
    // Every transaction of the program writes. Its begin is sent once more
    // on a new session when the session it met was lost: nothing was done yet.
    const QSqlDriver *driver = m_db.driver();
    ErrorKind kind = ErrorKind::Other;
    quint64 session = 0;
    for (int attempt = 0;; ++attempt) {
        QString why;
        session = currentSession(driver, &why);
        if (!session) {
            m_error = why;
            kind = ErrorKind::Unreachable;
            break;
        }
        QSqlError failure;
        bool cut;
        {
            Waiting waiting(driver);
            m_active = Backend::of(m_db).beginWrite(m_db, &m_error, &failure);
            cut = waiting.end();
        }
        if (m_active)
            break;
        kind = kindOf(failure, driver, cut);
        // A session that is gone (also one cut for not answering) is
        // forgotten; only a begin that met a lost one is sent again.
        if (sessionLost(driver, failure) && kind == ErrorKind::Unreachable && attempt == 0) {
            noteSentAgain(QStringLiteral("begin"), failure);
            m_error.clear();
            continue;
        }
        break;
    }
    markTransaction(m_db, m_active ? session : 0);
    if (!m_active) {
        if (m_error.isEmpty() && kind == ErrorKind::Other)
            m_error = QStringLiteral("无法开始事务");
        report(QStringLiteral("begin"), kind, m_error, &m_error);
    }
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit(QString *error)
{
    if (!m_active) {
        if (error)
            *error = m_error;
        return false;
    }
    m_active = false;
    const QSqlDriver *driver = m_db.driver();
    const quint64 began = transactionSession(driver);
    markTransaction(m_db, 0);
    // A session other than the one the transaction began in has no
    // transaction: a commit there would say yes to nothing.
    QString why;
    if (Backend::session(driver, &why) != began) {
        report(QStringLiteral("commit"), ErrorKind::Unreachable,
               why.isEmpty() ? QStringLiteral("与数据库服务器的连接已断开，本次操作未完成") : why, &m_error);
        if (error)
            *error = m_error;
        return false;
    }
    bool cut;
    if (!endTransaction(m_db, true, &cut)) {
        const QSqlError e = m_db.lastError();
        const ErrorKind kind = kindOf(e, m_db.driver(), cut);
        report(QStringLiteral("commit"), kind, errorText(e), &m_error);
        sessionLost(m_db.driver(), e);
        endTransaction(m_db, false, &cut);
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

void Transaction::rollback()
{
    if (m_active) {
        bool cut;
        endTransaction(m_db, false, &cut);
        m_active = false;
        markTransaction(m_db, 0);
    }
}

QString placeholders(int n)
{
    QString s = QStringLiteral("(");
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s + QLatin1Char(')');
}

// Runs `values` through statements of at most `batch` rows each: `statementFor(n)`
// gives the text for n rows (each row a tuple of `width` placeholders).
// `affected` (when given) gets the rows the statements changed, summed.
static bool runBatches(const QVector<Row> &values, int width, int batch,
                       const std::function<QString(int)> &statementFor, QString *error, const QSqlDatabase &db,
                       int *affected = nullptr)
{
    if (affected)
        *affected = 0;
    if (batch < 1)
        batch = 1;
    int preparedRows = 0;
    QString text;
    for (int start = 0; start < values.size(); start += batch) {
        const int n = qMin(batch, values.size() - start);
        if (n != preparedRows) {
            text = statementFor(n);
            preparedRows = n;
        }
        QVariantList bound;
        bound.reserve(n * width);
        for (int i = 0; i < n; ++i) {
            const Row &r = values.at(start + i);
            for (int c = 0; c < width; ++c)
                bound << (c < r.size() ? r.at(c) : QVariant());
        }
        QSqlQuery scratch;
        QSqlQuery *q = run(db, text, bound, error, scratch);
        if (!q)
            return false;
        if (affected)
            *affected += qMax(0, q->numRowsAffected());
        q->finish();
    }
    return true;
}

static QString repeated(const QString &tuple, int n)
{
    QStringList tuples;
    tuples.reserve(n);
    for (int i = 0; i < n; ++i)
        tuples << tuple;
    return tuples.join(QLatin1Char(','));
}

bool insert_rows(const QString &table, const QStringList &columns, const QVector<Row> &values,
                 int batch, QString *error, const QSqlDatabase &db)
{
    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')));
    const QString one = placeholders(columns.size());
    return runBatches(values, columns.size(), batch, [&](int n) { return head + repeated(one, n); }, error, db);
}

bool update_rows_by_id(const QString &table, const QString &idColumn, const QStringList &columns,
                       const QVector<ColumnKind> &kinds, const QVector<Row> &values, int batch,
                       QString *error, const QSqlDatabase &db)
{
    QStringList sets;
    for (int c = 0; c < columns.size(); ++c)
        sets << QStringLiteral("%1=v.column%2").arg(columns.at(c)).arg(c + 2);
    QStringList tupleParts;
    const Backend &backend = Backend::of(db);
    tupleParts << backend.typedParam(ColumnKind::Int);
    for (int c = 0; c < columns.size(); ++c)
        tupleParts << backend.typedParam(kinds.value(c, ColumnKind::Text));
    const QString tuple = QLatin1Char('(') + tupleParts.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString setList = sets.join(QLatin1Char(','));
    return runBatches(values, columns.size() + 1, batch, [&](int n) {
        return QStringLiteral("update %1 set %2 from (values %3) as v where %1.%4=v.column1")
            .arg(table, setList, repeated(tuple, n), idColumn);
    }, error, db);
}

bool update_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QStringList &columns, const QVector<ColumnKind> &kinds, const QVector<Row> &values,
                            int batch, int *matched, QString *error, const QSqlDatabase &db)
{
    QStringList sets;
    for (int c = 0; c < columns.size(); ++c)
        sets << QStringLiteral("%1=v.column%2").arg(columns.at(c)).arg(c + 3);
    const Backend &backend = Backend::of(db);
    QStringList tupleParts{backend.typedParam(ColumnKind::Int), backend.typedParam(ColumnKind::Int)};
    for (int c = 0; c < columns.size(); ++c)
        tupleParts << backend.typedParam(kinds.value(c, ColumnKind::Text));
    const QString tuple = QLatin1Char('(') + tupleParts.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString setList = sets.join(QLatin1Char(','));
    int count = 0;
    const bool ok = runBatches(values, columns.size() + 2, batch, [&](int n) {
        return QStringLiteral("update %1 set %2 from (values %3) as v where %1.%4=v.column1 and %1.%5=v.column2")
            .arg(table, setList, repeated(tuple, n), idColumn, versionColumn);
    }, error, db, &count);
    if (matched)
        *matched = count;
    return ok;
}

bool delete_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QVector<Row> &idVersions, int batch, int *matched, QString *error,
                            const QSqlDatabase &db)
{
    const QString one = QStringLiteral("(%1=? and %2=?)").arg(idColumn, versionColumn);
    int count = 0;
    const bool ok = runBatches(idVersions, 2, batch, [&](int n) {
        QStringList parts;
        parts.reserve(n);
        for (int i = 0; i < n; ++i)
            parts << one;
        return QStringLiteral("delete from %1 where %2").arg(table, parts.join(QStringLiteral(" or ")));
    }, error, db, &count);
    if (matched)
        *matched = count;
    return ok;
}

bool changed_rows(const QString &table, const QString &idColumn, const QString &versionColumn,
                  const QVector<Row> &idVersions, int batch, QVariantList *changed, QString *error,
                  const QSqlDatabase &db)
{
    if (batch < 1)
        batch = 1;
    QHash<qlonglong, qlonglong> current;
    for (int start = 0; start < idVersions.size(); start += batch) {
        QVariantList ids;
        for (int i = start; i < qMin(idVersions.size(), start + batch); ++i)
            ids << idVersions.at(i).value(0);
        QString err;
        const QVector<Row> found =
            rows(QStringLiteral("select %1,%2 from %3 where %1 in %4").arg(idColumn, versionColumn, table,
                                                                          placeholders(ids.size())),
                 ids, db, &err);
        if (!err.isEmpty()) {
            if (error)
                *error = err;
            return false;
        }
        for (const Row &r : found)
            current.insert(r.value(0).toLongLong(), r.value(1).toLongLong());
    }
    for (const Row &r : idVersions) {
        const auto it = current.constFind(r.value(0).toLongLong());
        if (it == current.constEnd() || it.value() != r.value(1).toLongLong())
            *changed << r.value(0);
    }
    return true;
}

bool delete_rows_in(const QString &table, const QString &column, const QVariantList &values, int batch,
                    QString *error, const QSqlDatabase &db)
{
    if (batch < 1)
        batch = 1;
    for (int start = 0; start < values.size(); start += batch) {
        const QVariantList part = values.mid(start, batch);
        if (!exec(QStringLiteral("delete from %1 where %2 in %3").arg(table, column, placeholders(part.size())), part,
                  error, db))
            return false;
    }
    return true;
}

bool transact(const std::function<bool(QString *error)> &body, QString *error, const QSqlDatabase &db)
{
    QString err;
    bool ok;
    {
        Transaction tx(db);
        ok = tx.ok() && body(&err) && tx.commit(&err);
        if (!ok && err.isEmpty())
            err = tx.error();
    }
    if (!ok && error)
        *error = err.isEmpty() ? QStringLiteral("数据库语句执行失败") : err;
    return ok;
}

Where &Where::add(const QString &condition, const QVariantList &values)
{
    m_parts << condition;
    m_values += values;
    return *this;
}

Where &Where::addIf(bool when, const QString &condition, const QVariantList &values)
{
    return when ? add(condition, values) : *this;
}

Where &Where::equals(const QString &expr, const QVariant &value)
{
    if (value.isNull() || value.toString().isEmpty())
        return *this;
    return add(expr + QStringLiteral("=?"), {value});
}

Where &Where::contains(const QString &expr, const QString &keyword)
{
    if (keyword.isEmpty())
        return *this;
    return add(Backend::configured().likeCondition(expr), {like_pattern(keyword)});
}

QString Where::sql(const QString &lead) const
{
    if (m_parts.isEmpty())
        return QString();
    return QLatin1Char(' ') + lead + QLatin1Char(' ') + m_parts.join(QStringLiteral(" and "));
}

} // namespace sql
