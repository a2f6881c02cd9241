#pragma once
// The room settling/: saves, and the settling of those whose outcome the
// network hid. The transaction a save runs in (Transaction, transact), what
// a window tells of its save (Save), and the few moments at which the
// windows, the login and the program's end settle the saves whose commit
// answer was lost (this file); the one list where such a save's state lives
// (settling.cpp); and the record that keeps them beside system.ini
// (record.h). It may use sql/ (the runner for the begin and the commit, the
// backend to ask the server how a save ended), waits/ and process/ (the
// dialogs, the record's files).
//
// Such a save stays unsettled on its connection (not its window), and
// nothing is stored on that connection before it is settled by its own mark.
// How it is asked after, what the windows do meanwhile and how the record
// is kept: docs/unknown-saves.md.
#include "sql/connection.h"
#include "sql/sqlerror.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class QObject;

namespace sql {

// ---- the save ---------------------------------------------------------------------

// One save as a window makes it, handed to the transaction that writes it.
struct Save {
    // The window saving.
    QObject *owner = nullptr;
    // What it writes, in the clerk's words: the words that name it when its
    // outcome is told ("单号shd20260305-1-3（客户东方超市，3行明细）").
    QString what;
    // For a save of new records only: the same for the same party, date and
    // lines in any order, whoever types them; a save of such a likeness is
    // asked about as docs/unknown-saves.md says. Empty (a save that sets a
    // state): never compared.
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
QString likeness_of(const QString &head, const QVector<QVariantList> &rows);

// What a window says of a save that failed: `failed` (what it says when
// nothing was stored, e.g. "保存失败，本单未写入：") and the reason; the
// reason alone when it is not known whether anything was stored (the
// failure's kind is Unsettled).
QString save_failure_text(const QString &failed, const QString &error);

// Whether a transaction leaves its mark (Backend::beginStatement): every
// save does; only the schema's own, on a database that may not hold the
// marks' table yet, does not (a commit of it whose answer was lost is asked
// by its id alone).
enum class Marked { Yes, No };

// Begins a transaction on construction; rolls back on destruction unless
// committed. A save on the connection whose outcome was not known is settled
// first (and nothing begins while the server cannot tell). With a Save of a
// likeness: nothing begins when the clerk chose not to store it again
// (Save::declined). A commit whose outcome cannot be learnt leaves the save
// unsettled on the connection.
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

// ---- settling -----------------------------------------------------------------------

// Before a save of `owner` (the window saving, or null) on `db`, also one
// that reads before its transaction begins: the saves on `db` whose outcome
// was not known, and the owner's own wherever it waits, are settled first,
// asking the server. False while the server cannot tell yet (or one it
// never can is the one the owner shows), `error` saying so: nothing may be
// stored. `ownStored`: whether the owner's last save (or that of a window
// inside it) was found stored since its last save, now or before, so that
// the owner, left with nothing to write, may say its save is done.
bool settle_before_saving(const QObject *owner, QString *error, bool *ownStored = nullptr,
                          const QSqlDatabase &db = connection());

// Before `owner` drops what it shows (closed, 新增, another document): its
// last save, when its outcome is not known, is settled first (found stored,
// the clerk is told by name). While the server cannot tell, `dropAnyway` is
// asked with the words that name it: true, the window drops it and its
// outcome is told by name once known. False when the window keeps it.
bool settle_before_dropping(const QObject *owner, const std::function<bool(const QString &what)> &dropAnyway);

// Before 删除 or 撤销 in `owner`: its last save, when its outcome is not
// known, is settled first (found stored, its rows show as stored and are
// deleted as any stored row). False when it cannot be settled yet:
// `error` says why, in words for `action` ("删除", "撤销"), and nothing may change.
bool settle_before_removing(const QObject *owner, const QString &action, QString *error);

// At login: the saves of `db`'s database that an earlier run (or another
// copy of the program in the same folder, ended since) left unsettled in
// the file beside system.ini are asked after now and told by name; one the
// server cannot tell yet stays unsettled on the connection, one it never
// can is told and set aside. A file that cannot be read is said by name.
void settle_kept(const QSqlDatabase &db);

// At the program's end: every save still unsettled is asked after once
// more (those the server can tell are settled). The words of those left;
// `unkept` gets those of them that the file beside system.ini could not take
// (yet), `why` saying why: they do not outlive the program.
QStringList settle_at_end(QStringList *unkept, QString *why);

// The words of every save still unsettled.
QStringList unsettled_saves();

// The file that keeps the unsettled saves, beside system.ini.
QString kept_saves_file();

// Forgets what a connection kept of its saves (it is gone for good: a
// connection of its own name is never made again). The file stays.
void forget_saves(const QString &connectionName);

} // namespace sql
