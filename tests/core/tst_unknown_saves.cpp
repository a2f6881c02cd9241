// The record of saves whose outcome the network hid, at its edges: an
// entry the server can never settle, a server session that is not the
// save's, several saves waiting at once, the file damaged, shared with
// another account or locked by another copy of the program, and an entry
// of another copy that still runs. What the clerk sees is checked through
// the login and the main window, as they meet it.
#include "note_window_fixture.h"
#include "own_server.h"
#include "proxy.h"
#include "server_faults.h"
#include "sql_checks.h"

#include "app/login.h"
#include "app/startup.h"
#include "app/vemo.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "waits/waits.h"
#include "settling/record.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSysInfo>

#include <QThread>

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace fixtures;

namespace {

// The bound on waiting while these tests run (the program's is 10 s).
constexpr int kBound = 1000;

const QString kNote = QStringLiteral("单号shd20260305-1-9（客户东方超市，1行明细）");
const QString kOtherNote = QStringLiteral("单号shd20260305-2-9（客户西城食堂，2行明细）");

// A session of the test's own on a database of the server (another
// clerk's workstation), made with libpq: none of the program's connections.
class OtherSession {
public:
    explicit OtherSession(const QString &database)
    {
        const DbConfig &c = db_config();
        const QByteArray conninfo = "host='" + c.host.toUtf8() + "' port=" + QByteArray::number(c.port) + " user='"
            + c.user.toUtf8() + "' password='" + c.password.toUtf8() + "' dbname='" + database.toUtf8() + '\'';
        m_c = PQconnectdb(conninfo.constData());
    }
    ~OtherSession() { PQfinish(m_c); }
    OtherSession(const OtherSession &) = delete;
    OtherSession &operator=(const OtherSession &) = delete;
    bool ok() const { return PQstatus(m_c) == CONNECTION_OK; }
    int pid() const { return PQbackendPID(m_c); }
    // The first value of `statement`; empty when it failed.
    QString value(const QString &statement)
    {
        PGresult *r = PQexec(m_c, statement.toUtf8().constData());
        QString v;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            v = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (PQresultStatus(r) == PGRES_COMMAND_OK)
            v = QStringLiteral("ok");
        PQclear(r);
        return v;
    }
    // Whether the server still serves this session.
    bool alive() { return value(QStringLiteral("select 1")) == QLatin1String("1"); }

private:
    PGconn *m_c;
};

// What a process is known by: its id and its start (see the maker of an entry).
QString processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray line = stat.readAll();
    return QString::fromLatin1(line.mid(line.lastIndexOf(')') + 2).split(' ').value(19));
}

QJsonObject entry(const QString &transaction, qint64 pid, const QString &what, const QString &maker = QString(),
                  const QString &user = QString())
{
    QJsonObject o;
    o[QStringLiteral("connection")] = QStringLiteral("qt_sql_default_connection");
    o[QStringLiteral("database")] = sql::connection().databaseName();
    o[QStringLiteral("company")] = QStringLiteral("测试商贸有限公司");
    o[QStringLiteral("transaction")] = transaction;
    o[QStringLiteral("process")] = QString::number(pid);
    o[QStringLiteral("what")] = what;
    o[QStringLiteral("maker")] = maker;
    o[QStringLiteral("user")] = user;
    return o;
}

QByteArray recordOf(const QJsonArray &saves)
{
    QJsonObject root;
    root[QStringLiteral("saves")] = saves;
    return QJsonDocument(root).toJson();
}

