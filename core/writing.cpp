// Writing: statements that change data or the schema, transactions and
// how a commit whose answer was lost is settled, and the multi-row saves.
// Everything runs through the runner of core/session.h.
#include "core/sqlutil.h"

#include "core/backend.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <mutex>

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

// ---- saves whose outcome the network hid -------------------------------------------

namespace {

// A save whose commit answer was lost and whose outcome the server could
// not tell yet: the server's transaction, and what the save wrote.
struct Open {
    qint64 id = 0;
    qint64 pid = 0;
    QPointer<QObject> owner;
    QString what;
    QString content;
    std::function<void(bool)> settled;
};

// The content of such a save, found stored. When the window that made it was
// gone by then, or was about to drop what it showed (closed, 新增, another
// document loaded), nobody was shown that it is stored: it is kept for the
// lines typed anew in another window, until met. When the window was still
// there, it shows the save stored: the content stands only for the next save
// (a second window that holds the same lines), so that the same content
// saved again later, on purpose, is stored as any save is.
struct Confirmed {
    QString content;
    bool untilMet = false;
};

// What one connection keeps: its unsettled save (one at most: nothing is
// stored on it until that one is settled), and the contents of such saves
// found stored, so that the same content saved again is not stored twice.
struct Kept {
    std::optional<Open> open;
    QVector<Confirmed> confirmed;
};

constexpr int kKeptConfirmed = 16;

// By connection name and database (a connection pointed at another company
// keeps nothing of the first). Saves run on the GUI thread; the lock keeps
// the map whole should a worker ever ask.
std::mutex g_keptMutex;
QHash<QString, Kept> g_kept;

QString keyOf(const QSqlDatabase &db)
{
    return db.connectionName() + QLatin1Char('\n') + db.databaseName();
}

QString earlierUnsettledText(const QString &what, const QString &why)
{
    const QString named = what.isEmpty() ? QStringLiteral("上次的保存") : QStringLiteral("上次保存的%1").arg(what);
    return QStringLiteral("%1在提交时与数据库服务器的连接中断，现在仍无法向服务器确认它是否已经写入，"
                          "本次没有写入任何内容。窗口中的内容仍保留；服务器恢复后请再次保存：程序会先确认上次的结果，"
                          "不会重复写入。")
               .arg(named)
           + (why.isEmpty() ? QString() : QLatin1Char('\n') + why);
}

// For a save of `content`: takes it off the connection's confirmed saves
// (true when it was there), and forgets those that stood for this save only.
bool takeConfirmed(const QSqlDatabase &db, const QString &content)
{
    std::lock_guard<std::mutex> lock(g_keptMutex);
    auto it = g_kept.find(keyOf(db));
    if (it == g_kept.end())
        return false;
    QVector<Confirmed> &confirmed = it->confirmed;
    bool met = false;
    for (int i = 0; i < confirmed.size(); ++i) {
        if (!met && !content.isEmpty() && confirmed.at(i).content == content) {
            met = true;
            confirmed.remove(i--);
        } else if (!confirmed.at(i).untilMet) {
            confirmed.remove(i--);
        }
    }
    return met;
}

// Whether `maker` is `owner` or a window inside it.
bool madeBy(const QObject *maker, const QObject *owner)
{
    for (const QObject *o = maker; o && owner; o = o->parent())
        if (o == owner)
            return true;
    return false;
}

} // namespace

namespace {

bool settleWith(const QObject *owner, bool *ownStored, bool dropping, QString *error, const QSqlDatabase &db)
{
    if (ownStored)
        *ownStored = false;
    if (!db.isValid())
        return true;
    const QString name = keyOf(db);
    Open open;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        auto it = g_kept.find(name);
        if (it == g_kept.end() || !it->open)
            return true;
        open = *it->open;
    }
    QString why;
    const action::Unstoppable asking;
    const std::optional<bool> stored = Backend::of(db).committed(db, open.id, open.pid, &why);
    if (!stored) {
        const QString text = earlierUnsettledText(open.what, why);
        record(QStringLiteral("commit"), ErrorKind::Unsettled, text);
        if (error)
            *error = text;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        g_kept[name].open.reset();
    }
    qCInfo(lcSql, "a save whose outcome was not known is settled: %s (%s)", qUtf8Printable(open.what),
           *stored ? "stored" : "not stored");
    if (ownStored)
        *ownStored = *stored && madeBy(open.owner, owner);
    // The window that made it shows what is stored; the content stays
    // known, for a save of the same from another window.
    const bool shown = open.owner && !dropping;
    if (open.owner && open.settled)
        open.settled(*stored);
    if (*stored && !open.content.isEmpty()) {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        QVector<Confirmed> &confirmed = g_kept[name].confirmed;
        confirmed.append({open.content, !shown});
        while (confirmed.size() > kKeptConfirmed)
            confirmed.removeFirst();
    }
    return true;
}

} // namespace

