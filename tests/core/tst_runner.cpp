// The runner every statement goes through: whether a statement that met a
// lost session is sent once more (the caller says so), a lost session's
// kept statements prepared anew, a connection that is never opened behind
// the program's back, no transaction begun inside another, and a read that
// goes on safely (or says that it broke off) whatever the statements run
// while its rows are read do to the connection.
#include "fixtures.h"
#include "server_faults.h"
#include "testenv.h"

#include "sql/opening.h"
#include "sql/session.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSharedPointer>
#include <QThread>

using namespace fixtures;

namespace {

// The companies' names the reads below read, in order.
const QStringList kNames{QStringLiteral("东方"), QStringLiteral("西城"), QStringLiteral("南山"), QStringLiteral("北湖")};
const QString kReadNames = QStringLiteral("select name from company where name in (?,?,?,?) order by id");

// A read of the companies of kNames (a bound statement: kept), whose
// callback runs `meanwhile` after the first row; the names it saw.
bool readNames(const std::function<void()> &meanwhile, QStringList *seen, QString *error)
{
    return sql::read(kReadNames, QVariantList(kNames.begin(), kNames.end()),
                     [&](const QSqlQuery &q) {
                         *seen << q.value(0).toString();
                         if (seen->size() == 1)
                             meanwhile();
                     },
                     error);
}

// A value that notes the thread it was let go of on.
struct Held {
    static QThread *letGoOn;
    ~Held() { letGoOn = QThread::currentThread(); }
};
QThread *Held::letGoOn = nullptr;

} // namespace

Q_DECLARE_METATYPE(QSharedPointer<Held>)

