#pragma once
// The SQL helpers every window uses: reads (reading.cpp), writes,
// transactions and the multi-row saves (writing.cpp), and the conditions of
// a filtered query (sqlutil.cpp). All of them run through the one runner of
// core/session.h.
#include "core/column_kind.h"
#include "core/connection.h"
#include "core/session.h"
#include "core/sqlerror.h"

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

class QObject;

namespace sql {

using Row = QVariantList;

// Every helper below runs its statements through the one runner
// (core/session.h): a bound statement is prepared once per session and kept;
// the reads may be sent again on a new session when theirs was lost, a
// write only when its caller says so (Send::Again: it stores the same when
// it runs twice). A failure fills `error` with what happened in Chinese
// first, then the driver's text.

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

// ---- saves whose outcome the network hid ----------------------------------------
//
// When the answer to a save's commit is lost and the server cannot be asked
// yet how it ended, the save stays unsettled: the connection keeps it (not
// the window that made it), and nothing is stored on that connection before
// it is settled. It is settled by its own identity, the server's transaction
// (asked from a session of its own), never by comparing what it wrote with
// other saves; a settlement never stands in for a save of anything else.
// While it is unsettled it is asked after in the background as well, so the
// outcome is known at the first moment the server answers; and it is kept,
// owner-only, in a file beside system.ini, so that it outlives the program
// and is settled at the next login on the workstation. One the server can
// never tell about (an id it never gave or no longer remembers) is told
// once, by name, set aside in a file beside that one, and waited for no more.
//
// Once known: the window that still shows it shows what is stored. A save
// that no window shows any more (closed, 新增, another document loaded) is
// told to the clerk at once, by name ("上次保存的单号…（客户…，3行明细）已确认写入"
// or "…确认没有写入，请重新录入。"); when it was stored, a new document of the same
// party, date and lines saved after it is stored only when the clerk says so.

// One save as a window makes it, handed to the transaction that writes it.
struct Save {
    // The window saving.
    QObject *owner = nullptr;
    // What it writes, in the clerk's words: the words that name it when its
    // outcome is told ("单号shd20260305-1-3（客户东方超市，3行明细）").
    QString what;
    // For a save of new records only (a new note or order, new rows): the
    // same for the same party, date and lines in any order, whoever types
    // them. A save of such a likeness after one found stored that no window
    // showed is stored only after the clerk's word. Empty (a save that sets a
    // state: settings, write-offs, audits, edits, deletions, imports): never
    // compared.
    QString likeness;
    // Run on the owner, while it still shows the save, once the outcome is
    // known (true: stored): the owner shows what is stored.
    std::function<void(bool stored)> settled;
    // Whether the owner shows what it saved; when not (an import), the
    // outcome is told by name even while the owner is open.
    bool shown = true;
    // Set by the transaction: the clerk chose not to store this save, which
    // looks like one just found stored (they were told; nothing was run).
    bool declined = false;
};

// The likeness of new records: `head` (what they are and whose) and their
// rows, in any order.
QString likeness_of(const QString &head, const QVector<Row> &rows);

// Settles the save of `db`'s connection whose outcome is not known, asking
// the server: true when there is none or it is settled now (its window shows
// how it ended, or the clerk was told); false while the server still cannot
// tell, `error` saying so. Every transaction settles first; a window whose
// save reads before its transaction begins settles before it reads.
bool settle(QString *error = nullptr, const QSqlDatabase &db = connection());

// The same, for a save that `owner` is about to make: `ownStored` tells
// whether the last save of the owner (or of a window inside it), whose
// outcome was not known, was found stored since its last save (settled now,
// or before in the background), so that the owner, left with nothing to
// write, may say its save is done. (Found not stored, nothing of it is,
// whatever the owner shows now.)
bool settle_own(const QObject *owner, bool *ownStored, QString *error = nullptr,
                const QSqlDatabase &db = connection());
// The same, for a window about to drop what it shows (closed, 新增, another
// document loaded): found stored, the clerk is told by name.
bool settle_before_dropping(QString *error = nullptr, const QSqlDatabase &db = connection());
// Before 删除 or 撤销 in `owner`: its last save, when its outcome is not
// known, is settled first (found stored, its rows show as stored and are
// deleted as any stored row). False when it cannot be settled yet:
// `error` says why, in words for `action` ("删除", "撤销"), and nothing may change.
bool settle_before_removing(const QObject *owner, const QString &action, QString *error);

// What the unsettled save made by `owner` (or a window inside it) wrote, in
// the clerk's words, and the connection it waits on; empty when none.
struct Unsettled {
    QString what;
    QString connectionName;
};
Unsettled unsettled_of(const QObject *owner);
// `owner` drops what it showed of its unsettled save (the clerk chose to,
// closing it or starting another document): once known, the outcome is told
// to the clerk by name instead of shown there.
void release_unsettled(const QObject *owner);
// The words of every save still unsettled (for the program's end).
QStringList unsettled_saves();
// Those of them that the file beside system.ini could not take (yet), and
// why: they do not outlive the program.
QStringList unsettled_not_kept(QString *why = nullptr);
// Asks once more now after every unsettled save of the program's open
// connections (the program's end): those the server can tell are settled.
void settle_all();

// The saves of `db`'s database that an earlier run of the program left
// unsettled on this workstation (kept in the file beside system.ini), and
// those of another copy of the program in the same folder that has ended
// since (one still running keeps its own): each is asked after now and its
// outcome told by name; one the server cannot tell yet stays unsettled on
// the connection, one it never can is told and set aside. A file of
// unsettled saves that cannot be read is said by name. At login.
void settle_kept(const QSqlDatabase &db);

// The file that keeps the unsettled saves, beside system.ini.
QString kept_saves_file();

// Forgets what a connection kept of its saves (it is gone for good: a
// connection of its own name is never made again). The file stays.
void forget_saves(const QString &connectionName);

// What a window says of a save that failed: `failed` (what it says when
// nothing was stored, e.g. "保存失败，本单未写入：") and the reason; the
// reason alone when it is not known whether anything was stored (the
// failure's kind is Unsettled).
QString save_failure_text(const QString &failed, const QString &error);

// Begins a transaction on construction; rolls back on destruction unless
// committed. A save on the connection whose outcome was not known is settled
// first (and nothing begins while the server cannot tell). With a Save of a
// likeness: nothing begins when the clerk chose not to store it again
// (Save::declined). A commit whose outcome cannot be learnt leaves the save
// unsettled on the connection.
// Whether a transaction leaves its mark (Backend::beginStatement): every
// save does; only the schema's own, on a database that may not hold the
// marks' table yet, does not (a commit of it whose answer was lost is asked
// by its id alone).
enum class Marked { Yes, No };

class Transaction {
public:
    explicit Transaction(const QSqlDatabase &db = connection(), Save *save = nullptr, Marked marked = Marked::Yes);
    ~Transaction();
    bool ok() const { return m_active; }
    // Commits. A commit whose answer was lost is settled with the server at
    // once: true when it was committed after all; false, `error` saying
    // whether nothing was stored or (kind Unsettled, the save kept on the
    // connection) it cannot be told yet.
    bool commit(QString *error = nullptr);
    void rollback();
    QString error() const { return m_error; }
private:
    void fail(const QString &statement, ErrorKind kind, const QString &text);
    // Rolls back what the transaction began (see rollback()).
    void rollBack();
    QSqlDatabase m_db;
    Save *m_save = nullptr;
    bool m_active = false;
    // What the begin read: the transaction's id, its server process and the
    // start of that process, its mark and when it was made.
    qint64 m_id = 0;
    qint64 m_pid = 0;
    QString m_began, m_mark, m_made;
    QString m_error;
    Q_DISABLE_COPY(Transaction)
};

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

// Runs `body` inside one transaction: commits when it returns true, rolls
// back otherwise. `error` gets the body's or the database's reason. With a
// Save: false without running `body` when the clerk chose not to store it
// (save->declined; they were told, `error` is empty).
bool transact(const std::function<bool(QString *error)> &body, QString *error = nullptr,
              const QSqlDatabase &db = connection(), Save *save = nullptr, Marked marked = Marked::Yes);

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
