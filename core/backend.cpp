/*
 * Puts two SQL engines behind one Backend interface. SQLite keeps each database as a file in the
 * configured folder; PostgreSQL keeps each as a server database, created and dropped through the
 * maintenance database. Callers get a shared instance from forDriver, of or configured and build
 * statements from its fragments, so one query text fits either engine. Creating, copying, dropping
 * and listing use short-lived TemporaryConnection objects and leave the caller's connection
 * untouched. A failure's text goes to an optional error pointer.
 */
#include "core/backend.h"

#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A null pointer lets a caller skip the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// ---- SQLite: one file per database in the configured folder -----------------

class SqliteBackend final : public Backend {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    QString round2(const QString &expr) const override { return QStringLiteral("round(%1,2)").arg(expr); }
    QString dayDiff(const QString &from, const QString &to) const override
    {
        // Rounds the Julian-day difference to whole days; %2 and %1 are swapped in the text so the
        // result is `to` minus `from`.
        return QStringLiteral("cast(round(julianday(%2)-julianday(%1)) as integer)").arg(from, to);
    }
    QString addDays(const QString &dateExpr, const QString &daysExpr) const override
    {
        // Builds a modifier such as '5 days' from the count; a negative count gives '-5 days'.
        return QStringLiteral("date(%1,(%2)||' days')").arg(dateExpr, daysExpr);
    }
    QString truncInt(const QString &expr) const override { return QStringLiteral("cast(%1 as integer)").arg(expr); }
    QString asDecimal(const QString &expr) const override { return QStringLiteral("cast(%1 as real)").arg(expr); }
    QString lastChars(const QString &expr, int n) const override
    {
        // A negative start counts from the end: n=4 takes the last four characters.
        return QStringLiteral("substr(%1,-%2)").arg(expr).arg(n);
    }
    // SQLite's dynamic typing needs no cast on a parameter, so the type is ignored.
    QString typedParam(const QString &) const override { return QStringLiteral("?"); }

    QString explainPrefix() const override { return QStringLiteral("explain query plan "); }
    QString identityColumn() const override { return QStringLiteral("integer primary key autoincrement"); }
    QString moneyType() const override { return QStringLiteral("real"); }
    QString floatType() const override { return QStringLiteral("real"); }
    QStringList rowVersionTrigger(const QString &table, const QString &column) const override
    {
        // Fires once per updated row; the inner update does not fire it again
        // (SQLite's recursive triggers are off), and an update that sets the
        // version itself is left alone.
        return {QStringLiteral("create trigger tr_%1_%2 after update on %1 for each row when new.%2 is old.%2 "
                               "begin update %1 set %2=coalesce(old.%2,0)+1 where rowid=new.rowid; end")
                    .arg(table, column)};
    }

    bool beginWrite(QSqlDatabase db, QString *error) const override
    {
        QSqlQuery begin(db);
        // BEGIN IMMEDIATE takes the write lock at once, so two writers collide at the start and
        // not midway through their statements.
        if (begin.exec(QStringLiteral("begin immediate")))
            return true;
        setError(error, begin.lastError().text().trimmed());
        return false;
    }
    // No per-key lock is taken: SQLite admits one writer at a time, and beginWrite already holds
    // the write lock.
    bool serializeKey(const QString &, QString *, QSqlDatabase) const override { return true; }

