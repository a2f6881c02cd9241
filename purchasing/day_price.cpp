#include "purchasing/day_price.h"

#include "core/sqlutil.h"

namespace day_price {

QString averages(const QString &condition)
{
    return QStringLiteral("(select date,food_id,(case when sum(quantity)=0 then 0 else sum(quantity*price)/sum(quantity) "
                          "end) as price from purchar where %1 group by date,food_id)")
        .arg(condition);
}

QString price(const QString &averageAlias, const QString &goodsAlias)
{
    return QStringLiteral("coalesce(%1.price,%2.purchar_price)").arg(averageAlias, goodsAlias);
}

QVariant of(const QString &date, int goodsId)
{
    const QString statement = QStringLiteral("select %1 from food_info t1 left join %2 t2 on t2.food_id=t1.food_id "
                                             "where t1.food_id=?")
                                  .arg(price(QStringLiteral("t2"), QStringLiteral("t1")),
                                       averages(QStringLiteral("date=? and food_id=?")));
    return sql::scalar(statement, {date, goodsId, goodsId});
}

} // namespace day_price