// The file beside system.ini, as another run of the program (or something
// else) left it, owner-only.
void writeRecord(const QByteArray &bytes)
{
    QFile f(sql::kept_saves_file());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An entry of this copy, its words long enough to make the record a few
// kilobytes.
sql::kept::Entry bigEntry(qint64 id)
{
    sql::kept::Entry e;
    e.database = QStringLiteral("acme");
    e.company = QStringLiteral("测试商贸有限公司");
    e.id = id;
    e.pid = 1;
    e.what = kNote + QString(1000, QLatin1Char('x'));
    e.maker = sql::kept::this_program();
    return e;
}

// The nine rights of owner, group and others (not those QFileInfo adds for this user).
const QFile::Permissions kEveryone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// The record's folder holds nothing else of it: no copy being written, no lock left.
QStringList recordFiles()
{
    return QDir::current().entryList({QStringLiteral("unsettled*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The files a damaged record was set aside as.
QStringList damagedAside()
{
    return QDir::current().entryList({QStringLiteral("unsettled.damaged-*.json")}, QDir::Files);
}

} // namespace

class tst_unknown_saves : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }
    QString database;

    // The program ended and started anew on this workstation, and the clerk
    // logs in: true when accepted. What the login said is in answers().
    bool loginAnew()
    {
        testenv::Environment::closeConnections();
        answers().clear();
        login d;
        d.findChild<QComboBox *>(QStringLiteral("comboBox"))->setCurrentText(QStringLiteral("测试商贸有限公司"));
        d.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("admin"));
        d.findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->setText(QStringLiteral("secret"));
        return d.try_login();
    }
    // A note whose commit answer is lost while the server cannot be
    // reached: the window says it cannot tell. The server stays out of reach.
    void saveUnknown(Proxy &proxy, sell *w)
    {
        testenv::ExpectSqlFailures failing;
        proxy.loseCommitAnswers = true;
        proxy.refuseNew = true;
        answers().clear();
        QVERIFY(!w->save());
        proxy.loseCommitAnswers = false;
        QVERIFY2(answers().lastText().contains(QStringLiteral("无法确认这次修改是否已经写入")),
                 qPrintable(answers().lastText()));
        answers().clear();
    }
    // What the main window asks when it is closed (answered 否: it stays).
    QString closeQuestion(vemo *main)
    {
        testenv::ExpectSqlFailures failing;
        answers().clear();
        answers().buttons << QMessageBox::No;
        if (main->close())
            return QString();
        const QString asked = answers().lastText();
        answers().clear();
        return asked;
    }
    // A note of customer 1 typed in a new window and saved: stored once, said saved.
    void noteSavedOnce()
    {
        const int before = count(QStringLiteral("select count(*) from sell where customer_id=1"));
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        QVERIFY2(w->save(), qPrintable(answers().lastText()));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(count(QStringLiteral("select count(*) from sell where customer_id=1")), before + 2);
    }

private slots:
    void initTestCase() { Backend::setWaitBound(kBound); }
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5), testenv::Environment::Databases::RegistryAndTemplate);
        QVERIFY2(session->ok(), qPrintable(session->error()));
        note_window::add_company_rows();
        database = sql::connection().databaseName();
    }
    void cleanup() { session.reset(); }

    // An entry the server can never settle (an id from another cluster, the
    // database restored into a new one; an id too old for the server to
    // remember; an id read damaged; a SQLite database, which loses no commit
    // answer) is told once at login, naming the save and saying that it must
    // be checked by hand; it is moved into the file beside the record, and
    // saves go on. The next login says nothing of it.
    void entryTheServerCanNeverSettle_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("entry");
        QTest::newRow("an id from another cluster") << "pg" << "future";
        QTest::newRow("an id the server no longer remembers") << "pg" << "forgotten";
        QTest::newRow("an id read damaged, server") << "pg" << "damaged";
        QTest::newRow("an id read damaged, file") << "sqlite" << "damaged";
        QTest::newRow("a SQLite database") << "sqlite" << "file";
    }
    void entryTheServerCanNeverSettle()
    {
        QFETCH(QString, backend);
        QFETCH(QString, entry);
        if (backend != testenv::backend())
            QSKIP("a case of the other engine");
        QString id = QStringLiteral("1234");
        if (entry == "future") {
            id = QString::number(sql::scalar("select txid_current()").toLongLong() + 1000000000LL);
        } else if (entry == "forgotten") {
            // (The server's own answer for an id older than what it keeps: none.)
            exec(QStringLiteral("create function public.txid_status(bigint) returns text language sql as "
                                "$$ select cast(null as text) $$"));
            exec(QStringLiteral("alter database %1 set search_path = public, pg_catalog").arg(Backend::quoteIdentifier(database)));
            id = QString::number(sql::scalar("select txid_current()").toLongLong());
        } else if (entry == "damaged") {
            id = QStringLiteral("x7");
        }
        writeRecord(recordOf({::entry(id, 4242, kNote)}));
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY2(loginAnew(), qPrintable(answers().lastText()));
        }
        QCOMPARE(answers().messages.size(), 1);
        const QString told = answers().lastText();
        QVERIFY2(told.startsWith(QStringLiteral("上次保存的%1在提交时与数据库服务器的连接中断，而服务器已无法说明它是否写入").arg(kNote)),
                 qPrintable(told));
        const QString aside = QDir::current().absoluteFilePath(QStringLiteral("unsettled-unknown.json"));
        QVERIFY2(told.contains(QStringLiteral("请核对")) && told.contains(QDir::toNativeSeparators(aside)), qPrintable(told));
        // The engine's words on a line of their own, after the Chinese.
        QVERIFY2(!told.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("ERROR")), qPrintable(told));
        if (entry == "future")
            QVERIFY2(told.section(QLatin1Char('\n'), 1).contains(QStringLiteral("is in the future")), qPrintable(told));
        QVERIFY(!QFileInfo::exists(sql::kept_saves_file()));
        QVERIFY(QString::fromUtf8(contentOf(aside)).contains(kNote));
        QCOMPARE(QFileInfo(aside).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // Saves go on, and nothing more is said of it.
        answers().clear();
        noteSavedOnce();
        QVERIFY(sql::unsettled_saves().isEmpty());
        QVERIFY(loginAnew());
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
    }

    // A note whose commit answer was lost, then the program killed; the
    // office restores the company from last night's dump: in place (dropped
    // and restored on the same server), beside and renamed, or into a new
    // server whose transaction counter has passed the save's, or not yet
    // reached it. The restored database does not hold the note, nor the
    // save's mark: the next login says once, by name, that it was not
    // stored, to be typed again (never that it was).
    void saveOnARestoredDatabase_data()
    {
        QTest::addColumn<QString>("restore");
        QTest::newRow("in place") << "in place";
        QTest::newRow("beside and renamed") << "beside";
        QTest::newRow("into a new server, its counter past the save") << "new server, past";
        QTest::newRow("into a new server, its counter behind the save") << "new server, behind";
    }
    void saveOnARestoredDatabase()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's databases");
        QFETCH(QString, restore);
        const DbConfig fixture = db_config();
        const QString dump = QDir::current().absoluteFilePath(QStringLiteral("acme.dump"));
        const QString port = QString::number(fixture.port);
        QVERIFY(!server_tool(QStringLiteral("pg_dump"), {QStringLiteral("-h"), fixture.host, QStringLiteral("-p"), port,
                                                         QStringLiteral("-U"), fixture.user, QStringLiteral("-Fc"),
                                                         QStringLiteral("-f"), dump, database})
                     .isNull());
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        {
            ViaProxy network;
            saveUnknown(network.proxy, w.get());
        }
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 1);  // (stored: its answer alone was lost)
        const QJsonArray kept = QJsonDocument::fromJson(contentOf(sql::kept_saves_file())).object().value("saves").toArray();
        QCOMPARE(kept.size(), 1);
        const qint64 id = kept.first().toObject().value("transaction").toString().toLongLong();
        // The program killed: what it held in memory is gone, the record stays.
        w.reset();
        sql::forget_saves(sql::connection().connectionName());
        testenv::Environment::closeConnections();

        OwnServer other;
        const auto restoreInto = [&](const DbConfig &c, const QString &name) {
            return !server_tool(QStringLiteral("pg_restore"),
                                {QStringLiteral("-h"), c.host, QStringLiteral("-p"), QString::number(c.port),
                                 QStringLiteral("-U"), c.user, QStringLiteral("-d"), name, dump})
                        .isNull();
        };
        const QString quoted = Backend::quoteIdentifier(database);
        const QString made = QStringLiteral(" template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'");
        if (restore == QLatin1String("in place")) {
            ServerAdmin admin;
            QVERIFY(admin.exec(QStringLiteral("drop database %1 with (force)").arg(quoted)));
            QVERIFY(admin.exec(QStringLiteral("create database %1").arg(quoted) + made));
            QVERIFY(restoreInto(fixture, database));
        } else if (restore == QLatin1String("beside")) {
            ServerAdmin admin;
            const QString beside = Backend::quoteIdentifier(database + QStringLiteral("_r"));
            const QString old = Backend::quoteIdentifier(database + QStringLiteral("_old"));
            QVERIFY(admin.exec(QStringLiteral("create database %1").arg(beside) + made));
            QVERIFY(restoreInto(fixture, database + QStringLiteral("_r")));
            QVERIFY(admin.exec(QStringLiteral("alter database %1 rename to %2").arg(quoted, old)));
            QVERIFY(admin.exec(QStringLiteral("alter database %1 rename to %2").arg(beside, quoted)));
            QVERIFY(admin.exec(QStringLiteral("drop database %1 with (force)").arg(old)));
        } else {
            // The office's new server, at the address the program knows.
            QVERIFY2(other.start(), "a server of the test's own did not start");
            db_config().port = other.port();
            const auto psql = [&](const QString &statement) {
                return server_tool(QStringLiteral("psql"), {QStringLiteral("-h"), fixture.host, QStringLiteral("-p"),
                                                            QString::number(other.port()), QStringLiteral("-U"),
                                                            fixture.user, QStringLiteral("-d"), QStringLiteral("postgres"),
                                                            QStringLiteral("-Atc"), statement});
            };
            QVERIFY(!psql(QStringLiteral("create database %1").arg(quoted) + made).isNull());
            QVERIFY(restoreInto(db_config(), database));
            const qint64 next = psql(QStringLiteral("select txid_current()")).toLongLong();
            if (restore == QLatin1String("new server, past")) {
                QVERIFY(!psql(QStringLiteral("do $$ begin for i in 1..%1 loop perform txid_current(); commit; end loop; end $$")
                                  .arg(id - next + 10))
                             .isNull());
                QVERIFY(psql(QStringLiteral("select txid_current()")).toLongLong() > id);
            } else {
                QVERIFY2(next < id, "the new server's counter is not behind the save");
            }
        }

        testenv::ExpectSqlFailures failing;
        QString why;
        open_connection(QStringLiteral("acme"), &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 0);
        answers().clear();
        sql::settle_kept(sql::connection());
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(),
                 QStringLiteral("上次保存的单号shd20260305-1-3（客户东方超市，1行明细）确认没有写入，请重新录入。"));
        QVERIFY(!QFileInfo::exists(sql::kept_saves_file()));
        QVERIFY(sql::unsettled_saves().isEmpty());
        testenv::Environment::closeConnections();
        db_config() = fixture;
    }

    // The same after a restore of the server's files (a cold copy, a base
    // backup, a virtual machine's snapshot rolled back): the server keeps
    // its identity and the database its oid, and hands out the save's
    // transaction id again to other clerks' work. Restored from a copy taken
    // before the save, the note is not there, and the clerk hears it was not
    // stored; from one taken after it, the note is there, and said stored.
    void saveOnAServerRestoredFromItsFiles_data()
    {
        QTest::addColumn<bool>("copiedAfter");
        QTest::newRow("a copy taken before the save") << false;
        QTest::newRow("a copy taken after the save") << true;
    }
    void saveOnAServerRestoredFromItsFiles()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's files");
        QFETCH(bool, copiedAfter);
        const DbConfig fixture = db_config();
        const QString dump = QDir::current().absoluteFilePath(QStringLiteral("acme.dump"));
        QVERIFY(!server_tool(QStringLiteral("pg_dump"), {QStringLiteral("-h"), fixture.host, QStringLiteral("-p"),
                                                         QString::number(fixture.port), QStringLiteral("-U"), fixture.user,
                                                         QStringLiteral("-Fc"), QStringLiteral("-f"), dump, database})
                     .isNull());
        // The office's server: the company on it, the program working there.
        OwnServer server;
        QVERIFY2(server.start(), "a server of the test's own did not start");
        const auto psql = [&](const QString &db, const QString &statement) {
            return server_tool(QStringLiteral("psql"), {QStringLiteral("-h"), fixture.host, QStringLiteral("-p"),
                                                        QString::number(server.port()), QStringLiteral("-U"), fixture.user,
                                                        QStringLiteral("-d"), db, QStringLiteral("-Atc"), statement});
        };
        QVERIFY(!psql(QStringLiteral("postgres"), QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                                                 "lc_collate 'C' lc_ctype 'C'")
                                                      .arg(Backend::quoteIdentifier(database)))
                     .isNull());
        QVERIFY(!server_tool(QStringLiteral("pg_restore"), {QStringLiteral("-h"), fixture.host, QStringLiteral("-p"),
                                                            QString::number(server.port()), QStringLiteral("-U"),
                                                            fixture.user, QStringLiteral("-d"), database, dump})
                     .isNull());
        testenv::Environment::closeConnections();
        db_config().port = server.port();
        QString why;
        open_connection(QStringLiteral("acme"), &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        if (!copiedAfter) {
            QVERIFY(server.copyFiles());
            db_config().port = server.port();
        }
        {
            auto w = note_window::with_unsaved_line(answers());
            QVERIFY(w);
            {
                ViaProxy network;
                saveUnknown(network.proxy, w.get());
            }
            QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 1);  // (stored: its answer alone was lost)
            // The program killed: what it held in memory is gone, the record stays.
            sql::forget_saves(sql::connection().connectionName());
            testenv::Environment::closeConnections();
        }
        const QJsonArray kept = QJsonDocument::fromJson(contentOf(sql::kept_saves_file())).object().value("saves").toArray();
        QCOMPARE(kept.size(), 1);
        const qint64 id = kept.first().toObject().value("transaction").toString().toLongLong();
        if (copiedAfter)
            QVERIFY(server.copyFiles());
        QVERIFY(server.putCopyBack());
        db_config().port = server.port();
        // Other clerks' work on the restored server takes its transaction ids past the save's.
        const qint64 next = psql(QStringLiteral("postgres"), QStringLiteral("select txid_current()")).toLongLong();
        QVERIFY(!psql(database, QStringLiteral("do $$ begin for i in 1..%1 loop perform txid_current(); commit; end loop; end $$")
                                    .arg(qMax<qint64>(1, id - next + 10)))
                     .isNull());

        testenv::ExpectSqlFailures failing;
        open_connection(QStringLiteral("acme"), &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), copiedAfter ? 1 : 0);
        answers().clear();
        sql::settle_kept(sql::connection());
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), QStringLiteral("上次保存的单号shd20260305-1-3（客户东方超市，1行明细）%1")
                                           .arg(copiedAfter ? QStringLiteral("已确认写入。") : QStringLiteral("确认没有写入，请重新录入。")));
        QVERIFY(!QFileInfo::exists(sql::kept_saves_file()));
        testenv::Environment::closeConnections();
        db_config() = fixture;
    }

    // A server that does not let every user read its control data
    // (pg_control_system(), which a hardened or hosted server revokes), the
    // program logged in as a role with the company's tables alone: a company
    // opens without a failure; an earlier release's entry that needs that
    // function is told once as one that cannot be asked about, and saves
    // go on; a save whose commit answer is lost is settled by its mark.
    void serverThatHidesItsControlData()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's rights");
        const DbConfig fixture = db_config();
        const QString role = QStringLiteral("clerk_%1").arg(QCoreApplication::applicationPid());
        const QString identity = sql::scalar("select (select cast(system_identifier as text) from pg_control_system()) "
                                             "|| '/' || cast(oid as text) from pg_database where datname=current_database()")
                                     .toString();
        const QString id = QString::number(sql::scalar("select txid_current()").toLongLong());
        for (const QString &statement :
             {QStringLiteral("create role %1 login").arg(role),
              QStringLiteral("grant all on all tables in schema public to %1").arg(role),
              QStringLiteral("grant all on all sequences in schema public to %1").arg(role),
              QStringLiteral("revoke execute on function pg_control_system() from public")})
            exec(statement);
        QJsonObject earlier = entry(id, 4242, kNote);
        earlier[QStringLiteral("identity")] = identity;
        writeRecord(recordOf({earlier}));
        testenv::Environment::closeConnections();
        db_config().user = role;
        QString why;
        open_connection(QStringLiteral("acme"), &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        answers().clear();
        {
            testenv::ExpectSqlFailures failing;
            sql::settle_kept(sql::connection());
        }
        QCOMPARE(answers().messages.size(), 1);
        QVERIFY2(answers().lastText().startsWith(
                     QStringLiteral("上次保存的%1在提交时与数据库服务器的连接中断，而服务器已无法说明它是否写入").arg(kNote)),
                 qPrintable(answers().lastText()));
        answers().clear();
        noteSavedOnce();
        {
            auto w = note_window::with_unsaved_line(answers());
            QVERIFY(w);
            ViaProxy network;
            testenv::ExpectSqlFailures failing;
            network.proxy.loseCommitAnswers = true;
            QVERIFY2(w->save(), qPrintable(answers().lastText()));
        }
        QVERIFY(sql::unsettled_saves().isEmpty());
        testenv::Environment::closeConnections();
        db_config() = fixture;
        open_connection(QStringLiteral("acme"), &why);
        exec(QStringLiteral("grant execute on function pg_control_system() to public"));
        exec(QStringLiteral("drop owned by %1").arg(role));
        exec(QStringLiteral("drop role %1").arg(role));
    }

    // The marks stay few: a session's next save takes its last one away,
    // and those older than a month go a few at each save.
    void marksStayFew()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's marks");
        exec(QStringLiteral("insert into save_mark (mark,made) values ('old1','2020-01-01 00:00:00'),"
                            "('old2','2020-01-02 00:00:00'),('recent',to_char(now() at time zone 'UTC','YYYY-MM-DD HH24:MI:SS'))"));
        const auto marks = [] { return sql::column(QStringLiteral("select mark from save_mark")); };
        const QStringList before = marks();
        for (int i = 0; i < 3; ++i)
            noteSavedOnce();
        QStringList now = marks();
        QVERIFY(!now.contains(QStringLiteral("old1")) && !now.contains(QStringLiteral("old2")));
        QVERIFY(now.contains(QStringLiteral("recent")));
        // (The program's session: its last save's mark alone.)
        for (const QString &m : before)
            now.removeAll(m);
        QCOMPARE(now.size(), 1);
    }

    // A transaction still in progress is ended only where the server shows
    // that very process holding it. An entry naming another clerk's session
    // (a process id reused, a record brought from elsewhere) ends nothing:
    // not known yet, said so, and nothing is stored before; once the
    // transaction ends, the clerk is told and saves go on.
    void inProgressIsEndedOnlyWhereItIsHeld_data()
    {
        QTest::addColumn<bool>("ownProcess");
        QTest::addColumn<bool>("marked");
        QTest::newRow("the process that holds it") << true << true;
        QTest::newRow("another clerk's session") << false << true;
        QTest::newRow("the process that holds it, an earlier release's entry") << true << false;
        QTest::newRow("another clerk's session, an earlier release's entry") << false << false;
    }
    void inProgressIsEndedOnlyWhereItIsHeld()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's sessions");
        QFETCH(bool, ownProcess);
        QFETCH(bool, marked);
        OtherSession holder(database);
        OtherSession clerk(database);
        QVERIFY(holder.ok() && clerk.ok());
        QCOMPARE(holder.value(QStringLiteral("begin")), QStringLiteral("ok"));
        const QString id = holder.value(QStringLiteral("select txid_current()"));
        QVERIFY(!id.isEmpty());
        QJsonObject e = entry(id, ownProcess ? holder.pid() : clerk.pid(), kNote);
        if (marked) {
            // (As a save's begin leaves it.)
            QCOMPARE(holder.value(QStringLiteral("insert into save_mark (mark,made) values ('m1',to_char(now() at time "
                                                 "zone 'UTC','YYYY-MM-DD HH24:MI:SS')) returning made")).size(), 19);
            e[QStringLiteral("mark")] = QStringLiteral("m1");
            e[QStringLiteral("made")] = holder.value(QStringLiteral("select made from save_mark where mark='m1'"));
        }
        writeRecord(recordOf({e}));
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(loginAnew());
        }
        QCOMPARE(answers().messages.size(), 1);
        if (ownProcess) {
            QCOMPARE(answers().lastText(), QStringLiteral("上次保存的%1确认没有写入，请重新录入。").arg(kNote));
            QVERIFY(!holder.alive());
            QVERIFY(clerk.alive());
            return;
        }
        QVERIFY2(answers().lastText().contains(QStringLiteral("仍无法确认")), qPrintable(answers().lastText()));
        QVERIFY(clerk.alive());
        QVERIFY(holder.alive());
        // Nothing is stored on the connection before it is known.
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(!note_window::with_unsaved_line(answers()));
        }
        QVERIFY2(answers().lastText().contains(QStringLiteral("数据库服务器仍在处理上次的提交")), qPrintable(answers().lastText()));
        QVERIFY(clerk.alive());
        // It ends: the clerk is told without doing anything, and saves go on.
        QCOMPARE(holder.value(QStringLiteral("commit")), QStringLiteral("ok"));
        answers().clear();
        QTRY_VERIFY2_WITH_TIMEOUT(!answers().messages.isEmpty(), "nothing told", 10000);
        QCOMPARE(answers().lastText(), QStringLiteral("上次保存的%1已确认写入。").arg(kNote));
        answers().clear();
        noteSavedOnce();
    }

    // Two saves not known yet: the one the server cannot tell about keeps
    // none behind it waiting; each is asked after in turn, and the second
    // is told as soon as the server knows.
    void everyPendingSaveIsAskedAfter()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's sessions");
        OtherSession first(database);
        OtherSession second(database);
        OtherSession clerk(database);
        QVERIFY(first.ok() && second.ok() && clerk.ok());
        first.value(QStringLiteral("begin"));
        second.value(QStringLiteral("begin"));
        const QString a = first.value(QStringLiteral("select txid_current()"));
        const QString b = second.value(QStringLiteral("select txid_current()"));
        writeRecord(recordOf({entry(a, clerk.pid(), kNote), entry(b, clerk.pid(), kOtherNote)}));
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(loginAnew());
        }
        QCOMPARE(answers().messages.size(), 1);
        QVERIFY2(answers().lastText().contains(kNote) && answers().lastText().contains(kOtherNote),
                 qPrintable(answers().lastText()));
        second.value(QStringLiteral("commit"));
        answers().clear();
        {
            testenv::ExpectSqlFailures failing;
            QTRY_VERIFY2_WITH_TIMEOUT(!answers().messages.isEmpty(), "nothing told", 10000);
        }
        QCOMPARE(answers().lastText(), QStringLiteral("上次保存的%1已确认写入。").arg(kOtherNote));
        QCOMPARE(sql::unsettled_saves(), QStringList{QStringLiteral("上次保存的%1").arg(kNote)});
        first.value(QStringLiteral("rollback"));
        answers().clear();
        QTRY_VERIFY2_WITH_TIMEOUT(!answers().messages.isEmpty(), "nothing told", 10000);
        QCOMPARE(answers().lastText(), QStringLiteral("上次保存的%1确认没有写入，请重新录入。").arg(kNote));
    }

    // A record that cannot be read (cut short, not JSON, a stray comma, not
    // a record of saves) is never taken for an empty one: the login says so,
    // naming it, and it is kept as it was under a name of its own; the
    // program goes on. A later unknown save writes a new record beside it.
    void damagedRecordIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = recordOf({QJsonObject{{QStringLiteral("database"), QStringLiteral("acme")},
                                                       {QStringLiteral("transaction"), QStringLiteral("77")},
                                                       {QStringLiteral("what"), kNote}}});
        QTest::newRow("cut short") << whole.left(whole.size() / 2);
        QTest::newRow("not JSON") << QByteArray("saves: 77\n");
        QTest::newRow("a stray comma") << QByteArray(whole).replace("\"77\"", "\"77\",");
        QTest::newRow("not a record of saves") << QByteArray("[1, 2]");
    }
    void damagedRecordIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        writeRecord(bytes);
        QVERIFY(loginAnew());
        QCOMPARE(answers().messages.size(), 1);
        const QString told = answers().lastText();
        QVERIFY2(told.contains(QDir::toNativeSeparators(sql::kept_saves_file())) && told.contains(QStringLiteral("已损坏")),
                 qPrintable(told));
        const QStringList aside = damagedAside();
        QCOMPARE(aside.size(), 1);
        QVERIFY2(told.contains(aside.first()), qPrintable(told));
        QCOMPARE(contentOf(aside.first()), bytes);
        QVERIFY(!QFileInfo::exists(sql::kept_saves_file()));
        // The program goes on; an unknown save is kept in a record of its own.
        noteSavedOnce();
        if (!testenv::is_postgres())
            return;
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        ViaProxy network;
        saveUnknown(network.proxy, w.get());
        QVERIFY(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(QStringLiteral("shd20260305-1-5")));
        QCOMPARE(damagedAside(), aside);
        QCOMPARE(contentOf(aside.first()), bytes);
    }

    // The record found damaged as a save is kept: set aside, never
    // overwritten, and said once the clerk is back from the save.
    void recordDamagedSinceTheLogin()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        writeRecord("{\"saves\": [");
        ViaProxy network;
        saveUnknown(network.proxy, w.get());
        QCOMPARE(damagedAside().size(), 1);
        QCOMPARE(contentOf(damagedAside().first()), QByteArray("{\"saves\": ["));
        QVERIFY(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(QStringLiteral("shd20260305-1-3")));
        QTRY_VERIFY2_WITH_TIMEOUT(!answers().messages.isEmpty(), "nothing told", 10000);
        QVERIFY2(answers().lastText().contains(damagedAside().first()), qPrintable(answers().lastText()));
    }

    // The record is a private file, as database.ini is: one readable by
    // others is made owner-only; one of another account is neither read nor
    // changed, said by name, and an unknown save is then not said to be
    // kept on this computer.
    void recordOfAnotherAccount()
    {
        QJsonObject elsewhere = entry(QStringLiteral("77"), 1, kNote);
        elsewhere[QStringLiteral("database")] = QStringLiteral("elsewhere");
        const QByteArray bytes = recordOf({elsewhere});
        writeRecord(bytes);
        QVERIFY(QFile::setPermissions(sql::kept_saves_file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(loginAnew());
        }
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
        QCOMPARE(QFileInfo(sql::kept_saves_file()).permissions() & QFile::ReadOther, QFile::Permissions());
        QCOMPARE(contentOf(sql::kept_saves_file()), bytes);
        if (::geteuid() != 0)
            QSKIP("giving a file to another account takes the system's administrator");
        writeRecord(bytes);
        QVERIFY(::chown(qPrintable(sql::kept_saves_file()), 65534, 65534) == 0);
        QVERIFY(loginAnew());
        QCOMPARE(answers().messages.size(), 1);
        QVERIFY2(answers().lastText().contains(QStringLiteral("记录未确认保存的文件“%1”")
                                                   .arg(QDir::toNativeSeparators(sql::kept_saves_file())))
                     && answers().lastText().contains(QStringLiteral("另一个用户"))
                     && answers().lastText().endsWith(QStringLiteral("。")),
                 qPrintable(answers().lastText()));
        QCOMPARE(contentOf(sql::kept_saves_file()), bytes);
        QCOMPARE(QFileInfo(sql::kept_saves_file()).ownerId(), 65534u);
        if (!testenv::is_postgres())
            return;
        auto main = std::make_unique<vemo>();
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        ViaProxy network;
        saveUnknown(network.proxy, w.get());
        QCOMPARE(contentOf(sql::kept_saves_file()), bytes);
        const QString asked = closeQuestion(main.get());
        QVERIFY2(asked.contains(QStringLiteral("没能在本机记下")) && asked.contains(QStringLiteral("另一个用户")), qPrintable(asked));
        QVERIFY2(!asked.contains(QStringLiteral("程序已在本机记下")), qPrintable(asked));
    }

    // Another copy of the program holds the record's lock past the wait: the
    // save is not said to be kept when it is not; it is kept as soon as the
    // lock is free, beside the other copy's entries.
    void recordLockedByAnotherCopy()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        writeRecord(recordOf({entry(QStringLiteral("77"), 1, kOtherNote, QStringLiteral("elsewhere/1/1"))}));
        auto main = std::make_unique<vemo>();
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        ViaProxy network;
        auto other = std::make_unique<QLockFile>(sql::kept_saves_file() + QStringLiteral(".lock"));
        QVERIFY(other->tryLock(0));
        saveUnknown(network.proxy, w.get());
        QString asked = closeQuestion(main.get());
        QVERIFY2(asked.contains(QStringLiteral("没能在本机记下")) && asked.contains(QStringLiteral("另一个程序使用")),
                 qPrintable(asked));
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(QStringLiteral("shd20260305-1-3")),
                                 10000);
        QVERIFY(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(kOtherNote));
        asked = closeQuestion(main.get());
        QVERIFY2(asked.contains(QStringLiteral("程序已在本机记下")) && !asked.contains(QStringLiteral("没能")), qPrintable(asked));
    }

    // A save settled while another copy holds the record's lock past the
    // wait: its window shows it stored at once, and its entry leaves the
    // record as soon as the lock is free, the other copy's entries kept.
    void settledWhileTheRecordIsLocked()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        writeRecord(recordOf({entry(QStringLiteral("77"), 1, kOtherNote, QStringLiteral("elsewhere/1/1"))}));
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        ViaProxy network;
        saveUnknown(network.proxy, w.get());
        const QString note = QStringLiteral("shd20260305-1-3");
        QVERIFY(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(note));
        QLockFile other(sql::kept_saves_file() + QStringLiteral(".lock"));
        QVERIFY(other.tryLock(0));
        network.proxy.refuseNew = false;
        QTRY_VERIFY_WITH_TIMEOUT(!w->hasUnsaved(), 10000);
        QVERIFY(answers().messages.isEmpty());
        QVERIFY(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(note));
        other.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(!QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(note), 10000);
        QVERIFY(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(kOtherNote));
        QVERIFY(sql::unsettled_saves().isEmpty());
    }

    // The record is written whole or not at all: a write cut short (a disk
    // that takes no more, a file-size limit just above what it held) is not
    // said kept, and leaves the record as it was, its earlier entry in it,
    // never a record cut short that a later change would set aside as
    // damaged; nor does a record not yet there become an empty file. Once
    // the disk takes writes again, the next change keeps both entries.
    void recordWrittenWholeOrNotAtAll()
    {
        if (testenv::is_postgres())
            QSKIP("the file alone");
        QString why;
        {
            // The lock file fits, the record does not.
            QLockFile probe(sql::kept_saves_file() + QStringLiteral(".lock"));
            QVERIFY(probe.tryLock(0));
            const qint64 lockSize = QFileInfo(sql::kept_saves_file() + QStringLiteral(".lock")).size();
            probe.unlock();
            FileSizeLimit full(lockSize + 200);
            QVERIFY(full.ok());
            QVERIFY(!sql::kept::add(bigEntry(71), &why));
            QVERIFY2(why.contains(QDir::toNativeSeparators(sql::kept_saves_file())), qPrintable(why));
            QCOMPARE(recordFiles(), QStringList());
        }
        QVERIFY2(sql::kept::add(bigEntry(71), &why), qPrintable(why));
        const QByteArray before = contentOf(sql::kept_saves_file());
        {
            FileSizeLimit full(before.size() + 200);
            QVERIFY(full.ok());
            QVERIFY(!sql::kept::add(bigEntry(72), &why));
            QVERIFY2(why.contains(QStringLiteral("无法写入")), qPrintable(why));
        }
        QCOMPARE(contentOf(sql::kept_saves_file()), before);
        QCOMPARE(recordFiles(), QStringList{QStringLiteral("unsettled.json")});
        QVERIFY2(sql::kept::add(bigEntry(72), &why), qPrintable(why));
        const QString both = QString::fromUtf8(contentOf(sql::kept_saves_file()));
        QVERIFY(both.contains(QStringLiteral("\"71\"")) && both.contains(QStringLiteral("\"72\"")));
        QVERIFY(damagedAside().isEmpty());
        QVERIFY(sql::kept::take_notices().isEmpty());
        QCOMPARE(QFileInfo(sql::kept_saves_file()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    // The record's lock file is its owner's alone from its making, whatever
    // the permissions a clerk's settings give new files, and holds nothing
    // (no process id, host or machine names): seen while a change holds it
    // (the record a pipe here, which the change reads until the test has
    // looked).
    void lockIsTheOwnersAlone()
    {
        if (testenv::is_postgres())
            QSKIP("the file alone");
        const QString lock = sql::kept_saves_file() + QStringLiteral(".lock");
        const QByteArray record = QFile::encodeName(sql::kept_saves_file());
        QVERIFY(::mkfifo(record.constData(), 0600) == 0);
        const mode_t before = ::umask(0);
        QFile::Permissions seen;
        qint64 size = -1;
        std::thread looker([&] {
            QElapsedTimer waited;
            waited.start();
            while (!QFileInfo::exists(lock) && waited.elapsed() < 10000)
                QThread::msleep(1);
            seen = QFileInfo(lock).permissions() & kEveryone;
            size = QFileInfo(lock).size();
            // The pipe handed over, and gone before the change writes the record.
            const int pipe = ::open(record.constData(), O_WRONLY);
            ::unlink(record.constData());
            const QByteArray bytes = recordOf({});
            if (pipe >= 0 && ::write(pipe, bytes.constData(), size_t(bytes.size())) >= 0)
                ::close(pipe);
        });
        QString why;
        const bool added = sql::kept::add(bigEntry(74), &why);
        looker.join();
        ::umask(before);
        QVERIFY2(added, qPrintable(why));
        QCOMPARE(seen, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(size, 0);
        QCOMPARE(recordFiles(), QStringList{QStringLiteral("unsettled.json")});
        QCOMPARE(QFileInfo(sql::kept_saves_file()).permissions() & kEveryone, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A disk that takes nothing more: the clerk hears that cause, not that
    // another program holds the record, and nothing of it is left behind
    // (the lock, which holds nothing, is made; the record is not).
    void diskThatTakesNothingMore()
    {
        if (testenv::is_postgres())
            QSKIP("the file alone");
        QString why;
        {
            FileSizeLimit full(1);
            QVERIFY(full.ok());
            QVERIFY(!sql::kept::add(bigEntry(73), &why));
        }
        QVERIFY2(why.contains(QStringLiteral("磁盘空间已满")) && why.contains(QStringLiteral("文件超出了这台电脑允许的大小"))
                     && !why.contains(QStringLiteral("另一个程序")),
                 qPrintable(why));
        QCOMPARE(recordFiles(), QStringList());
    }

    // A disk that takes no more at login (here a file-size limit): a save
    // that a copy of the program left when it ended, which this login would
    // take over, is not checked now, and the clerk hears so, naming it, and
    // when it will be; the record keeps it as it was. Once there is room,
    // the next login checks it and tells how it ended.
    void fullDiskAtLoginSaysWhatItMeans()
    {
        if (!testenv::is_postgres())
            QSKIP("a save the server can settle");
        const QString id = QString::number(sql::scalar("select txid_current()").toLongLong());
        const QString ended = QSysInfo::machineHostName() + QStringLiteral("/4194303/1");
        const QByteArray bytes = recordOf({entry(id, 1, kNote, ended, QStringLiteral("张三"))});
        writeRecord(bytes);
        {
            FileSizeLimit full(1);
            QVERIFY(full.ok());
            QVERIFY(loginAnew());
        }
        // (After what it says of system.ini, which it could not write either.)
        QCOMPARE(answers().messages.size(), 2);
        QVERIFY(answers().messages.first().text.contains(QStringLiteral("system.ini")));
        const QString told = answers().lastText();
        QVERIFY2(told.contains(QDir::toNativeSeparators(sql::kept_saves_file())) && told.contains(QStringLiteral("磁盘空间已满"))
                     && told.contains(kNote) && told.contains(QStringLiteral("这次没有向服务器核对"))
                     && told.contains(QStringLiteral("再次登录，程序就会核对")),
                 qPrintable(told));
        QCOMPARE(contentOf(sql::kept_saves_file()), bytes);
        QVERIFY(sql::unsettled_saves().isEmpty());
        QVERIFY(loginAnew());
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), QStringLiteral("操作员张三在本机上次保存的%1已确认写入。").arg(kNote));
        QVERIFY(!QFileInfo::exists(sql::kept_saves_file()));
    }

    // A save whose outcome is not known that the record cannot take (the
    // disk takes no more): its own message says so at once, and what it
    // means for the clerk. Once there is room the record takes it, and the
    // end of the program says it is noted.
    void saveNotNotedIsSaidAtOnce()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        auto main = std::make_unique<vemo>();
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        ViaProxy network;
        QString said;
        {
            testenv::ExpectSqlFailures failing;
            FileSizeLimit full(1);
            QVERIFY(full.ok());
            network.proxy.loseCommitAnswers = true;
            network.proxy.refuseNew = true;
            answers().clear();
            QVERIFY(!w->save());
            network.proxy.loseCommitAnswers = false;
            said = answers().lastText();
        }
        QVERIFY2(said.contains(QStringLiteral("无法确认这次修改是否已经写入")) && said.contains(QStringLiteral("没能在本机记下"))
                     && said.contains(QStringLiteral("磁盘空间已满")) && said.contains(QStringLiteral("如果在此之前程序就退出了")),
                 qPrintable(said));
        QCOMPARE(recordFiles(), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(QStringLiteral("shd20260305-1-3")),
                                 10000);
        const QString asked = closeQuestion(main.get());
        QVERIFY2(asked.contains(QStringLiteral("程序已在本机记下")) && !asked.contains(QStringLiteral("没能")), qPrintable(asked));
    }

    // A symbolic link where the record belongs (to a file of the clerk's,
    // or to nowhere) is not the program's file: neither read nor followed
    // nor changed (the file it points to keeps its rights and content, and
    // nothing is made where a link to nowhere points), and the login says
    // so, naming it.
    void linkAtTheRecord_data()
    {
        QTest::addColumn<bool>("toAFile");
        QTest::newRow("to a file of the clerk's") << true;
        QTest::newRow("to nowhere") << false;
    }
    void linkAtTheRecord()
    {
        if (testenv::is_postgres())
            QSKIP("the file alone");
        QFETCH(bool, toAFile);
        const QString target = QDir::current().absoluteFilePath(QStringLiteral("mine.txt"));
        const QByteArray bytes = recordOf({entry(QStringLiteral("77"), 1, kNote)});
        const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (toAFile) {
            write_file(QStringLiteral("mine.txt"), bytes);
            QVERIFY(QFile::setPermissions(target, readable));
        }
        QVERIFY(QFile::link(target, sql::kept_saves_file()));
        QVERIFY(loginAnew());
        QCOMPARE(answers().messages.size(), 1);
        QVERIFY2(answers().lastText().contains(QDir::toNativeSeparators(sql::kept_saves_file()))
                     && answers().lastText().contains(QStringLiteral("链接")),
                 qPrintable(answers().lastText()));
        QString why;
        QVERIFY(!sql::kept::add(bigEntry(74), &why));
        QVERIFY(QFileInfo(sql::kept_saves_file()).isSymLink());
        if (toAFile) {
            QCOMPARE(contentOf(target), bytes);
            QCOMPARE(QFileInfo(target).permissions() & ~(QFile::ReadUser | QFile::WriteUser), readable);
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    // Waiting for another copy's lock on the record is a wait as every
    // other: the busy cursor, then the busy dialog naming what is waited
    // for, whose 取消 ends the wait (the save is then not kept yet).
    void waitForAnotherCopysLockIsShown_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("waited out") << false;
        QTest::newRow("取消") << true;
    }
    void waitForAnotherCopysLockIsShown()
    {
        if (testenv::is_postgres())
            QSKIP("the file alone");
        QFETCH(bool, stopped);
        QLockFile other(sql::kept_saves_file() + QStringLiteral(".lock"));
        QVERIFY(other.tryLock(0));
        answers().progresses.clear();
        answers().cancelAtRows = stopped ? 0 : -1;
        QElapsedTimer waited;
        waited.start();
        QString why;
        QVERIFY(!sql::kept::add(bigEntry(75), &why));
        const qint64 ms = waited.elapsed();
        sql::action::end();
        answers().cancelAtRows = -1;
        QVERIFY2(why.contains(QStringLiteral("另一个程序使用")), qPrintable(why));
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY2(answers().progresses.first().label.contains(QStringLiteral("记录文件")),
                 qPrintable(answers().progresses.first().label));
        QVERIFY(answers().progresses.first().cursors.contains(int(Qt::WaitCursor)));
        QVERIFY2(stopped ? ms < 1800 : ms >= 1900, qPrintable(QString::number(ms)));
        other.unlock();
        QVERIFY2(sql::kept::add(bigEntry(75), &why), qPrintable(why));
    }

    // Two clerks run the program from one folder: an entry belongs to the
    // copy that made it while that copy runs (another copy's login neither
    // settles nor tells it); once it has ended, the next login settles it
    // and names it as that clerk's save.
    void entryOfAnotherCopyWhileItRuns()
    {
        if (!testenv::is_postgres())
            QSKIP("a save the server can settle");
        const QString id = QString::number(sql::scalar("select txid_current()").toLongLong());
        QProcess copy;
        copy.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(copy.waitForStarted());
        const QString maker =
            QSysInfo::machineHostName() + QLatin1Char('/') + QString::number(copy.processId()) + QLatin1Char('/') + processStart(copy.processId());
        const QByteArray bytes = recordOf({entry(id, 1, kNote, maker, QStringLiteral("张三"))});
        writeRecord(bytes);
        QVERIFY(loginAnew());
        QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
        QCOMPARE(contentOf(sql::kept_saves_file()), bytes);
        noteSavedOnce();
        copy.kill();
        QVERIFY(copy.waitForFinished());
        QVERIFY(loginAnew());
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), QStringLiteral("操作员张三在本机上次保存的%1已确认写入。").arg(kNote));
        QVERIFY(!QFileInfo::exists(sql::kept_saves_file()));
    }

    // The program ends, as it really ends, while the settler asks the server
    // after a save whose answer was lost and the network takes connections
    // and answers nothing: ending does not wait on the server (the save
    // stays in the record), what it printed last reaches its output, and the
    // exit's handlers and destructors (a library's own, that the question
    // may be inside) are not run under the question.
    void endingWaitsOnNoServer()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TOVAN_ENDING_CHILD"), QStringLiteral("1"));
        e.insert(QStringLiteral("TOVAN_CHILD_DIR"), QDir::currentPath());
        e.insert(QStringLiteral("TOVAN_CHILD_DATA"), db_config().path);
        e.insert(QStringLiteral("TOVAN_CHILD_PREFIX"), db_config().prefix);
        child.setProcessEnvironment(e);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testenv::Environment::closeConnections();
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        QElapsedTimer sinceEnding;
        for (int i = 0; i < 600 && !child.canReadLine() && child.state() == QProcess::Running; ++i)
            child.waitForReadyRead(100);
        QCOMPARE(QString::fromUtf8(child.readLine()).trimmed(), QStringLiteral("ending"));
        sinceEnding.start();
        QVERIFY(child.waitForFinished(30000));
        // (Its question would hold it for seconds more: a connect bound and a wait.)
        QVERIFY2(sinceEnding.elapsed() < 3000, qPrintable(QString::number(sinceEnding.elapsed())));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAll()).trimmed(), QStringLiteral("ended"));
        QVERIFY(QString::fromUtf8(contentOf(sql::kept_saves_file())).contains(QStringLiteral("\"database\"")));
    }

    // The server is asked on sessions of the settler's own, never among the
    // program's connections (which a caller may close all of meanwhile).
    void settlerKeepsOutOfTheConnections()
    {
        if (!testenv::is_postgres())
            QSKIP("a server's sessions");
        // (Each question takes a while: a connection it made would be seen.)
        exec(QStringLiteral("create function public.txid_status(bigint) returns text language sql as "
                            "$$ select pg_sleep(0.3); select pg_catalog.txid_status($1) $$"));
        exec(QStringLiteral("alter database %1 set search_path = public, pg_catalog").arg(Backend::quoteIdentifier(database)));
        OtherSession holder(database);
        OtherSession clerk(database);
        holder.value(QStringLiteral("begin"));
        writeRecord(recordOf({entry(holder.value(QStringLiteral("select txid_current()")), clerk.pid(), kNote)}));
        const QStringList before = QSqlDatabase::connectionNames();
        bool seen = false;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            for (const QString &name : QSqlDatabase::connectionNames())
                seen = seen || !before.contains(name) && name.startsWith(QLatin1String("settle"));
        });
        look.start();
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(loginAnew());
            QTest::qWait(2000);
        }
        look.stop();
        QVERIFY(!seen);
        QCOMPARE(sql::unsettled_saves().size(), 1);
        holder.value(QStringLiteral("rollback"));
    }
};

