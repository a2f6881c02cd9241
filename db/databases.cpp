#include "db/databases.h"

#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "db/schema.h"

#include <QElapsedTimer>

namespace databases {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

const std::vector<schema::Table> &tablesOf(Kind kind)
{
    return kind == Kind::Registry ? schema::registry_tables() : schema::company_tables();
}

// One table with its indexes, triggers and shipped rows (inside the caller's transaction).
bool createTable(QSqlDatabase &db, const schema::Table &t, QString *err)
{
    for (const QString &statement : schema::create_statements(t, Backend::of(db))) {
        if (!sql::exec(statement, {}, err, db)) {
            *err = QStringLiteral("建表失败（%1）：%2").arg(t.name, *err);
            return false;
        }
    }
    if (t.rows.empty())
        return true;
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
    return true;
}

bool createTables(QSqlDatabase &db, const std::vector<schema::Table> &tables, QString *error)
{
    return sql::transact([&](QString *err) {
        for (const schema::Table &t : tables)
            if (!createTable(db, t, err))
                return false;
        return true;
    }, error, db, nullptr, sql::Marked::No);
}

// Creates database `name` when it does not exist, or brings it up to date.
bool ensureDatabase(const QString &name, Kind kind, QString *error)
{
    const DbConfig &c = db_config();
    const Backend &b = Backend::configured();
    QString notFound;
    if (!b.exists(c, name, &notFound)) {
        if (!notFound.isEmpty()) {
            setError(error, QStringLiteral("无法打开数据库 %1：%2").arg(name, notFound));
            return false;
        }
        return b.create(c, name, [&](QSqlDatabase &db, QString *err) { return createTables(db, tablesOf(kind), err); },
                        error);
    }
    TemporaryConnection conn;
    QString why;
    if (!b.open(conn.db(), c, name, &why)) {
        setError(error, QStringLiteral("无法打开数据库 %1：%2").arg(name, why));
        return false;
    }
    return upgrade(conn.db(), kind, name, error);
}

// One line per unique index that the rows of `db` break: the values that
// occur more than once, with their counts.
bool findDuplicates(const QSqlDatabase &db, const std::vector<schema::Table> &tables, const QStringList &existing,
                    QStringList *lines, QString *err)
{
    const int shown = 20;
    for (const schema::Table &t : tables) {
        if (!existing.contains(t.name))
            continue;
        for (const schema::Index &i : t.indexes) {
            if (!i.unique)
                continue;
            // Rows without a value never collide.
            QStringList present;
            for (const QString &c : i.columns)
                present << c + QStringLiteral(" is not null");
            const QString columns = i.columns.join(QLatin1Char(','));
            QString e;
            const QVector<sql::Row> found = sql::rows(
                QStringLiteral("select %1,count(*) from %2 where %3 group by %1 having count(*)>1 order by 1")
                    .arg(columns, schema::quoted(t.name), present.join(QStringLiteral(" and "))),
                {}, db, &e);
            if (!e.isEmpty()) {
                *err = e;
                return false;
            }
            if (found.isEmpty())
                continue;
            QStringList values;
            for (const sql::Row &r : found.mid(0, shown)) {
                QStringList parts;
                for (int c = 0; c < i.columns.size(); ++c)
                    parts << r.value(c).toString();
                values << QStringLiteral("%1（%2条）").arg(parts.join(QLatin1Char('/'))).arg(r.value(i.columns.size()).toInt());
            }
            QString line = QStringLiteral("%1重复：%2").arg(i.label, values.join(QStringLiteral("、")));
            if (found.size() > shown)
                line += QStringLiteral(" 等，共 %1 个").arg(found.size());
            *lines << line;
        }
    }
    return true;
}

// The changes themselves, inside the upgrade's transaction, to a database
// of version `found`.
bool bringUpToDate(QSqlDatabase &db, Kind kind, const QString &name, int found, QString *err)
{
    const Backend &b = Backend::of(db);
    const std::vector<schema::Table> &tables = tablesOf(kind);
    const QStringList existing = b.tableNames(db, err);
    if (!err->isEmpty())
        return false;
    const QStringList indexes = b.indexNames(db, err);
    if (!err->isEmpty())
        return false;

    QStringList duplicates;
    if (!findDuplicates(db, tables, existing, &duplicates, err))
        return false;
    if (!duplicates.isEmpty()) {
        *err = QStringLiteral("数据库 %1 需要升级到新版本，但其中有重复的内容，升级未进行，数据未做任何修改：\n%2\n"
                              "请先改正或删除重复的记录，再重新打开。")
                   .arg(name, duplicates.join(QLatin1Char('\n')));
        return false;
    }

    for (const schema::Table &t : tables) {
        if (!existing.contains(t.name)) {
            if (!createTable(db, t, err))
                return false;
            continue;
        }
        if (t.versioned && !b.columnNames(db, t.name, err).contains(schema::version_column())) {
            if (!err->isEmpty())
                return false;
            // Appended last, as the schema has it; existing rows start at version 0.
            const schema::Column &ver = t.columns.back();
            if (!sql::exec(QStringLiteral("alter table %1 add column %2")
                               .arg(schema::quoted(t.name), schema::column_definition(ver, b)),
                           {}, err, db))
                return false;
            for (const QString &statement : b.rowVersionTrigger(t.name, ver.name))
                if (!sql::exec(statement, {}, err, db))
                    return false;
        }
        for (const schema::Index &i : t.indexes) {
            for (const QString &old : i.replaces)
                if (indexes.contains(old) && !sql::exec(QStringLiteral("drop index %1").arg(old), {}, err, db))
                    return false;
            if (!indexes.contains(i.name) && !sql::exec(schema::create_index_statement(t, i, b), {}, err, db))
                return false;
        }
    }
    // Columns typed otherwise before, where the type differs on this backend.
    for (const schema::Retyped &r : schema::retyped_columns()) {
        if (found >= r.version || !existing.contains(r.table))
            continue;
        for (const schema::Table &t : tables)
            for (const schema::Column &c : t.columns)
                if (t.name == r.table && c.name == r.column) {
                    const QString type = schema::column_type(c.type, b);
                    if (schema::column_type(r.before, b) != type
                        && !b.changeColumnType(db, schema::quoted(t.name), c.name, type, err))
                        return false;
                }
    }
    return sql::exec(QStringLiteral("delete from %1").arg(schema::version_table()), {}, err, db)
        && sql::exec(QStringLiteral("insert into %1 (version) values (?)").arg(schema::version_table()),
                     {schema::current_version}, err, db);
}

} // namespace

