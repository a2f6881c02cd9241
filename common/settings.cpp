/*
 * Reads the first row of the settings table into the process-wide globals. coalesce gives defaults
 * for the order setting, the fast setting and the message, so none of them reaches its global or
 * the caller as null.
 */
#include "common/settings.h"

#include "process/process.h"
#include "sql/sql.h"

bool load_settings(QString *error, QString *message)
{
    if (message)
        message->clear();
    QString failed;
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select day_add,price_add,coalesce(order_set,'客户编号'),coalesce(fast_set,'否'),"
                       "coalesce(msg,'') from set_other"),
        {}, sql::connection(), &failed);
    if (!failed.isEmpty()) {
        if (error)
            *error = failed;
        return false;
    }
    // An empty table is not a failure: the globals keep their values and the message stays
    // cleared.
    if (rows.isEmpty())
        return true;
    const sql::Row &r = rows.first();
    g_day_add = r.value(0).toInt();
    g_price_add = r.value(1).toDouble();
    g_order_set = r.value(2).toString();
    g_fast_set = r.value(3).toString();
    if (message)
        *message = r.value(4).toString();
    return true;
}
