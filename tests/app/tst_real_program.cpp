// The program as it really runs: the executable started by a shell, with
// the signals' default dispositions, under a file-size limit (ulimit -f 0,
// as a shared terminal server may set it). A write past the limit fails as
// on a full disk: the program neither ends by the signal the system sends
// with it nor leaves a file it replaces empty; it says so, and goes on.
#include "fixtures.h"
#include "remote_screen.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <memory>

using namespace fixtures;

namespace {

const QString kCompany = QStringLiteral("测试商贸有限公司");

// The program started in `folder` under `ulimit -f 0`, its windows on the
// screen of `port`; the tests' own environment otherwise.
std::unique_ptr<QProcess> startUnderLimit(const QString &folder, quint16 port)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), RemoteScreen::platform(port));
    p->setProcessEnvironment(e);
    p->setWorkingDirectory(folder);
    p->start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("ulimit -f 0 && exec \"$0\""), program_path()});
    p->waitForStarted(10000);
    return p;
}

QString howItEnded(QProcess &p)
{
    return p.exitStatus() == QProcess::CrashExit ? QStringLiteral("ended by a signal: ") + p.errorString()
                                                 : QStringLiteral("ended with %1").arg(p.exitCode());
}

} // namespace

class tst_real_program : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(), testenv::Environment::Databases::RegistryOnly);
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    void cleanup() { session.reset(); }

    // A first start on SQLite makes its registry: refused at its first
    // byte, the start says it could not prepare the database, and ends when
    // the clerk has read it (OK), by itself.
    void startUnderAFileSizeLimit()
    {
        if (testenv::is_postgres())
            QSKIP("a first start makes SQLite files, whatever the tests' server");
        const QString folder = QDir::current().absoluteFilePath(QStringLiteral("fresh"));
        QVERIFY(QDir().mkpath(folder));
        const quint16 port = RemoteScreen::free_port();
        std::unique_ptr<QProcess> program = startUnderLimit(folder, port);
        RemoteScreen screen;
        QVERIFY2(screen.reach(port, program.get(), 20000), qPrintable(howItEnded(*program)));
        QVERIFY2(screen.wait_for_window(20000), qPrintable(howItEnded(*program)));
        QVERIFY2(program->state() == QProcess::Running, qPrintable(howItEnded(*program)));
        screen.press(RemoteScreen::kReturn);
        QVERIFY(program->waitForFinished(20000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 1);
    }

    // The clerk logs in: system.ini, which names the company chosen, cannot
    // be replaced. It keeps what it held, the program says why, and goes on.
    void loginUnderAFileSizeLimit()
    {
        {
            QFile ini(QStringLiteral("database.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            const DbConfig &c = db_config();
            QTextStream(&ini) << "[database]\ndriver=" << c.driver << "\npath=\"" << c.path << "\"\nhost=" << c.host
                              << "\nport=" << c.port << "\nuser=" << c.user << "\npassword=\"" << c.password
                              << "\"\nprefix=" << c.prefix << "\n";
        }
        const QByteArray before = kCompany.toUtf8();
        write_file(QStringLiteral("system.ini"), before);
        // (The test's own connections stay open: a SQLite database keeps
        // the index of its log, which the program only reads at a login.)
        const quint16 port = RemoteScreen::free_port();
        std::unique_ptr<QProcess> program = startUnderLimit(QDir::currentPath(), port);
        RemoteScreen screen;
        QVERIFY2(screen.reach(port, program.get(), 20000), qPrintable(howItEnded(*program)));
        QVERIFY2(screen.wait_for_window(20000), qPrintable(howItEnded(*program)));
        screen.type(QStringLiteral("admin"));
        screen.press(RemoteScreen::kReturn);
        screen.type(QStringLiteral("secret"));
        screen.press(RemoteScreen::kReturn);
        // What the program logs of the failed write, before it says it.
        QString said;
        QElapsedTimer waited;
        waited.start();
        while (!said.contains(QStringLiteral("system.ini")) && program->state() == QProcess::Running
               && waited.elapsed() < 20000) {
            program->waitForReadyRead(100);
            said += QString::fromUtf8(program->readAllStandardError());
        }
        QVERIFY2(program->state() == QProcess::Running, qPrintable(howItEnded(*program) + QLatin1Char('\n') + said));
        QVERIFY2(said.contains(QStringLiteral("system.ini")) && said.contains(QStringLiteral("磁盘空间已满")),
                 qPrintable(said));
        QTest::qWait(200);
        QVERIFY2(program->state() == QProcess::Running, qPrintable(howItEnded(*program)));
        QCOMPARE(read_file(QStringLiteral("system.ini")), before);
        QCOMPARE(QDir::current().entryList({QStringLiteral("system.ini*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("system.ini")});
        program->kill();
        program->waitForFinished(10000);
    }
};

TOVAN_TEST_MAIN(tst_real_program)
#include "tst_real_program.moc"
