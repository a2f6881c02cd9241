// Company registration: refusals, a complete company, undo of a half-made
// one, a registration killed at each step, and two registrations racing.
// The killed and racing registrations run in child processes: this
// executable started again with TOVAN_REGISTRATION_CHILD set.
#include "testenv.h"

#include "admin/add_db.h"
#include "core/connection.h"
#include "core/globals.h"
#include "common/password.h"
#include "core/sqlutil.h"
#include "db/databases.h"
#include "core/backend.h"
#include "db/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

namespace {

const QString kDuplicate = QStringLiteral("公司名称或简称重复！");

// Exit codes of a child registration.
enum ChildExit { Registered = 0, Failed = 1, Died = 3, Duplicate = 10 };

// The child: registers one company as told by its environment, optionally
// dying (_exit) or pausing at one step, after waiting for its siblings.
int registration_child()
{
    const QString dir = qEnvironmentVariable("TOVAN_CHILD_DIR");
    QDir::setCurrent(dir);
    db_config() = testenv::config(qEnvironmentVariable("TOVAN_CHILD_DATA"), qEnvironmentVariable("TOVAN_CHILD_PREFIX"));
    const int dieAt = qEnvironmentVariableIsSet("TOVAN_CHILD_DIE_AT") ? qEnvironmentVariableIntValue("TOVAN_CHILD_DIE_AT") : -1;
    const int pauseAt = qEnvironmentVariableIsSet("TOVAN_CHILD_PAUSE_AT") ? qEnvironmentVariableIntValue("TOVAN_CHILD_PAUSE_AT") : -1;
    set_registration_hook([=](RegistrationStep step) {
        if (int(step) == dieAt)
            _exit(Died);
        if (int(step) == pauseAt)
            QThread::msleep(800);
    });
    // Start together: each leaves a mark and waits for the others' marks.
    const int siblings = qEnvironmentVariableIntValue("TOVAN_CHILD_SIBLINGS");
    if (siblings > 1) {
        const QString tag = qEnvironmentVariable("TOVAN_CHILD_TAG");
        QFile mark(QDir(dir).absoluteFilePath(QStringLiteral("ready-") + tag));
        mark.open(QIODevice::WriteOnly);
        mark.close();
        QElapsedTimer waited;
        waited.start();
        while (QDir(dir).entryList({QStringLiteral("ready-*")}, QDir::Files).size() < siblings && waited.elapsed() < 30000)
            QThread::msleep(5);
    }
    const QStringList fields = qEnvironmentVariable("TOVAN_CHILD_COMPANY").split(QLatin1Char('|'));
    CompanyRegistration r{fields.value(0), fields.value(1), QStringLiteral("联系人"), QStringLiteral("1"),
                          fields.value(2), fields.value(3)};
    QString error;
    if (register_company(r, &error))
        return Registered;
    fprintf(stderr, "%s\n", qPrintable(error));
    return error == kDuplicate ? Duplicate : Failed;
}

} // namespace

class tst_registration : public QObject {
    Q_OBJECT

    QScopedPointer<testenv::Environment> env;

