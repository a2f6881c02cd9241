#pragma once
// The program's connections as they stand: one by its name, and a new one
// of the configured driver. (Opening them: sql/opening.h.)
#include <QSqlDatabase>
#include <QString>

// Adds a connection of the configured driver under `connectionName`.
QSqlDatabase add_configured_database(const QString &connectionName);

namespace sql {
// The default connection (the company's) or the one named, as it stands:
// never opened here. (QSqlDatabase::database() would open a closed one, a
// lost server connection included, behind the program's back; only the
// statement runner opens a lost connection again.)
QSqlDatabase connection(const QString &name = QLatin1String(QSqlDatabase::defaultConnection));
} // namespace sql
