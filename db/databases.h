#pragma once
// Creating, upgrading and removing whole databases: the registry sqldb, the
// template kovra and the company databases made from it.
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace databases {

// Creates the registry and the template when they are missing and brings
// them up to date when an earlier release made them (see upgrade). Leaves
// the data folder and its files readable by their owner only.
bool ensure_system_databases(QString *error = nullptr);

// What the start needs: the registry opened as the login's connection "sqldb"
// (made when missing, brought up to date when older). The template is made
// or brought up to date when a company is registered.
bool open_registry(QString *error = nullptr);

// Whether the database `name` exists; false with `error` filled when that
// cannot be found out.
bool database_exists(const QString &name, QString *error = nullptr);

// A new company database `name`: a copy of the template (its tables and the
// rows it ships), with `fill` run on the copy before it is in place (the
// administrator account). Fails when the database exists already; a failed
// or interrupted copy is not left under `name`.
bool create_company_database(const QString &name, const std::function<bool(QSqlDatabase &, QString *)> &fill,
                             QString *error = nullptr);

// Whether the database `name` is a company database that holds nothing
// beyond what a registration writes (the template's rows and at most the
// administrator): the leftover of a registration that did not finish.
// False for anything else (a company in use, a database of another program),
// and false with `error` filled when it cannot be read.
bool is_unfinished_company(const QString &name, QString *error = nullptr);

// Removes a company database.
bool drop_database(const QString &name, QString *error = nullptr);

enum class Kind { Registry, Company };

// The schema version an open database holds (1: made before versions were
// recorded); 0 with `error` filled when it cannot be read.
int stored_version(const QSqlDatabase &db, QString *error = nullptr);

// Brings the open database `db` (logical name `name`: the registry, the
// template or a company) up to the current schema in one transaction:
// missing tables, the row-version columns with their triggers, unique
// indexes in place of the plain ones, the version. When the data breaks a
// new unique index (two customers with one code, say), nothing changes and
// `error` names the duplicates. A database newer than this program is
// refused. Nothing happens when the database is current.
bool upgrade(QSqlDatabase db, Kind kind, const QString &name, QString *error);

} // namespace databases
