#include "purchasing/day_price.h"

#include "sql/sql.h"

namespace day_price {

namespace {

// The weighted average of the purchase lines in scope.
const char *const kAverage = "(case when sum(quantity)=0 then 0 else sum(quantity*price)/sum(quantity) end)";

} // namespace

QString averages(const QString &condition)
{
    return QStringLiteral("(select date,food_id,%1 as price from purchar where %2 group by date,food_id)")
        .arg(QLatin1String(kAverage), condition);
}

QString price(const QString &averageAlias, const QString &goodsAlias)
{
    return QStringLiteral("coalesce(%1.price,%2.purchar_price)").arg(averageAlias, goodsAlias);
}

QString price_of(const QString &dateExpr, const QString &goodsExpr, const QString &defaultExpr)
{
    // Without purchases the aggregate yields no value (NULL), as the join does.
    return QStringLiteral("coalesce((select %1 from purchar where food_id=%3 and date=%2),%4)")
        .arg(QLatin1String(kAverage), dateExpr, goodsExpr, defaultExpr);
}

QVariant of(const QString &date, int goodsId, QString *error, bool *known)
{
    if (known)
        *known = false;
    const QString statement =
        QStringLiteral("select %1 from food_info where food_id=?")
            .arg(price_of(QStringLiteral("?"), QStringLiteral("food_info.food_id"), QStringLiteral("food_info.purchar_price")));
    const std::optional<QVariant> price = sql::value(statement, {date, goodsId}, error);
    if (!price)
        return QVariant();
    // No row (an unknown goods item) is no price either.
    if (known)
        *known = price->isValid();
    return price->isValid() ? *price : QVariant(QVariant::Double);
}

} // namespace day_price
