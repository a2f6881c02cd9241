/*
 * Builds a database in the shape of the release before schema versions, for the upgrade tests.
 * olderTables rewrites the current registry or company table definitions into their earlier form.
 * make_older_database drops any database of that name, then creates it and, in one transaction,
 * runs each table's create statements and writes its shipped rows.
 */
#include "older_release.h"

#include "sql/backend.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "db/schema.h"

namespace fixtures {

namespace {

std::vector<schema::Table> olderTables(databases::Kind kind)
{
    std::vector<schema::Table> out;
    const auto &current = kind == databases::Kind::Registry ? schema::registry_tables() : schema::company_tables();
    for (schema::Table t : current) {
        if (t.name == schema::version_table() || t.name == schema::mark_table())
            continue;
        // A versioned table loses its last column and has its flag cleared, so no row-version
        // column is created for it.
        if (t.versioned) {
            t.columns.pop_back();
            t.versioned = false;
        }
        for (const schema::Retyped &r : schema::retyped_columns())
            for (schema::Column &c : t.columns)
                if (t.name == r.table && c.name == r.column)
                    c.type = r.before;
        std::vector<schema::Index> indexes;
        // Indexes are rewritten case by case. A plain one without nullsFirst that replaced others
        // takes the first replaced name. Any other plain one stays as it is. A unique one that
        // replaced others becomes plain under the first replaced name. A unique one that replaced
        // nothing is left out.
        for (schema::Index i : t.indexes) {
            if (!i.unique && !i.nullsFirst && !i.replaces.isEmpty()) {
                // (Its columns as they are now: what matters is its name.)
                i.name = i.replaces.first();
                i.replaces.clear();
                indexes.push_back(i);
            } else if (!i.unique) {
                indexes.push_back(i);
            } else if (!i.replaces.isEmpty()) {
                i.name = i.replaces.first();
                i.unique = false;
                i.replaces.clear();
                indexes.push_back(i);
            }
        }
        t.indexes = indexes;
        out.push_back(t);
    }
    return out;
}

} // namespace

bool make_older_database(const QString &name, databases::Kind kind, QString *error)
{
    const Backend &b = Backend::configured();
    if (!b.drop(db_config(), name, error))
        return false;
    const std::vector<schema::Table> tables = olderTables(kind);
    return b.create(db_config(), name, [&](QSqlDatabase &db, QString *err) {
        return sql::transact([&](QString *e) {
            for (const schema::Table &t : tables) {
                for (const QString &statement : schema::create_statements(t, Backend::of(db)))
                    if (!sql::exec(statement, {}, e, db))
                        return false;
                if (t.rows.empty())
                    continue;
                // With columns id, code, name and price and rows of two values, this gives code
                // and name: the row values are matched to the non-identity columns in order.
                QStringList columns;  // every column but the identity, as far as the rows go
                for (const schema::Column &c : t.columns)
                    if (c.type != schema::Type::Id && columns.size() < t.rows.front().size())
                        columns << c.name;
                QVector<sql::Row> rows;
                for (const QStringList &row : t.rows)
                    rows << sql::Row(row.begin(), row.end());
                if (!sql::insert_rows(schema::quoted(t.name), columns, rows, 100, e, db))
                    return false;
            }
            return true;
        }, err, db, nullptr, sql::Marked::No);
    }, error);
}

} // namespace fixtures
