/*
 * Opens a second connection to the test company's database and runs statements on it, failing the
 * running test whenever one fails.
 */
#include "workstation.h"

#include "core/globals.h"
#include "core/sqlutil.h"

#include <QtTest>

namespace testenv {

OtherWorkstation::OtherWorkstation()
{
    // The open's outcome is kept for ok(), which callers read before using the connection.
    m_ok = configure_and_open(m_connection.db(), g_db_name);
}

bool OtherWorkstation::exec(const QString &statement, const QVariantList &values)
{
    QString error;
    const bool ok = sql::exec(statement, values, &error, m_connection.db());
    // qFail records the failure without leaving the caller, so the returned false lets it stop.
    if (!ok)
        QTest::qFail(qPrintable(QStringLiteral("other workstation: %1").arg(error)), __FILE__, __LINE__);
    return ok;
}

} // namespace testenv
