// The SQLite engine: one database file per logical name in the configured
// folder, written under a temporary name and renamed when complete.
#include "core/backend_engines.h"

#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/session.h"
#include "core/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace engines;

namespace {

// Fills in the device and inode numbers of the named file from stat(), and returns false with both
// outputs untouched when stat fails, for example when the file is gone. The pair names the file
// itself rather than its path, so a different file put under the same path normally gives a
// different pair.
bool fileIdentity(const QString &file, qulonglong *device, qulonglong *inode)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    *device = static_cast<qulonglong>(st.st_dev);
    *inode = static_cast<qulonglong>(st.st_ino);
    return true;
}

// Removes a SQLite database file with its journal files.
void removeSqliteFiles(const QString &file)
{
    // The empty suffix removes the database file itself. The others are the rollback journal, the
    // write-ahead log and its shared-memory index. Removing a file that is not there just returns
    // false, which is ignored, so any of them may be absent.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Builds SQL fragments in SQLite's dialect, sorts driver errors by SQLite result code, and
// creates, copies, drops and lists databases as files in the configured folder. It holds no state
// of its own, so the single shared instance serves every connection.
class SqliteBackend final : public Backend {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    // round() reads the double as its decimal digits (323.895 gives 323.9),
    // as the program does.
    QString roundTo(const QString &expr, int decimals) const override
    {
        // For example, roundTo("price", 2) gives round(price,2).
        return QStringLiteral("round(%1,%2)").arg(expr).arg(decimals);
    }
    QString dayDiff(const QString &from, const QString &to) const override
    {
        // The later date comes first in the subtraction, so the result is positive when to is
        // after from. Rounding turns fractional Julian days from times of day into whole days
        // before the cast.
        return QStringLiteral("cast(round(julianday(%2)-julianday(%1)) as integer)").arg(from, to);
    }
    QString addDays(const QString &dateExpr, const QString &daysExpr) const override
    {
        // SQLite date modifiers are strings such as '5 days', so the day count is concatenated
        // with ' days'. A count of -3 gives '-3 days' and moves back. The parentheses make an
        // expression like n+1 concatenate as a whole.
        return QStringLiteral("date(%1,(%2)||' days')").arg(dateExpr, daysExpr);
    }
    // The cast truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
    QString truncInt(const QString &expr) const override { return QStringLiteral("cast(%1 as integer)").arg(expr); }
    QString asDecimal(const QString &expr) const override { return QStringLiteral("cast(%1 as real)").arg(expr); }
    QString lastChars(const QString &expr, int n) const override
    {
        // A negative start counts from the end, so lastChars(x, 3) gives substr(x,-3), the last
        // three characters.
        return QStringLiteral("substr(%1,-%2)").arg(expr).arg(n);
    }
    QString leadingCode(const QString &expr) const override
    {
        // Takes the text before the first hyphen as a number. For '12-abc', instr gives 3,
        // substr(x,1,2) gives '12', and the cast gives 12. With no hyphen, instr gives 0, the
        // length becomes -1, nothing precedes position 1, and casting the empty text gives 0.
        return QStringLiteral("cast(substr(%1,1,instr(%1,'-')-1) as integer)").arg(expr);
    }
    // SQLite binds by the value's own type, so every column kind uses the same plain positional
    // placeholder.
    QString typedParam(ColumnKind) const override { return QStringLiteral("?"); }

    // Put before a query, this returns SQLite's plan for it instead of its rows.
    QString explainPrefix() const override { return QStringLiteral("explain query plan "); }
    // SQLite sorts missing values first in ascending order anyway.
    QString nullsFirstKey(const QString &column) const override { return column; }
    // With autoincrement, ids of deleted rows are never handed out again, not even the highest
    // one.
    QString identityColumn() const override { return QStringLiteral("integer primary key autoincrement"); }
    QString moneyType() const override { return QStringLiteral("real"); }
    QString floatType() const override { return QStringLiteral("real"); }
    // Always refuses. It leaves the table unchanged and reports the table, column and wanted type
    // in the error.
    bool changeColumnType(QSqlDatabase, const QString &table, const QString &column, const QString &type,
                          QString *error) const override
    {
        setError(error, QStringLiteral("SQLite 数据库不能改变列 %1.%2 的类型为 %3").arg(table, column, type));
        return false;
    }
    // For table orders and column ver, the trigger is named tr_orders_ver. The is comparison
    // treats two nulls as equal, so a null version that stays null still counts as unchanged, and
    // coalesce then makes it 1.
    QStringList rowVersionTrigger(const QString &table, const QString &column) const override
    {
        // Fires once per updated row; the inner update does not fire it again
        // (SQLite's recursive triggers are off), and an update that sets the
        // version itself is left alone.
        return {QStringLiteral("create trigger tr_%1_%2 after update on %1 for each row when new.%2 is old.%2 "
                               "begin update %1 set %2=coalesce(old.%2,0)+1 where rowid=new.rowid; end")
                    .arg(table, column)};
    }

    // Begin immediate takes the write lock at the start, so a clash with another writer shows up
    // at begin, after the busy timeout, rather than partway through the work.
    QString beginStatement() const override { return QStringLiteral("begin immediate"); }
    // There is no transaction id to read, and committed() below ignores the ids it is given.
    bool readsTransactionId() const override { return false; }
    // A commit on a file never loses its answer.
    std::optional<bool> committed(QSqlDatabase, qint64, qint64, QString *why) const override
    {
        // Gives no answer, with the reason set, so callers must handle the outcome as unknown.
        setError(why, QStringLiteral("无法确认"));
        return std::nullopt;
    }
    // No key serialization is done here. It reports success and leaves the output untouched.
    bool serializeKey(const QString &, QString *, QSqlDatabase) const override { return true; }

    bool isUniqueViolation(const QSqlError &error) const override
    {
        // The driver reports the primary result code (19, SQLITE_CONSTRAINT) for
        // every kind of constraint, or the extended one (2067 unique, 1555 primary
        // key) when extended codes are on; the text tells which constraint failed.
        const QString code = error.nativeErrorCode();
        if (code == QLatin1String("2067") || code == QLatin1String("1555"))
            return true;
        const QString text = error.databaseText();
        // The text decides only under the primary code 19. A NOT NULL or CHECK failure carries the
        // same code with different text, so it returns false.
        return code == QLatin1String("19")
            && (text.contains(QLatin1String("UNIQUE constraint failed"))
                || text.contains(QLatin1String("PRIMARY KEY constraint failed")));
    }
    bool isLockTimeout(const QSqlError &error) const override
    {
        // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes: the busy
        // timeout ran out while another connection held the file.
        const int code = error.nativeErrorCode().toInt();
        // The low byte of an extended code is its primary code. For example, 517 & 0xff is 5
        // (busy). A code that is not numeric converts to 0 and does not match.
        return (code & 0xff) == 5 || (code & 0xff) == 6;
    }
    bool isCancelled(const QSqlError &error) const override
    {
        return error.nativeErrorCode().toInt() == 9;  // SQLITE_INTERRUPT
    }
    // A local file has no server, so it is never unreachable and never loses its connection, and
    // every connection reports the same session id, 1.
    bool isUnreachable(const QSqlError &) const override { return false; }
    bool connectionLost(const QSqlDatabase &) const override { return false; }
    qint64 sessionId(const QSqlDatabase &) const override { return 1; }
    // (A file opens or fails at once.)
    bool waitedOut(qint64) const override { return false; }
    // Nothing needs lifting, because the wait bound is applied as the busy timeout when the file
    // is opened.
    bool liftWaitBound(QSqlDatabase, QString *) const override { return true; }
    // No server-side watch exists. ask() reports Working for any watch it is given.
    bool watched(const QSqlDatabase &, Watched *) const override { return false; }
    ServerSays ask(const Watched &, int) const override { return ServerSays::Working; }
    // The returned function interrupts whatever statement runs on this connection. The statement
    // then fails with code 9, which isCancelled recognises. With no driver, or a handle of another
    // type, it returns a no-op, so callers can always call the result.
    std::function<void()> canceller(const QSqlDatabase &db) const override
    {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return [] {};
        // The handle QVariant holds the sqlite3 pointer by value, and constData points at that
        // pointer. The lambda keeps the raw pointer, which is only usable while this connection
        // stays open.
        sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData());
        return [h] { sqlite3_interrupt(h); };
    }

    QStringList indexNames(const QSqlDatabase &db, QString *error) const override
    {
        // Includes the indexes SQLite creates on its own for unique constraints, named
        // sqlite_autoindex_….
        return sql::column(QStringLiteral("select name from sqlite_master where type='index'"), {}, db, error);
    }
    QStringList tableNames(const QSqlDatabase &db, QString *error) const override
    {
        // Includes SQLite's internal sqlite_sequence table once any autoincrement table exists.
        return sql::column(QStringLiteral("select name from sqlite_master where type='table'"), {}, db, error);
    }
    QStringList columnNames(const QSqlDatabase &db, const QString &table, QString *error) const override
    {
        return sql::column(QStringLiteral("select name from pragma_table_info(?) order by cid"), {table}, db, error);
    }
    bool hasTable(const QSqlDatabase &db, const QString &name, QString *error) const override
    {
        const std::optional<QVariant> count =
            sql::value(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {name},
                       error, db);
        // A failed query yields no value and is treated as "no such table".
        return count && count->toInt() > 0;
    }
    // Records the path and a "device:inode" text such as "2049:1234567", so stillInPlace() can
    // later tell whether the same file is still there. When stat fails, the state is left empty
    // and the later check is skipped.
    void identify(const QSqlDatabase &db, const QString &, sql::ConnectionState &state) const override
    {
        // The file as opened: its device and inode.
        qulonglong device = 0, inode = 0;
        const QString file = db.databaseName();
        if (!fileIdentity(file, &device, &inode))
            return;
        state.opened = file;
        state.identity = QStringLiteral("%1:%2").arg(device).arg(inode);
    }
    bool stillInPlace(const QSqlDatabase &, sql::ConnectionState &state, QString *error) const override
    {
        // Nothing was recorded, so there is nothing to compare against.
        if (state.opened.isEmpty())
            return true;
        qulonglong device = 0, inode = 0;
        // A deleted file makes stat fail. A file put in its place has a different identity. Both
        // cases report the file as gone.
        if (fileIdentity(state.opened, &device, &inode)
            && state.identity.toString() == QStringLiteral("%1:%2").arg(device).arg(inode))
            return true;
        setError(error, goneMessage(QDir::toNativeSeparators(state.opened)));
        return false;
    }

    QString physicalName(const DbConfig &config, const QString &name) const override
    {
        return config.sqliteFile(name);
    }
    bool open(QSqlDatabase &db, const DbConfig &config, const QString &name) const override
    {
        const QString file = config.sqliteFile(name);
        db.setDatabaseName(file);
        // An unknown company must not turn into a new empty file, not even when
        // something later asks the closed connection to open itself.
        if (!QFileInfo::exists(file)) {
            // Returns false with the connection unopened, but it is already pointed at the path
            // read-only.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            return false;
        }
        // waitBound() becomes the busy timeout in milliseconds. A locked file is retried for that
        // long before SQLITE_BUSY, which isLockTimeout recognises.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Backend::waitBound()));
        if (!db.open())
            return false;
        // Reports read years of lines: a page cache of 64 MB, the file mapped
        // (no read call per page), and sorts and groupings kept in memory.
        for (const char *pragma : {"pragma journal_mode=wal", "pragma synchronous=normal", "pragma cache_size=-65536",
                                   "pragma mmap_size=268435456", "pragma temp_store=memory"})
            sql::exec(QLatin1String(pragma), {}, nullptr, db);
        return true;
    }
    void openNowhere(QSqlDatabase &db, const DbConfig &config) const override
    {
        // The connection points at a path under .none in the data folder with the read-only flag,
        // so opening it cannot create a file there.
        db.setDatabaseName(QDir(config.path).absoluteFilePath(QStringLiteral(".none/none.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    bool exists(const DbConfig &config, const QString &name, QString *) const override
    {
        // Only the final file counts. A leftover .part file does not make the name exist.
        return QFileInfo::exists(config.sqliteFile(name));
    }
    bool create(const DbConfig &config, const QString &name,
                const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(config.path)) {
            setError(error, QStringLiteral("无法创建数据目录：%1").arg(config.path));
            return false;
        }
        // An empty name means the whole folder: only the owner may enter it or read and write the
        // files already in it.
        restrictAccess(config, QString());
        // Written under a temporary name and renamed when complete, so an
        // interrupted start never leaves a half-made database behind.
        const QString file = config.sqliteFile(name);
        const QString partial = partialFile(file);
        // A leftover from an interrupted attempt is removed so that fill starts on an empty
        // database.
        removeSqliteFiles(partial);
        {
            TemporaryConnection conn;
            conn.db().setDatabaseName(partial);
            if (!conn.db().open()) {
                setError(error, conn.db().lastError().text());
                return false;
            }
            QString err;
            if (!fill(conn.db(), &err)) {
                // Forgets the per-connection state and closes the connection before deleting, so
                // nothing still refers to the partial file.
                sql::forget_state(conn.db().connectionName());
                conn.db().close();
                removeSqliteFiles(partial);
                setError(error, err);
                return false;
            }
        }
        // A file that appeared under the final name is never replaced: it is checked first, and
        // rename also refuses to overwrite. In both cases the partial file is discarded.
        if (QFileInfo::exists(file) || !QFile::rename(partial, file)) {
            removeSqliteFiles(partial);
            setError(error, QStringLiteral("无法创建数据库文件：%1").arg(file));
            return false;
        }
        restrictAccess(config, name);
        return true;
    }
    // A database under construction: renamed to its own name when complete.
    static QString partialFile(const QString &file) { return file + QStringLiteral(".part"); }

    bool copy(const DbConfig &config, const QString &source, const QString &name,
              const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        const QString file = config.sqliteFile(name);
        // Refuses before doing any work if the target name is taken.
        if (QFileInfo::exists(file)) {
            setError(error, QStringLiteral("数据库 %1 已存在").arg(name));
            return false;
        }
        // Made under a temporary name (a leftover of an interrupted copy is
        // replaced) and renamed only when complete.
        const QString partial = partialFile(file);
        removeSqliteFiles(partial);
        {
            TemporaryConnection conn;
            // Opening through open() means a missing source fails instead of being created, and it
            // gets the busy timeout and WAL settings.
            if (!open(conn.db(), config, source)) {
                setError(error, QStringLiteral("无法打开数据库 %1").arg(source));
                return false;
            }
            QString err;
            // Writes a consistent, compacted copy of the source from one read transaction. VACUUM
            // INTO fails on an existing non-empty target, hence the removal above.
            if (!sql::exec(QStringLiteral("vacuum into ?"), {partial}, &err, conn.db())) {
                removeSqliteFiles(partial);
                setError(error, QStringLiteral("复制数据库失败：%1").arg(err));
                return false;
            }
        }
        // The copy is restricted to its owner before fill changes it.
        QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner);
        // An empty fill function skips this step, and the plain copy is kept.
        if (fill) {
            bool filled;
            QString err;
            {
                TemporaryConnection conn;
                conn.db().setDatabaseName(partial);
                // The partial file is opened by its path, because it is not a configured name that
                // open() could resolve.
                filled = conn.db().open();
                if (!filled)
                    err = conn.db().lastError().text();
                else
                    filled = fill(conn.db(), &err);
            }
            if (!filled) {
                removeSqliteFiles(partial);
                setError(error, err);
                return false;
            }
        }
        // Never over an existing file (rename refuses to replace one).
        if (!QFile::rename(partial, file)) {
            removeSqliteFiles(partial);
            setError(error, QStringLiteral("无法创建数据库文件：%1").arg(file));
            return false;
        }
        restrictAccess(config, name);
        return true;
    }
    bool drop(const DbConfig &config, const QString &name, QString *error) const override
    {
        const QString file = config.sqliteFile(name);
        // The side files are removed first, and their results are ignored. Only failing to delete
        // the main file is an error, and a missing main file counts as success.
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(suffix));
        // Also clears a partial file left by an interrupted create or copy.
        removeSqliteFiles(partialFile(file));
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            setError(error, QStringLiteral("无法删除数据库文件：%1").arg(file));
            return false;
        }
        return true;
    }
    QStringList list(const DbConfig &config, const QString &prefix) const override
    {
        QStringList out;
        // completeBaseName strips only the last suffix, so a.b.db lists as a.b. An empty prefix
        // lists every .db file, and hidden files are not listed.
        for (const QFileInfo &f : QDir(config.path).entryInfoList({prefix + QStringLiteral("*.db")}, QDir::Files))
            out << f.completeBaseName();
        return out;
    }
    void restrictAccess(const DbConfig &config, const QString &name) const override
    {
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
        // For the whole folder, the folder gets owner read, write and execute, and every file in
        // it, hidden ones included, gets owner read and write. A missing folder is left alone.
        if (name.isEmpty()) {
            if (!QFileInfo(config.path).isDir())
                return;
            QFile::setPermissions(config.path, owner | QFile::ExeOwner);
            for (const QFileInfo &f : QDir(config.path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                QFile::setPermissions(f.absoluteFilePath(), owner);
            return;
        }
        const QString file = config.sqliteFile(name);
        // Restricts the main, -wal and -shm files for this name, each only if it exists.
        for (const QString &f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            if (QFileInfo::exists(f))
                QFile::setPermissions(f, owner);
    }
};

} // namespace

// The backend is built once, on the first call; C++ makes this initialization thread-safe. Every
// caller gets the same instance, which lives until the program ends.
const Backend &engines::sqlite()
{
    static const SqliteBackend backend;
    return backend;
}
