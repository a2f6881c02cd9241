#include "masterdata/price_refresh.h"

#include "sql/sql.h"
#include "settling/settling.h"
#include "sql/backend.h"
#include "common/numbers.h"
#include "common/party_side.h"

// The side's own price of every goods item from its latest day in the
// side's document lines, taken with `pick` (max or min) over that day's lines.
static QString latestDayPrice(const PartySide &side, const QString &pick)
{
    return QStringLiteral("update food_info set %1=(select %3(l.price) from %2 l where l.food_id=food_info.food_id"
                          " and l.date=(select max(d.date) from %2 d where d.food_id=food_info.food_id))"
                          " where exists (select 1 from %2 e where e.food_id=food_info.food_id)")
        .arg(side.defaultPriceColumn, side.documentTable, pick);
}

bool refresh_goods_prices(double markup, QString *error)
{
    return sql::transact([&](QString *err) {
        return sql::exec(latestDayPrice(party_side::customers, QStringLiteral("max")), {}, err)
            && sql::exec(latestDayPrice(party_side::suppliers, QStringLiteral("min")), {}, err)
            // The price as a price column holds it (the ratio may have more decimals).
            && sql::exec(QStringLiteral("update food_info set customer_price=%1"
                                        " where customer_price=0 and purchar_price<>0")
                             .arg(Backend::of().roundTo(
                                 QStringLiteral("purchar_price*(1+%1)").arg(Backend::of().asDecimal(QStringLiteral("?"))),
                                 kNumberDecimals)),
                         {markup}, err);
    }, error);
}
