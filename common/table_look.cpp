#include "common/table_look.h"

#include <QSqlDatabase>

bool TableLook::changed()
{
    const QSqlDatabase db = QSqlDatabase::database();
    const QString database = db.connectionName() + QLatin1Char('|') + db.databaseName();
    const sql::Row seen =
        sql::rows(QStringLiteral("select count(*),coalesce(max(id),0),coalesce(sum(ver),0) from %1").arg(m_table))
            .value(0);
    if (database == m_database && !seen.isEmpty() && seen == m_seen)
        return false;
    m_database = database;
    m_seen = seen;
    return true;
}
