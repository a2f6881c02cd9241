#include "core/sqlutil.h"

#include "core/backend.h"

#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QHash>
#include <QSqlRecord>
#include <QSqlResult>

#include <functional>

Q_LOGGING_CATEGORY(lcSql, "tovan.sql")

namespace sql {

namespace {
thread_local ErrorKind t_lastKind = ErrorKind::None;
}

ErrorKind last_error_kind()
{
    return t_lastKind;
}

void log_failure(const QString &statement, const QString &error)
{
    t_lastKind = ErrorKind::Other;
    // Multi-row statements repeat one tuple hundreds of times: the head says enough.
    QString text = statement.simplified();
    if (text.size() > 400)
        text = text.left(400) + QStringLiteral("…");
    qCWarning(lcSql, "%s -- %s", qUtf8Printable(text), qUtf8Printable(error));
}

static QString errorText(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("数据库语句执行失败");
    return text;
}

// Logs the failure of `q` running `statement`, records its kind and fills `error`.
static void failed(const QSqlQuery &q, const QString &statement, QString *error)
{
    const QString text = errorText(q);
    log_failure(statement, text);
    if (Backend::of(q.driver()).isUniqueViolation(q.lastError()))
        t_lastKind = ErrorKind::Duplicate;
    if (error)
        *error = text;
}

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

// Set on a connection's driver while a Transaction is open on it (the
// transaction checked the database when it began).
static const char *const kInTransaction = "tovan_in_transaction";

static void markTransaction(const QSqlDatabase &db, bool open)
{
    if (QSqlDriver *d = db.driver())
        d->setProperty(kInTransaction, open);
}

bool exec(QSqlQuery &q, const QString &statement, const QVariantList &values, QString *error)
{
    if (writesRows(statement) && q.driver() && !q.driver()->property(kInTransaction).toBool()) {
        QString text;
        if (!Backend::stillInPlace(q.driver(), &text)) {
            log_failure(statement, text);
            if (error)
                *error = text;
            return false;
        }
    }
    bool ok;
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
    if (!ok)
        failed(q, statement, error);
    return ok;
}

// ---- prepared statements, kept per connection ---------------------------------
// A bound statement is prepared once per connection and run again with new
// values: on PostgreSQL a prepare and its release are a round trip each.
namespace {

struct Statements {
    const QSqlDriver *driver = nullptr;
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

// The prepared statement of `text` on `db`, preparing it when it is new.
// Null (with the error filled) when the statement does not prepare.
QSqlQuery *prepared(const QSqlDatabase &db, const QString &text, QString *error)
{
    if (!db.isOpen()) {
        // Let the driver say why: a query on a closed connection fails with the reason.
        static thread_local QSqlQuery *closed = nullptr;
        delete closed;
        closed = new QSqlQuery(db);
        closed->setForwardOnly(true);
        if (!closed->prepare(text)) {
            failed(*closed, text, error);
            return nullptr;
        }
        return closed;
    }
    Statements &s = statementCache()[db.connectionName()];
    if (s.driver != db.driver()) {
        s.byText.clear();
        s.driver = db.driver();
    }
    auto it = s.byText.find(text);
    if (it != s.byText.end()) {
        // A statement of a driver since gone (a connection of the same name made anew) is dropped.
        if (it->driver() == db.driver())
            return &it.value();
        s.byText.erase(it);
    }
    if (s.byText.size() >= kMaxStatements)
        s.byText.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(text)) {
        failed(q, text, error);
        return nullptr;
    }
    return &s.byText.insert(text, q).value();
}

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
    if (writesRows(text) && db.driver() && !db.driver()->property(kInTransaction).toBool()) {
        QString reason;
        if (!Backend::stillInPlace(db.driver(), &reason)) {
            log_failure(text, reason);
            if (error)
                *error = reason;
            return nullptr;
        }
    }
    QSqlQuery *q = prepared(db, text, error);
    if (!q)
        return nullptr;
    for (const QVariant &v : values)
        q->addBindValue(v);
    if (!q->exec()) {
        failed(*q, text, error);
        q->finish();
        return nullptr;
    }
    return q;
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
    q->finish();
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
    QSqlQuery q(db);
    if (!exec(q, statement, values, error)) {
        model->clear();
        return false;
    }
    model->setQuery(q);
    fetch_all(model);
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
    q->finish();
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
    q->finish();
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

Transaction::Transaction(const QSqlDatabase &db) : m_db(db)
{
    // Every transaction of the program writes.
    m_active = Backend::of(m_db).beginWrite(m_db, &m_error);
    markTransaction(m_db, m_active);
    if (!m_active) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("无法开始事务");
        log_failure(QStringLiteral("begin"), m_error);
    }
}

Transaction::~Transaction()
{
    if (m_active) {
        m_db.rollback();
        markTransaction(m_db, false);
    }
}

bool Transaction::commit(QString *error)
{
    if (!m_active) {
        if (error)
            *error = m_error;
        return false;
    }
    m_active = false;
    markTransaction(m_db, false);
    if (!m_db.commit()) {
        m_error = m_db.lastError().text().trimmed();
        log_failure(QStringLiteral("commit"), m_error);
        m_db.rollback();
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

void Transaction::rollback()
{
    if (m_active) {
        m_db.rollback();
        m_active = false;
        markTransaction(m_db, false);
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
                       const QStringList &types, const QVector<Row> &values, int batch,
                       QString *error, const QSqlDatabase &db)
{
    QStringList sets;
    for (int c = 0; c < columns.size(); ++c)
        sets << QStringLiteral("%1=v.column%2").arg(columns.at(c)).arg(c + 2);
    QStringList tupleParts;
    const Backend &backend = Backend::of(db);
    tupleParts << backend.typedParam(QStringLiteral("int"));
    for (int c = 0; c < columns.size(); ++c)
        tupleParts << backend.typedParam(c < types.size() ? types.at(c) : QString());
    const QString tuple = QLatin1Char('(') + tupleParts.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString setList = sets.join(QLatin1Char(','));
    return runBatches(values, columns.size() + 1, batch, [&](int n) {
        return QStringLiteral("update %1 set %2 from (values %3) as v where %1.%4=v.column1")
            .arg(table, setList, repeated(tuple, n), idColumn);
    }, error, db);
}

bool update_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QStringList &columns, const QStringList &types, const QVector<Row> &values,
                            int batch, int *matched, QString *error, const QSqlDatabase &db)
{
    QStringList sets;
    for (int c = 0; c < columns.size(); ++c)
        sets << QStringLiteral("%1=v.column%2").arg(columns.at(c)).arg(c + 3);
    const Backend &backend = Backend::of(db);
    QStringList tupleParts{backend.typedParam(QStringLiteral("int")), backend.typedParam(QStringLiteral("int"))};
    for (int c = 0; c < columns.size(); ++c)
        tupleParts << backend.typedParam(c < types.size() ? types.at(c) : QString());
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
