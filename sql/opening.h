#pragma once
// Opening and closing the program's connections: those of the login (the
// registry "sqldb" under the named connection "sqldb", a company database
// under the default connection), and those of one piece of work.
#include "sql/connection.h"
#include "sql/sqlerror.h"

#include <QSqlDatabase>
#include <QString>

// Registers and opens the connection for `db_name`: 2 when the default
// connection already exists (nothing done), 1 otherwise. Never reports
// failure: a database that cannot be opened stays registered but closed
// (`why`, when given, says why; empty when it opened or nothing was done).
// `kind` (when given) tells a failure of the database file itself (see Backend::open).
int open_connection(const QString &db_name, QString *why = nullptr, sql::ErrorKind *kind = nullptr);

// Points `db` (already added with the configured driver) at the logical
// database `name` and opens it as Backend::open does; on failure `error`
// says why.
bool configure_and_open(QSqlDatabase &db, const QString &name, QString *error = nullptr,
                        sql::ErrorKind *kind = nullptr);

// A connection of the configured driver under a name of its own, for one
// scope: closed and removed when it goes.
class TemporaryConnection {
public:
    TemporaryConnection();
    ~TemporaryConnection();
    QSqlDatabase &db() { return m_db; }
private:
    QString m_name;
    QSqlDatabase m_db;
    Q_DISABLE_COPY(TemporaryConnection)
};

// What keeps things by a connection's name above the connections (the saves
// whose outcome is not known) lets go of them through `forget` when a
// connection of one piece of work goes for good: set once it keeps any.
void forget_with_connections(void (*forget)(const QString &connectionName));

// Closes and removes a named connection (no-op when it is not registered).
void remove_connection(const QString &connectionName);
