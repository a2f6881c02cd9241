#pragma once
// Creating and removing whole databases: the registry sqldb, the template
// kovra and the company databases made from it.
#include <QSqlDatabase>
#include <QString>

namespace databases {

// A company short name becomes a file or database name only when it is
// [A-Za-z][A-Za-z0-9_]{0,31}.
bool is_valid_db_name(const QString &name);

// Creates the registry and the template when they are missing.
bool ensure_system_databases(QString *error = nullptr);

bool database_exists(const QString &name);

// Opens `db` (a QPSQL connection) on the server's maintenance database, where
// databases are created and dropped. False with the reason on failure.
bool open_maintenance(QSqlDatabase &db, QString *error = nullptr);

// A new company database `name`: a copy of the template (its tables and the
// rows it ships). Fails when the database exists already.
bool create_company_database(const QString &name, QString *error = nullptr);

// Removes a company database (used to undo a registration that failed half-way).
bool drop_database(const QString &name, QString *error = nullptr);

} // namespace databases
