#include "db/databases.h"

#include "app/connection.h"
#include "app/dbconfig.h"
#include "db/dialect.h"
#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace databases {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString lastError(const QSqlQuery &q)
{
    QString t = q.lastError().databaseText().trimmed();
    return t.isEmpty() ? q.lastError().text().trimmed() : t;
}

bool createTables(QSqlDatabase &db, const std::vector<schema::Table> &tables, QString *error)
{
    const bool pg = dialect::is_postgres(db);
    if (!db.transaction()) {
        setError(error, db.lastError().text());
        return false;
    }
    QSqlQuery q(db);
    for (const schema::Table &t : tables) {
        for (const QString &statement : schema::create_statements(t, pg)) {
            if (!q.exec(statement)) {
                setError(error, QStringLiteral("建表失败（%1）：%2").arg(t.name, lastError(q)));
                db.rollback();
                return false;
            }
        }
        for (const QStringList &row : t.rows) {
            QStringList cols, marks;
            for (const schema::Column &c : t.columns) {
                if (c.type == schema::Type::Id)
                    continue;
                if (cols.size() == row.size())
                    break;
                cols << c.name;
                marks << QStringLiteral("?");
            }
            q.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(schema::quoted(t.name), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
            for (const QString &v : row)
                q.addBindValue(v);
            if (!q.exec()) {
                setError(error, QStringLiteral("写入初始数据失败（%1）：%2").arg(t.name, lastError(q)));
                db.rollback();
                return false;
            }
        }
    }
    if (!db.commit()) {
        setError(error, db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

bool pgCreate(const QString &name, const QString &templateName, QString *error)
{
    TemporaryConnection admin;
    if (!open_maintenance(admin.db(), error))
        return false;
    const DbConfig &c = db_config();
    const QString statement = dialect::create_database(
        c.serverDatabase(name), templateName.isEmpty() ? QString() : c.serverDatabase(templateName));
    QSqlQuery q(admin.db());
    if (!q.exec(statement)) {
        setError(error, QStringLiteral("创建数据库失败：%1").arg(lastError(q)));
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
    QSqlQuery q(admin.db());
    q.prepare(QStringLiteral("select count(*) from pg_database where datname=?"));
    q.addBindValue(c.serverDatabase(name));
    return q.exec() && q.next() && q.value(0).toInt() > 0;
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
    QSqlQuery q(conn.db());
    q.prepare(QStringLiteral("vacuum into ?"));
    q.addBindValue(c.sqliteFile(name));
    if (!q.exec()) {
        setError(error, QStringLiteral("创建数据库失败：%1").arg(lastError(q)));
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
    QSqlQuery q(admin.db());
    if (!q.exec(dialect::drop_database(c.serverDatabase(name)))) {
        setError(error, lastError(q));
        return false;
    }
    return true;
}

} // namespace databases
