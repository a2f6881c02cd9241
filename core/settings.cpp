/*
 * Reads the company's settings row in set_other into the process-wide globals, and fetches its
 * status-bar message.
 */
#include "core/settings.h"

#include "core/globals.h"
#include "core/sqlutil.h"

#include <QSqlQuery>

void load_settings()
{
    // An empty table returns early, leaving the four globals as they were.
    if (sql::scalar(QStringLiteral("select count(0) from set_other"), {}, 0).toInt() <= 0)
        return;
    const QVector<sql::Row> rows = sql::rows(QStringLiteral(
        "select day_add,price_add,coalesce(order_set,'客户编号'),coalesce(fast_set,'否') from set_other"));
    if (rows.isEmpty())
        return;
    const sql::Row &r = rows.first();
    g_day_add = r.value(0).toInt();
    g_price_add = r.value(1).toDouble();
    g_order_set = r.value(2).toString();
    g_fast_set = r.value(3).toString();
}

QString settings_message()
{
    // coalesce turns a null msg into an empty string.
    return sql::scalar(QStringLiteral("select coalesce(msg,'') from set_other"), {}, QString()).toString();
}
