// Schema on both backends, the dialect helper and the transactional batch save.
#include "testenv.h"

#include "core/globals.h"
#include "core/sqlutil.h"
#include "db/databases.h"
#include "core/backend.h"
#include "core/dbconfig.h"
#include "db/schema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

// Each slot gets a new Environment with one company, acme, and a logged-in user. The company's
// tables are reached on the default connection and the registry's erpdb table on the sqldb
// connection.
class tst_database : public QObject {
    Q_OBJECT
private slots:
    // addCompany returns the new company's database name, which must be acme. The login then makes
    // that database the default connection.
    void init()
    {
        env.reset(new testenv::Environment);
        QVERIFY2(env->ok(), qPrintable(env->error()));
        QCOMPARE(env->addCompany(), QStringLiteral("acme"));
        QVERIFY(env->login());
    }
    void cleanup() { env.reset(); }

    // Company tables are looked up on the default connection, and the registry table erpdb only on
    // sqldb.
    void everyTableIsCreated()
    {
        const QStringList tables = QSqlDatabase::database().tables();
        const QStringList expected = {
            "login", "user", "power", "set_other", "company", "operator", "customer", "supplier", "food_info",
            "customer_price", "purchar_price", "category", "category_customer", "category_supplier", "employee",
            "sell", "sell_title", "sell_total", "sell_ispay", "purchar", "purchar_ispay", "inventory",
            "receivable", "payment", "invoice", "info", "inout_category"};
        for (const QString &t : expected)
            QVERIFY2(tables.contains(t), qPrintable(t));
        QVERIFY(QSqlDatabase::database(QStringLiteral("sqldb")).tables().contains(QStringLiteral("erpdb")));
    }

