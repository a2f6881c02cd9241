// Several programs on one SQLite folder, as two clerks (or a clerk and a
// database tool) use it: what one program said stored stays stored when
// another opens the same file and ends, also after the first is killed;
// what the other stored stays too. The second program is the sqlite3 tool
// or this program started again (TOVAN_FOLDER_CHILD set).
#include "fixtures.h"
#include "sql_checks.h"
#include "testenv.h"

#include "admin/registration.h"
#include "app/startup.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The other program: the sqlite3 tool, one statement on `file`; its output.
QString tool(const QString &file, const QString &statement)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, statement});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QProcessEnvironment childEnvironment(const QString &role)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("TOVAN_FOLDER_CHILD"), role);
    e.insert(QStringLiteral("TOVAN_CHILD_DIR"), QDir::currentPath());
    e.insert(QStringLiteral("TOVAN_CHILD_DATA"), db_config().path);
    return e;
}

// ---- the children -----------------------------------------------------------------

std::string line()
{
    std::string l;
    std::getline(std::cin, l);
    return l;
}

void say(const char *what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

bool saveCustomer(int code)
{
    QString error;
    const bool ok = sql::exec(QStringLiteral("insert into customer (customer_id,customer_name) values (?,?)"),
                              {code, QStringLiteral("客户%1").arg(code)}, &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return ok;
}

// The writer: the company as the program opens it after a login, a save,
// a second connection to the same file (as a registration opens one), then,
// when told, another save; then it ends when told, or waits to be
// killed.
int writer()
{
    QString why;
    open_connection(QStringLiteral("acme"), &why);
    if (!why.isEmpty() || !saveCustomer(9001))
        return 1;
    TemporaryConnection second;
    if (!configure_and_open(second.db(), QStringLiteral("acme"), &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    say("ready");
    if (line() != "go" || !saveCustomer(9002))
        return 1;
    say("stored");
    if (line() != "end")
        return 1;
    return 0;
}

// The reader: another copy of the program that opens the company, reads and ends.
int reader()
{
    QString why;
    open_connection(QStringLiteral("acme"), &why);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("%d\n", sql::scalar(QStringLiteral("select count(*) from customer")).toInt());
    return 0;
}

int child()
{
    QDir::setCurrent(qEnvironmentVariable("TOVAN_CHILD_DIR"));
    db_config() = testenv::config(qEnvironmentVariable("TOVAN_CHILD_DATA"), QString());
    const QString role = qEnvironmentVariable("TOVAN_FOLDER_CHILD");
    const int code = role == QLatin1String("writer") ? writer() : reader();
    testenv::Environment::closeConnections();
    return code;
}

} // namespace

class tst_shared_folder : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Environment> env;

    QString companyFile() const { return db_config().sqliteFile(QStringLiteral("acme")); }

    // The second program opens the company, reads, and ends.
    QString readByAnother(const QString &other)
    {
        if (other == QLatin1String("tool"))
            return tool(companyFile(), QStringLiteral("select count(*) from customer"));
        QProcess p;
        p.setProcessEnvironment(childEnvironment(QStringLiteral("reader")));
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), QStringList());
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("failed");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase() { testenv::watch_messages(); }
    void init()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        env = std::make_unique<testenv::Environment>();
        QVERIFY2(env->ok(), qPrintable(env->error()));
        QCOMPARE(env->addCompany(), QStringLiteral("acme"));
        testenv::Environment::closeConnections();
    }
    void cleanup()
    {
        testenv::Environment::closeConnections();
        env.reset();
    }

    // A program holds the company on two connections and saves; another
    // program (the sqlite3 tool, a second copy of this one) opens the file,
    // reads and ends. The first program's log stays where it writes: its
    // next save, said stored, survives its being killed (kill -9); and what
    // the tool stored meanwhile survives the first program's end.
    void savesSurviveAnotherProgram_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("killed");
        QTest::newRow("the sqlite3 tool, then killed") << "tool" << true;
        QTest::newRow("the sqlite3 tool, then ended") << "tool" << false;
        QTest::newRow("another copy, then killed") << "copy" << true;
        QTest::newRow("another copy, then ended") << "copy" << false;
    }
    void savesSurviveAnotherProgram()
    {
        QFETCH(QString, other);
        QFETCH(bool, killed);
        QProcess writer;
        writer.setProcessEnvironment(childEnvironment(QStringLiteral("writer")));
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(writer.waitForStarted());
        auto answer = [&writer] {
            for (int i = 0; i < 600 && !writer.canReadLine(); ++i)
                writer.waitForReadyRead(100);
            return QString::fromUtf8(writer.readLine()).trimmed();
        };
        QCOMPARE(answer(), QStringLiteral("ready"));

        QCOMPARE(readByAnother(other), QStringLiteral("1"));
        QVERIFY2(QFileInfo::exists(companyFile() + QStringLiteral("-wal")), "the log was deleted under the program");
        if (!killed)
            QCOMPARE(tool(companyFile(), QStringLiteral("insert into customer (customer_id,customer_name) values (9100,'x')")),
                     QString());

        writer.write("go\n");
        QCOMPARE(answer(), QStringLiteral("stored"));
        if (killed) {
            writer.kill();
        } else {
            writer.write("end\n");
        }
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(tool(companyFile(), QStringLiteral("select group_concat(customer_id) from "
                                                   "(select customer_id from customer order by customer_id)")),
                 killed ? QStringLiteral("9001,9002") : QStringLiteral("9001,9002,9100"));
    }

    // A data folder on a network file system (a share mounted from another
    // computer) is never used: the start says so in one message naming the
    // folder and its file system and pointing to the PostgreSQL server, and
    // nothing is opened or made there; the login refuses a company there
    // the same way. A folder on this computer's own disks is used as ever.
    void dataFolderOnANetworkFileSystem_data()
    {
        QTest::addColumn<quint64>("type");
        QTest::addColumn<QString>("network");  // the name said, empty where the folder is used
        QTest::newRow("NFS") << quint64(0x6969) << "NFS";
        QTest::newRow("CIFS") << quint64(0xFF534D42) << "SMB/CIFS";
        QTest::newRow("SMB2") << quint64(0xFE534D42) << "SMB/CIFS";
        QTest::newRow("FUSE (sshfs and the like)") << quint64(0x65735546) << "FUSE";
        QTest::newRow("9P") << quint64(0x01021997) << "9P";
        QTest::newRow("ext4") << quint64(0xEF53) << "";
        QTest::newRow("tmpfs") << quint64(0x01021994) << "";
        QTest::newRow("xfs") << quint64(0x58465342) << "";
        QTest::newRow("btrfs") << quint64(0x9123683E) << "";
        QTest::newRow("overlay") << quint64(0x794C7630) << "";
    }
    void dataFolderOnANetworkFileSystem()
    {
        QFETCH(quint64, type);
        QFETCH(QString, network);
        fixtures::write_file(QStringLiteral("database.ini"),
                             "[database]\ndriver=QSQLITE\npath=\"" + db_config().path.toUtf8() + "\"\n");
        set_file_system_probe([type](const QString &) { return type; });
        const auto probe = qScopeGuard([] { set_file_system_probe(nullptr); });
        const QStringList before = QDir(db_config().path).entryList(QDir::Files);
        begin_start();
        QString error;
        const bool started = wait_for_registry(&error);
        QString why;
        open_connection(QStringLiteral("acme"), &why);
        testenv::Environment::closeConnections();
        if (network.isEmpty()) {
            QVERIFY2(started, qPrintable(error));
            QVERIFY2(why.isEmpty(), qPrintable(why));
            return;
        }
        QVERIFY(!started);
        for (const QString &said : {error, why}) {
            QVERIFY2(said.contains(QStringLiteral("“%1”").arg(QDir::toNativeSeparators(db_config().path)))
                         && said.contains(QStringLiteral("网络文件系统（%1）").arg(network))
                         && said.contains(QStringLiteral("PostgreSQL")),
                     qPrintable(said));
        }
        QVERIFY2(!error.contains(QStringLiteral("sqldb")), qPrintable(error));
        QCOMPARE(QDir(db_config().path).entryList(QDir::Files), before);
    }

    // The login's registry connection open, a registration (with a
    // connection of its own to the registry), then another program reads
    // the registry and ends: the log stays, and the registry reads on.
    void registryReadByAnotherProgram()
    {
        QString why;
        open_connection(QStringLiteral("sqldb"), &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QSqlDatabase registry = sql::connection(QStringLiteral("sqldb"));
        QCOMPARE(sql::scalar(QStringLiteral("select count(*) from erpdb"), {}, -1, registry).toInt(), 1);
        CompanyRegistration r{QStringLiteral("乙公司"), QStringLiteral("beta"), QStringLiteral("李四"),
                              QStringLiteral("1"), QStringLiteral("boss"), QStringLiteral("pw")};
        QVERIFY2(register_company(r, &why), qPrintable(why));
        const QString file = db_config().sqliteFile(QStringLiteral("sqldb"));
        QCOMPARE(tool(file, QStringLiteral("select count(*) from erpdb")), QStringLiteral("2"));
        QVERIFY2(QFileInfo::exists(file + QStringLiteral("-wal")), "the log was deleted under the program");
        QCOMPARE(sql::scalar(QStringLiteral("select count(*) from erpdb"), {}, -1, registry).toInt(), 2);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TOVAN_FOLDER_CHILD")) {
        QCoreApplication app(argc, argv);
        return child();
    }
    QApplication app(argc, argv);
    tst_shared_folder tc;
    return testenv::run(argc, argv, &tc);
}
#include "tst_shared_folder.moc"