    bool open(QSqlDatabase &db, const DbConfig &config, const QString &name) const override
    {
        const QString file = config.sqliteFile(name);
        db.setDatabaseName(file);
        // An unknown company must not turn into a new empty file, not even when
        // something later asks the closed connection to open itself.
        if (!QFileInfo::exists(file)) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            return false;
        }
        // A writer waits up to 10000 ms for another's lock before failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            return false;
        QSqlQuery q(db);
        q.exec(QStringLiteral("pragma journal_mode=wal"));
        q.exec(QStringLiteral("pragma synchronous=normal"));
        // Reports read years of lines: a page cache of 64 MB, the file mapped
        // (no read call per page), and sorts and groupings kept in memory.
        q.exec(QStringLiteral("pragma cache_size=-65536"));
        // 268435456 bytes is 256 MiB mapped; the negative cache_size above counts KiB, so -65536
        // is 64 MiB.
        q.exec(QStringLiteral("pragma mmap_size=268435456"));
        q.exec(QStringLiteral("pragma temp_store=memory"));
        return true;
    }
    void openNowhere(QSqlDatabase &db, const DbConfig &config) const override
    {
        // Points at a read-only path under the folder's .none subfolder, so an accidental open
        // fails rather than creating a file.
        db.setDatabaseName(QDir(config.path).absoluteFilePath(QStringLiteral(".none/none.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    bool exists(const DbConfig &config, const QString &name, QString *) const override
    {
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
        // An empty name restricts the folder itself.
        restrictAccess(config, QString());
        // Written under a temporary name and renamed when complete, so an
        // interrupted start never leaves a half-made database behind.
        const QString file = config.sqliteFile(name);
        const QString partial = file + QStringLiteral(".part");
        // Clears a leftover part file from an interrupted attempt, so the new fill starts empty.
        QFile::remove(partial);
        {
            // Scoped so that the connection is closed before the file is renamed.
            TemporaryConnection conn;
            conn.db().setDatabaseName(partial);
            if (!conn.db().open()) {
                setError(error, conn.db().lastError().text());
                return false;
            }
            QString err;
            if (!fill(conn.db(), &err)) {
                conn.db().close();
                QFile::remove(partial);
                setError(error, err);
                return false;
            }
        }
        // An existing target is never replaced; the partial file is discarded instead.
        if (QFileInfo::exists(file) || !QFile::rename(partial, file)) {
            QFile::remove(partial);
            setError(error, QStringLiteral("无法创建数据库文件：%1").arg(file));
            return false;
        }
        // Restricts the final file and any -wal or -shm files beside it.
        restrictAccess(config, name);
        return true;
    }
    bool copy(const DbConfig &config, const QString &source, const QString &name, QString *error) const override
    {
        const QString file = config.sqliteFile(name);
        if (QFileInfo::exists(file)) {
            setError(error, QStringLiteral("数据库 %1 已存在").arg(name));
            return false;
        }
        TemporaryConnection conn;
        if (!open(conn.db(), config, source)) {
            setError(error, QStringLiteral("无法打开数据库 %1").arg(source));
            return false;
        }
        QString err;
        // VACUUM INTO writes a compacted copy of the open source into the new file in one
        // statement.
        if (!sql::exec(QStringLiteral("vacuum into ?"), {file}, &err, conn.db())) {
            setError(error, QStringLiteral("复制数据库失败：%1").arg(err));
            return false;
        }
        restrictAccess(config, name);
        return true;
    }
    bool drop(const DbConfig &config, const QString &name, QString *error) const override
    {
        const QString file = config.sqliteFile(name);
        // The side files go first so that a later database of the same name does not pick up their
        // contents; removing files that are not there is not an error.
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        // A file that is already gone counts as dropped.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            setError(error, QStringLiteral("无法删除数据库文件：%1").arg(file));
            return false;
        }
        return true;
    }
    QStringList list(const DbConfig &config, const QString &prefix) const override
    {
        QStringList out;
        // completeBaseName strips only the last suffix: "a.b.db" gives "a.b".
        for (const QFileInfo &f : QDir(config.path).entryInfoList({prefix + QStringLiteral("*.db")}, QDir::Files))
            out << f.completeBaseName();
        return out;
    }
    void restrictAccess(const DbConfig &config, const QString &name) const override
    {
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
        if (name.isEmpty()) {
            // The folder also needs execute permission for the owner to enter it; the files get
            // read and write only.
            QFile::setPermissions(config.path, owner | QFile::ExeOwner);
            return;
        }
        const QString file = config.sqliteFile(name);
        for (const QString &f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            if (QFileInfo::exists(f))
                QFile::setPermissions(f, owner);
    }
};

// ---- PostgreSQL: one database per logical name on the configured server ---

class PostgresBackend final : public Backend {
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }

    QString round2(const QString &expr) const override
    {
        // The cast is needed because PostgreSQL's two-argument round takes only numeric.
        return QStringLiteral("round(cast(%1 as numeric),2)").arg(expr);
    }
    QString dayDiff(const QString &from, const QString &to) const override
    {
        // Subtracting dates in PostgreSQL gives an integer count of days.
        return QStringLiteral("(cast(%2 as date)-cast(%1 as date))").arg(from, to);
    }
    QString addDays(const QString &dateExpr, const QString &daysExpr) const override
    {
        // to_char returns text in the same YYYY-MM-DD form as SQLite's date().
        return QStringLiteral("to_char(cast(%1 as date)+cast(%2 as integer),'YYYY-MM-DD')").arg(dateExpr, daysExpr);
    }
    QString truncInt(const QString &expr) const override
    {
        // trunc comes first because casting numeric to integer rounds: 2.7 becomes 2 and -2.7
        // becomes -2, as SQLite's cast does.
        return QStringLiteral("cast(trunc(cast(%1 as numeric)) as integer)").arg(expr);
    }
    QString asDecimal(const QString &expr) const override { return QStringLiteral("cast(%1 as numeric)").arg(expr); }
    QString lastChars(const QString &expr, int n) const override
    {
        return QStringLiteral("right(%1,%2)").arg(expr).arg(n);
    }
    QString typedParam(const QString &type) const override
    {
        // "int" gives an integer cast, "money" a numeric cast, and any other type a text cast.
        if (type == QLatin1String("int"))
            return asInteger(QStringLiteral("?"));
        if (type == QLatin1String("money"))
            return asDecimal(QStringLiteral("?"));
        return textCast(QStringLiteral("?"));
    }

    QString explainPrefix() const override { return QStringLiteral("explain "); }
    QString identityColumn() const override
    {
        // "By default" still lets an insert give an explicit id.
        return QStringLiteral("integer generated by default as identity primary key");
    }
    QString moneyType() const override { return QStringLiteral("numeric(18,4)"); }
    QString floatType() const override { return QStringLiteral("double precision"); }
    QStringList rowVersionTrigger(const QString &table, const QString &column) const override
    {
        // The trigger bumps the version only when the update left it unchanged; "is not distinct
        // from" treats two nulls as equal, so a null version becomes 1.
        return {QStringLiteral("create or replace function tr_%1_%2() returns trigger language plpgsql as $$ "
                               "begin if new.%2 is not distinct from old.%2 then new.%2 := coalesce(old.%2,0)+1; "
                               "end if; return new; end $$")
                    .arg(table, column),
                QStringLiteral("create trigger tr_%1_%2 before update on %1 for each row execute function tr_%1_%2()")
                    .arg(table, column)};
    }

    bool beginWrite(QSqlDatabase db, QString *error) const override
    {
        if (db.transaction())
            return true;
        setError(error, db.lastError().text().trimmed());
        return false;
    }
    bool serializeKey(const QString &key, QString *error, QSqlDatabase db) const override
    {
        // The advisory lock lasts until commit or rollback; keys with the same hash also wait on
        // each other.
        return sql::exec(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"), {key}, error, db);
    }

    bool open(QSqlDatabase &db, const DbConfig &config, const QString &name) const override
    {
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setUserName(config.user);
        db.setPassword(config.password);
        db.setDatabaseName(config.serverDatabase(name));
        // Waiting for a server that does not answer stops after five seconds.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        return db.open();
    }
    void openNowhere(QSqlDatabase &db, const DbConfig &) const override
    {
        // A host starting with "/" names a Unix socket directory, and this one is meant not to
        // exist, so any open of this connection fails.
        db.setHostName(QStringLiteral("/nonexistent"));
        db.setDatabaseName(QStringLiteral("none"));
    }
    // The server's maintenance database, where databases are created and dropped.
    bool maintenance(QSqlDatabase &db, const DbConfig &config, QString *error) const
    {
        db.setHostName(config.host);
        db.setPort(config.port);
        db.setUserName(config.user);
        db.setPassword(config.password);
        // Creating and dropping a database must be done from another database, so this connection
        // uses the server's postgres database.
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (db.open())
            return true;
        setError(error, QStringLiteral("无法连接数据库服务器：%1").arg(db.lastError().text()));
        return false;
    }
    bool exists(const DbConfig &config, const QString &name, QString *error) const override
    {
        TemporaryConnection admin;
        if (!maintenance(admin.db(), config, error))
            return false;
        // Matches the server-side name, which carries the configured prefix.
        return sql::scalar(QStringLiteral("select count(*) from pg_database where datname=?"),
                           {config.serverDatabase(name)}, 0, admin.db())
                   .toInt()
            > 0;
    }
    bool createFrom(const DbConfig &config, const QString &name, const QString &source, QString *error) const
    {
        TemporaryConnection admin;
        if (!maintenance(admin.db(), config, error))
            return false;
        const QString statement =
            source.isEmpty()
                ? QStringLiteral("create database %1 with template template0 encoding 'UTF8' lc_collate 'C' "
                                 "lc_ctype 'C'")
                      .arg(quoteIdentifier(config.serverDatabase(name)))
                : QStringLiteral("create database %1 with template %2")
                      .arg(quoteIdentifier(config.serverDatabase(name)),
                           quoteIdentifier(config.serverDatabase(source)));
        QString err;
        if (!sql::exec(statement, {}, &err, admin.db())) {
            setError(error, QStringLiteral("创建数据库失败：%1").arg(err));
            return false;
        }
        return true;
    }
    bool create(const DbConfig &config, const QString &name,
                const std::function<bool(QSqlDatabase &, QString *)> &fill, QString *error) const override
    {
        if (!createFrom(config, name, QString(), error))
            return false;
        bool made;
        QString err;
        {
            TemporaryConnection conn;
            // made outlives the block so that the connection is closed before any drop.
            made = open(conn.db(), config, name);
            if (!made)
                err = conn.db().lastError().text();
            else
                made = fill(conn.db(), &err);
        }
        if (!made) {
            // A half-made database is dropped; the fill's error is reported, and drop's own
            // failure is not.
            drop(config, name, nullptr);
            setError(error, err);
        }
        return made;
    }
    bool copy(const DbConfig &config, const QString &source, const QString &name, QString *error) const override
    {
        return createFrom(config, name, source, error);
    }
    bool drop(const DbConfig &config, const QString &name, QString *error) const override
    {
        TemporaryConnection admin;
        if (!maintenance(admin.db(), config, error))
            return false;
        // "with (force)" ends other sessions on that database first; "if exists" makes a missing
        // database a success.
        return sql::exec(QStringLiteral("drop database if exists %1 with (force)")
                             .arg(quoteIdentifier(config.serverDatabase(name))),
                         {}, error, admin.db());
    }
    QStringList list(const DbConfig &config, const QString &prefix) const override
    {
        TemporaryConnection admin;
        QStringList out;
        // An unreachable server gives an empty list and no error.
        if (!maintenance(admin.db(), config, nullptr))
            return out;
        const QString serverPrefix = config.serverDatabase(prefix);
        for (const sql::Row &r : sql::rows(QStringLiteral("select datname from pg_database where datname like ?"),
                                           {like_pattern(serverPrefix).mid(1)}, admin.db()))
            out << r.value(0).toString().mid(config.prefix.size());
        return out;
    }
    // The server controls access, so there are no files to restrict.
    void restrictAccess(const DbConfig &, const QString &) const override {}
};

} // namespace

const Backend &Backend::forDriver(const QString &driverName)
{
    // Built on first use and shared afterwards.
    static const SqliteBackend sqlite;
    static const PostgresBackend postgres;
    // Any driver name other than PostgreSQL's gets SQLite.
    if (driverName == postgres.driverName())
        return postgres;
    return sqlite;
}

const Backend &Backend::of(const QSqlDatabase &db)
{
    return forDriver(db.driverName());
}

const Backend &Backend::configured()
{
    return forDriver(db_config().driver);
}

QString Backend::textCast(const QString &expr) const
{
    return QStringLiteral("cast(%1 as text)").arg(expr);
}

QString Backend::concat(const QStringList &parts)
{
    return parts.join(QStringLiteral(" || "));
}

QString Backend::asInteger(const QString &expr) const
{
    return QStringLiteral("cast(%1 as integer)").arg(expr);
}

QString Backend::likeCondition(const QString &expr) const
{
    // Lowering both sides makes the match case-insensitive; the escape clause reads the
    // backslashes that like_pattern adds.
    return QStringLiteral("lower(%1) like lower(?) escape '\\'").arg(expr);
}

QString Backend::userTable()
{
    // Quoted because user is a reserved word in PostgreSQL.
    return QStringLiteral("\"user\"");
}

QString Backend::quoteIdentifier(const QString &name)
{
    QString q = name;
    // Inner quotes are doubled: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString like_pattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    // Example: "50%" gives "%50\%%", which matches any text containing 50%.
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
