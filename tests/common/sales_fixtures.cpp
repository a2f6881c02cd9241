/*
 * Helpers the delivery-note tests build on. A Session opens a fresh test environment with one
 * registered, logged-in company. Plain inserts add customers, goods, quotes and note lines
 * straight into their tables. A guard installs a database trigger so writes to one table fail. Two
 * readers inspect the PDF files the program writes.
 */
#include "sales_fixtures.h"

#include "core/clock.h"
#include "core/sqlutil.h"

#include <QFile>
#include <QProcess>

namespace sales_fixtures {

void Session::open(const QDate &today)
{
    env.reset(new testenv::Environment);
    // QVERIFY2 and QCOMPARE return from open on failure, so a failed step leaves the later ones
    // undone: no login, no answerer, no fixed clock.
    QVERIFY2(env->ok(), qPrintable(env->error()));
    QCOMPARE(env->addCompany(), QStringLiteral("acme"));
    QVERIFY(env->login());
    answers.reset(new testenv::Answerer);
    clock_seam::set_fixed(QDateTime(today, QTime(9, 0)));
}

void Session::close()
{
    answers.reset();
    env.reset();
}

void add_customer(int id, const QString &name)
{
    QVERIFY(sql::exec(QStringLiteral("insert into customer (customer_id,customer_name,short_name) values (?,?,?)"),
                      {id, name, name}));
}

void add_goods(int id, const QString &name, const QString &unit, double defaultPrice)
{
    QVERIFY(sql::exec(QStringLiteral("insert into food_info (food_id,food_name,unit,customer_price) values (?,?,?,?)"),
                      {id, name, unit, defaultPrice}));
}

void add_quote(int customerId, int goodsId, double price)
{
    QVERIFY(sql::exec(QStringLiteral("insert into customer_price (customer_id,food_id,price) values (?,?,?)"),
                      {customerId, goodsId, price}));
}

int add_line(const QString &number, const QString &date, int customerId, int goodsId, double quantity, double price,
             const QString &remarks)
{
    sql::exec(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price,remarks,input) "
                             "values (?,?,?,?,?,?,?,?)"),
              {number, date, customerId, goodsId, quantity, price, remarks, QStringLiteral("admin")});
    // The new line's id is read back as the largest id in sell, which holds while ids grow and
    // nothing else inserts between the two statements.
    return sql::scalar(QStringLiteral("select max(id) from sell")).toInt();
}

BlockedWrites::BlockedWrites(const QString &operation, const QString &table) : m_table(table)
{
    // Marks SQL failures as expected for the rest of the test, so the failing writes this trigger
    // causes do not fail the test by themselves.
    testenv::expect_sql_failures();
    // PostgreSQL needs a separate trigger function that raises, while SQLite raises inside the
    // trigger body; both abort the named operation on each row with the same message.
    if (testenv::is_postgres()) {
        m_ok = sql::exec(QStringLiteral("create function blocked_write() returns trigger as $$ begin "
                                        "raise exception 'writes blocked'; end $$ language plpgsql"))
               && sql::exec(QStringLiteral("create trigger blocked before %1 on %2 for each row "
                                           "execute function blocked_write()").arg(operation, table));
    } else {
        m_ok = sql::exec(QStringLiteral("create trigger blocked before %1 on %2 begin "
                                        "select raise(abort,'writes blocked'); end").arg(operation, table));
    }
}

// Drops what the constructor made. The names are fixed, so a second guard made while one is alive
// finds them taken and reports ok() false.
BlockedWrites::~BlockedWrites()
{
    if (testenv::is_postgres()) {
        sql::exec(QStringLiteral("drop trigger if exists blocked on %1").arg(m_table));
        sql::exec(QStringLiteral("drop function if exists blocked_write()"));
    } else {
        sql::exec(QStringLiteral("drop trigger if exists blocked"));
    }
}

int pdf_pages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray data = f.readAll();
    int pages = 0;
    // Counts page objects by their type marker, with or without the blank; a match followed by "s"
    // is the page-tree node "/Type /Pages" and is skipped. For "/Type /Pages /Type /Page /Type
    // /Page" the count is 2.
    for (const QByteArray key : {QByteArray("/Type /Page"), QByteArray("/Type/Page")})
        for (int at = data.indexOf(key); at >= 0; at = data.indexOf(key, at + 1))
            if (data.mid(at + key.size(), 1) != "s")
                ++pages;
    return pages;
}

QString pdf_text(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Waits at most 30 seconds; a pdftotext that does not finish, or does not start, gives an
    // empty text.
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace sales_fixtures
