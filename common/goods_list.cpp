#include "common/goods_list.h"

#include "common/idname.h"
#include "common/table_look.h"
#include "core/sqlutil.h"

#include <QSqlQuery>

#include <utility>

namespace goods_list {

namespace {

// A list kept from `statement`, read again when the goods changed.
struct Kept {
    TableLook look{QStringLiteral("food_info")};
    QStringList texts;

    const QStringList &read(const QString &statement)
    {
        if (!look.changed())
            return texts;
        // Read straight into a new list, which takes the place of the old
        // one only once the read reached its end.
        QStringList read;
        read.reserve(texts.size());
        QString error;
        const bool ok =
            sql::fill(statement, {}, [&](const QSqlQuery &q) { read << q.value(0).toString(); }, &error);
        if (!ok) {
            // Not kept: the list stays as it was and the next call reads again
            // (the caller's failure watch has seen the failed read).
            look.forget();
            return texts;
        }
        sql::release_read(std::exchange(texts, std::move(read)));
        return texts;
    }
};

} // namespace

QString statement()
{
    return QStringLiteral("select %1 from food_info order by food_id")
        .arg(idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"), QStringLiteral("unit")));
}

QString names_statement()
{
    return QStringLiteral("select %1 from food_info order by food_id")
        .arg(idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name")));
}

const QStringList &with_units()
{
    static Kept kept;
    return kept.read(statement());
}

const QStringList &names()
{
    static Kept kept;
    return kept.read(names_statement());
}

} // namespace goods_list
