// The SQLite engine: one database file per logical name in the configured
// folder, written under a temporary name and renamed when complete.
#include "sql/backend.h"
#include "sql/backend_engines.h"

#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "process/private_files.h"
#include "sql/session.h"
#include "sql/sql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

using namespace engines;

namespace {

// The file as the system knows it: its device and inode (empty when it is not there).
QString fileIdentity(const QString &file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

// Removes a SQLite database file with its journal files.
void removeSqliteFiles(const QString &file)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// The engine's handle of an open connection, or null.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// How long a connection waits for the file another workstation is writing,
// and whether the user stopped the wait (取消): SQLite's own busy timeout
// sleeps to its end whatever is asked of it meanwhile, so the wait is the
// program's own (sqlite3_busy_handler).
struct BusyWait {
    std::atomic<int> timeoutMs{0};
    // When the user last stopped a statement of the connection.
    std::atomic<qint64> stoppedAt{-1};
    qint64 startedAt = 0;  // of the wait now (the engine's thread only)
};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// By handle, for the whole run (a handle a closed connection left is taken
// over by the next one given the same address).
BusyWait &busyWaitOf(sqlite3 *h)
{
    static std::mutex mutex;
    static QHash<sqlite3 *, BusyWait *> *waits = new QHash<sqlite3 *, BusyWait *>;
    std::lock_guard<std::mutex> lock(mutex);
    BusyWait *&w = (*waits)[h];
    if (!w)
        w = new BusyWait;
    return *w;
}

int busyWait(void *data, int count)
{
    auto *w = static_cast<BusyWait *>(data);
    const qint64 now = nowMs();
    if (count == 0)
        w->startedAt = now;
    if (w->stoppedAt.load() >= w->startedAt || now - w->startedAt >= w->timeoutMs.load())
        return 0;  // given up: the statement ends as busy
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 10 ? 2 : 10));
    return 1;
}

// Waits up to `timeoutMs` on a file another connection writes, unless the user stops it.
void waitWhenBusy(sqlite3 *h, int timeoutMs)
{
    BusyWait &w = busyWaitOf(h);
    w.timeoutMs = timeoutMs;
    w.stoppedAt = -1;
    sqlite3_busy_handler(h, &busyWait, &w);
}

// The keys this program holds (holdKey): a lock of the system's on a file
// each (an empty file beside the database, left there), which the system
// lets go of as the program ends, however it ends.
std::mutex g_keysMutex;
std::map<QString, int> g_keys;

bool holdKeyFile(const QString &path, QString *error)
{
    const QString file = QDir::toNativeSeparators(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, QStringLiteral("无法建立锁文件“%1”：%2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Waited for as a lock another workstation holds: the bound, and 取消.
    QElapsedTimer waited;
    waited.start();
    bool locked = false;
    bool stopped = false;
    const auto tryFor = [&](int ms) {
        const qint64 until = qMin<qint64>(waited.elapsed() + ms, Backend::waitBound());
        while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && !stopped && waited.elapsed() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return locked || stopped || waited.elapsed() >= Backend::waitBound();
    };
    if (!tryFor(0) && sql::on_gui_thread())
        sql::action::wait(tryFor, [&stopped] { stopped = true; }, false,
                          QStringLiteral("正在等待本机另一个程序，请稍候……"));
    else if (!locked)
        tryFor(Backend::waitBound());
    if (!locked) {
        ::close(fd);
        setError(error, sql::describe(stopped ? sql::ErrorKind::Cancelled : sql::ErrorKind::Locked,
                                      stopped ? QString() : QStringLiteral("本机另一个程序持有锁文件“%1”").arg(file)));
        return false;
    }
    std::lock_guard<std::mutex> lock(g_keysMutex);
    g_keys[path] = fd;
    return true;
}

void releaseKeyFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_keysMutex);
    const auto found = g_keys.find(path);
    if (found == g_keys.end())
        return;
    ::close(found->second);
    g_keys.erase(found);
}