    // Columns are expected in this exact order. The ledger tables end with id and ver, while erpdb
    // has no ver.
    void ledgerColumnsAreInOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("receivable") << "receivable"
            << QStringList{"date_begin", "date_end", "company", "money", "discount", "invoice_id", "info_id", "interest",
                           "remarks", "date_commision", "inout_category", "operator", "auditor", "id", "ver"};
        QTest::newRow("payment") << "payment"
            << QStringList{"date_begin", "date_end", "company", "money", "invoice_id", "info_id", "interest", "remarks",
                           "inout_category", "operator", "auditor", "id", "ver"};
        QTest::newRow("invoice") << "invoice"
            << QStringList{"date", "invoice_no", "money", "company", "jin_xiao", "operator", "checker", "id", "ver"};
        QTest::newRow("erpdb") << "erpdb" << QStringList{"id", "name", "db_name", "user_name", "tel"};
    }
    // The record of a select * holds the columns in table order even when no row comes back, so an
    // empty table is enough.
    void ledgerColumnsAreInOrder()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QSqlDatabase db = table == "erpdb" ? QSqlDatabase::database(QStringLiteral("sqldb")) : QSqlDatabase::database();
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select * from %1").arg(table)));
        const QSqlRecord rec = q.record();
        QStringList got;
        for (int i = 0; i < rec.count(); ++i)
            got << rec.fieldName(i);
        QCOMPARE(got, columns);
    }

    void defaultsAndShippedRows()
    {
        // Only the required columns are given, so the others take their defaults: date_commision
        // 2001-01-01, discount 0.0 and invoice_id 0.
        QVERIFY(sql::exec("insert into receivable (date_begin,date_end,company,money) values ('2026-01-01','2026-01-31','1-x',10)"));
        const sql::Row r = sql::rows("select date_commision,discount,invoice_id,info_id from receivable").value(0);
        QCOMPARE(r.value(0).toString(), QStringLiteral("2001-01-01"));
        QCOMPARE(r.value(1).toDouble(), 0.0);
        QCOMPARE(r.value(2).toInt(), 0);
        QVERIFY(sql::exec("insert into sell (sell_no,date,customer_id,food_id,quantity,price) values ('n','2026-01-01',1,1,2,3)"));
        const sql::Row s = sql::rows("select ispay,price_add from sell").value(0);
        QCOMPARE(s.value(0).toDouble(), 0.0);
        QCOMPARE(s.value(1).toDouble(), 0.0);
        // The power table holds exactly the rights schema ships, one row each.
        QCOMPARE(sql::scalar("select count(*) from power").toInt(), schema::shipped_rights().size());
        // Money keeps its decimals and comes back as a number on both backends.
        QVERIFY(sql::exec("insert into food_info (food_id,food_name,unit,customer_price) values (?,?,?,?)",
                          {1, "米", "袋", 12345.67}));
        const QVariant price = sql::scalar("select customer_price from food_info");
        // QCOMPARE compares doubles fuzzily, so 12345.67 matches as long as the backend keeps the
        // cents.
        QCOMPARE(price.toDouble(), 12345.67);
    }

    void dialectHelpers()
    {
        // 2026-01-30 to 2026-03-01 is 2 days to February 1, then 28 more in a year that is not a
        // leap year: 30. Adding 3 days to 2026-12-30 crosses into 2027.
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().dayDiff("'2026-01-30'", "'2026-03-01'"))).toInt(), 30);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().addDays("'2026-12-30'", "3"))).toString(),
                 QStringLiteral("2027-01-02"));
        // truncInt cuts toward zero, so -12.75 gives -12, not -13.
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().truncInt("12.75"))).toInt(), 12);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().truncInt("-12.75"))).toInt(), -12);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().round2("2.675"))).toDouble(), 2.68);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::concat({Backend::of().textCast("12"), "'-'", "'米'"}))).toString(),
                 QStringLiteral("12-米"));
        // Text orders alike on both backends (C collation on PostgreSQL).
        sql::exec("insert into company (name) values ('b'),('B'),('a'),('张')");
        // The expected order is by code point: uppercase B before a and b, and the Chinese name
        // after all ASCII.
        QStringList names;
        for (const sql::Row &r : sql::rows("select name from company order by name"))
            names << r.value(0).toString();
        QCOMPARE(names, (QStringList{"B", "a", "b", "张"}));
    }

    void multiRowSaveIsAllOrNothing()
    {
        QVector<sql::Row> rows;
        // 250 rows in batches of 100 make three insert statements of 100, 100 and 50 rows.
        for (int i = 1; i <= 250; ++i)
            rows << sql::Row{i, QStringLiteral("客户%1").arg(i), QStringLiteral("A")};
        {
            sql::Transaction tx;
            QVERIFY(tx.ok());
            QVERIFY(sql::insert_rows("customer", {"customer_id", "customer_name", "area"}, rows, 100));
            QVERIFY(tx.commit());
        }
        QCOMPARE(sql::scalar("select count(*) from customer").toInt(), 250);

        // A failure in the third batch leaves nothing of the first two.
        testenv::expect_sql_failures();
        // Row 220 has a null in the not-null column a. The third batch, rows 200 to 249, fails;
        // the guard ends uncommitted and the first two batches are gone too.
        QVERIFY(sql::exec("create table batch_probe (a integer not null, b text)"));
        QVector<sql::Row> probe;
        for (int i = 0; i < 250; ++i)
            probe << sql::Row{i == 220 ? QVariant() : QVariant(i), QStringLiteral("行%1").arg(i)};
        QString error;
        {
            sql::Transaction tx;
            QVERIFY(!sql::insert_rows("batch_probe", {"a", "b"}, probe, 100, &error));
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(sql::scalar("select count(*) from batch_probe").toInt(), 0);

        {
            sql::Transaction tx;
            QVector<sql::Row> more;
            for (int i = 1001; i <= 1150; ++i)
                more << sql::Row{i, QStringLiteral("客户%1").arg(i), QStringLiteral("A")};
            QVERIFY(sql::insert_rows("customer", {"customer_id", "customer_name", "area"}, more, 100));
            QVERIFY(!sql::exec("insert into nosuchtable values (1)"));
            // no commit: rolled back when the guard ends
        }
        // The 150 inserted rows vanish with the uncommitted guard after the failing statement, so
        // the count stays at 250.
        QCOMPARE(sql::scalar("select count(*) from customer").toInt(), 250);

        // Multi-row update by row id.
        QVector<sql::Row> updates;
        // 120 ids updated in batches of 100 make two statements of 100 and 20. The type list gives
        // text for customer_name and money for commision1.
        const QVector<sql::Row> ids = sql::rows("select id from customer order by id limit 120");
        for (const sql::Row &r : ids)
            updates << sql::Row{r.value(0), QStringLiteral("改名"), 1.25};
        {
            sql::Transaction tx;
            QVERIFY(sql::update_rows_by_id("customer", "id", {"customer_name", "commision1"}, {"text", "money"}, updates, 100, &error));
            QVERIFY(tx.commit());
        }
        QCOMPARE(sql::scalar("select count(*) from customer where customer_name='改名' and commision1=1.25").toInt(), 120);
    }

    // Valid names here are letters, digits and underscores, up to 32 characters, not starting with
    // a digit. A 33rd character, a quote, a path, an empty name or Chinese make a name invalid.
    void companyNamesAreValidated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "acme" << true;
        QTest::newRow("mixed") << "Acme_2" << true;
        QTest::newRow("32 chars") << QString(32, 'a') << true;
        QTest::newRow("33 chars") << QString(33, 'a') << false;
        QTest::newRow("digit first") << "1acme" << false;
        QTest::newRow("quote") << "ac'me" << false;
        QTest::newRow("path") << "../x" << false;
        QTest::newRow("blank") << "" << false;
        QTest::newRow("chinese") << "公司" << false;
    }
    void companyNamesAreValidated()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(is_valid_db_name(name), valid);
    }

private:
    // Owned per slot and reset in cleanup, so connections made by one slot do not reach the next.
    QScopedPointer<testenv::Environment> env;
};

TOVAN_TEST_MAIN(tst_database)
#include "tst_database.moc"
