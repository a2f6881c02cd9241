#pragma once
// Small helpers over QtSql: bound statements, scalars, a transaction guard and
// the multi-row insert/update used by every multi-row save.
#include "core/column_kind.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

#include <QLoggingCategory>

// Every failed statement is logged here with its text and the driver's error.
Q_DECLARE_LOGGING_CATEGORY(lcSql)

namespace sql {

using Row = QVariantList;

// Logs a failed statement (the helpers below do it themselves).
void log_failure(const QString &statement, const QString &error);

// What kind of failure a helper met, beside the error text it filled in.
enum class ErrorKind {
    None,         // nothing failed yet on this thread
    Duplicate,    // a unique index refused a second row with the same key
    Unreachable,  // the database server could not be reached, or the session was lost
    Timeout,      // the statement waited longer than it may (Backend::waitBound)
    Other,        // any other failure
};
// The kind of the last failure met by the helpers of this namespace on this
// thread: right after a helper reported failure, the kind of that failure.
ErrorKind last_error_kind();

// How many failed statements the helpers met on this thread so far, and the
// error text of the last one: work that reads through helpers whose lists
// are empty on failure (a window filling its lists) compares the count
// before and after, and stops with the text when it grew.
int failure_count();
QString last_failure();
// The same for one piece of work: whether a statement failed since it was made.
class FailureWatch {
public:
    FailureWatch() : m_start(failure_count()) {}
    bool failed() const { return failure_count() != m_start; }
    // The last failure's text (when failed()).
    QString error() const { return last_failure(); }
private:
    int m_start;
};

// The bound statements below are prepared once per connection and kept, and
// prepared again on a new server session (one that replaced a lost one); a
// connection that is closed or removed must first forget its statements
// (core/connection does so for every connection it closes).
//
// A statement that meets a lost session outside a transaction, and cannot
// have written anything (a read, the begin of a transaction), is sent once
// more on a new session; anything else fails with the reason. Every
// statement shows the busy cursor while it runs, and gives up after a bound
// (Backend::waitBound): its error text then says so in Chinese first, as it
// does for a server that cannot be reached.
void forget_statements(const QString &connectionName);

// Prepares `statement`, binds `values` in order and runs it. On failure returns
// false and, when given, fills `error` with the driver's text.
bool exec(QSqlQuery &q, const QString &statement, const QVariantList &values = {}, QString *error = nullptr);
bool exec(const QString &statement, const QVariantList &values = {}, QString *error = nullptr,
          const QSqlDatabase &db = QSqlDatabase::database());

// The first column of the first row (an invalid QVariant when there is no
// row); nothing when the statement fails, with `error` saying why. The
// program's reads of one value go through it: a failed read is never a value.
std::optional<QVariant> value(const QString &statement, const QVariantList &values, QString *error,
                              const QSqlDatabase &db = QSqlDatabase::database());

// First column of the first row, or `fallback` when there is no row or the
// statement fails: for checks where a failure needs no answer of its own
// (tests, benchmarks); the program reads through value().
QVariant scalar(const QString &statement, const QVariantList &values = {}, const QVariant &fallback = {},
                const QSqlDatabase &db = QSqlDatabase::database());

// The first column of every row as text (null as empty): a long list read
// without a value list per row. Empty when the statement fails, with `error`
// saying why (and failure_count() grown).
QStringList column(const QString &statement, const QVariantList &values = {},
                   const QSqlDatabase &db = QSqlDatabase::database(), QString *error = nullptr);

// Every row of a model (a query model fetches in chunks of 256 on SQLite):
// fetches to the end and returns the row count.
int fetch_all(const QAbstractItemModel *model);
// Runs `statement` (values bound) through the kept statements and hands
// every row to `model` at once; on failure the model is cleared and `error`
// says why.
bool fill_model(QSqlQueryModel *model, const QString &statement, const QVariantList &values, QString *error = nullptr,
                const QSqlDatabase &db = QSqlDatabase::database());

// Every row of a statement, each as a list of column values. Empty when the
// statement fails, with `error` saying why (and failure_count() grown).
QVector<Row> rows(const QString &statement, const QVariantList &values = {},
                  const QSqlDatabase &db = QSqlDatabase::database(), QString *error = nullptr);

// Every row of a statement read at once: the shape of the result (its
// columns' names and types) in `record`, the values in `cells`, row after row
// (record->count() a row). False (with `error`) when the statement fails.
bool read_all(const QString &statement, const QVariantList &values, QSqlRecord *record, QVector<QVariant> *cells,
              QString *error = nullptr, const QSqlDatabase &db = QSqlDatabase::database());

// A query holding `cells` (rows of the shape `record`, one after another)
// for a query model: all its rows at once, nothing asked of a database.
QSqlQuery loaded_query(const QSqlRecord &record, const QVector<QVariant> &cells);

// Begins a transaction on construction; rolls back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase &db = QSqlDatabase::database());
    ~Transaction();
    bool ok() const { return m_active; }
    bool commit(QString *error = nullptr);
    void rollback();
    QString error() const { return m_error; }
private:
    QSqlDatabase m_db;
    bool m_active = false;
    QString m_error;
    Q_DISABLE_COPY(Transaction)
};