std::mutex g_probeMutex;
std::function<quint64(const QString &)> g_probe;

// The folder itself, or the nearest folder above it that exists (a data
// folder the first start has yet to make lies where its parent lies).
QString existingFolder(const QString &folder)
{
    QFileInfo f(QDir(folder).absolutePath());
    while (!f.exists() && !f.isRoot() && f.absolutePath() != f.absoluteFilePath())
        f = QFileInfo(f.absolutePath());
    return f.absoluteFilePath();
}

// Whether the file `path`, when it is there, may be written by this process
// (its effective rights, also where the file system is mounted read-only).
bool writableIfThere(const QString &path)
{
    return !QFileInfo::exists(path)
        || ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// Why the database file `file` cannot be opened to be written: it, or its
// log or the log's index that an earlier opening left, may not be written
// (a file made read-only, or left with the rights of one that was). Empty
// when they may. Looked at before the engine touches the files, so that it
// makes nothing with a read-only file's rights.
QString readOnlyFault(const QString &file)
{
    for (const QString &f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        if (!writableIfThere(f))
            return sql::describe(sql::ErrorKind::ReadOnly, QStringLiteral("文件不可写"), f);
    return QString();
}

// Files up to this size have every page checked when they are opened; a
// bigger one its header and list of tables (the times: docs/sqlite.md).
// Damage further in is named when a statement meets it.
constexpr qint64 kCheckedWhole = 32 * 1024 * 1024;

quint32 bigEndian32(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes.at(at))) << 24 | quint32(quint8(bytes.at(at + 1))) << 16
        | quint32(quint8(bytes.at(at + 2))) << 8 | quint32(quint8(bytes.at(at + 3)));
}

// What is wrong with the header of a database file of `size` bytes that
// begins with `head` (empty when nothing is).
QString headerFault(const QByteArray &head, qint64 size, qint64 walSize)
{
    if (size == 0)
        return QStringLiteral("文件是空的（0字节）");
    static const QByteArray magic("SQLite format 3", 16);  // with its closing NUL
    if (head.size() < 100 || !head.startsWith(magic))
        return QStringLiteral("文件开头不是SQLite数据库的文件头（文件长%1字节）").arg(size);
    const quint32 stored = quint32(quint8(head.at(16))) << 8 | quint8(head.at(17));
    const qint64 pageSize = stored == 1 ? 65536 : stored;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("文件头中的页大小（%1）不对").arg(stored);
    if (size % pageSize != 0)
        return QStringLiteral("文件长%1字节，不是整页（每页%2字节）：文件不完整").arg(size).arg(pageSize);
    // The page count in the header holds when the change counter beside it
    // matches; pages still in the write-ahead log may lie beyond the file.
    const quint32 pages = bigEndian32(head, 28);
    if (walSize <= 0 && pages != 0 && bigEndian32(head, 92) == bigEndian32(head, 24) && pages * pageSize > size)
        return QStringLiteral("文件头记载%1页，文件只有%2页：文件不完整").arg(pages).arg(size / pageSize);
    return QString();
}

