#pragma once
// Creating and removing whole databases: the registry sqldb, the template
// kovra and the company databases made from it.
#include <QSqlDatabase>
#include <QString>

namespace databases {

// Creates the registry and the template when they are missing.
bool ensure_system_databases(QString *error = nullptr);

bool database_exists(const QString &name);

// A new company database `name`: a copy of the template (its tables and the
// rows it ships). Fails when the database exists already.
bool create_company_database(const QString &name, QString *error = nullptr);

// Removes a company database (used to undo a registration that failed half-way).
bool drop_database(const QString &name, QString *error = nullptr);

} // namespace databases
