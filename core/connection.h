#pragma once
// The connections of the login: the registry "sqldb" under the named
// connection "sqldb", a company database under the default connection.
#include <QSqlDatabase>
#include <QString>

// Registers and opens the connection for `db_name`: 2 when the default
// connection already exists (nothing done), 1 otherwise. Never reports
// failure: a database that cannot be opened stays registered but closed.
int open_connection(const QString &db_name);

// Points `db` (already added with the configured driver) at the logical
// database `name` and opens it. On SQLite a missing file is not created.
bool configure_and_open(QSqlDatabase &db, const QString &name);

// The driver property numbering each opening of configure_and_open, and each
// new server session of a connection opened again after a lost one.
constexpr char kOpening[] = "tovan_opening";
// The next number for kOpening.
qulonglong next_opening();

// Adds a connection of the configured driver under `connectionName`.
QSqlDatabase add_configured_database(const QString &connectionName);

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

// Closes and removes a named connection (no-op when it is not registered).
void remove_connection(const QString &connectionName);