// Inserts `values` (one list per row, in `columns` order) with multi-row
// "insert … values (…),(…)" statements of at most `batch` rows each.
// Runs inside whatever transaction the caller holds.
bool insert_rows(const QString &table, const QStringList &columns, const QVector<Row> &values,
                 int batch, QString *error = nullptr, const QSqlDatabase &db = QSqlDatabase::database());

// Updates rows by their id, `batch` rows per statement:
// update T set c1=v.column2,… from (values (id,c1,…),…) as v where T.id=v.column1.
// Each row of `values` is the id followed by the new values of `columns`.
// `kinds` gives the kind of each column of `columns` (PostgreSQL needs the
// values list typed; a column without one is taken as text).
bool update_rows_by_id(const QString &table, const QString &idColumn, const QStringList &columns,
                       const QVector<ColumnKind> &kinds, const QVector<Row> &values, int batch,
                       QString *error = nullptr, const QSqlDatabase &db = QSqlDatabase::database());

// Updates rows that still carry the version they were read with, `batch`
// rows per statement: update T set c1=v.column3,… from (values (id,ver,c1,…),…)
// as v where T.id=v.column1 and T.ver=v.column2. Each row of `values` is the
// id, the version read, then the new values of `columns` (`kinds` as for
// update_rows_by_id). `matched` gets the number of rows updated: fewer than
// the rows given means that some row was changed or deleted elsewhere since
// it was read (the caller rolls back). Runs inside the caller's transaction.
bool update_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QStringList &columns, const QVector<ColumnKind> &kinds, const QVector<Row> &values,
                            int batch, int *matched, QString *error = nullptr,
                            const QSqlDatabase &db = QSqlDatabase::database());

// Deletes rows that still carry the version they were read with; each row of
// `idVersions` is an id and a version. `matched` gets the number of rows
// deleted, as for update_rows_by_version.
bool delete_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QVector<Row> &idVersions, int batch, int *matched, QString *error = nullptr,
                            const QSqlDatabase &db = QSqlDatabase::database());

// The ids among `idVersions` (id, version read) whose row is gone or carries
// another version now, in the order given. False when the reading fails.
bool changed_rows(const QString &table, const QString &idColumn, const QString &versionColumn,
                  const QVector<Row> &idVersions, int batch, QVariantList *changed, QString *error = nullptr,
                  const QSqlDatabase &db = QSqlDatabase::database());

// Deletes the rows whose `column` is one of `values`, `batch` values per
// statement. Runs inside whatever transaction the caller holds.
bool delete_rows_in(const QString &table, const QString &column, const QVariantList &values, int batch,
                    QString *error = nullptr, const QSqlDatabase &db = QSqlDatabase::database());

// Runs `body` inside one transaction: commits when it returns true, rolls
// back otherwise. `error` gets the body's or the database's reason.
bool transact(const std::function<bool(QString *error)> &body, QString *error = nullptr,
              const QSqlDatabase &db = QSqlDatabase::database());

// Placeholders "(?,?,…)" for `n` values.
QString placeholders(int n);

// The optional conditions of a filtered query, with their values bound in
// order. Parts whose filter is empty are left out.
class Where {
public:
    // A condition with its values, always applied.
    Where &add(const QString &condition, const QVariantList &values = {});
    // A condition applied only when `when` holds.
    Where &addIf(bool when, const QString &condition, const QVariantList &values = {});
    // "expr = ?" unless `value` is empty (an unchosen filter).
    Where &equals(const QString &expr, const QVariant &value);
    // `expr` holds `keyword` anywhere, whatever the case, with %, _ and \ in
    // the keyword matching themselves; nothing for an empty keyword.
    Where &contains(const QString &expr, const QString &keyword);

    bool isEmpty() const { return m_parts.isEmpty(); }
    // " where a and b" (or " and a and b" with `lead` "and"); empty when no part applies.
    QString sql(const QString &lead = QStringLiteral("where")) const;
    const QVariantList &values() const { return m_values; }

private:
    QStringList m_parts;
    QVariantList m_values;
};

} // namespace sql
