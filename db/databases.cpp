#include "db/databases.h"

#include "app/connection.h"
#include "app/dbconfig.h"
#include "common/sqlutil.h"
#include "db/dialect.h"
#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace databases {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool createTables(QSqlDatabase &db, const std::vector<schema::Table> &tables, QString *error)
{
    const bool pg = dialect::is_postgres(db);
    return sql::transact([&](QString *err) {
        for (const schema::Table &t : tables) {
            for (const QString &statement : schema::create_statements(t, pg)) {
                if (!sql::exec(statement, {}, err, db)) {
                    *err = QStringLiteral("建表失败（%1）：%2").arg(t.name, *err);
                    return false;
                }
            }
            if (t.rows.empty())
                continue;
            // The shipped rows give every column but the identity, in order.
            QStringList columns;
            for (const schema::Column &c : t.columns)
                if (c.type != schema::Type::Id && columns.size() < t.rows.front().size())
                    columns << c.name;
            QVector<sql::Row> rows;
            for (const QStringList &row : t.rows)
                rows << sql::Row(row.begin(), row.end());
            if (!sql::insert_rows(schema::quoted(t.name), columns, rows, 100, err, db)) {
                *err = QStringLiteral("写入初始数据失败（%1）：%2").arg(t.name, *err);
                return false;
            }
        }
        return true;
    }, error, db);
}

bool pgCreate(const QString &name, const QString &templateName, QString *error)
{
    TemporaryConnection admin;
    if (!open_maintenance(admin.db(), error))
        return false;
    const DbConfig &c = db_config();
    const QString statement = dialect::create_database(
        c.serverDatabase(name), templateName.isEmpty() ? QString() : c.serverDatabase(templateName));
    QString err;
    if (!sql::exec(statement, {}, &err, admin.db())) {
        setError(error, QStringLiteral("创建数据库失败：%1").arg(err));
        return false;
    }
    return true;
}

// Creates database `name` with `tables` when it does not exist.
bool ensureDatabase(const QString &name, const std::vector<schema::Table> &tables, QString *error)
{
    if (database_exists(name))
        return true;
    const DbConfig &c = db_config();
    if (c.isPostgres()) {
        if (!pgCreate(name, QString(), error))
            return false;
    } else {
        if (!QDir().mkpath(c.path)) {
            setError(error, QStringLiteral("无法创建数据目录：%1").arg(c.path));
            return false;
        }
        // A fresh file: written under a temporary name and renamed when complete,
        // so an interrupted start never leaves a half-made database behind.
        const QString file = c.sqliteFile(name);
        const QString partial = file + QStringLiteral(".part");
        QFile::remove(partial);
        {
            TemporaryConnection conn;
            conn.db().setDatabaseName(partial);
            if (!conn.db().open()) {
                setError(error, conn.db().lastError().text());
                return false;
            }
            if (!createTables(conn.db(), tables, error)) {
                conn.db().close();
                QFile::remove(partial);
                return false;
            }
        }
        if (!QFile::rename(partial, file)) {
            QFile::remove(partial);
            setError(error, QStringLiteral("无法创建数据库文件：%1").arg(file));
            return false;
        }
        return true;
    }
    bool made;
    {
        TemporaryConnection conn;
        made = configure_and_open(conn.db(), name);
        if (!made)
            setError(error, conn.db().lastError().text());
        else
            made = createTables(conn.db(), tables, error);
    }
    if (!made)
        drop_database(name);
    return made;
}

} // namespace

bool open_maintenance(QSqlDatabase &db, QString *error)
{
    const DbConfig &c = db_config();
    db.setHostName(c.host);
    db.setPort(c.port);
    db.setUserName(c.user);
    db.setPassword(c.password);
    db.setDatabaseName(QStringLiteral("postgres"));
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!db.open()) {
        setError(error, QStringLiteral("无法连接数据库服务器：%1").arg(db.lastError().text()));
        return false;
    }
    return true;
}

bool is_valid_db_name(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,31}$"));
    return re.match(name).hasMatch();
}

bool database_exists(const QString &name)
{
    const DbConfig &c = db_config();
    if (!c.isPostgres())
        return QFileInfo::exists(c.sqliteFile(name));
    TemporaryConnection admin;
    if (!open_maintenance(admin.db(), nullptr))
        return false;
    return sql::scalar(QStringLiteral("select count(*) from pg_database where datname=?"), {c.serverDatabase(name)}, 0,
                       admin.db())
               .toInt() > 0;
}

bool ensure_system_databases(QString *error)
{
    return ensureDatabase(QStringLiteral("sqldb"), schema::registry_tables(), error)
        && ensureDatabase(QStringLiteral("kovra"), schema::company_tables(), error);
}

bool create_company_database(const QString &name, QString *error)
{
    if (!is_valid_db_name(name)) {
        setError(error, QStringLiteral("简称只能由字母开头的字母、数字和下划线组成（最多32个字符）"));
        return false;
    }
    if (database_exists(name)) {
        setError(error, QStringLiteral("数据库 %1 已存在").arg(name));
        return false;
    }
    const DbConfig &c = db_config();
    if (c.isPostgres())
        return pgCreate(name, QStringLiteral("kovra"), error);

    // SQLite: a consistent copy of the template file.
    TemporaryConnection conn;
    if (!configure_and_open(conn.db(), QStringLiteral("kovra"))) {
        setError(error, QStringLiteral("无法打开模板数据库"));
        return false;
    }
    QString err;
    if (!sql::exec(QStringLiteral("vacuum into ?"), {c.sqliteFile(name)}, &err, conn.db())) {
        setError(error, QStringLiteral("创建数据库失败：%1").arg(err));
        QFile::remove(c.sqliteFile(name));
        return false;
    }
    return true;
}

bool drop_database(const QString &name, QString *error)
{
    const DbConfig &c = db_config();
    if (!c.isPostgres()) {
        const QString file = c.sqliteFile(name);
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            setError(error, QStringLiteral("无法删除数据库文件：%1").arg(file));
            return false;
        }
        return true;
    }
    TemporaryConnection admin;
    if (!open_maintenance(admin.db(), error))
        return false;
    return sql::exec(dialect::drop_database(c.serverDatabase(name)), {}, error, admin.db());
}

} // namespace databases
