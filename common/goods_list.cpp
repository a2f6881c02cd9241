#include "common/goods_list.h"

#include "common/idname.h"
#include "core/sqlutil.h"

namespace goods_list {

namespace {

struct Lists {
    QString database;      // the connection's database the lists belong to
    sql::Row fingerprint;  // count, highest id, sum of versions when read
    QStringList withUnits;
    QStringList names;
    QHash<int, int> index;
};

// The lists of the default connection's database, read again when the goods changed.
const Lists &current()
{
    static Lists lists;
    const QSqlDatabase db = QSqlDatabase::database();
    const QString database = db.connectionName() + QLatin1Char('|') + db.databaseName();
    const QVector<sql::Row> look =
        sql::rows(QStringLiteral("select count(*),coalesce(max(id),0),coalesce(sum(ver),0) from food_info"));
    const sql::Row fingerprint = look.value(0);
    if (database == lists.database && !fingerprint.isEmpty() && fingerprint == lists.fingerprint)
        return lists;
    const QVector<sql::Row> rows =
        sql::rows(QStringLiteral("select %1,%2 from food_info order by food_id")
                      .arg(idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"), QStringLiteral("unit")),
                           idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"))));
    lists.withUnits.clear();
    lists.names.clear();
    lists.index.clear();
    lists.withUnits.reserve(rows.size());
    lists.names.reserve(rows.size());
    lists.index.reserve(rows.size());
    for (const sql::Row &r : rows) {
        const QString text = r.value(0).toString();
        lists.index.insert(idname::code_of(text), lists.withUnits.size());
        lists.withUnits << text;
        lists.names << r.value(1).toString();
    }
    lists.database = database;
    lists.fingerprint = fingerprint;
    return lists;
}

} // namespace

const QStringList &with_units()
{
    return current().withUnits;
}

const QStringList &names()
{
    return current().names;
}

const QHash<int, int> &index()
{
    return current().index;
}

} // namespace goods_list