    static void fill(add_db &w, const QStringList &texts)
    {
        const QStringList edits = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6"};
        for (int i = 0; i < 6; ++i)
            w.findChild<QLineEdit *>(edits[i])->setText(texts.value(i));
    }
    static void press(add_db &w) { QTest::mouseClick(w.findChild<QPushButton *>("pushButton"), Qt::LeftButton); }
    static int registryRows()
    {
        open_connection(QStringLiteral("sqldb"));
        return sql::scalar("select count(*) from erpdb", {}, -1, QSqlDatabase::database("sqldb")).toInt();
    }
    // A child registration of `company` ("full|short|user|password").
    QProcess *startChild(const QString &company, const QString &tag, int siblings,
                         const QPair<QString, int> &step = {})
    {
        auto *p = new QProcess(this);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TOVAN_REGISTRATION_CHILD"), QStringLiteral("1"));
        e.insert(QStringLiteral("TOVAN_CHILD_DIR"), env->dir());
        e.insert(QStringLiteral("TOVAN_CHILD_DATA"), db_config().path);
        e.insert(QStringLiteral("TOVAN_CHILD_PREFIX"), db_config().prefix);
        e.insert(QStringLiteral("TOVAN_CHILD_COMPANY"), company);
        e.insert(QStringLiteral("TOVAN_CHILD_TAG"), tag);
        e.insert(QStringLiteral("TOVAN_CHILD_SIBLINGS"), QString::number(siblings));
        if (!step.first.isEmpty())
            e.insert(step.first, QString::number(step.second));
        p->setProcessEnvironment(e);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), QStringList());
        return p;
    }
    static int finish(QProcess *p)
    {
        if (!p->waitForFinished(120000))
            return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }
    // Every listed company is complete: its database opens and holds its administrator.
    static bool listedCompaniesAreComplete()
    {
        open_connection(QStringLiteral("sqldb"));
        for (const sql::Row &r : sql::rows("select db_name from erpdb", {}, QSqlDatabase::database("sqldb"))) {
            TemporaryConnection c;
            if (!configure_and_open(c.db(), r.value(0).toString())
                || sql::scalar("select count(*) from login where id=1", {}, 0, c.db()).toInt() != 1)
                return false;
        }
        return true;
    }
    // Logs into `dbName` as `user` and checks the password as the login dialog does.
    bool canLogIn(const QString &dbName, const QString &user, const QString &password)
    {
        testenv::Environment::closeConnections();
        if (!env->login(dbName, user))
            return false;
        const QString hash = sql::scalar("select password from login where name=?", {user}).toString();
        return verify_password(hash, password) && g_user_power.split(',') == schema::shipped_rights();
    }
    static QStringList partialFiles()
    {
        return QDir(db_config().path).entryList({QStringLiteral("*.part*")}, QDir::Files);
    }

