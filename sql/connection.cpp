/*
 * Registers new connections with the configured driver, and looks up existing ones without opening
 * them.
 */
#include "sql/connection.h"

#include "sql/dbconfig.h"

QSqlDatabase add_configured_database(const QString &connectionName)
{
    // Takes the driver from db_config() at call time, so the configuration must be in force first.
    return QSqlDatabase::addDatabase(db_config().driver, connectionName);
}

QSqlDatabase sql::connection(const QString &name)
{
    return QSqlDatabase::database(name, false);
}