bool settle(QString *error, const QSqlDatabase &db)
{
    return settleWith(nullptr, nullptr, false, error, db);
}

bool settle_own(const QObject *owner, bool *ownStored, QString *error, const QSqlDatabase &db)
{
    return settleWith(owner, ownStored, false, error, db);
}

bool settle_before_dropping(QString *error, const QSqlDatabase &db)
{
    return settleWith(nullptr, nullptr, true, error, db);
}

bool settle(Save *save, QString *error, const QSqlDatabase &db)
{
    save->storedBefore = false;
    if (!settle(error, db))
        return false;
    save->storedBefore = takeConfirmed(db, save->content);
    return true;
}

Unsettled unsettled_of(const QObject *owner)
{
    if (!owner)
        return {};
    std::lock_guard<std::mutex> lock(g_keptMutex);
    for (auto it = g_kept.cbegin(); it != g_kept.cend(); ++it) {
        if (!it->open || !it->open->owner)
            continue;
        if (madeBy(it->open->owner, owner))
            return {it->open->what, it.key().section(QLatin1Char('\n'), 0, 0)};
    }
    return {};
}

void forget_saves(const QString &connectionName)
{
    std::lock_guard<std::mutex> lock(g_keptMutex);
    for (auto it = g_kept.begin(); it != g_kept.end();)
        it = it.key().section(QLatin1Char('\n'), 0, 0) == connectionName ? g_kept.erase(it) : std::next(it);
}

QString stored_before_text()
{
    return QStringLiteral("这些内容已经保存过：上次保存时与数据库服务器的连接中断，现已向服务器确认已经写入。"
                          "本次没有重复保存！");
}

QString save_failure_text(const QString &failed, const QString &error)
{
    return last_error_kind() == ErrorKind::Unsettled ? error : failed + error;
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

Transaction::Transaction(const QSqlDatabase &db, Save *save) : m_db(db), m_save(save)
{
    const Backend &engine = Backend::of(m_db);
    if (m_save)
        m_save->storedBefore = false;
    // A save before whose outcome was not known: asked first (its window hears it).
    if (m_db.isValid() && !settle(&m_error, m_db))
        return;
    if (takeConfirmed(m_db, m_save ? m_save->content : QString()) && m_save) {
        m_save->storedBefore = true;
        return;
    }
    // Sent once more on a new session when the one it met was lost: nothing was done yet.
    Run begin(m_db, engine.beginStatement(), {}, role(Run::Options::Role::Begin, Send::Again));
    // (Its second result, the transaction's id and server process, read with it.)
    if (begin.ok() && engine.readsTransactionId() && begin.next()) {
        m_id = begin.query().value(0).toLongLong();
        m_pid = begin.query().value(1).toLongLong();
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
        && (kind == ErrorKind::Unreachable || kind == ErrorKind::NoAnswer || kind == ErrorKind::Cancelled) && m_id != 0;
    if (!answerLost) {
        // The server said no (or the session was gone before the commit was sent).
        fail(QStringLiteral("commit"), kind, commit.error());
        Run(m_db, QStringLiteral("rollback"), {}, role(Run::Options::Role::Rollback));
    } else {
        // The server may have committed: asked at once, on a new session
        // (also after 取消: the clerk must hear how it ended).
        QString why;
        const action::Unstoppable asking;
        const std::optional<bool> stored = Backend::of(m_db).committed(m_db, m_id, m_pid, &why);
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
            Open open;
            open.id = m_id;
            open.pid = m_pid;
            if (m_save) {
                open.owner = m_save->owner;
                open.what = m_save->what;
                open.content = m_save->content;
                open.settled = m_save->settled;
            }
            {
                std::lock_guard<std::mutex> lock(g_keptMutex);
                g_kept[keyOf(m_db)].open = std::move(open);
            }
            fail(QStringLiteral("commit"), ErrorKind::Unsettled, describe(ErrorKind::Unsettled, why));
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
    // (On a session that is gone there is nothing to roll back: the runner
    // refuses to send it elsewhere.)
    Run rollback(m_db, QStringLiteral("rollback"), {}, role(Run::Options::Role::Rollback));
}

bool transact(const std::function<bool(QString *error)> &body, QString *error, const QSqlDatabase &db, Save *save)
{
    QString err;
    bool ok;
    {
        Transaction tx(db, save);
        if (tx.storedBefore())
            return true;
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
