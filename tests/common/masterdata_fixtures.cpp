/*
 * Adds master-data fixture rows, ending the process through qFatal on any failed insert, and
 * offers window and file helpers. while_another_workstation_writes runs a write on a second
 * connection in its own thread, and two semaphores make the caller's callback run while that write
 * is still uncommitted.
 */
#include "masterdata_fixtures.h"

#include "core/connection.h"
#include "core/globals.h"
#include "core/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QtTest>

#include <thread>

namespace fixtures {

int count(const QString &statement, const QVariantList &values)
{
    // -1 is the fallback handed to sql::scalar for a failed statement.
    return sql::scalar(statement, values, -1).toInt();
}

static void run(const QString &statement, const QVariantList &values)
{
    QString error;
    if (!sql::exec(statement, values, &error))
        qFatal("fixture failed: %s", qPrintable(error));
}

void add_customer(int code, const QString &name, const QString &area)
{
    // The one name fills both customer_name and short_name.
    run(QStringLiteral("insert into customer (customer_id,customer_name,short_name,area) values (?,?,?,?)"),
        {code, name, name, area});
}

void add_supplier(int code, const QString &name, const QString &category)
{
    run(QStringLiteral("insert into supplier (supplier_id,supplier_name,short_name,category) values (?,?,?,?)"),
        {code, name, name, category});
}

void add_goods(int code, const QString &name, const QString &unit, double sellPrice, double buyPrice,
               const QString &category)
{
    run(QStringLiteral("insert into food_info (food_id,food_name,unit,customer_price,purchar_price,category)"
                       " values (?,?,?,?,?,?)"),
        {code, name, unit, sellPrice, buyPrice, category});
}

void add_sell_line(int customer, int goods, const QString &date, double price)
{
    // Quantity is always 1 and the number is "shd-" plus the date, so lines on the same date share
    // a number.
    run(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price) values (?,?,?,?,1,?)"),
        {QStringLiteral("shd-%1").arg(date), date, customer, goods, price});
}

void add_purchar_line(int supplier, int goods, const QString &date, double price)
{
    run(QStringLiteral("insert into purchar (purchar_no,date,supplier_id,food_id,quantity,price) values (?,?,?,?,1,?)"),
        {QStringLiteral("cgd-%1").arg(date), date, supplier, goods, price});
}

void add_inventory_line(int goods, const QString &date)
{
    run(QStringLiteral("insert into inventory (date,food_id,quantity) values (?,?,1)"), {date, goods});
}

void add_price(const QString &table, int party, int goods, double price, const QString &remarks)
{
    // Any table other than customer_price is keyed by supplier_id.
    const QString partyColumn = table == QLatin1String("customer_price") ? QStringLiteral("customer_id")
                                                                          : QStringLiteral("supplier_id");
    run(QStringLiteral("insert into %1 (%2,food_id,price,remarks) values (?,?,?,?)").arg(table, partyColumn),
        {party, goods, price, remarks});
}

void while_another_workstation_writes(const QString &statement, const QVariantList &values,
                                      const std::function<void()> &during)
{
    QSemaphore holding, release;
    // Captured by reference and read only after join, which orders the thread's last write before
    // that read.
    bool written = false;
    std::thread other([&] {
        const QString name = QStringLiteral("other_workstation");
        {
            QSqlDatabase db = add_configured_database(name);
            if (configure_and_open(db, g_db_name)) {
                sql::Transaction tx(db);
                written = tx.ok() && sql::exec(statement, values, nullptr, db);
                // Releasing here lets the caller's during() start while the row is written but not
                // yet committed.
                holding.release();
                // Waits at most 300 ms for during() to return, then commits either way.
                release.tryAcquire(1, 300);
                written = written && tx.commit();
            } else {
                // Released on a failed open too, so the caller never blocks; written stays false
                // and the check after join fails.
                holding.release();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    holding.acquire();
    during();
    release.release();
    other.join();
    QVERIFY2(written, "the other workstation could not write");
}

QStringList wildcard_names()
{
    return {QStringLiteral("五折%价"), QStringLiteral("A_B"), QStringLiteral("C\\D"),
            QStringLiteral("AxB"), QStringLiteral("五折x价"), QStringLiteral("CD")};
}

QVector<Search> wildcard_searches()
{
    // Each expected code is the position of the matching name in wildcard_names: "%" lists only
    // code 1, the first name, and a backslash before % lists nothing.
    return {{QStringLiteral("percent"), QStringLiteral("%"), {"1"}},
            {QStringLiteral("percent inside"), QStringLiteral("折%价"), {"1"}},
            {QStringLiteral("underscore"), QStringLiteral("_"), {"2"}},
            {QStringLiteral("underscore inside, other case"), QStringLiteral("a_b"), {"2"}},
            {QStringLiteral("backslash"), QStringLiteral("\\"), {"3"}},
            {QStringLiteral("backslash inside"), QStringLiteral("C\\D"), {"3"}},
            {QStringLiteral("backslash before a wildcard"), QStringLiteral("\\%"), {}}};
}

QString write_file(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir::current().absoluteFilePath(name);
    QFile f(path);
    // Truncate replaces an existing file; a short write counts as a failure and ends the process.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QTableWidget *grid(QWidget *w)
{
    // Both lookups use the name "tableWidget" and differ only in type; child ends the process when
    // no child of that type has the name.
    return child<QTableWidget>(w, "tableWidget");
}

QTableView *list_view(QWidget *w)
{
    return child<QTableView>(w, "tableWidget");
}

} // namespace fixtures
