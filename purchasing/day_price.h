#pragma once
// The day's average purchase price of a goods item: the quantity-weighted
// average of that day's purchase lines over all suppliers (0 when their
// quantities sum to 0); with no purchase that day, the goods' default
// purchase price. Never stored: the stock gain/loss window values its rows
// with it and the gross-profit report takes it as the cost price. The
// average is written once here, in two shapes of statement fragment.
#include <QString>
#include <QVariant>

namespace day_price {

// For many lines (a report): a subquery (columns date, food_id, price) of
// the day averages of the purchase lines that `condition` selects (over
// table purchar's columns, its values bound by the caller), one row per
// (date, goods). Join it on both columns: "… on a.date=x.date and
// a.food_id=x.food_id", then take price(a, goods).
QString averages(const QString &condition);
// The price of a joined row: the day average `averageAlias`.price, else
// the goods' default purchase price `goodsAlias`.purchar_price (NULL when
// neither exists).
QString price(const QString &averageAlias, const QString &goodsAlias);

// For few lines (a listing of stock gains/losses): the same price as one
// expression, looked up per row through the purchases' goods index, for
// the day `dateExpr` and goods `goodsExpr`, `defaultExpr` the goods'
// default purchase price.
QString price_of(const QString &dateExpr, const QString &goodsExpr, const QString &defaultExpr);

// The proposal at entry for a goods item on a day ('yyyy-MM-dd'): the price,
// or a null value when the goods item is unknown or has no price at all;
// `known` (when given) says whether the goods item exists, from the same
// read. When it cannot be read: an invalid value, `error` saying why.
QVariant of(const QString &date, int goodsId, QString *error = nullptr, bool *known = nullptr);

} // namespace day_price