// The size and first 100 bytes (fewer when the file is shorter) of the
// database file a connection holds, read through the engine's own handle of
// it. Never through a descriptor of our own: closing any descriptor of a
// file drops every lock the process holds on it, the engine's included, and
// another program of the folder would then take the file for unused and
// delete its log under this one.
bool readHeader(sqlite3 *h, QByteArray *head, qint64 *size)
{
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return false;
    sqlite3_int64 bytes = 0;
    if (f->pMethods->xFileSize(f, &bytes) != SQLITE_OK)
        return false;
    QByteArray b(100, '\0');
    const int rc = f->pMethods->xRead(f, b.data(), b.size(), 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return false;
    b.truncate(int(qMin<sqlite3_int64>(bytes, b.size())));
    *head = b;
    *size = bytes;
    return true;
}

// Looks at an existing database file, on a connection that cannot write,
// before anything may write it (kCheckedWhole). Empty when it is a whole
// database; else what is wrong, in the words of sql::describe, naming the
// file. (A check that fails for another reason, a journal that only a
// connection that writes may roll back, say, leaves it to the opening proper.)
QString examine(const Backend &engine, const QString &file, sql::ErrorKind *kind)
{
    // What is said, and its kind.
    const auto fault = [kind, &file](sql::ErrorKind k, const QString &text) {
        *kind = k;
        return sql::describe(k, text, file);
    };
    TemporaryConnection conn;
    QSqlDatabase &db = conn.db();
    db.setDatabaseName(file);
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(Backend::waitBound()));
    if (!db.open()) {
        const QSqlError e = db.lastError();
        const sql::ErrorKind failure = engine.storageFailure(db, e);
        return fault(failure == sql::ErrorKind::None ? sql::ErrorKind::CannotOpen : failure, e.text().trimmed());
    }
    QByteArray head;
    qint64 size = 0;
    sqlite3 *h = handleOf(db);
    if (!h || !readHeader(h, &head, &size))
        return fault(sql::ErrorKind::CannotOpen, QStringLiteral("无法读取文件头"));
    const QString header = headerFault(head, size, QFileInfo(file + QStringLiteral("-wal")).size());
    if (!header.isEmpty())
        return fault(sql::ErrorKind::Damaged, header);

    QString error;
    const bool whole = size <= kCheckedWhole;
    const QStringList found =
        sql::column(whole ? QStringLiteral("pragma quick_check") : QStringLiteral("select name from sqlite_master"),
                    {}, db, &error);
    if (!error.isEmpty()) {
        const sql::ErrorKind met = sql::last_error_kind();
        if (met != sql::ErrorKind::Damaged && met != sql::ErrorKind::CannotOpen)
            return QString();
        *kind = met;
        return error;
    }
    if (whole && found != QStringList{QStringLiteral("ok")})
        return fault(sql::ErrorKind::Damaged, found.mid(0, 5).join(QLatin1Char('\n')));
    return QString();
}

class SqliteBackend final : public Backend {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    // round() reads the double as its decimal digits (323.895 gives 323.9),
    // as the program does.
    QString roundTo(const QString &expr, int decimals) const override
    {
        return QStringLiteral("round(%1,%2)").arg(expr).arg(decimals);
    }
    QString dayDiff(const QString &from, const QString &to) const override
    {
        return QStringLiteral("cast(round(julianday(%2)-julianday(%1)) as integer)").arg(from, to);
    }
    QString addDays(const QString &dateExpr, const QString &daysExpr) const override
    {
        return QStringLiteral("date(%1,(%2)||' days')").arg(dateExpr, daysExpr);
    }
    QString truncInt(const QString &expr) const override { return QStringLiteral("cast(%1 as integer)").arg(expr); }
    QString asDecimal(const QString &expr) const override { return QStringLiteral("cast(%1 as real)").arg(expr); }
    QString leadingCode(const QString &expr) const override
    {
        return QStringLiteral("cast(substr(%1,1,instr(%1,'-')-1) as integer)").arg(expr);
    }
    QString typedParam(ColumnKind) const override { return QStringLiteral("?"); }

    QString explainPrefix() const override { return QStringLiteral("explain query plan "); }
    // SQLite sorts missing values first in ascending order anyway.
    QString nullsFirstKey(const QString &column) const override { return column; }
    QString identityColumn() const override { return QStringLiteral("integer primary key autoincrement"); }
    QString moneyType() const override { return QStringLiteral("real"); }
    QString floatType() const override { return QStringLiteral("real"); }
    bool changeColumnType(QSqlDatabase, const QString &table, const QString &column, const QString &type,
                          QString *error) const override
    {
        setError(error, QStringLiteral("SQLite 数据库不能改变列 %1.%2 的类型为 %3").arg(table, column, type));
        return false;
    }
    QStringList rowVersionTrigger(const QString &table, const QString &column) const override
    {
        // Fires once per updated row; the inner update does not fire it again
        // (SQLite's recursive triggers are off), and an update that sets the
        // version itself is left alone.
        return {QStringLiteral("create trigger tr_%1_%2 after update on %1 for each row when new.%2 is old.%2 "
                               "begin update %1 set %2=coalesce(old.%2,0)+1 where rowid=new.rowid; end")
                    .arg(table, column)};
    }

