#include "common/table_look.h"

#include "core/connection.h"

#include <QSqlDatabase>
#include <QSqlDriver>

bool TableLook::changed()
{
    const QSqlDatabase db = QSqlDatabase::database();
    // A new connection reads again, also to a database of the same name: it
    // may have been restored from a copy meanwhile.
    const QString database = db.connectionName() + QLatin1Char('|') + db.databaseName() + QLatin1Char('|')
        + (db.driver() ? db.driver()->property(kOpening).toString() : QString());
    const sql::Row seen =
        sql::rows(QStringLiteral("select count(*),coalesce(max(id),0),coalesce(sum(ver),0) from %1").arg(m_table))
            .value(0);
    if (database == m_database && !seen.isEmpty() && seen == m_seen)
        return false;
    m_database = database;
    m_seen = seen;
    return true;
}
