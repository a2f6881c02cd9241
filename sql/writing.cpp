// Writing: statements that change data or the schema, and the multi-row
// saves, inside the caller's transaction (settling.h). Everything runs
// through the runner of sql/session.h.
#include "sql/sql.h"

#include "sql/backend.h"

#include <algorithm>

namespace sql {

namespace {

// A statement that writes, run once: the rows it changed, -1 when it failed.
int write(const QString &statement, const QVariantList &values, QString *error, const QSqlDatabase &db, Send send,
          bool keep)
{
    // The runner is told the statement writes, so it is sent again on a new session only as `send`
    // allows. `keep` decides whether its prepared statement is kept for the next call with the
    // same text.
    Run::Options o;
    o.send = send;
    o.writes = true;
    o.keep = keep;
    Run r(db, statement, values, o);
    // The count is read before end(), while the run still holds its result, and a negative count
    // on success becomes 0. end() has the last word: when it reports a failure the count is
    // dropped and -1 returned.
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
    // Any count of 0 or more is success, so a write that matched no row still returns true.
    return write(statement, values, error, db, send, false) >= 0;
}

ErrorKind exec_unless_locked(const QString &statement, const QVariantList &values, QString *error,
                             const QSqlDatabase &db)
{
    Run::Options o;
    o.writes = true;
    // Silent, so a Locked failure never grows failure_count(); the caller keeps the write for
    // later.
    o.silent = true;  // recorded below, unless it met a lock
    ErrorKind kind = ErrorKind::None;
    QString failure;
    // The callback reports success back to withoutWaiting; `kind` and `failure` are captured so
    // the outcome can be told after it returns.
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
    // `error` is filled for every failure, Locked included, though only the other kinds were
    // recorded.
    if (kind != ErrorKind::None && error)
        *error = failure;
    return kind;
}

// ---- multi-row saves ---------------------------------------------------------------

// The values of rows `start` to `start + n` of `values`, `width` to a row
// (missing ones null), in order.
static QVariantList boundOf(const QVector<Row> &values, int start, int n, int width)
{
    // Each row is padded with nulls or cut to `width`: width 3 and row {a,b} bind a, b, null; row
    // {a,b,c,d} binds a, b, c.
    QVariantList bound;
    bound.reserve(n * width);
    for (int i = 0; i < n; ++i) {
        const Row &r = values.at(start + i);
        for (int c = 0; c < width; ++c)
            bound << (c < r.size() ? r.at(c) : QVariant());
    }
    return bound;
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
    // A batch below 1 is taken as 1 so the loop always advances.
    if (batch < 1)
        batch = 1;
    int preparedRows = 0;
    QString text;
    for (int start = 0; start < values.size(); start += batch) {
        const int n = qMin(batch, values.size() - start);
        // The text is rebuilt only when the batch size changes. For 2500 rows in batches of 1000,
        // the sizes are 1000, 1000 and 500, so the text is built twice and the kept statement is
        // reused for the second batch.
        if (n != preparedRows) {
            text = statementFor(n);
            preparedRows = n;
        }
        // The first failing batch stops the rest; what earlier batches wrote stays in the caller's
        // transaction for it to roll back.
        const int changed = exec_count(text, boundOf(values, start, n, width), error, db);
        if (changed < 0)
            return false;
        if (affected)
            *affected += changed;
    }
    return true;
}

// For example, "(?,?)" with n 3 gives "(?,?),(?,?),(?,?)"; with n 0 it gives an empty text.
static QString repeated(const QString &tuple, int n, const QString &between = QStringLiteral(","))
{
    QStringList tuples;
    tuples.reserve(n);
    for (int i = 0; i < n; ++i)
        tuples << tuple;
    return tuples.join(between);
}

bool insert_rows(const QString &table, const QStringList &columns, const QVector<Row> &values,
                 int batch, QString *error, const QSqlDatabase &db, QVariantList *ids)
{
    // Table and column names are put into the text as given, not bound; only the values are
    // placeholders.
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
        Run::Options o;
        o.writes = true;
        o.keep = true;
        Run r(db, head + repeated(one, n) + QStringLiteral(" returning id"), boundOf(values, start, n, columns.size()),
              o);
        // Each batch has its own statement with "returning id", read row by row; a run that failed
        // skips the loop and end() reports it.
        QVector<qlonglong> made;
        made.reserve(n);
        while (r.ok() && r.next())
            made << r.query().value(0).toLongLong();
        // On failure, `ids` already holds the identities of the batches before it.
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
    // Each new value sits two places after its column index, because the first two values of a
    // tuple are the id and the version: columns {name, price} give
    // "name=v.column3,price=v.column4".
    QStringList sets;
    for (int c = 0; c < columns.size(); ++c)
        sets << QStringLiteral("%1=v.column%2").arg(columns.at(c)).arg(c + 3);
    const Backend &backend = Backend::of(db);
    // The id and the version are typed as integers; a column beyond `kinds` is typed as text.
    QStringList tupleParts{backend.typedParam(ColumnKind::Int), backend.typedParam(ColumnKind::Int)};
    for (int c = 0; c < columns.size(); ++c)
        tupleParts << backend.typedParam(kinds.value(c, ColumnKind::Text));
    const QString tuple = QLatin1Char('(') + tupleParts.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString setList = sets.join(QLatin1Char(','));
    // Each tuple is two values wider than `columns`, and `matched` sums the rows every batch
    // updated.
    return runBatches(values, columns.size() + 2, batch, [&](int n) {
        return QStringLiteral("update %1 set %2 from (values %3) as v where %1.%4=v.column1 and %1.%5=v.column2")
            .arg(table, setList, repeated(tuple, n), idColumn, versionColumn);
    }, error, db, matched);
}

bool delete_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QVector<Row> &idVersions, int batch, int *matched, QString *error,
                            const QSqlDatabase &db)
{
    // Each row becomes one "(id=? and ver=?)" joined by " or ". Only its first two cells are
    // bound, because the width is 2.
    const QString one = QStringLiteral("(%1=? and %2=?)").arg(idColumn, versionColumn);
    return runBatches(idVersions, 2, batch, [&](int n) {
        return QStringLiteral("delete from %1 where %2").arg(table, repeated(one, n, QStringLiteral(" or ")));
    }, error, db, matched);
}

bool changed_rows(const QString &table, const QString &idColumn, const QString &versionColumn,
                  const QVector<Row> &idVersions, int batch, QVariantList *changed, QString *error,
                  const QSqlDatabase &db)
{
    if (batch < 1)
        batch = 1;
    // The current version of every id found, read batch by batch, is then compared with the
    // version given.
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
        // rows() is empty both for no match and for a failure; only the error text tells them
        // apart.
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
        // A missing id and a different version are both changes. For example, given (5, 3), a row
        // 5 now at version 4 or gone lists 5; a row 5 still at version 3 does not.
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
        // The last part may be shorter, and its placeholders follow its own size. An empty
        // `values` sends no statement and returns true.
        const QVariantList part = values.mid(start, batch);
        if (!exec(QStringLiteral("delete from %1 where %2 in %3").arg(table, column, placeholders(part.size())), part,
                  error, db))
            return false;
    }
    return true;
}

} // namespace sql
