// Writing: statements that change data or the schema, transactions and
// how a commit whose answer was lost is settled, and the multi-row saves.
// Everything runs through the runner of core/session.h.
#include "core/sqlutil.h"

#include "core/backend.h"
#include "core/unsettled.h"

#include <algorithm>

namespace sql {

namespace {

// A statement that writes, run once: the rows it changed, -1 when it failed.
int write(const QString &statement, const QVariantList &values, QString *error, const QSqlDatabase &db, Send send,
          bool keep)
{
    Run::Options o;
    o.send = send;
    o.writes = true;
    o.keep = keep;
    Run r(db, statement, values, o);
    const int changed = r.ok() ? qMax(0, r.rowsAffected()) : -1;
    return r.end(error) ? changed : -1;
}

} // namespace

int exec_count(const QString &statement, const QVariantList &values, QString *error, const QSqlDatabase &db,
               Send send)
{
    // A statement run again and again (every batch of a save) is kept.
    return write(statement, values, error, db, send, true);
}

bool exec(const QString &statement, const QVariantList &values, QString *error, const QSqlDatabase &db, Send send)
{
    return write(statement, values, error, db, send, false) >= 0;
}

ErrorKind exec_unless_locked(const QString &statement, const QVariantList &values, QString *error,
                             const QSqlDatabase &db)
{
    Run::Options o;
    o.writes = true;
    o.silent = true;  // recorded below, unless it met a lock
    ErrorKind kind = ErrorKind::None;
    QString failure;
    Backend::of(db).withoutWaiting(db, [&] {
        Run r(db, statement, values, o);
        if (!r.end(&failure))
            kind = r.kind();
        return kind == ErrorKind::None;
    });
    if (kind == ErrorKind::Locked)
        qCInfo(lcSql, "not written now, another workstation is writing: %s", qUtf8Printable(statement.left(200)));
    else if (kind != ErrorKind::None)
        record(statement, kind, failure);
    if (kind != ErrorKind::None && error)
        *error = failure;
    return kind;
}

// ---- transactions ---------------------------------------------------------------

namespace {

Run::Options role(Run::Options::Role r, Send send = Send::Once)
{
    Run::Options o;
    o.role = r;
    o.send = send;
    o.silent = true;
    return o;
}

} // namespace

void Transaction::fail(const QString &statement, ErrorKind kind, const QString &text)
{
    m_error = text;
    record(statement, kind, text);
}

Transaction::Transaction(const QSqlDatabase &db, Save *save, Marked marked) : m_db(db), m_save(save)
{
    const Backend &engine = Backend::of(m_db);
    if (m_save)
        m_save->declined = false;
    // A save before whose outcome was not known: asked first (its window, or
    // the clerk, hears it).
    if (!unsettled::settle_for(m_db, m_save ? m_save->owner : nullptr, &m_error))
        return;
    // One that looks like a save just found stored is made only when the clerk says so.
    if (!unsettled::confirm_likeness(m_db, m_save))
        return;
    // Sent once more on a new session when the one it met was lost: nothing was done yet.
    Run begin(m_db, engine.beginStatement(marked == Marked::Yes), {}, role(Run::Options::Role::Begin, Send::Again));
    // (Its second result, the transaction's id, server process and mark, read with it.)
    if (begin.ok() && engine.readsTransactionId() && begin.next()) {
        const QSqlQuery &q = begin.query();
        m_id = q.value(0).toLongLong();
        m_pid = q.value(1).toLongLong();
        m_began = q.value(2).toString();
        m_mark = q.value(3).toString();
        m_made = q.value(4).toString();
    }
    // (Begun, but a later part of it failed: the runner rolled it back.)
    m_active = begin.end();
    if (!m_active)
        fail(QStringLiteral("begin"), begin.kind(), begin.error());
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
    Run commit(m_db, QStringLiteral("commit"), {}, role(Run::Options::Role::Commit));
    if (commit.end())
        return true;
    const ErrorKind kind = commit.kind();
    // (A commit the user stopped (取消) may have been done all the same: it is
    // settled as one whose answer was lost.)
    const bool answerLost = commit.sent()
        && (kind == ErrorKind::Unreachable || kind == ErrorKind::NoAnswer || kind == ErrorKind::Cancelled)
        && m_id != 0;
    if (!answerLost) {
        // The server said no (or the session was gone before the commit was sent).
        fail(QStringLiteral("commit"), kind, commit.error());
        rollBack();
    } else {
        // The server may have committed: asked at once, from a session of
        // its own (also after 取消: the clerk must hear how it ended).
        QString why;
        const std::optional<bool> stored = unsettled::ask(m_db, {m_mark, m_made, QString(), m_id, m_pid}, &why);
        if (stored && *stored) {
            qCInfo(lcSql, "the answer to a commit was lost; the server says it was committed");
            action::note_write_stored();
            return true;
        }
        if (stored) {
            fail(QStringLiteral("commit"), kind,
                 commit.error() + QStringLiteral("\n（已向服务器确认：本次修改没有写入。）"));
        } else {
            // Kept with the connection until the server can tell: nothing is
            // stored on it before.
            const QString unkept = unsettled::keep(m_db, {m_mark, m_made, QString(), m_id, m_pid}, m_save);
            fail(QStringLiteral("commit"), ErrorKind::Unsettled,
                 describe(ErrorKind::Unsettled, why) + (unkept.isEmpty() ? QString() : QLatin1Char('\n') + unkept));
        }
    }
    if (error)
        *error = m_error;
    return false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    rollBack();
}

void Transaction::rollBack()
{
    // (On a session that is gone there is nothing to roll back: the runner
    // refuses to send it elsewhere. The server may not know yet that it is
    // gone, and hold the transaction's locks meanwhile: it is ended there
    // as soon as the server is reached again.)
    Run rollback(m_db, QStringLiteral("rollback"), {}, role(Run::Options::Role::Rollback));
    if (!rollback.end() && (!rollback.sent() || rollback.kind() != ErrorKind::Other))
        Backend::of(m_db).leftBehind(m_db, m_id, m_pid, m_began);
}

bool transact(const std::function<bool(QString *error)> &body, QString *error, const QSqlDatabase &db, Save *save,
              Marked marked)
{
    QString err;
    bool ok;
    {
        Transaction tx(db, save, marked);
        if (save && save->declined)
            return false;  // the clerk chose so, and was told
        ok = tx.ok() && body(&err) && tx.commit(&err);
        if (!ok && err.isEmpty())
            err = tx.error();
    }
    if (!ok && error)
        *error = err.isEmpty() ? QStringLiteral("数据库语句执行失败") : err;
    return ok;
}

// ---- multi-row saves ---------------------------------------------------------------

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
        const int changed = exec_count(text, bound, error, db);
        if (changed < 0)
            return false;
        if (affected)
            *affected += changed;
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
                 int batch, QString *error, const QSqlDatabase &db, QVariantList *ids)
{
    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')));
    const QString one = placeholders(columns.size());
    if (!ids)
        return runBatches(values, columns.size(), batch, [&](int n) { return head + repeated(one, n); }, error, db);
    // Each batch hands back the identities it made. They are given in the
    // order of the rows (ascending), whatever order the engine returns them in.
    if (batch < 1)
        batch = 1;
    for (int start = 0; start < values.size(); start += batch) {
        const int n = qMin(batch, values.size() - start);
        QVariantList bound;
        bound.reserve(n * columns.size());
        for (int i = 0; i < n; ++i) {
            const Row &r = values.at(start + i);
            for (int c = 0; c < columns.size(); ++c)
                bound << (c < r.size() ? r.at(c) : QVariant());
        }
        Run::Options o;
        o.writes = true;
        o.keep = true;
        Run r(db, head + repeated(one, n) + QStringLiteral(" returning id"), bound, o);
        QVector<qlonglong> made;
        made.reserve(n);
        while (r.ok() && r.next())
            made << r.query().value(0).toLongLong();
        if (!r.end(error))
            return false;
        std::sort(made.begin(), made.end());
        for (qlonglong id : made)
            *ids << id;
    }
    return true;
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

} // namespace sql