class tst_runner : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        for (const QString &name : kNames)
            exec(QStringLiteral("insert into company (name) values (?)"), {name});
    }
    void cleanup() { session.reset(); }

    // The session ended before the statement was sent: a read and a write
    // marked Send::Again are sent once more on a new session (the write
    // stored once); a write sent once fails, saying why, and stores nothing.
    void sentAgainOnlyWhenMarked_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("again");
        QTest::addColumn<bool>("done");
        QTest::newRow("a read") << "select count(*) from company" << false << true;
        QTest::newRow("a write marked Send::Again") << "insert into company (name) values ('甲')" << true << true;
        QTest::newRow("a write sent once") << "insert into company (name) values ('甲')" << false << false;
    }
    void sentAgainOnlyWhenMarked()
    {
        if (!testenv::is_postgres())
            QSKIP("a server session");
        QFETCH(QString, statement);
        QFETCH(bool, again);
        QFETCH(bool, done);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        const qulonglong opening = sql::opening_of(sql::connection());
        endOwnSession(admin);
        QString error;
        bool ok;
        {
            testenv::ExpectSqlFailures failing;
            ok = statement.startsWith(QLatin1String("select"))
                ? sql::value(statement, {}, &error).has_value()
                : sql::exec(statement, {}, &error, sql::connection(), again ? sql::Send::Again : sql::Send::Once);
        }
        QCOMPARE(ok, done);
        if (!done)
            QVERIFY2(error.startsWith(QStringLiteral("无法连接数据库服务器")), qPrintable(error));
        if (statement.startsWith(QLatin1String("insert")))
            QCOMPARE(count("select count(*) from company where name='甲'"), done ? 1 : 0);
        // A new session: what was kept from the database is read again.
        QVERIFY(sql::opening_of(sql::connection()) != opening);
    }

    // A bound statement is prepared once per session and kept; on a new
    // session it is prepared anew instead of naming a statement the server
    // no longer has.
    void keptStatementsPreparedAnew()
    {
        if (!testenv::is_postgres())
            QSKIP("a server session");
        ServerAdmin admin;
        QVERIFY(admin.ok());
        const QString read = QStringLiteral("select count(*) from company where name<>?");
        QCOMPARE(sql::value(read, {QStringLiteral("x")}, nullptr)->toInt(), count("select count(*) from company"));
        endOwnSession(admin);
        QCOMPARE(sql::value(read, {QStringLiteral("x")}, nullptr)->toInt(), count("select count(*) from company"));
        QCOMPARE(testenv::sql_failures(), 0);
    }

    // The statements kept in a session the server ended go without a word:
    // no warning that they could not be freed (the driver would send each a
    // DEALLOCATE on the dead connection), and nothing sent in their name on
    // the new session (a transaction there would be aborted by it). The
    // clerk's next actions run on the new session as ever: a list read again
    // (its statement kept in the old session), a save of several rows in one
    // transaction, a read of what was saved.
    void keptStatementsOfAGoneSessionGoWithoutAWord()
    {
        if (!testenv::is_postgres())
            QSKIP("a server session");
        ServerAdmin admin;
        QVERIFY(admin.ok());
        const QString list = QStringLiteral("select name from company where name<>? order by id");
        // Statements kept in this session: the list and several others.
        QCOMPARE(sql::column(list, {QStringLiteral("x")}).size(), kNames.size());
        for (int i = 1; i <= 6; ++i)
            QVERIFY(sql::value(QStringLiteral("select count(*) from company where id>%1 and name<>?").arg(i),
                               {QStringLiteral("x")}, nullptr));
        testenv::WarningCount unfreed(QStringLiteral("Unable to free statement"));
        endOwnSession(admin);
        QString error;
        QCOMPARE(sql::column(list, {QStringLiteral("x")}, sql::connection(), &error), kNames);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(sql::transact([](QString *e) {
            return sql::exec(QStringLiteral("insert into company (name) values (?)"), {QStringLiteral("甲")}, e)
                && sql::exec(QStringLiteral("insert into company (name) values (?)"), {QStringLiteral("乙")}, e);
        }, &error), qPrintable(error));
        QCOMPARE(count("select count(*) from company where name in ('甲','乙')"), 2);
        QCOMPARE(sql::column(list, {QStringLiteral("x")}).size(), kNames.size() + 2);
        QCOMPARE(testenv::sql_failures(), 0);
        QVERIFY2(unfreed.count() == 0, qPrintable(QStringLiteral("%1 warnings, the first: %2").arg(unfreed.count()).arg(unfreed.first())));
    }

    // A transaction begun inside another one is refused, nothing of it run
    // (on a server its begin was taken as part of the outer transaction, and
    // its commit ended both): the outer rollback leaves nothing stored, and
    // the connection takes the next transaction as usual.
    void noTransactionInsideAnother_data()
    {
        QTest::addColumn<bool>("helper");
        QTest::newRow("a transaction") << false;
        QTest::newRow("the helper running a body in one") << true;
    }
    void noTransactionInsideAnother()
    {
        QFETCH(bool, helper);
        const QString insert = QStringLiteral("insert into company (name) values (?)");
        QString error;
        {
            testenv::ExpectSqlFailures failing;
            sql::Transaction outer;
            QVERIFY(outer.ok());
            QVERIFY(sql::exec(insert, {QStringLiteral("外")}));
            bool inner;
            if (helper) {
                bool ran = false;
                inner = sql::transact([&](QString *e) {
                    ran = true;
                    return sql::exec(insert, {QStringLiteral("内")}, e);
                }, &error);
                QVERIFY(!ran);
            } else {
                sql::Transaction tx;
                QVERIFY(!tx.ok());
                error = tx.error();
                QVERIFY(sql::exec(insert, {QStringLiteral("内")}));
                inner = tx.commit();
            }
            QVERIFY(!inner);
            QVERIFY2(error.contains(QStringLiteral("事务尚未结束")), qPrintable(error));
            outer.rollback();
        }
        QCOMPARE(count("select count(*) from company where name in ('外','内')"), 0);
        QVERIFY(sql::transact([&](QString *e) { return sql::exec(insert, {QStringLiteral("后")}, e); }, &error));
        QCOMPARE(count("select count(*) from company where name='后'"), 1);
    }

    // Statements run while a read's rows are handed on (from its callback)
    // may clear the connection's kept statements, the one the read ran among
    // them, run that very statement again, or meet its session lost and open
    // a new one: the read's rows were read to their end with it, and the
    // callback sees every one of them; nothing reads a statement freed under it.
    void keptStatementOfAReadInProgress_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("more statements kept than the connection keeps") << "many";
        QTest::newRow("the same statement again") << "same";
        QTest::newRow("its session lost and opened anew") << "lost";
    }
    void keptStatementOfAReadInProgress()
    {
        QFETCH(QString, meanwhile);
        if (meanwhile == "lost" && !testenv::is_postgres())
            QSKIP("a server session");
        ServerAdmin *admin = nullptr;
        std::unique_ptr<ServerAdmin> own;
        if (meanwhile == "lost") {
            own = std::make_unique<ServerAdmin>();
            admin = own.get();
            QVERIFY(admin->ok());
        }
        QStringList seen;
        QString error;
        bool ok;
        {
            testenv::ExpectSqlFailures failing;
            ok = readNames([&] {
                if (meanwhile == "many") {
                    for (int i = 0; i <= 256; ++i)
                        QVERIFY(sql::value(QStringLiteral("select %1+?").arg(i), {1}, nullptr).has_value());
                } else if (meanwhile == "same") {
                    QStringList again;
                    QVERIFY(readNames([] {}, &again, nullptr));
                    QCOMPARE(again, kNames);
                } else {
                    endOwnSession(*admin);
                    QCOMPARE(sql::value(kReadNames, QVariantList(kNames.begin(), kNames.end()), nullptr)
                                 .value_or(QVariant())
                                 .toString(),
                             kNames.first());
                }
            }, &seen, &error);
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(seen, kNames);
        // The connection serves the next read as ever.
        seen.clear();
        QVERIFY(readNames([] {}, &seen, &error));
        QCOMPARE(seen, kNames);
    }

    // The connection is opened anew while a read's rows are handed on (its
    // state forgotten and made afresh, as opening a connection under its
    // name does): the rows were read with the read, all of them, and the
    // connection serves the next read.
    void connectionOpenedAnewUnderARead()
    {
        QStringList seen;
        QString error;
        bool ok;
        {
            testenv::ExpectSqlFailures failing;
            ok = readNames([] {
                QSqlDatabase db = sql::connection();
                QVERIFY(configure_and_open(db, QStringLiteral("acme")));
            }, &seen, &error);
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(seen, kNames);
        seen.clear();
        QVERIFY2(readNames([] {}, &seen, &error), qPrintable(error));
        QCOMPARE(seen, kNames);
    }

    // A connection that was closed is not opened again by asking for it
    // (QSqlDatabase::database() would); the runner opens a lost server
    // connection again at its next statement.
    void accessorNeverOpens()
    {
        QSqlDatabase db = sql::connection();
        sql::forget_statements(db.connectionName());
        db.close();
        QVERIFY(!sql::connection().isOpen());
        QVERIFY(!sql::connection().isOpen());
        if (!testenv::is_postgres()) {
            db.open();
            return;
        }
        QVERIFY(sql::value(QStringLiteral("select 1"), {}, nullptr).has_value());
        QVERIFY(sql::connection().isOpen());
    }

    // Rows read at once and shown in a model: the rows shown before are let
    // go of on the connection's worker, not on the GUI thread (a report of
    // years is milliseconds to free), and not kept either.
    void rowsShownBeforeAreLetGoOfOnTheWorker()
    {
        QSqlRecord record;
        QVector<QVariant> cells;
        QVERIFY(sql::read_all(kReadNames, QVariantList(kNames.begin(), kNames.end()), &record, &cells));
        QWeakPointer<Held> watched;
        {
            auto held = QSharedPointer<Held>::create();
            watched = held;
            QVector<QVariant> first = cells;
            first[0] = QVariant::fromValue(held);
            QSqlQueryModel model;
            sql::load_model(&model, record, first);
            first.clear();
            held.reset();
            sql::load_model(&model, record, cells);
            QCOMPARE(model.rowCount(), kNames.size());
            QCOMPARE(model.index(0, 0).data().toString(), kNames.at(0));
            // The next statement waits for the worker's job before it.
            QVERIFY(sql::value(QStringLiteral("select 1"), {}, nullptr).has_value());
            QVERIFY(watched.isNull());
            QVERIFY(Held::letGoOn);
            QVERIFY(Held::letGoOn != QThread::currentThread());
        }
        // Rows a ledger showed, handed over as they are.
        Held::letGoOn = nullptr;
        {
            auto held = QSharedPointer<Held>::create();
            watched = held;
            QVector<QVariant> shown = cells;
            shown[0] = QVariant::fromValue(held);
            held.reset();
            sql::release_rows(std::move(shown));
            QVERIFY(shown.isEmpty());
            QVERIFY(sql::value(QStringLiteral("select 1"), {}, nullptr).has_value());
            QVERIFY(watched.isNull());
            QVERIFY(Held::letGoOn && Held::letGoOn != QThread::currentThread());
        }
    }

    // What the clerk reads of a failure: Chinese first, the driver's text on
    // lines of its own, without the indentation the PostgreSQL client puts
    // before its second line, nor the empty "()" the driver adds when the
    // server gave no error code; a code it gave follows the text it codes.
    void failureTextsReadCleanly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("shown");
        const QString lead = sql::describe(sql::ErrorKind::Unreachable, QString());
        QTest::newRow("a lost connection")
            << int(sql::ErrorKind::Unreachable)
            << "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n"
               "\tbefore or while processing the request.\n()"
            << lead + "\nserver closed the connection unexpectedly\nThis probably means the server terminated abnormally\n"
                      "before or while processing the request.";
        QTest::newRow("an empty code after the text")
            << int(sql::ErrorKind::Unreachable) << "no connection to the server\n ()"
            << lead + "\nno connection to the server";
        QTest::newRow("a code kept") << int(sql::ErrorKind::Other)
                                     << "ERROR:  duplicate key value violates unique constraint \"x\"\n(23505)"
                                     << "ERROR:  duplicate key value violates unique constraint \"x\" (23505)";
        QTest::newRow("nothing from the driver") << int(sql::ErrorKind::Other) << "()" << "数据库语句执行失败";
    }
    void failureTextsReadCleanly()
    {
        QFETCH(int, kind);
        QFETCH(QString, driver);
        QFETCH(QString, shown);
        QCOMPARE(sql::describe(sql::ErrorKind(kind), driver), shown);
    }
};

TOVAN_TEST_MAIN(tst_runner)
#include "tst_runner.moc"