    QString beginStatement(bool) const override { return QStringLiteral("begin immediate"); }
    bool readsTransactionId() const override { return false; }
    // A commit on a file never loses its answer: a save said unknown on
    // one (a record brought from elsewhere) can never be asked after.
    Outcome outcome(const Address &, const Trace &, std::chrono::steady_clock::time_point, QString *why) const override
    {
        setError(why, QStringLiteral("这是本机的数据库文件，它的提交不会失去回应，无从向数据库服务器确认"));
        return Outcome::Never;
    }
    // (A file's transaction ends with its connection.)
    void leftBehind(const QSqlDatabase &, qint64, qint64, const QString &) const override {}
    bool transactionOpen(const QSqlDatabase &db) const override
    {
        sqlite3 *h = handleOf(db);
        return h && !sqlite3_get_autocommit(h);
    }
    bool serializeKey(const QString &, QString *, QSqlDatabase) const override { return true; }
    bool holdKey(const QString &key, QSqlDatabase db, qint64 *heldIn, QString *error) const override
    {
        *heldIn = sessionId(db);
        return holdKeyFile(keyFile(db, key), error);
    }
    void releaseKey(const QString &key, QSqlDatabase db, qint64) const override
    {
        releaseKeyFile(keyFile(db, key));
    }
    // The lock file of `key`, beside `db`'s file.
    static QString keyFile(const QSqlDatabase &db, const QString &key)
    {
        return db.databaseName() + QLatin1Char('.') + QString(key).replace(QLatin1Char(' '), QLatin1Char('_'))
            + QStringLiteral(".lock");
    }