private slots:
    void init()
    {
        env.reset(new testenv::Environment);
        QVERIFY2(env->ok(), qPrintable(env->error()));
        QVERIFY(!env->addCompany(QStringLiteral("甲公司"), QStringLiteral("alpha")).isEmpty());
        testenv::Environment::closeConnections();
        QFile::remove(QStringLiteral("system.ini"));
    }
    void cleanup() { env.reset(); }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank field") << QStringList{"新公司", "fresh", "  ", "1", "u", "p"} << "内容不能为空！";
        QTest::newRow("blank password") << QStringList{"新公司", "fresh", "c", "1", "u", ""} << "内容不能为空！";
        QTest::newRow("same full name") << QStringList{"甲公司", "other", "c", "1", "u", "p"} << "公司名称或简称重复！";
        QTest::newRow("same short name, other case") << QStringList{"新公司", "ALPHA", "c", "1", "u", "p"} << "公司名称或简称重复！";
        QTest::newRow("bad short name") << QStringList{"新公司", "fresh co", "c", "1", "u", "p"}
                                        << "简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！";
        QTest::newRow("quote in short name") << QStringList{"新公司", "a'b", "c", "1", "u", "p"}
                                             << "简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！";
    }
    void refusals()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, text);
        testenv::Answerer answers;
        add_db w;
        fill(w, texts);
        press(w);
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), text);
        QCOMPARE(registryRows(), 1);
        QVERIFY(!QFile::exists(QStringLiteral("system.ini")));
    }

    void completeCompany()
    {
        testenv::Answerer answers;
        add_db w;
        QCOMPARE(w.windowTitle(), QStringLiteral("注册账套"));
        fill(w, {"  乙公司 ", "beta", "李四", "139", " boss ", " pw "});
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 2);
        QFile ini(QStringLiteral("system.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(QTextStream(&ini).readAll(), QStringLiteral("乙公司"));
        // system.ini and the new database file are readable by their owner only.
        QCOMPARE(int(QFile::permissions(ini.fileName()) & 0x0077), 0);
        if (QFileInfo(db_config().sqliteFile(QStringLiteral("beta"))).exists())
            QCOMPARE(int(QFile::permissions(db_config().sqliteFile(QStringLiteral("beta"))) & 0x0077), 0);

        QVERIFY(env->login(QStringLiteral("beta"), QStringLiteral("boss")));
        const sql::Row admin = sql::rows("select id,name,password from login").value(0);
        QCOMPARE(admin.value(0).toInt(), 1);
        QCOMPARE(admin.value(1).toString(), QStringLiteral("boss"));
        QVERIFY(admin.value(2).toString() != QStringLiteral("pw"));
        QVERIFY(verify_password(admin.value(2).toString(), QStringLiteral("pw")));
        QCOMPARE(g_user_power.split(','), schema::shipped_rights());
        for (const char *table : {"set_other", "company", "customer", "sell", "operator", "receivable"})
            QCOMPARE(sql::scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt(), 0);
        QCOMPARE(sql::scalar("select count(*) from power").toInt(), schema::shipped_rights().size());
    }

    void shortNameIsCheckedWhole_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::newRow("trailing line break") << "beta\n";
        QTest::newRow("line break inside") << "beta\nx";
        QTest::newRow("trailing blank") << "beta ";
    }
    void shortNameIsCheckedWhole()
    {
        QFETCH(QString, shortName);
        CompanyRegistration r{QStringLiteral("乙公司"), shortName, QStringLiteral("李四"), QStringLiteral("1"),
                              QStringLiteral("boss"), QStringLiteral("pw")};
        QString error;
        bool input = false;
        QVERIFY(!register_company(r, &error, &input));
        QVERIFY(input);
        QCOMPARE(error, QStringLiteral("简称只能以字母开头，由字母、数字或下划线组成，最多32个字符！"));
        QCOMPARE(registryRows(), 1);
        QVERIFY(!databases::database_exists(QStringLiteral("beta")));
    }

    void databaseWithoutRegistryRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("left by a registration") << "leftover" << true;
        QTest::newRow("a company in use") << "in use" << false;
        QTest::newRow("not a company") << "foreign" << false;
        QTest::newRow("the template") << "template" << false;
    }
    void databaseWithoutRegistryRow()
    {
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        const Backend &b = Backend::configured();
        QString shortName = QStringLiteral("beta");
        QString error;
        if (kind == QLatin1String("template")) {
            shortName = QStringLiteral("kovra");
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(b.create(db_config(), shortName, [](QSqlDatabase &db, QString *e) {
                return sql::exec("create table notes (a text)", {}, e, db) && sql::exec("insert into notes values ('x')", {}, e, db);
            }, &error));
        } else {
            QVERIFY2(b.copy(db_config(), QStringLiteral("kovra"), shortName, {}, &error), qPrintable(error));
            TemporaryConnection c;
            QVERIFY(configure_and_open(c.db(), shortName));
            QVERIFY(sql::exec("insert into login (name,password) values ('old','x')", {}, nullptr, c.db()));
            if (kind == QLatin1String("in use"))
                QVERIFY(sql::exec("insert into customer (customer_id,customer_name) values (1,'老客户')", {}, nullptr, c.db()));
        }
        CompanyRegistration r{QStringLiteral("乙公司"), shortName, QStringLiteral("李四"), QStringLiteral("1"),
                              QStringLiteral("boss"), QStringLiteral("pw")};
        bool input = false;
        QCOMPARE(register_company(r, &error, &input), replaced);
        QCOMPARE(registryRows(), replaced ? 2 : 1);
        if (replaced) {
            QVERIFY(canLogIn(shortName, QStringLiteral("boss"), QStringLiteral("pw")));
            QCOMPARE(sql::scalar("select count(*) from login").toInt(), 1);
            return;
        }
        QVERIFY(input);
        QCOMPARE(error, kDuplicate);
        // What was there stays as it was.
        TemporaryConnection c;
        QVERIFY(configure_and_open(c.db(), shortName));
        if (kind == QLatin1String("in use"))
            QCOMPARE(sql::scalar("select customer_name from customer", {}, QString(), c.db()).toString(), QStringLiteral("老客户"));
        else if (kind == QLatin1String("foreign"))
            QCOMPARE(sql::scalar("select a from notes", {}, QString(), c.db()).toString(), QStringLiteral("x"));
        else
            QCOMPARE(sql::scalar("select count(*) from power", {}, 0, c.db()).toInt(), schema::shipped_rights().size());
    }

    void killedAtEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("registered");
        QTest::newRow("names checked") << int(RegistrationStep::NamesChecked) << false;
        QTest::newRow("database made") << int(RegistrationStep::DatabaseMade) << false;
        QTest::newRow("administrator made") << int(RegistrationStep::AdministratorMade) << false;
        QTest::newRow("database in place") << int(RegistrationStep::DatabasePlaced) << false;
        QTest::newRow("registry row written") << int(RegistrationStep::RowInserted) << false;
        QTest::newRow("system.ini written") << int(RegistrationStep::SystemIniWritten) << false;
        QTest::newRow("committed") << int(RegistrationStep::Committed) << true;
    }
    void killedAtEachStep()
    {
        QFETCH(int, step);
        QFETCH(bool, registered);
        QProcess *child = startChild(QStringLiteral("乙公司|beta|boss|pw"), QStringLiteral("a"), 1,
                                     {QStringLiteral("TOVAN_CHILD_DIE_AT"), step});
        QCOMPARE(finish(child), int(Died));

        // A complete company, or nothing listed.
        QCOMPARE(registryRows(), registered ? 2 : 1);
        QVERIFY(listedCompaniesAreComplete());

        // The same names register again (or are taken, by a complete company).
        testenv::Environment::closeConnections();
        CompanyRegistration r{QStringLiteral("乙公司"), QStringLiteral("beta"), QStringLiteral("李四"), QStringLiteral("1"),
                              QStringLiteral("boss"), QStringLiteral("pw2")};
        QString error;
        bool input = false;
        QCOMPARE(register_company(r, &error, &input), !registered);
        if (registered) {
            QCOMPARE(error, kDuplicate);
            QVERIFY(canLogIn(QStringLiteral("beta"), QStringLiteral("boss"), QStringLiteral("pw")));
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(canLogIn(QStringLiteral("beta"), QStringLiteral("boss"), QStringLiteral("pw2")));
        }
        QCOMPARE(sql::scalar("select count(*) from login").toInt(), 1);
        QCOMPARE(registryRows(), 2);
        QVERIFY(listedCompaniesAreComplete());
        QCOMPARE(partialFiles(), QStringList());
    }

    void racingRegistrations_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("same full name") << "乙公司|beta|boss|pw" << "乙公司|gamma|boss|pw";
        QTest::newRow("same short name") << "乙公司|beta|boss|pw" << "丙公司|beta|boss|pw";
        QTest::newRow("short name in other case") << "乙公司|beta|boss|pw" << "丙公司|BETA|boss|pw";
    }
    void racingRegistrations()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Both pause once past the name check, so that without serialization
        // both would pass it before either wrote anything.
        const QPair<QString, int> pause{QStringLiteral("TOVAN_CHILD_PAUSE_AT"), int(RegistrationStep::NamesChecked)};
        QProcess *a = startChild(first, QStringLiteral("a"), 2, pause);
        QProcess *b = startChild(second, QStringLiteral("b"), 2, pause);
        const int ea = finish(a);
        const int eb = finish(b);
        QVERIFY2((ea == Registered && eb == Duplicate) || (ea == Duplicate && eb == Registered),
                 qPrintable(QStringLiteral("exit codes %1 and %2").arg(ea).arg(eb)));

        // The winner's company is whole and the only one added.
        const QStringList winner = (ea == Registered ? first : second).split('|');
        QCOMPARE(registryRows(), 2);
        QVERIFY(listedCompaniesAreComplete());
        open_connection(QStringLiteral("sqldb"));
        QCOMPARE(sql::scalar("select db_name from erpdb where name=?", {winner[0]}, QString(),
                             QSqlDatabase::database("sqldb")).toString(), winner[1]);
        QVERIFY(canLogIn(winner[1], winner[2], winner[3]));
        QCOMPARE(partialFiles(), QStringList());
    }

    void failureHalfWayLeavesNothing()
    {
        // system.ini cannot be written (a folder stands in its place): the
        // registration is undone, database and registry row included.
        QVERIFY(QDir().mkdir(QStringLiteral("system.ini")));
        testenv::Answerer answers;
        add_db w;
        fill(w, {"乙公司", "beta", "李四", "139", "boss", "pw"});
        press(w);
        QCOMPARE(answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(answers.lastText().contains(QStringLiteral("system.ini")));
        QCOMPARE(registryRows(), 1);
        QVERIFY(!databases::database_exists(QStringLiteral("beta")));
        QDir().rmdir(QStringLiteral("system.ini"));

        // The same company registers cleanly afterwards.
        press(w);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QCOMPARE(registryRows(), 2);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TOVAN_REGISTRATION_CHILD")) {
        QCoreApplication app(argc, argv);
        return registration_child();
    }
    QApplication app(argc, argv);
    tst_registration tc;
    return testenv::run(argc, argv, &tc);
}
#include "tst_registration.moc"
