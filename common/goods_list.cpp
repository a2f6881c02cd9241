#include "common/goods_list.h"

#include "common/idname.h"
#include "common/table_look.h"
#include "core/sqlutil.h"

namespace goods_list {

const Lists &lists()
{
    static Lists lists;
    static TableLook look(QStringLiteral("food_info"));
    if (!look.changed())
        return lists;
    QString error;
    const QVector<sql::Row> rows =
        sql::rows(QStringLiteral("select %1,%2 from food_info order by food_id")
                      .arg(idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"), QStringLiteral("unit")),
                           idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"))),
                  {}, sql::connection(), &error);
    if (!error.isEmpty()) {
        // Not kept: the lists stay as they were and the next call reads again
        // (the caller's failure watch has seen the failed read).
        look.forget();
        return lists;
    }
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
    return lists;
}

const QStringList &with_units()
{
    return lists().withUnits;
}

const QStringList &names()
{
    return lists().names;
}

} // namespace goods_list