    bool isUniqueViolation(const QSqlError &error) const override
    {
        // The driver reports the primary result code (19, SQLITE_CONSTRAINT) for
        // every kind of constraint, or the extended one (2067 unique, 1555 primary
        // key) when extended codes are on; the text tells which constraint failed.
        const QString code = error.nativeErrorCode();
        if (code == QLatin1String("2067") || code == QLatin1String("1555"))
            return true;
        const QString text = error.databaseText();
        return code == QLatin1String("19")
            && (text.contains(QLatin1String("UNIQUE constraint failed"))
                || text.contains(QLatin1String("PRIMARY KEY constraint failed")));
    }
    bool isLockTimeout(const QSqlError &error) const override
    {
        // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes: the busy
        // timeout ran out while another connection held the file.
        const int code = error.nativeErrorCode().toInt();
        return (code & 0xff) == 5 || (code & 0xff) == 6;
    }
    bool isCancelled(const QSqlError &error) const override
    {
        return error.nativeErrorCode().toInt() == 9;  // SQLITE_INTERRUPT
    }
    bool isUnreachable(const QSqlError &) const override { return false; }
    sql::ErrorKind storageFailure(const QSqlDatabase &db, const QSqlError &error) const override
    {
        // The primary result code (the low byte of an extended one).
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case SQLITE_FULL:
            return sql::ErrorKind::DiskFull;
        case SQLITE_IOERR:
            // A write past the file-size limit (a terminal server's) is a
            // disk that takes no more, as a full one: the engine tells it
            // apart only by the system's reason.
            if (sqlite3 *h = handleOf(db); h && sqlite3_system_errno(h) == EFBIG)
                return sql::ErrorKind::DiskFull;
            break;
        case SQLITE_READONLY:  // the file, or the folder its journal goes to
            return sql::ErrorKind::ReadOnly;
        case SQLITE_CANTOPEN:
            return sql::ErrorKind::CannotOpen;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return sql::ErrorKind::Damaged;
        default:
            break;
        }
        return sql::ErrorKind::None;
    }
    bool connectionLost(const QSqlDatabase &) const override { return false; }
    bool reopenAfter(const QSqlError &error) const override
    {
        const int primary = error.nativeErrorCode().toInt() & 0xff;
        return primary == SQLITE_FULL || primary == SQLITE_IOERR;
    }
    bool reopen(QSqlDatabase &db, QString *error, sql::ErrorKind *kind) const override
    {
        // (The connection's options, its busy timeout among them, stay set.)
        db.close();
        if (!db.open()) {
            const QSqlError e = db.lastError();
            const sql::ErrorKind file = storageFailure(db, e);
            *kind = file == sql::ErrorKind::None ? sql::ErrorKind::CannotOpen : file;
            setError(error, e.text().trimmed());
            return false;
        }
        // As open() gives it (here, inside the runner that opens it anew,
        // straight on the connection: what they meet is left to the
        // statements after them).
        if (sqlite3 *h = handleOf(db))
            waitWhenBusy(h, Backend::waitBound());
        for (const char *setting : kSettings)
            QSqlQuery(db).exec(QLatin1String(setting));
        return true;
    }
    qint64 sessionId(const QSqlDatabase &) const override { return 1; }
    void endSession(QSqlDatabase &db) const override { db.close(); }
    bool reachable(const QSqlDatabase &, const std::function<bool()> &, QString *) const override { return true; }
    // (A file opens or fails at once.)
    bool waitedOut(qint64) const override { return false; }
    bool liftWaitBound(QSqlDatabase, QString *) const override { return true; }
    bool withoutWaiting(QSqlDatabase db, const std::function<bool()> &work) const override
    {
        sqlite3 *h = handleOf(db);
        if (!h)
            return work();
        BusyWait &w = busyWaitOf(h);
        const int timeout = w.timeoutMs;
        w.timeoutMs = 0;
        const bool done = work();
        w.timeoutMs = timeout;
        return done;
    }
    bool watched(const QSqlDatabase &, Watched *) const override { return false; }
    ServerSays ask(const Watched &, int) const override { return ServerSays::Working; }
    Stopping stopping(const QSqlDatabase &db) const override
    {
        sqlite3 *h = handleOf(db);
        if (!h)
            return {};
        BusyWait *w = &busyWaitOf(h);
        // (Interrupted at once; its wait on a file another workstation is
        // writing ends at its next look.)
        return {[h, w] {
                    w->stoppedAt = nowMs();
                    sqlite3_interrupt(h);
                    return std::shared_ptr<sql::OffThread>();
                },
                nullptr, nullptr};
    }

    QStringList indexNames(const QSqlDatabase &db, QString *error) const override
    {
        return sql::column(QStringLiteral("select name from sqlite_master where type='index'"), {}, db, error);
    }
    QStringList tableNames(const QSqlDatabase &db, QString *error) const override
    {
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
        return count && count->toInt() > 0;
    }
    void identify(const QSqlDatabase &db, const QString &, sql::ConnectionState &state) const override
    {
        const QString identity = fileIdentity(db.databaseName());
        if (identity.isEmpty())
            return;
        state.opened = db.databaseName();
        state.identity = identity;
    }
    bool stillInPlace(const QSqlDatabase &, sql::ConnectionState &state, QString *error) const override
    {
        if (state.opened.isEmpty() || state.identity.toString() == fileIdentity(state.opened))
            return true;
        setError(error, goneMessage(QDir::toNativeSeparators(state.opened)));
        return false;
    }

    QString physicalName(const DbConfig &config, const QString &name) const override
    {
        return config.sqliteFile(name);
    }
    bool open(QSqlDatabase &db, const DbConfig &config, const QString &name, QString *error = nullptr,
              sql::ErrorKind *kind = nullptr) const override
    {
        const QString file = config.sqliteFile(name);
        db.setDatabaseName(file);
        // Refused: the connection stays pointed at the file, but read-only.
        const auto refuse = [&](sql::ErrorKind why, const QString &text) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            setError(error, text);
            if (kind)
                *kind = why;
            return false;
        };
        if (kind)
            *kind = sql::ErrorKind::None;
        // An unknown company must not turn into a new empty file, nor an empty
        // or damaged file into an empty database (or take any write), not
        // even when something later asks the closed connection to open itself.
        if (!QFileInfo::exists(file))
            return refuse(sql::ErrorKind::None,
                          QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(file)));
        if (const QString fault = placeFault(config); !fault.isEmpty())
            return refuse(sql::ErrorKind::None, fault);
        if (const QString fault = readOnlyFault(file); !fault.isEmpty())
            return refuse(sql::ErrorKind::ReadOnly, fault);
        sql::ErrorKind examined = sql::ErrorKind::None;
        if (const QString fault = examine(*this, file, &examined); !fault.isEmpty())
            return refuse(examined, fault);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Backend::waitBound()));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            const sql::ErrorKind failure = storageFailure(db, e);
            return refuse(failure, sql::describe(failure, e.text().trimmed(), file));
        }
        // (The engine opens a file it may not write for reading alone,
        // without a word: a file made read-only between the look and here.)
        if (sqlite3 *h = handleOf(db); h && sqlite3_db_readonly(h, "main") == 1) {
            db.close();
            return refuse(sql::ErrorKind::ReadOnly,
                          sql::describe(sql::ErrorKind::ReadOnly, QStringLiteral("文件不可写"), file));
        }
        if (sqlite3 *h = handleOf(db))
            waitWhenBusy(h, Backend::waitBound());
        for (const char *setting : kSettings)
            sql::exec(QLatin1String(setting), {}, nullptr, db);
        return true;
    }
    // Reports read years of lines: a page cache of 64 MB, the file mapped
    // (no read call per page), and sorts and groupings kept in memory.
    static constexpr const char *kSettings[] = {"pragma journal_mode=wal", "pragma synchronous=normal",
                                                "pragma cache_size=-65536", "pragma mmap_size=268435456",
                                                "pragma temp_store=memory"};
    void openNowhere(QSqlDatabase &db, const DbConfig &config) const override
    {
        db.setDatabaseName(QDir(config.path).absoluteFilePath(QStringLiteral(".none/none.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    bool exists(const DbConfig &config, const QString &name, QString *) const override
    {
        return QFileInfo::exists(config.sqliteFile(name));
    }
    QString placeFault(const DbConfig &config) const override
    {
        const QString folder = existingFolder(config.path);
        const QString network = network_file_system(file_system_of(folder));
        if (network.isEmpty())
            return QString();
        return QStringLiteral("数据文件夹“%1”位于网络文件系统（%2）上。SQLite数据库文件不能放在网络共享上供几台电脑同时使用："
                              "各台电脑会互相覆盖已经保存的数据，所以程序不在这里打开它们。\n"
                              "请把数据文件夹放在本机的磁盘上（只供这台电脑上的程序使用）；几台电脑共用账套时，"
                              "请改用PostgreSQL数据库服务器（在database.ini中设置driver=QPSQL，见说明书“PostgreSQL”一节）。")
            .arg(QDir::toNativeSeparators(QDir(config.path).absolutePath()), network);
    }
    bool create(const DbConfig &config, const QString &name,
                const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        if (const QString fault = placeFault(config); !fault.isEmpty()) {
            setError(error, fault);
            return false;
        }
        if (!QDir().mkpath(config.path)) {
            setError(error, QStringLiteral("无法创建数据目录：%1").arg(config.path));
            return false;
        }
        restrictAccess(config, QString());
        // Written under a temporary name and renamed when complete, so an
        // interrupted start never leaves a half-made database behind.
        const QString partial = partialFile(config.sqliteFile(name));
        removeSqliteFiles(partial);
        return complete(config, name, partial, fill, error);
    }
    // A database under construction: renamed to its own name when complete.
    static QString partialFile(const QString &file) { return file + QStringLiteral(".part"); }
    // Runs `fill` (when given) on the database made as `partial`, then gives
    // it its name: never over an existing file (rename refuses to replace
    // one). Removed when either fails.
    bool complete(const DbConfig &config, const QString &name, const QString &partial,
                  const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const
    {
        if (fill) {
            bool filled;
            QString err;
            {
                TemporaryConnection conn;
                conn.db().setDatabaseName(partial);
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
        const QString file = config.sqliteFile(name);
        if (!QFile::rename(partial, file)) {
            removeSqliteFiles(partial);
            setError(error, QStringLiteral("无法创建数据库文件：%1").arg(file));
            return false;
        }
        restrictAccess(config, name);
        return true;
    }

    bool copy(const DbConfig &config, const QString &source, const QString &name,
              const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        const QString file = config.sqliteFile(name);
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
            QString why;
            if (!open(conn.db(), config, source, &why)) {
                setError(error, QStringLiteral("无法打开数据库 %1：%2").arg(source, why));
                return false;
            }
            QString err;
            if (!sql::exec(QStringLiteral("vacuum into ?"), {partial}, &err, conn.db())) {
                removeSqliteFiles(partial);
                setError(error, QStringLiteral("复制数据库失败：%1").arg(err));
                return false;
            }
        }
        restrict_to_owner(partial);
        return complete(config, name, partial, fill, error);
    }
    bool drop(const DbConfig &config, const QString &name, QString *error) const override
    {
        const QString file = config.sqliteFile(name);
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(suffix));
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
        for (const QFileInfo &f : QDir(config.path).entryInfoList({prefix + QStringLiteral("*.db")}, QDir::Files))
            out << f.completeBaseName();
        return out;
    }
    void restrictAccess(const DbConfig &config, const QString &name) const override
    {
        if (name.isEmpty()) {
            if (!QFileInfo(config.path).isDir())
                return;
            restrict_to_owner(config.path);
            for (const QFileInfo &f : QDir(config.path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                restrict_to_owner(f.absoluteFilePath());
            return;
        }
        const QString file = config.sqliteFile(name);
        for (const QString &f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            if (QFileInfo::exists(f))
                restrict_to_owner(f);
    }
};

} // namespace

quint64 file_system_of(const QString &folder)
{
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        if (g_probe)
            return g_probe(folder);
    }
    struct statfs st {};
    if (::statfs(QFile::encodeName(folder).constData(), &st) != 0)
        return 0;
    return static_cast<quint64>(static_cast<unsigned long>(st.f_type)) & 0xffffffffu;
}

void set_file_system_probe(const std::function<quint64(const QString &)> &probe)
{
    std::lock_guard<std::mutex> lock(g_probeMutex);
    g_probe = probe;
}

QString network_file_system(quint64 type)
{
    // The types of linux/magic.h (and of the file systems that keep their
    // own) whose files live on another computer, or behind a program that
    // may put them there.
    static const std::map<quint64, const char *> network{
        {0x6969, "NFS"}, {0x517B, "SMB"}, {0xFF534D42, "SMB/CIFS"}, {0xFE534D42, "SMB/CIFS"},
        {0x65735546, "FUSE"}, {0x01021997, "9P"}, {0x5346414F, "AFS"}, {0x6B414653, "AFS"},
        {0x73757245, "Coda"}, {0x564C, "NCP"}, {0x00C36400, "Ceph"}, {0x7461636F, "OCFS2"},
        {0x01161970, "GFS2"}, {0x0BD00BD0, "Lustre"}, {0x47504653, "GPFS"}, {0x20030528, "OrangeFS"}};
    const auto found = network.find(type);
    return found == network.end() ? QString() : QString::fromLatin1(found->second);
}

const Backend &engines::sqlite()
{
    static const SqliteBackend backend;
    return backend;
}
