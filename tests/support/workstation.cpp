/*
 * Gives tests a second connection to the same database, acting as another workstation.
 * OtherWorkstation opens its own connection when it is constructed.
 * while_another_workstation_writes runs a write on a thread of its own and keeps the transaction
 * open while a callback runs. Two semaphores order the steps: the thread signals once its
 * statement ran, the caller runs `during`, and then the thread is released to commit.
 */
#include "workstation.h"

#include "process/process.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QSemaphore>
#include <QtTest>

#include <thread>

namespace fixtures {

OtherWorkstation::OtherWorkstation()
{
    m_ok = configure_and_open(m_connection.db(), g_db_name);
}

bool OtherWorkstation::exec(const QString &statement, const QVariantList &values)
{
    QString error;
    const bool ok = sql::exec(statement, values, &error, m_connection.db());
    if (!ok)
        QTest::qFail(qPrintable(QStringLiteral("other workstation: %1").arg(error)), __FILE__, __LINE__);
    return ok;
}

void while_another_workstation_writes(const QString &statement, const QVariantList &values,
                                      const std::function<void()> &during)
{
    QSemaphore holding, release;
    bool written = false;
    std::thread other([&] {
        const QString name = QStringLiteral("other_workstation");
        {
            QSqlDatabase db = add_configured_database(name);
            if (configure_and_open(db, g_db_name)) {
                sql::Transaction tx(db);
                written = tx.ok() && sql::exec(statement, values, nullptr, db);
                holding.release();
                // The wait is bounded at 300 ms, so the commit follows even while `during` still
                // runs. A `during` that waits for this write's lock is therefore not blocked
                // forever.
                release.tryAcquire(1, 300);
                written = written && tx.commit();
            } else {
                // Released on failure too; otherwise holding.acquire() would block the caller
                // forever.
                holding.release();
            }
            db.close();
        }
        // Called only after the QSqlDatabase handle has left its scope, so no handle to the named
        // connection is still in use.
        QSqlDatabase::removeDatabase(name);
    });
    holding.acquire();
    during();
    release.release();
    other.join();
    // `written` is false if the database did not open, the transaction did not start, the
    // statement failed, or the commit failed.
    QVERIFY2(written, "the other workstation could not write");
}

} // namespace fixtures
