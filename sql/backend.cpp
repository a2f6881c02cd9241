// What the backend holds whatever the engine: the engine of a connection or
// driver, the bound on waiting, and the statement fragments spelled the same
// on both. The engines themselves are in backend_sqlite.cpp and backend_pg.cpp.
#include "sql/backend.h"

#include "sql/backend_engines.h"
#include "sql/dbconfig.h"

#include <QSqlDriver>

#include <atomic>

namespace {

// How long a statement may wait (Backend::waitBound).
std::atomic<int> g_waitBound{10000};

} // namespace

// Any driver name other than the PostgreSQL engine's own falls to the SQLite engine, so an empty
// or unknown name still yields a backend.
const Backend &Backend::forDriver(const QString &driverName)
{
    if (driverName == engines::postgres().driverName())
        return engines::postgres();
    return engines::sqlite();
}

const Backend &Backend::of(const QSqlDatabase &db)
{
    return forDriver(db.driverName());
}

// A null driver, or any engine type other than PostgreSQL, is treated as SQLite; the type is
// turned into a driver name and looked up through forDriver.
const Backend &Backend::of(const QSqlDriver *driver)
{
    if (driver && driver->dbmsType() == QSqlDriver::PostgreSQL)
        return forDriver(QStringLiteral("QPSQL"));
    return forDriver(QStringLiteral("QSQLITE"));
}

const Backend &Backend::configured()
{
    return forDriver(db_config().driver);
}

int Backend::waitBound()
{
    return g_waitBound;
}

// A quarter of the wait bound: 10000 ms gives 2500 ms, and since setWaitBound keeps the bound at
// 100 ms or more, the pause is never below 25 ms.
int Backend::reconnectPause()
{
    return g_waitBound / 4;
}

// Fixed, and not changed by setWaitBound.
int Backend::connectBound()
{
    return 5000;
}

// Values under 100 ms are raised to 100, so 50 is stored as 100.
void Backend::setWaitBound(int milliseconds)
{
    g_waitBound = qMax(100, milliseconds);
}

Backend::Address Backend::addressOf(const QSqlDatabase &db)
{
    return {db.hostName(), db.port(), db.userName(), db.password(), db.databaseName()};
}

QString Backend::textCast(const QString &expr) const
{
    return QStringLiteral("cast(%1 as text)").arg(expr);
}

// An empty list gives an empty string.
QString Backend::concat(const QStringList &parts)
{
    return parts.join(QStringLiteral(" || "));
}

QString Backend::asInteger(const QString &expr) const
{
    return QStringLiteral("cast(%1 as integer)").arg(expr);
}

QString Backend::likeCondition(const QString &expr) const
{
    // Lowering both sides makes the match ignore case; the backslash escape matches what
    // like_pattern puts in.
    return QStringLiteral("lower(%1) like lower(?) escape '\\'").arg(expr);
}

QString Backend::userTable()
{
    return QStringLiteral("\"user\"");
}

// Embedded double quotes are doubled, so a"b becomes "a""b".
QString Backend::quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Escapes the LIKE wildcards and the escape character itself, then wraps the text in % for a
// substring match: 5% becomes %5\%%.
QString like_pattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
