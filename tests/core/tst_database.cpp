// Schema on both backends, the dialect helper and the transactional batch save.
#include "testenv.h"
#include "fixtures.h"
#include "note_window_fixture.h"
#include "older_release.h"
#include "proxy.h"
#include "server_faults.h"

#include "admin/registration.h"
#include "common/numbers.h"
#include "sql/opening.h"
#include "process/process.h"
#include "process/system_ini.h"
#include "masterdata/customer.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sql_checks.h"
#include "db/databases.h"
#include "sql/backend.h"
#include "process/clock.h"
#include "sql/dbconfig.h"
#include "sql/session.h"
#include "db/schema.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>

class tst_database : public QObject {
    Q_OBJECT

    // A second line for the note in `w` whose remarks need more pages than
    // the file has free.
    static void addLineBeyondTheFreePages(sell *w)
    {
        const int pageSize = sql::scalar("pragma page_size").toInt();
        const int free = sql::scalar("pragma freelist_count").toInt();
        QVERIFY(w->pickGoods(QStringLiteral("11-梨-个")));
        w->form()->lineEdit_3->setText(QStringLiteral("1"));
        w->form()->lineEdit_4->setText(QString((free + 4) * pageSize, QLatin1Char('x')));
        w->add_line();
    }

private slots:
    void init()
    {
        // The registry and the template for the tests that read or remake
        // them; the others need the company alone.
        static const QSet<QByteArray> withRegistry{
            "everyTableIsCreated", "ledgerColumnsAreInOrder", "newDatabasesCarryTheCurrentVersion",
            "startOpensTheRegistryForTheLogin", "registrationUpgradesAnOlderTemplate",
            "systemDatabasesOfAnEarlierReleaseAreUpgradedAtStart", "registryDuplicatesStopTheUpgrade",
            "filesAreReadableByTheOwnerOnly", "saveAfterTheDatabaseWentAway", "markupColumnKeepsTheRatioAfterTheUpgrade",
            "indexesOfAnEarlierReleaseAreReplaced", "damagedTemplateStopsTheRegistration"};
        session = std::make_unique<fixtures::Session>(
            QDate(), withRegistry.contains(QTest::currentTestFunction())
                ? testenv::Environment::Databases::RegistryAndTemplate
                : testenv::Environment::Databases::None);
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    void cleanup() { session.reset(); }

    // The master lists' order (group first, missing values first, then code)
    // is read from an index, not sorted: 20,000 goods list without a sort.
    void listOrdersComeFromIndexes_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("index");
        QTest::newRow("goods") << "select food_id from food_info order by category nulls first,food_id"
                               << "ix_food_by_category";
        QTest::newRow("customers") << "select customer_id from customer order by area nulls first,customer_id"
                                   << "ix_customer_by_area";
        QTest::newRow("suppliers") << "select supplier_id from supplier order by category nulls first,supplier_id"
                                   << "ix_supplier_by_category";
    }
    void listOrdersComeFromIndexes()
    {
        QFETCH(QString, statement);
        QFETCH(QString, index);
        if (testenv::is_postgres()) {
            // A table this small is read whole otherwise; the question is whether the index can serve.
            QVERIFY(sql::exec("set enable_seqscan=off"));
            QVERIFY(sql::exec("set enable_sort=off"));
        }
        QStringList plan;
        QSqlQuery q;
        QVERIFY(q.exec(Backend::of().explainPrefix() + statement));
        while (q.next())
            plan << q.value(q.record().count() - 1).toString();
        const QString text = plan.join('\n');
        QVERIFY2(text.contains(index), qPrintable(text));
        QVERIFY2(!text.contains("TEMP B-TREE") && !text.contains(QRegularExpression("^Sort", QRegularExpression::MultilineOption)),
                 qPrintable(text));
    }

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
        QVERIFY(sql::exec("insert into receivable (date_begin,date_end,company,money) values ('2026-01-01','2026-01-31','1-x',10)"));
        const sql::Row r = sql::rows("select date_commision,discount,invoice_id,info_id from receivable").value(0);
        QCOMPARE(r.value(0).toString(), QStringLiteral("2001-01-01"));
        QCOMPARE(r.value(1).toDouble(), 0.0);
        QCOMPARE(r.value(2).toInt(), 0);
        QVERIFY(sql::exec("insert into sell (sell_no,date,customer_id,food_id,quantity,price) values ('n','2026-01-01',1,1,2,3)"));
        const sql::Row s = sql::rows("select ispay,price_add from sell").value(0);
        QCOMPARE(s.value(0).toDouble(), 0.0);
        QCOMPARE(s.value(1).toDouble(), 0.0);
        QCOMPARE(sql::scalar("select count(*) from power").toInt(), schema::shipped_rights().size());
        // Money keeps its decimals and comes back as a number on both backends.
        QVERIFY(sql::exec("insert into food_info (food_id,food_name,unit,customer_price) values (?,?,?,?)",
                          {1, "米", "袋", 12345.67}));
        const QVariant price = sql::scalar("select customer_price from food_info");
        QCOMPARE(price.toDouble(), 12345.67);
    }

    // Every session starts from the company as registered, whatever the one
    // before it wrote or changed in its tables (a server's copy is put back
    // rather than made anew, and remade when its tables changed).
    void sessionsStartFromTheRegisteredCompany_data()
    {
        QTest::addColumn<bool>("alter");
        QTest::newRow("rows written") << false;
        QTest::newRow("rows written, a column added") << true;
        QTest::newRow("next session") << false;
    }
    void sessionsStartFromTheRegisteredCompany()
    {
        QFETCH(bool, alter);
        QCOMPARE(sql::scalar("select count(*) from customer").toInt(), 0);
        QVERIFY(!QSqlDatabase::database().record(QStringLiteral("customer")).contains(QStringLiteral("extra")));
        fixtures::add_customer(1, QStringLiteral("甲"));
        QCOMPARE(sql::scalar("select max(id) from customer").toInt(), 1);
        if (alter)
            QVERIFY(sql::exec("alter table customer add column extra integer"));
    }

    void dialectHelpers()
    {
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().dayDiff("'2026-01-30'", "'2026-03-01'"))).toInt(), 30);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().addDays("'2026-12-30'", "3"))).toString(),
                 QStringLiteral("2027-01-02"));
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().truncInt("12.75"))).toInt(), 12);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().truncInt("-12.75"))).toInt(), -12);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::of().round2("2.675"))).toDouble(), 2.68);
        QCOMPARE(sql::scalar(QStringLiteral("select %1").arg(Backend::concat({Backend::of().textCast("12"), "'-'", "'米'"}))).toString(),
                 QStringLiteral("12-米"));
        // Text orders alike on both backends (C collation on PostgreSQL).
        sql::exec("insert into company (name) values ('b'),('B'),('a'),('张')");
        QStringList names;
        for (const sql::Row &r : sql::rows("select name from company order by name"))
            names << r.value(0).toString();
        QCOMPARE(names, (QStringList{"B", "a", "b", "张"}));
    }

    // Money rounds on its decimal value, alike in the program and in the
    // database: a stored quantity and price whose product ends in half a
    // cent (19.50 x 16.61 = 323.895, a double just below) round up.
    void moneyRoundsItsDecimalValue_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("amount");
        const struct { double quantity, price; const char *amount; } rows[] = {
            {19.5, 16.61, "323.90"},  {0.5, 2.01, "1.01"},      {0.3, 4.05, "1.22"},     {8.5, 3.03, "25.76"},
            {12.5, 3.21, "40.13"},    {2.5, 4.01, "10.03"},     {0.5, 6.47, "3.24"},     {2.5, 1.07, "2.68"},
            {1.5, 0.19, "0.29"},      {0.1, 0.05, "0.01"},      {-19.5, 16.61, "-323.90"}, {0.5, -2.01, "-1.01"},
            {2.0025, 2, "4.01"},      {1.0005, 1, "1.00"},      {1, 0.0049, "0.00"},     {-1, 0.0049, "0.00"},
            {1234567.5, 1.01, "1246913.18"}, {99999.99, 99999.99, "9999998000.00"}, {0, 5, "0.00"},
        };
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 x %2").arg(r.quantity).arg(r.price)))
                << r.quantity << r.price << QString::fromLatin1(r.amount);
    }
    void moneyRoundsItsDecimalValue()
    {
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(QString, amount);
        const int id = fixtures::add_sell_line("n", "2026-03-05", 1, 10, quantity, price);
        const sql::Row r = sql::rows(QStringLiteral("select %1,quantity*price from sell where id=?")
                                         .arg(Backend::of().round2(QStringLiteral("quantity*price"))),
                                     {id}).value(0);
        QCOMPARE(fixed2(r.value(0).toDouble()), amount);  // rounded by the database
        QCOMPARE(fixed2(r.value(1).toDouble()), amount);  // the database's product, rounded by the program
        QCOMPARE(fixed2(quantity * price), amount);        // the grid's product
        QCOMPARE(shown2(quantity * price), amount.toDouble());
        QCOMPARE(plain_number(quantity * price, 2), plain_number(amount.toDouble(), 2));
    }

    // Thousands of half-cent products, of two-decimal and four-decimal
    // quantities: the database and the program round each to the exact
    // decimal result.
    void halfCentsRoundAlikeEverywhere()
    {
        QRandomGenerator rnd(20);
        QVector<sql::Row> rows;
        QVector<qint64> expected;  // cents
        while (rows.size() < 4000) {
            // quantity = q / 10^d, price = p / 100; the product in units of 10^-(d+2).
            const int d = rows.size() % 2 ? 4 : 2;
            const qint64 q = rnd.bounded(1, d == 2 ? 100000 : 10000000), p = rnd.bounded(1, 100000);
            const qint64 unit = d == 2 ? 100 : 10000;  // product units in a cent
            const qint64 product = q * p;
            if (product % unit != unit / 2)
                continue;
            const int sign = rows.size() % 3 == 0 ? -1 : 1;
            rows << sql::Row{QStringLiteral("n"), QStringLiteral("2026-03-05"), 1, 10,
                             sign * double(q) / (d == 2 ? 100 : 10000), double(p) / 100};
            expected << sign * (product / unit + 1);
        }
        QVERIFY(sql::insert_rows(QStringLiteral("sell"),
                                 {"sell_no", "date", "customer_id", "food_id", "quantity", "price"}, rows, 500));
        const QVector<sql::Row> got = sql::rows(QStringLiteral("select quantity,price,%1 from sell order by id")
                                                    .arg(Backend::of().round2(QStringLiteral("quantity*price"))));
        QCOMPARE(got.size(), rows.size());
        int wrongSql = 0, wrongProgram = 0;
        for (int i = 0; i < got.size(); ++i) {
            const QString want = fixed2(expected.at(i) / 100.0);
            const double quantity = got.at(i).value(0).toDouble(), price = got.at(i).value(1).toDouble();
            if (fixed2(got.at(i).value(2).toDouble()) != want && ++wrongSql < 5)
                qWarning("database: %.4f x %.2f gives %s, not %s", quantity, price,
                         qPrintable(fixed2(got.at(i).value(2).toDouble())), qPrintable(want));
            if (fixed2(quantity * price) != want && ++wrongProgram < 5)
                qWarning("program: %.4f x %.2f gives %s, not %s", quantity, price,
                         qPrintable(fixed2(quantity * price)), qPrintable(want));
        }
        QCOMPARE(wrongSql, 0);
        QCOMPARE(wrongProgram, 0);
    }

    void multiRowSaveIsAllOrNothing()
    {
        QVector<sql::Row> rows;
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
        QCOMPARE(sql::scalar("select count(*) from customer").toInt(), 250);

        // Multi-row update by row id.
        QVector<sql::Row> updates;
        const QVector<sql::Row> ids = sql::rows("select id from customer order by id limit 120");
        for (const sql::Row &r : ids)
            updates << sql::Row{r.value(0), QStringLiteral("改名"), 1.25};
        {
            sql::Transaction tx;
            QVERIFY(sql::update_rows_by_id("customer", "id", {"customer_name", "commision1"},
                                           {ColumnKind::Text, ColumnKind::Money}, updates, 100, &error));
            QVERIFY(tx.commit());
        }
        QCOMPARE(sql::scalar("select count(*) from customer where customer_name='改名' and commision1=1.25").toInt(), 120);
    }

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
        QTest::newRow("trailing line break") << "acme\n" << false;
        QTest::newRow("line break inside") << "acme\nx" << false;
        QTest::newRow("leading line break") << "\nacme" << false;
    }
    void companyNamesAreValidated()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(is_valid_db_name(name), valid);
    }


    // ---- schema versions -------------------------------------------------

    void newDatabasesCarryTheCurrentVersion()
    {
        QCOMPARE(databases::stored_version(QSqlDatabase::database()), schema::current_version);
        QCOMPARE(databases::stored_version(QSqlDatabase::database(QStringLiteral("sqldb"))), schema::current_version);
        TemporaryConnection kovra;
        QVERIFY(configure_and_open(kovra.db(), QStringLiteral("kovra")));
        QCOMPARE(databases::stored_version(kovra.db()), schema::current_version);
    }

    // The start opens the registry once, as the login's connection, and needs
    // no template: that is made or brought up to date when a company is registered.
    void startOpensTheRegistryForTheLogin()
    {
        testenv::Environment::closeConnections();
        QString error;
        QVERIFY(databases::drop_database(QStringLiteral("kovra"), &error));
        QVERIFY2(databases::open_registry(&error), qPrintable(error));
        QVERIFY(!databases::database_exists(QStringLiteral("kovra")));
        QSqlDatabase registry = QSqlDatabase::database(QStringLiteral("sqldb"), false);
        QVERIFY(registry.isOpen());
        // A session of its own survives the login's call: the connection is not opened anew.
        QVERIFY(sql::exec("create temporary table session_probe (x integer)", {}, nullptr, registry));
        QCOMPARE(open_connection(QStringLiteral("sqldb")), 1);
        QVERIFY(sql::exec("insert into session_probe (x) values (1)", {}, nullptr, registry));

        // The first registration makes the template, then the company from it.
        const CompanyRegistration r{QStringLiteral("丁公司"), QStringLiteral("delta"), QStringLiteral("联系人"),
                                    QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("secret")};
        QVERIFY2(register_company(r, &error), qPrintable(error));
        QVERIFY(databases::database_exists(QStringLiteral("kovra")));
        TemporaryConnection delta;
        QVERIFY(configure_and_open(delta.db(), QStringLiteral("delta")));
        QCOMPARE(databases::stored_version(delta.db()), schema::current_version);
        QCOMPARE(sql::scalar("select count(*) from login", {}, -1, delta.db()).toInt(), 1);
    }

    // A template of an earlier release is brought up to date before a company is made from it.
    void registrationUpgradesAnOlderTemplate()
    {
        testenv::Environment::closeConnections();
        QString error;
        QVERIFY2(fixtures::make_older_database(QStringLiteral("kovra"), databases::Kind::Company, &error),
                 qPrintable(error));
        const CompanyRegistration r{QStringLiteral("戊公司"), QStringLiteral("epsilon"), QStringLiteral("联系人"),
                                    QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("secret")};
        QVERIFY2(register_company(r, &error), qPrintable(error));
        for (const QString &name : {QStringLiteral("kovra"), QStringLiteral("epsilon")}) {
            TemporaryConnection conn;
            QVERIFY(configure_and_open(conn.db(), name));
            QCOMPARE(databases::stored_version(conn.db()), schema::current_version);
            QVERIFY(conn.db().record(QStringLiteral("customer")).contains(schema::version_column()));
        }
    }

    void systemDatabasesOfAnEarlierReleaseAreUpgradedAtStart()
    {
        testenv::Environment::closeConnections();
        QString error;
        QVERIFY2(fixtures::make_older_database(QStringLiteral("sqldb"), databases::Kind::Registry, &error),
                 qPrintable(error));
        QVERIFY2(fixtures::make_older_database(QStringLiteral("kovra"), databases::Kind::Company, &error),
                 qPrintable(error));
        {
            TemporaryConnection reg;
            QVERIFY(configure_and_open(reg.db(), QStringLiteral("sqldb")));
            QCOMPARE(databases::stored_version(reg.db()), 1);
            QVERIFY(sql::exec("insert into erpdb (name,db_name,user_name,tel) values ('测试商贸有限公司','acme','x','1'),"
                              "('乙公司','beta','y','2')", {}, nullptr, reg.db()));
        }
        QVERIFY2(databases::ensure_system_databases(&error), qPrintable(error));
        {
            TemporaryConnection reg;
            QVERIFY(configure_and_open(reg.db(), QStringLiteral("sqldb")));
            QCOMPARE(databases::stored_version(reg.db()), schema::current_version);
            QCOMPARE(sql::scalar("select count(*) from erpdb", {}, -1, reg.db()).toInt(), 2);
            testenv::ExpectSqlFailures guard;
            QVERIFY(!sql::exec("insert into erpdb (name,db_name) values ('乙公司','gamma')", {}, nullptr, reg.db()));
            QVERIFY(!sql::exec("insert into erpdb (name,db_name) values ('丙公司','BETA')", {}, nullptr, reg.db()));
        }
        {
            TemporaryConnection kovra;
            QVERIFY(configure_and_open(kovra.db(), QStringLiteral("kovra")));
            QCOMPARE(databases::stored_version(kovra.db()), schema::current_version);
            for (const schema::Table &t : schema::company_tables())
                QCOMPARE(kovra.db().record(t.name).contains(schema::version_column()), t.versioned);
        }
        // A company made from the upgraded template has codes that are unique
        // and row versions that every update raises.
        QCOMPARE(session->env.addCompany(QStringLiteral("丙公司"), QStringLiteral("gamma")), QStringLiteral("gamma"));
        QVERIFY(session->env.login(QStringLiteral("gamma")));
        QVERIFY(sql::exec("insert into customer (customer_id,customer_name,area) values (1,'甲','A')"));
        QVERIFY(sql::exec("update customer set customer_name='乙' where customer_id=1"));
        QCOMPARE(sql::scalar("select ver from customer").toInt(), 1);
        {
            testenv::ExpectSqlFailures guard;
            QVERIFY(!sql::exec("insert into customer (customer_id,customer_name,area) values (1,'丙','A')"));
        }
        // The next start finds nothing to do.
        QVERIFY2(databases::ensure_system_databases(&error), qPrintable(error));
    }

    // The markup ratio of an earlier release's settings row (a money column
    // of four decimals on PostgreSQL) is kept by the upgrade, and the column
    // then holds a ratio as typed.
    void markupColumnKeepsTheRatioAfterTheUpgrade()
    {
        testenv::Environment::closeConnections();
        QString error;
        QVERIFY2(fixtures::make_older_database(QStringLiteral("kovra"), databases::Kind::Company, &error),
                 qPrintable(error));
        {
            TemporaryConnection kovra;
            QVERIFY(configure_and_open(kovra.db(), QStringLiteral("kovra")));
            QVERIFY(sql::exec("insert into set_other (day_add,price_add,order_set,fast_set) values (1,0.25,'客户编号','否')",
                              {}, nullptr, kovra.db()));
        }
        QVERIFY2(databases::ensure_system_databases(&error), qPrintable(error));
        TemporaryConnection kovra;
        QVERIFY(configure_and_open(kovra.db(), QStringLiteral("kovra")));
        QCOMPARE(databases::stored_version(kovra.db()), schema::current_version);
        QCOMPARE(sql::scalar("select price_add from set_other", {}, {}, kovra.db()).toDouble(), 0.25);
        QVERIFY(sql::exec("update set_other set price_add=?", {0.123456789}, nullptr, kovra.db()));
        QCOMPARE(sql::scalar("select price_add from set_other", {}, {}, kovra.db()).toDouble(), 0.123456789);
        // The next start finds nothing to do.
        QVERIFY2(databases::ensure_system_databases(&error), qPrintable(error));
        QCOMPARE(sql::scalar("select price_add from set_other", {}, {}, kovra.db()).toDouble(), 0.123456789);
    }

    // An index that a version put in the place of another one: a database of
    // an earlier release has the old one dropped and the new one made, once.
    void indexesOfAnEarlierReleaseAreReplaced()
    {
        testenv::Environment::closeConnections();
        QString error;
        QVERIFY2(fixtures::make_older_database(QStringLiteral("kovra"), databases::Kind::Company, &error),
                 qPrintable(error));
        const auto indexes = [] {
            TemporaryConnection kovra;
            return configure_and_open(kovra.db(), QStringLiteral("kovra"))
                ? Backend::of(kovra.db()).indexNames(kovra.db()).join(QLatin1Char(' ')).toLower()
                : QStringLiteral("(not opened)");
        };
        const QString before = indexes();
        QVERIFY2(before.split(' ').contains("ix_sell_goods") && !before.split(' ').contains("ix_sell_goods_lines"),
                 qPrintable(before));
        QVERIFY2(databases::ensure_system_databases(&error), qPrintable(error));
        const QString after = indexes();
        QVERIFY2(!after.split(' ').contains("ix_sell_goods") && after.split(' ').contains("ix_sell_goods_lines"),
                 qPrintable(after));
        // The next start finds nothing to do.
        QVERIFY2(databases::ensure_system_databases(&error), qPrintable(error));
        QCOMPARE(indexes(), after);
    }

    // The schema check of a login or a start reads the catalog (the tables
    // a database holds, the columns of a table) through the runner like any
    // statement: a server that stops answering there is given up within the
    // bound, saying so, instead of holding the program; the next check, the
    // server answering again, brings the database up to date.
    void schemaCheckGivesUpOnAServerThatStopsAnswering_data()
    {
        QTest::addColumn<QByteArray>("text");  // a text of the statement whose answer is lost
        QTest::addColumn<int>("nth");          // which of the statements holding it (the first reads whether
                                               // the version is recorded)
        QTest::newRow("the tables") << QByteArray("relkind") << 2;
        QTest::newRow("a table's columns") << QByteArray("pg_attribute") << 1;
    }
    void schemaCheckGivesUpOnAServerThatStopsAnswering()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QByteArray, text);
        QFETCH(int, nth);
        const QString name = QStringLiteral("kovra");
        QString error;
        QVERIFY2(fixtures::make_older_database(name, databases::Kind::Company, &error), qPrintable(error));
        fixtures::Proxy proxy(db_config().host, db_config().port);
        QVERIFY(proxy.ok());
        // Through the proxy, with a short bound, while it lives.
        struct Network {
            explicit Network(int port) : port(db_config().port), bound(Backend::waitBound())
            {
                db_config().port = port;
                Backend::setWaitBound(2000);
            }
            ~Network()
            {
                db_config().port = port;
                Backend::setWaitBound(bound);
            }
            int port, bound;
        };
        bool upgraded;
        {
            Network network(proxy.port());
            fixtures::Watchdog watchdog(QStringLiteral("the schema check"), 30000);
            TemporaryConnection conn;
            QVERIFY(configure_and_open(conn.db(), name));
            proxy.loseAnswerTo(text, nth);
            testenv::ExpectSqlFailures failing;
            upgraded = databases::upgrade(conn.db(), databases::Kind::Company, name, &error);
        }
        QCOMPARE(proxy.lost.load(), 1);
        QVERIFY(!upgraded);
        QVERIFY2(error.contains(QStringLiteral("数据库服务器没有回应")), qPrintable(error));
        TemporaryConnection conn;
        QVERIFY(configure_and_open(conn.db(), name));
        QVERIFY2(databases::upgrade(conn.db(), databases::Kind::Company, name, &error), qPrintable(error));
        QCOMPARE(databases::stored_version(conn.db()), schema::current_version);
    }

    void registryDuplicatesStopTheUpgrade_data()
    {
        QTest::addColumn<QStringList>("rows");  // full name, short name, …
        QTest::addColumn<QString>("named");
        QTest::newRow("full name twice") << QStringList{"甲公司", "alpha", "甲公司", "beta"} << "公司全称重复：甲公司（2条）";
        QTest::newRow("short name in two cases") << QStringList{"甲公司", "alpha", "乙公司", "ALPHA"} << "简称重复：alpha（2条）";
    }
    void registryDuplicatesStopTheUpgrade()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, named);
        testenv::Environment::closeConnections();
        QString error;
        QVERIFY2(fixtures::make_older_database(QStringLiteral("sqldb"), databases::Kind::Registry, &error),
                 qPrintable(error));
        TemporaryConnection reg;
        QVERIFY(configure_and_open(reg.db(), QStringLiteral("sqldb")));
        for (int i = 0; i < rows.size(); i += 2)
            QVERIFY(sql::exec("insert into erpdb (name,db_name) values (?,?)", {rows[i], rows[i + 1]}, nullptr, reg.db()));

        QVERIFY(!databases::ensure_system_databases(&error));
        QVERIFY2(error.contains(named), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("未做任何修改")), qPrintable(error));
        // Still the earlier release's registry, rows and all.
        QCOMPARE(databases::stored_version(reg.db()), 1);
        QVERIFY(!reg.db().tables().contains(schema::version_table()));
        QCOMPARE(sql::scalar("select count(*) from erpdb", {}, -1, reg.db()).toInt(), 2);
        QVERIFY(sql::exec("insert into erpdb (name,db_name) values (?,?)", {rows[0], rows[1]}, nullptr, reg.db()));
    }

    // ---- files -------------------------------------------------------------

    void filesAreReadableByTheOwnerOnly()
    {
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        // system.ini, also when an earlier one was readable by everyone.
        QFile ini(QStringLiteral("system.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        QVERIFY(QFile::setPermissions(ini.fileName(), ownerOnly | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(write_system_ini(QStringLiteral("甲公司")));
        QCOMPARE(QFile::permissions(ini.fileName()) & (ownerOnly | others), ownerOnly);

        // The data folder and its files (SQLite): made so, and mended at start.
        const QString data = db_config().path;
        if (QFileInfo(data).isDir()) {
            QCOMPARE(QFile::permissions(data) & others, QFile::Permissions());
            QVERIFY(QFile::setPermissions(data, QFile::permissions(data) | QFile::ReadGroup | QFile::ExeGroup
                                                    | QFile::ReadOther | QFile::ExeOther));
            const QFileInfoList files = QDir(data).entryInfoList(QDir::Files);
            QVERIFY(files.size() >= 3);
            for (const QFileInfo &f : files) {
                QCOMPARE(QFile::permissions(f.absoluteFilePath()) & others, QFile::Permissions());
                QVERIFY(QFile::setPermissions(f.absoluteFilePath(), ownerOnly | QFile::ReadGroup | QFile::ReadOther));
            }
            QString error;
            QVERIFY2(databases::ensure_system_databases(&error), qPrintable(error));
            QCOMPARE(QFile::permissions(data) & others, QFile::Permissions());
            for (const QFileInfo &f : files)
                QCOMPARE(QFile::permissions(f.absoluteFilePath()) & others, QFile::Permissions());
        }
    }

    void databaseIniValuesAreReadAsTyped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "password=secret" << "secret";
        QTest::newRow("comma") << "password=a,b,c" << "a,b,c";
        QTest::newRow("backslashes") << "password=a\\b\\\\c\\" << "a\\b\\\\c\\";
        QTest::newRow("at sign") << "password=p@ss@host" << "p@ss@host";
        QTest::newRow("blanks around") << "password =  s e  " << "s e";
        QTest::newRow("comment after") << "password=secret   ; the server's" << "secret";
        QTest::newRow("hash comment after") << "password=secret # note" << "secret";
        QTest::newRow("quoted ; and #") << "password=\"a;b#c\"" << "a;b#c";
        QTest::newRow("quoted comma and backslash") << "password=\"a,\\b\" ; note" << "a,\\b";
        QTest::newRow("quoted blanks") << "password=\"  x \"" << "  x ";
        QTest::newRow("quote inside quotes") << "password=\"a\"\"b\"" << "a\"b";
        QTest::newRow("quote inside plain") << "password=a\"b" << "a\"b";
        QTest::newRow("empty") << "password=" << "";
    }
    void databaseIniValuesAreReadAsTyped()
    {
        QFETCH(QString, line);
        QFETCH(QString, password);
        const QString text = QStringLiteral("\xFEFF; a comment\r\n# another\r\n[database]\r\ndriver=QPSQL      ; or QSQLITE\r\n"
                                            "host=10.0.0.5\r\nport=6543\r\nuser=to,van\r\n%1\r\n\r\n"
                                            "[support]\r\ncontact=张三 电话 0000-0000000\r\n[other]\r\npassword=no\r\n")
                                 .arg(line);
        QFile f(QStringLiteral("database.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        QString error;
        const std::optional<DbConfig> read = DbConfig::fromFile(f.fileName(), &error);
        QVERIFY2(read, qPrintable(error));
        const DbConfig &c = *read;
        QCOMPARE(c.password, password);
        QCOMPARE(c.driver, QStringLiteral("QPSQL"));
        QCOMPARE(c.host, QStringLiteral("10.0.0.5"));
        QCOMPARE(c.port, 6543);
        QCOMPARE(c.user, QStringLiteral("to,van"));
        QCOMPARE(c.support, QStringLiteral("张三 电话 0000-0000000"));
        QCOMPARE(c.path, QStringLiteral("data"));
    }

    // A comment may follow a section's name, after blanks or none.
    void databaseIniSectionNameWithAComment_data()
    {
        QTest::addColumn<QString>("section");
        QTest::newRow("after a blank") << "[database] ; 注释";
        QTest::newRow("glued") << "[database]# note";
        QTest::newRow("blanks inside") << "[ Database ]\t;x";
    }
    void databaseIniSectionNameWithAComment()
    {
        QFETCH(QString, section);
        QFile f(QStringLiteral("database.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((section + QStringLiteral("\ndriver=QPSQL\nhost=10.0.0.5\nuser=tovan\n[support] ; 联系\ncontact=张三\n"))
                    .toUtf8());
        f.close();
        QString error;
        const std::optional<DbConfig> read = DbConfig::fromFile(f.fileName(), &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->driver, QStringLiteral("QPSQL"));
        QCOMPARE(read->host, QStringLiteral("10.0.0.5"));
        QCOMPARE(read->support, QStringLiteral("张三"));
    }

    // A template that is empty or damaged is not filled in or copied: the
    // registration stops, naming the file as damaged, and the file stays as
    // it was.
    void damagedTemplateStopsTheRegistration_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("empty") << int(fixtures::Damage::Emptied);
        QTest::newRow("a text") << int(fixtures::Damage::Text);
        QTest::newRow("a page flipped") << int(fixtures::Damage::PageFlipped);
    }
    void damagedTemplateStopsTheRegistration()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        QFETCH(int, how);
        testenv::Environment::closeConnections();
        const QString file =
            fixtures::damage_database(QStringLiteral("kovra"), fixtures::Damage(how), QStringLiteral("login"));
        const QByteArray bytes = fixtures::read_file(file);
        testenv::ExpectSqlFailures failing;
        const CompanyRegistration r{QStringLiteral("己公司"), QStringLiteral("zeta"), QStringLiteral("联系人"),
                                    QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("secret")};
        QString error;
        QVERIFY(!register_company(r, &error));
        QVERIFY2(error.contains(QStringLiteral("数据库文件“%1”已损坏").arg(QDir::toNativeSeparators(file))),
                 qPrintable(error));
        QCOMPARE(fixtures::read_file(file), bytes);
        QVERIFY(!databases::database_exists(QStringLiteral("zeta")));
        TemporaryConnection registry;
        QVERIFY(configure_and_open(registry.db(), QStringLiteral("sqldb")));
        QCOMPARE(sql::scalar("select count(*) from erpdb where db_name='zeta'", {}, -1, registry.db()).toInt(), 0);
    }

    // ---- SQLite's own failures ---------------------------------------------

    // A full disk and a file that may not be written are said in Chinese,
    // naming the file, with the engine's text on a line of its own. Nothing
    // is stored, the lines stay in the window, and once the file can be
    // written again 保存 stores them once. (A quota of pages on the
    // connection stands in for a full disk; a connection opened read-only
    // for a read-only file, which root could write all the same.)
    void sqliteFailuresAreSaidInChinese_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("engine");
        QTest::newRow("full disk") << "full" << "磁盘空间已满，数据库文件“%1”写不下" << "database or disk is full";
        QTest::newRow("read-only file") << "read-only" << "数据库文件“%1”或它所在的文件夹是只读的"
                                        << "attempt to write a readonly database";
    }
    void sqliteFailuresAreSaidInChinese()
    {
        if (testenv::is_postgres())
            QSKIP("a SQLite file's own failure");
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(QString, engine);
        clock_seam::set_fixed(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        note_window::add_company_rows();
        testenv::Answerer &answers = session->answers;
        auto w = note_window::with_unsaved_line(answers);
        QVERIFY(w);
        QSqlDatabase db = sql::connection();
        const QString file = db.databaseName();
        if (fault == "full") {
            addLineBeyondTheFreePages(w.get());
            QVERIFY(sql::exec(QStringLiteral("pragma max_page_count=%1").arg(sql::scalar("pragma page_count").toInt())));
        } else {
            const QString options = db.connectOptions();
            sql::end_session(db);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;") + options);
            QVERIFY(db.open());
        }
        const int entered = w->form()->tableWidget->model()->rowCount();
        {
            testenv::ExpectSqlFailures failing;
            answers.clear();
            QVERIFY(!w->save());
        }
        QCOMPARE(answers.messages.size(), 1);
        const QString text = answers.lastText();
        QVERIFY2(text.startsWith(QStringLiteral("保存失败，本单未写入：") + said.arg(QDir::toNativeSeparators(file))),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QLatin1Char('\n') + engine), qPrintable(text));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 0);
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), entered);

        // Room again, or the file writable again: stored once.
        if (fault == "full") {
            QVERIFY(sql::exec(QStringLiteral("pragma max_page_count=1073741823")));
        } else {
            QVERIFY(configure_and_open(db, QStringLiteral("acme")));
        }
        answers.clear();
        QVERIFY(w->save());
        QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), entered);
    }

    // A full disk or an I/O error may stay with the engine's connection
    // after its cause is gone (a registration that failed for lack of room
    // failed again once there was room, until the program was started
    // anew). The connection that met one is opened anew before it is used
    // again: 保存 once the room is back stores the lines once, and nothing
    // of the connection as it was is kept. (The full disk: a quota of pages
    // on the connection, which holds it full until it is opened anew; the
    // I/O error: a write past a file-size limit, under a quota out of reach.)
    void connectionIsOpenedAnewAfterAFullDisk_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("full disk") << "full" << "磁盘空间已满";
        // (The engine meets it as an I/O error; it is said as a full disk.)
        QTest::newRow("a file-size limit") << "io" << "磁盘空间已满";
    }
    void connectionIsOpenedAnewAfterAFullDisk()
    {
        if (testenv::is_postgres())
            QSKIP("a SQLite file's own failure");
        QFETCH(QString, fault);
        QFETCH(QString, said);
        clock_seam::set_fixed(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        note_window::add_company_rows();
        testenv::Answerer &answers = session->answers;
        auto w = note_window::with_unsaved_line(answers);
        QVERIFY(w);
        addLineBeyondTheFreePages(w.get());
        const int entered = w->form()->tableWidget->model()->rowCount();
        const qlonglong quota = sql::scalar("pragma page_count").toLongLong() + (fault == "full" ? 0 : 100000);
        QVERIFY(sql::exec(QStringLiteral("pragma max_page_count=%1").arg(quota)));
        {
            testenv::ExpectSqlFailures failing;
            std::unique_ptr<fixtures::FileSizeLimit> limit;
            if (fault == "io") {
                limit = std::make_unique<fixtures::FileSizeLimit>(1);
                QVERIFY(limit->ok());
            }
            answers.clear();
            QVERIFY(!w->save());
        }
        QCOMPARE(answers.messages.size(), 1);
        QVERIFY2(answers.lastText().startsWith(QStringLiteral("保存失败，本单未写入：")) && answers.lastText().contains(said),
                 qPrintable(answers.lastText()));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 0);

        // The room is back.
        answers.clear();
        QVERIFY2(w->save(), qPrintable(answers.lastText()));
        QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), entered);
        QVERIFY(sql::scalar("pragma max_page_count").toLongLong() > quota);
    }

    // A damaged page that a statement meets after the file was opened (a
    // page of the delivery notes flipped) is named as the opening names a
    // damaged file, in Chinese, with the engine's text after it. Its words
    // hold: nothing more is written on that connection in the session, not
    // even into tables whose pages are whole (the row a window's opening
    // logs, a customer added).
    void damagedPageMetLaterIsNamed()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        clock_seam::set_fixed(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        note_window::add_company_rows();
        testenv::Answerer &answers = session->answers;
        sell w;
        const QString file = fixtures::damage_database(QStringLiteral("acme"), fixtures::Damage::PageFlipped,
                                                       QStringLiteral("sell"));
        testenv::ExpectSqlFailures failing;
        answers.clear();
        w.query_notes();
        QCOMPARE(answers.messages.size(), 1);
        const QString text = answers.lastText();
        QVERIFY2(text.startsWith(QStringLiteral("查询失败：数据库文件“%1”已损坏").arg(QDir::toNativeSeparators(file))),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("备份")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\ndatabase disk image is malformed")), qPrintable(text));

        const int logged = fixtures::count(QStringLiteral("select count(*) from operator"));
        customer opened(nullptr);
        QCOMPARE(fixtures::count(QStringLiteral("select count(*) from operator")), logged);
        QString error;
        QVERIFY(!sql::exec(QStringLiteral("insert into customer (customer_id,customer_name) values (?,?)"), {77, QStringLiteral("北街超市")},
                           &error));
        QVERIFY2(error.startsWith(QStringLiteral("数据库文件“%1”已损坏，程序不再写入它").arg(QDir::toNativeSeparators(file))),
                 qPrintable(error));
        QCOMPARE(fixtures::count(QStringLiteral("select count(*) from customer where customer_id=77")), 0);
    }

    // ---- the company database removed while the program runs -------------

    void saveAfterTheDatabaseWentAway_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("gridSave");
        QTest::newRow("removed, grid save") << false << true;
        QTest::newRow("removed, add") << false << false;
        QTest::newRow("replaced, grid save") << true << true;
        QTest::newRow("replaced, add") << true << false;
    }
    void saveAfterTheDatabaseWentAway()
    {
        QFETCH(bool, replaced);
        QFETCH(bool, gridSave);
        fixtures::add_customer(1, QStringLiteral("甲"), QStringLiteral("东区"));
        testenv::Answerer &answers = session->answers;
        customer w;
        QTableWidget *grid = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(grid->rowCount(), 1);

        // The company's database goes (or another one takes its name) behind the window's back.
        testenv::expect_sql_failures();
        const Backend &b = Backend::configured();
        QString error;
        QVERIFY2(b.drop(db_config(), QStringLiteral("acme"), &error), qPrintable(error));
        if (replaced)
            QVERIFY2(b.copy(db_config(), QStringLiteral("kovra"), QStringLiteral("acme"), {}, &error), qPrintable(error));

        // Twice: on a server the first attempt meets the lost connection, the
        // second a connection made anew by itself.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            answers.clear();
            if (gridSave) {
                grid->item(0, 1)->setText(QStringLiteral("甲%1").arg(attempt));
                fixtures::click(&w, QStringLiteral("pushButton_3"));
                QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
                QVERIFY2(answers.lastText().startsWith(QStringLiteral("保存失败")), qPrintable(answers.lastText()));
            } else {
                w.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QString::number(attempt + 1));
                w.findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->setText(QStringLiteral("乙%1").arg(attempt));
                w.findChild<QComboBox *>(QStringLiteral("comboBox"))->setEditText(QStringLiteral("西区"));
                fixtures::click(&w, QStringLiteral("pushButton"));
                QVERIFY2(answers.lastText().startsWith(QStringLiteral("添加失败")), qPrintable(answers.lastText()));
            }
            QCOMPARE(answers.messages.size(), 1);
            if (!testenv::is_postgres() || (replaced && attempt == 2))
                QVERIFY2(answers.lastText().contains(QStringLiteral("数据库已被删除或替换")), qPrintable(answers.lastText()));
        }
        // Nothing went anywhere: no file sprang up, the new database got nothing.
        QCOMPARE(b.exists(db_config(), QStringLiteral("acme")), replaced);
        if (replaced) {
            TemporaryConnection fresh;
            QVERIFY(configure_and_open(fresh.db(), QStringLiteral("acme")));
            QCOMPARE(sql::scalar("select count(*) from customer", {}, -1, fresh.db()).toInt(), 0);
        }
    }
private:
    std::unique_ptr<fixtures::Session> session;
};

TOVAN_TEST_MAIN(tst_database)
#include "tst_database.moc"