namespace {

// A copy of the program that ends while the settler asks the server after a
// save whose answer was lost (the test program started again with
// TOVAN_ENDING_CHILD set): it makes such a save through a network that then
// takes connections and answers nothing, lets the settler ask, says
// "ending" and "ended" (left in its output's buffer) and ends as the
// program does. An exit handler, as a library registers its own, says
// whether the exit's handlers ran.
void exitHandlerRan()
{
    const char said[] = "the exit's handlers ran\n";
    (void)!::write(STDOUT_FILENO, said, sizeof said - 1);
}

int endingRun()
{
    std::atexit(&exitHandlerRan);
    QApplication app(*new int(1), new char *[1]{const_cast<char *>("child")});
    QDir::setCurrent(qEnvironmentVariable("TOVAN_CHILD_DIR"));
    db_config() = testenv::config(qEnvironmentVariable("TOVAN_CHILD_DATA"), qEnvironmentVariable("TOVAN_CHILD_PREFIX"));
    Backend::setWaitBound(kBound);
    QString why;
    open_connection(QStringLiteral("acme"), &why);
    if (!why.isEmpty())
        return 2;
    // (Never freed: it is what the question waits on as the program ends.)
    ViaProxy *network = new ViaProxy;
    network->proxy.loseCommitAnswers = network->proxy.refuseNew = true;
    QString error;
    const bool stored = sql::transact([](QString *e) {
        return sql::exec(QStringLiteral("insert into customer (customer_id,customer_name) values (9001,'x')"), {}, e);
    }, &error);
    if (stored || sql::last_error_kind() != sql::ErrorKind::Unsettled)
        return 3;
    network->proxy.refuseNew = false;
    network->proxy.answerNothing = true;
    // The settler asks in the background meanwhile, held by the network.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (network->proxy.taken < 2)
        return 4;
    std::printf("ending\n");
    std::fflush(stdout);
    std::printf("ended\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TOVAN_ENDING_CHILD"))
        end_program(endingRun());
    QApplication app(argc, argv);
    tst_unknown_saves tc;
    return testenv::run(argc, argv, &tc);
}
#include "tst_unknown_saves.moc"
