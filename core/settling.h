#pragma once
// Saves: the transaction that holds one, and the saves whose outcome the
// network hid (settled in settling.cpp).
#include "core/connection.h"
#include "core/sqlerror.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class QObject;

namespace sql {

using Row = QVariantList;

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

// Runs `body` inside one transaction: commits when it returns true, rolls
// back otherwise. `error` gets the body's or the database's reason. With a
// Save: false without running `body` when the clerk chose not to store it
// (save->declined; they were told, `error` is empty).
bool transact(const std::function<bool(QString *error)> &body, QString *error = nullptr,
              const QSqlDatabase &db = connection(), Save *save = nullptr, Marked marked = Marked::Yes);


} // namespace sql
