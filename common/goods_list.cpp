#include "common/goods_list.h"

#include "common/idname.h"
#include "common/table_look.h"
#include "core/sqlutil.h"

#include <QSqlQuery>

#include <utility>

namespace goods_list {

QString statement()
{
    return QStringLiteral("select %1,%2 from food_info order by food_id")
        .arg(idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"), QStringLiteral("unit")),
             idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name")));
}

const Lists &lists()
{
    static Lists lists;
    static TableLook look(QStringLiteral("food_info"));
    if (!look.changed())
        return lists;
    // Read straight into new lists, which take the place of the old ones
    // only once the read reached its end.
    Lists read;
    read.withUnits.reserve(lists.withUnits.size());
    read.names.reserve(lists.withUnits.size());
    QString error;
    const bool ok = sql::read(statement(), {}, [&](const QSqlQuery &q) {
        read.withUnits << q.value(0).toString();
        read.names << q.value(1).toString();
    }, &error);
    if (!ok) {
        // Not kept: the lists stay as they were and the next call reads again
        // (the caller's failure watch has seen the failed read).
        look.forget();
        return lists;
    }
    std::swap(lists, read);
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
