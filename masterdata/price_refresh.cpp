#include "masterdata/price_refresh.h"

#include "core/sqlutil.h"
#include "core/backend.h"
#include "common/numbers.h"

// The price of the goods item's latest day in `lines` (sell or purchar),
// taken with `pick` (max or min) over that day's lines.
static QString latestDayPrice(const QString &column, const QString &lines, const QString &pick)
{
    return QStringLiteral("update food_info set %1=(select %3(l.price) from %2 l where l.food_id=food_info.food_id"
                          " and l.date=(select max(d.date) from %2 d where d.food_id=food_info.food_id))"
                          " where exists (select 1 from %2 e where e.food_id=food_info.food_id)")
        .arg(column, lines, pick);
}

bool refresh_goods_prices(double markup, QString *error)
{
    return sql::transact([&](QString *err) {
        return sql::exec(latestDayPrice(QStringLiteral("customer_price"), QStringLiteral("sell"), QStringLiteral("max")),
                         {}, err)
            && sql::exec(latestDayPrice(QStringLiteral("purchar_price"), QStringLiteral("purchar"), QStringLiteral("min")),
                         {}, err)
            // The price as a price column holds it (the ratio may have more decimals).
            && sql::exec(QStringLiteral("update food_info set customer_price=%1"
                                        " where customer_price=0 and purchar_price<>0")
                             .arg(Backend::of().roundTo(
                                 QStringLiteral("purchar_price*(1+%1)").arg(Backend::of().asDecimal(QStringLiteral("?"))),
                                 kNumberDecimals)),
                         {markup}, err);
    }, error);
}