bool database_exists(const QString &name, QString *error)
{
    return Backend::configured().exists(db_config(), name, error);
}

bool ensure_system_databases(QString *error)
{
    const bool ok = ensureDatabase(QStringLiteral("sqldb"), Kind::Registry, error)
        && ensureDatabase(QStringLiteral("kovra"), Kind::Company, error);
    // Also what an earlier release left readable by others.
    Backend::configured().restrictAccess(db_config(), QString());
    return ok;
}

bool open_registry(QString *error)
{
    const QString name = QStringLiteral("sqldb");
    // The login's own connection: opened here once and kept for it.
    QElapsedTimer connecting;
    connecting.start();
    QString why;
    open_connection(name, &why);
    QSqlDatabase registry = QSqlDatabase::database(name, false);
    // A first start makes the registry; anything else that keeps it shut is
    // said. (A server that did not answer at all is not asked again whether
    // the registry exists: that would wait as long once more.)
    if (!registry.isOpen() && !Backend::configured().waitedOut(connecting.elapsed())) {
        if (!ensureDatabase(name, Kind::Registry, error))
            return false;
        open_connection(name, &why);
        registry = QSqlDatabase::database(name, false);
    }
    if (!registry.isOpen()) {
        setError(error, QStringLiteral("无法打开数据库 %1：%2").arg(name, why));
        return false;
    }
    const bool ok = upgrade(registry, Kind::Registry, name, error);
    // Also what an earlier release left readable by others.
    Backend::configured().restrictAccess(db_config(), QString());
    return ok;
}

