#pragma once
// The room sql/: where the data lives and how each engine is driven, and
// the life of a statement. The settings of database.ini (dbconfig.h), the
// backend (backend.h: what differs between SQLite and PostgreSQL, each in
// its engine's file), the connections (connection.h, and opening them:
// opening.h), the one runner every statement goes through (session.h,
// watched by watch.h), the failures it tells (sqlerror.h), and the helpers
// below. It may use waits/ (the action's wait, stopping, work off the GUI
// thread) and process/; the saves whose outcome is not known are settling/'s,
// above it, which the runner knows only as statements that begin and commit.
//
// The SQL helpers every window uses: reads (reading.cpp), writes and the
// multi-row saves (writing.cpp), and the conditions of a filtered query
// (sql.cpp); the transactions that hold the saves are in settling.h. All
// of them run through the one runner of sql/session.h.
#include "sql/column_kind.h"
#include "sql/connection.h"
#include "sql/session.h"
#include "sql/sqlerror.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace sql {

using Row = QVariantList;

// Every helper below runs its statements through the runner: a bound
// statement is prepared once per session and kept; reads may be sent again
// on a new session, a write only when its caller says so (Send). A failure
// fills `error` with what happened in Chinese first, then the driver's text.

// Runs a statement that writes (or changes the schema), its values bound in
// order. `send`: whether it may be sent again on a new session.
bool exec(const QString &statement, const QVariantList &values = {}, QString *error = nullptr,
          const QSqlDatabase &db = connection(), Send send = Send::Once);
// The same, with the rows it changed (-1 when it failed).
int exec_count(const QString &statement, const QVariantList &values, QString *error = nullptr,
               const QSqlDatabase &db = connection(), Send send = Send::Once);
// A write that may as well be made later: runs `statement` as exec() does,
// but without waiting on a lock another workstation holds
// (Backend::withoutWaiting). None when it was written. Meeting such a lock
// it fails at once with Locked, not recorded as a failed statement (the
// caller keeps what it writes for later); any other failure is recorded as
// exec() records it, `error` saying why.
ErrorKind exec_unless_locked(const QString &statement, const QVariantList &values, QString *error = nullptr,
                             const QSqlDatabase &db = connection());

// Every row of a read, handed to `row` one after another as they come; true
// when the read reached its end (a read broken part-way fails, `error`
// saying why, after `row` saw the rows that came).
bool read(const QString &statement, const QVariantList &values, const std::function<void(const QSqlQuery &)> &row,
          QString *error = nullptr, const QSqlDatabase &db = connection());

// As read(), for rows that only fill the caller's own containers: `row`
// runs where the rows are read (for the GUI thread, on the connection's
// worker while the GUI thread waits), so it may touch nothing else.
bool fill(const QString &statement, const QVariantList &values, const std::function<void(const QSqlQuery &)> &row,
          QString *error = nullptr, const QSqlDatabase &db = connection());

// A fill begun now and ended by end(): for the GUI thread the worker reads
// the rows into the caller's containers while this thread goes on (a window
// builds itself meanwhile). Until end() the caller touches neither those
// containers nor the connection: a statement meanwhile would wait for the
// fill to end. Let go of before end(), it ends then.
class Filling {
public:
    Filling(const QString &statement, const QVariantList &values, std::function<void(const QSqlQuery &)> row,
            const QSqlDatabase &db = connection());
    ~Filling();
    Filling(const Filling &) = delete;
    Filling &operator=(const Filling &) = delete;
    // Waits for the rest of the rows as any action waits: true when the read
    // reached its end (as fill() says).
    bool end(QString *error = nullptr);

private:
    std::function<void(const QSqlQuery &)> m_row;
    std::unique_ptr<Run> m_run;
    bool m_ok = false;
    QString m_error;
};

// Lets go of texts that fill() read from `db`, on its worker after the
// statement in hand, and returns at once: the worker made them, and its next
// read takes their memory again (handed back from the GUI thread, twenty
// thousand goods cost it milliseconds, and that read as many more). Off the
// GUI thread, at once.
void release_read(QStringList &&texts, const QSqlDatabase &db = connection());
// The same for rows that read_all() read.
void release_rows(QVector<QVariant> &&cells, const QSqlDatabase &db = connection());

// The first column of the first row (an invalid QVariant when there is no
// row); nothing when the statement fails, with `error` saying why. The
// program's reads of one value go through it: a failed read is never a value.
std::optional<QVariant> value(const QString &statement, const QVariantList &values, QString *error,
                              const QSqlDatabase &db = connection());

