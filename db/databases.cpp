#include "db/databases.h"

#include "core/backend.h"
#include "core/dbconfig.h"
#include "core/sqlutil.h"
#include "db/schema.h"

namespace databases {

namespace {

bool createTables(QSqlDatabase &db, const std::vector<schema::Table> &tables, QString *error)
{
    const Backend &backend = Backend::of(db);
    return sql::transact([&](QString *err) {
        for (const schema::Table &t : tables) {
            for (const QString &statement : schema::create_statements(t, backend)) {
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

// Creates database `name` with `tables` when it does not exist.
bool ensureDatabase(const QString &name, const std::vector<schema::Table> &tables, QString *error)
{
    const DbConfig &c = db_config();
    const Backend &b = Backend::configured();
    if (b.exists(c, name))
        return true;
    return b.create(c, name, [&](QSqlDatabase &db, QString *err) { return createTables(db, tables, err); }, error);
}

} // namespace

bool database_exists(const QString &name)
{
    return Backend::configured().exists(db_config(), name);
}

bool ensure_system_databases(QString *error)
{
    return ensureDatabase(QStringLiteral("sqldb"), schema::registry_tables(), error)
        && ensureDatabase(QStringLiteral("kovra"), schema::company_tables(), error);
}

bool create_company_database(const QString &name, QString *error)
{
    if (!is_valid_db_name(name)) {
        if (error)
            *error = QStringLiteral("简称只能由字母开头的字母、数字和下划线组成（最多32个字符）");
        return false;
    }
    return Backend::configured().copy(db_config(), QStringLiteral("kovra"), name, error);
}

bool drop_database(const QString &name, QString *error)
{
    return Backend::configured().drop(db_config(), name, error);
}

} // namespace databases
