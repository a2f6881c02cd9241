#include "sql/opening.h"

#include "sql/dbconfig.h"
#include "process/process.h"
#include "sql/session.h"
#include "sql/backend.h"

#include <QDateTime>
#include <QUuid>

#include <atomic>

bool configure_and_open(QSqlDatabase &db, const QString &name, QString *error, sql::ErrorKind *kind)
{
    if (kind)
        *kind = sql::ErrorKind::None;
    const DbConfig &c = db_config();
    const Backend &b = Backend::forDriver(c.driver);
    // Only a well-formed name becomes a file or database name. Anything else
    // leaves the connection pointing nowhere, so that a later attempt to open
    // it fails too.
    if (!is_valid_db_name(name)) {
        b.openNowhere(db, c);
        if (error)
            *error = QStringLiteral("数据库名称不正确：%1").arg(name);
        return false;
    }
    // A connection opened anew starts afresh: nothing of an earlier one is
    // used (and nothing of it is read any more).
    sql::end_session(db);
    QString why;
    if (!b.open(db, c, name, &why, kind)) {
        // As after an attempt to open it again that failed: a statement
        // right after it fails at once with this reason rather than wait on
        // the server once more.
        sql::ConnectionState &st = *sql::state_of(db);
        st.failedAt = QDateTime::currentMSecsSinceEpoch();
        st.failedWhy = why;
        if (error)
            *error = why;
        return false;
    }
    // What identifies the database as opened, for the check before a write.
    // (Each opening has a number of its own: what is kept from a database,
    // lists read once, is read again over a new connection, since the
    // database may have been restored in between.)
    b.identify(db, name, *sql::state_of(db));
    return true;
}

// Whether `db` is set up for the logical database `name` as configure_and_open sets it up.
static bool opens(const QSqlDatabase &db, const QString &name)
{
    const DbConfig &c = db_config();
    return is_valid_db_name(name) && db.driverName() == c.driver
        && db.databaseName() == Backend::forDriver(c.driver).physicalName(c, name);
}

int open_connection(const QString &db_name, QString *why, sql::ErrorKind *kind)
{
    if (why)
        why->clear();
    if (kind)
        *kind = sql::ErrorKind::None;
    if (QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
        return 2;
    // (A registry connection registered already stays as g_db_connection has it.)
    const QString connection =
        db_name == QLatin1String("sqldb") ? db_name : QLatin1String(QSqlDatabase::defaultConnection);
    if (!QSqlDatabase::contains(connection))
        g_db_connection = add_configured_database(connection);
    // Open on that very database already (the start opened the registry for
    // the login): it stays open, a new server session would only cost time.
    if (g_db_connection.isOpen() && opens(g_db_connection, db_name))
        return 1;
    configure_and_open(g_db_connection, db_name, why, kind);
    return 1;
}

TemporaryConnection::TemporaryConnection()
    : m_name(QStringLiteral("tmp_") + QUuid::createUuid().toString(QUuid::Id128))
{
    m_db = add_configured_database(m_name);
}

static std::atomic<void (*)(const QString &)> g_forget{nullptr};

void forget_with_connections(void (*forget)(const QString &connectionName))
{
    g_forget = forget;
}

TemporaryConnection::~TemporaryConnection()
{
    sql::end_session(m_db);
    if (const auto forget = g_forget.load())
        forget(m_name);
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void remove_connection(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        sql::end_session(db);
        if (g_db_connection.connectionName() == connectionName)
            g_db_connection = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(connectionName);
}