// The first column of every row as text (null as empty): a long list read
// without a value list per row. Empty when the statement fails, with `error`
// saying why (and failure_count() grown).
QStringList column(const QString &statement, const QVariantList &values = {},
                   const QSqlDatabase &db = connection(), QString *error = nullptr);

// Every row of a model (a query model fetches in chunks of 256 on SQLite):
// fetches to the end and returns the row count. A fetch that brings no row
// ends it, whatever the model says of more (a query model without columns,
// as after a failed read, says so for ever).
int fetch_all(const QAbstractItemModel *model);
// Runs `statement` (values bound) through the kept statements and hands
// every row to `model` at once; on failure the model is cleared and `error`
// says why. `rows`, when given, gets the rows as read, row after row (none
// on failure), shared with the model.
bool fill_model(QSqlQueryModel *model, const QString &statement, const QVariantList &values, QString *error = nullptr,
                const QSqlDatabase &db = connection(), QVector<QVariant> *rows = nullptr);
// Hands rows read by read_all() to `model` (as fill_model does once it has
// read them); the rows it showed before are let go of on the worker of `db`.
void load_model(QSqlQueryModel *model, const QSqlRecord &record, const QVector<QVariant> &cells,
                const QSqlDatabase &db = connection());

// Every row of a statement, each as a list of column values. Empty when the
// statement fails, with `error` saying why (and failure_count() grown).
QVector<Row> rows(const QString &statement, const QVariantList &values = {},
                  const QSqlDatabase &db = connection(), QString *error = nullptr);

// Every row of a statement read at once: the shape of the result (its
// columns' names and types) in `record`, the values in `cells`, row after row
// (record->count() a row). False (with `error`) when the statement fails.
bool read_all(const QString &statement, const QVariantList &values, QSqlRecord *record, QVector<QVariant> *cells,
              QString *error = nullptr, const QSqlDatabase &db = connection());

// A query holding `cells` (rows of the shape `record`, one after another)
// for a query model: all its rows at once, nothing asked of a database.
QSqlQuery loaded_query(const QSqlRecord &record, const QVector<QVariant> &cells);

// A long read (a report over years): as read(), planned for its own values,
// and the busy dialog, whose 取消 stops the statement on the server, shows
// after 0.3 s. Stopped by the user, it fails with an error of kind Cancelled.
bool read_long(const QString &statement, const QVariantList &values,
               const std::function<void(const QSqlQuery &)> &row, QString *error = nullptr,
               const QSqlDatabase &db = connection());

// Inserts `values` (one list per row, in `columns` order) with multi-row
// "insert … values (…),(…)" statements of at most `batch` rows each.
// Runs inside whatever transaction the caller holds. `ids`, when given, gets
// the identity (column `id`) of each row made, in the order of `values`.
bool insert_rows(const QString &table, const QStringList &columns, const QVector<Row> &values,
                 int batch, QString *error = nullptr, const QSqlDatabase &db = connection(),
                 QVariantList *ids = nullptr);

// Updates rows that still carry the version they were read with, `batch`
// rows per statement: update T set c1=v.column3,… from (values (id,ver,c1,…),…)
// as v where T.id=v.column1 and T.ver=v.column2. Each row of `values` is the
// id, the version read, then the new values of `columns` (`kinds` gives the
// kind of each column: PostgreSQL needs the values list typed; a column
// without one is taken as text). `matched` gets the number of rows updated: fewer than
// the rows given means that some row was changed or deleted elsewhere since
// it was read (the caller rolls back). Runs inside the caller's transaction.
bool update_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QStringList &columns, const QVector<ColumnKind> &kinds, const QVector<Row> &values,
                            int batch, int *matched, QString *error = nullptr,
                            const QSqlDatabase &db = connection());

// Deletes rows that still carry the version they were read with; each row of
// `idVersions` is an id and a version. `matched` gets the number of rows
// deleted, as for update_rows_by_version.
bool delete_rows_by_version(const QString &table, const QString &idColumn, const QString &versionColumn,
                            const QVector<Row> &idVersions, int batch, int *matched, QString *error = nullptr,
                            const QSqlDatabase &db = connection());

// The ids among `idVersions` (id, version read) whose row is gone or carries
// another version now, in the order given. False when the reading fails.
bool changed_rows(const QString &table, const QString &idColumn, const QString &versionColumn,
                  const QVector<Row> &idVersions, int batch, QVariantList *changed, QString *error = nullptr,
                  const QSqlDatabase &db = connection());

// Deletes the rows whose `column` is one of `values`, `batch` values per
// statement. Runs inside whatever transaction the caller holds.
bool delete_rows_in(const QString &table, const QString &column, const QVariantList &values, int batch,
                    QString *error = nullptr, const QSqlDatabase &db = connection());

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
