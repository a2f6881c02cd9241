/*
 * Reads, for one day, the goods lines and the goods categories delivered to customers from table
 * sell. Each is a single bound statement on the shared connection. The goods statement joins
 * food_info for name, unit and default price, and joins a per-goods minimum of the supplier's
 * quotes.
 */
#include "sales/delivered.h"

// The supplier id is bound first because its placeholder, in the quote subquery, comes before the
// filter's placeholders inserted at %1. The filter's values follow in the order they were added:
// the date, then the category when one is given (trimmed, so surrounding spaces do not lose rows).
QVector<sql::Row> delivered_goods(const QDate &date, int supplierId, const QString &category, QString *error)
{
    // The supplier's quotes are reduced to one per goods item before the
    // join, so several quotes never multiply the delivered quantity.
    sql::Where where;
    where.add(QStringLiteral("t1.date=?"), {date.toString(Qt::ISODate)});
    where.addIf(!category.trimmed().isEmpty(), QStringLiteral("t2.category=?"), {category.trimmed()});
    // Rows are grouped by t1.food_id, so name, unit and prices pass through max(). coalesce
    // prefers the supplier's lowest quote to food_info's purchar_price.
    return sql::rows(QStringLiteral("select t1.food_id,max(t2.food_name),max(t2.unit),sum(t1.quantity),"
                                    "coalesce(max(t3.price),max(t2.purchar_price)) "
                                    "from sell t1 left join food_info t2 on t1.food_id=t2.food_id "
                                    "left join (select food_id,min(price) as price from purchar_price "
                                    "where supplier_id=? group by food_id) t3 on t1.food_id=t3.food_id"
                                    "%1 group by t1.food_id order by t1.food_id")
                         .arg(where.sql()),
                     QVariantList{supplierId} + where.values(), sql::connection(), error);
}

QStringList delivered_categories(const QDate &date, QString *error)
{
    // The inner join and the coalesce test leave out goods without a food_info row or without a
    // category; group by lists each category once.
    return sql::column(QStringLiteral("select t2.category from sell t1 join food_info t2 on t1.food_id=t2.food_id "
                                      "where t1.date=? and coalesce(t2.category,'')<>'' "
                                      "group by t2.category order by t2.category"),
                       {date.toString(Qt::ISODate)}, sql::connection(), error);
}
