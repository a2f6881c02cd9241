// The runner every statement goes through: whether a statement that met a
// lost session is sent once more (the caller says so), a lost session's
// kept statements prepared anew, and a connection that is never opened
// behind the program's back.
#include "fixtures.h"
#include "server_faults.h"
#include "testenv.h"

#include "core/connection.h"
#include "core/session.h"
#include "core/sqlutil.h"

using namespace fixtures;

class tst_runner : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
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

    // What the clerk reads of a failure: Chinese first, the driver's text on
    // lines of its own, without the indentation the PostgreSQL client puts
    // before its second line, nor the empty "()" the driver adds when the
    // server gave no error code.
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
                                     << "ERROR:  duplicate key value violates unique constraint \"x\"\n(23505)";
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