bool create_company_database(const QString &name, const std::function<bool(QSqlDatabase &, QString *)> &fill,
                             QString *error)
{
    if (!is_valid_db_name(name)) {
        setError(error, QStringLiteral("简称只能由字母开头的字母、数字和下划线组成（最多32个字符）"));
        return false;
    }
    // The template is only needed here: made or brought up to date first.
    if (!ensureDatabase(QStringLiteral("kovra"), Kind::Company, error))
        return false;
    return Backend::configured().copy(db_config(), QStringLiteral("kovra"), name, fill, error);
}

bool is_unfinished_company(const QString &name, QString *error)
{
    if (name == QLatin1String("kovra") || name == QLatin1String("sqldb"))
        return false;
    TemporaryConnection conn;
    QSqlDatabase &db = conn.db();
    QString why;
    if (!configure_and_open(db, name, &why)) {
        setError(error, QStringLiteral("无法打开数据库 %1：%2").arg(name, why));
        return false;
    }
    QString e;
    const QStringList existing = Backend::of(db).tableNames(db, &e);
    if (!e.isEmpty()) {
        setError(error, e);
        return false;
    }
    for (const schema::Table &t : schema::company_tables())
        if (t.name != schema::version_table() && !existing.contains(t.name))
            return false;
    for (const schema::Table &t : schema::company_tables()) {
        if (!t.rows.empty() || !existing.contains(t.name) || t.name == schema::version_table()
            || t.name == schema::mark_table())
            continue;
        // A registration writes the administrator (one login and one user row), nothing else.
        const int allowed = t.name == QLatin1String("login") || t.name == QLatin1String("user") ? 1 : 0;
        const QVector<sql::Row> found =
            sql::rows(QStringLiteral("select 1 from %1 limit %2").arg(schema::quoted(t.name)).arg(allowed + 1), {}, db, &e);
        if (!e.isEmpty())
            setError(error, e);
        if (!e.isEmpty() || found.size() > allowed)
            return false;
    }
    return true;
}

bool drop_database(const QString &name, QString *error)
{
    return Backend::configured().drop(db_config(), name, error);
}

int stored_version(const QSqlDatabase &db, QString *error)
{
    QString failed;
    const bool versioned = Backend::of(db).hasTable(db, schema::version_table(), &failed);
    std::optional<QVariant> version = QVariant();
    if (failed.isEmpty() && versioned)
        version = sql::value(QStringLiteral("select max(version) from %1").arg(schema::version_table()), {}, &failed, db);
    if (!failed.isEmpty() || !version) {
        setError(error, failed);
        return 0;
    }
    return qMax(1, version->toInt());
}

bool upgrade(QSqlDatabase db, Kind kind, const QString &name, QString *error)
{
    QString failed;
    const int found = stored_version(db, &failed);
    if (found == 0) {
        setError(error, QStringLiteral("无法读取数据库 %1 的版本：%2").arg(name, failed));
        return false;
    }
    if (found == schema::current_version)
        return true;
    if (found > schema::current_version) {
        setError(error, QStringLiteral("数据库 %1 的版本（%2）比本程序能处理的版本（%3）新，请使用新版程序。")
                            .arg(name)
                            .arg(found)
                            .arg(schema::current_version));
        return false;
    }
    // An upgrade rewrites tables and builds indexes: on a big company that
    // takes a while (the server works: nothing cuts it), and it waits for
    // every other workstation's locks on the tables it changes.
    return sql::transact([&](QString *err) {
        if (!Backend::of(db).liftWaitBound(db, err))
            return false;
        // Two workstations opening one old database: the second finds it done.
        if (!Backend::of(db).serializeKey(QStringLiteral("schema upgrade"), err, db))
            return false;
        const int now = stored_version(db, err);
        if (now == 0)
            return false;
        if (now >= schema::current_version)
            return true;
        return bringUpToDate(db, kind, name, now, err);
    }, error, db, nullptr, sql::Marked::No);
}

} // namespace databases
