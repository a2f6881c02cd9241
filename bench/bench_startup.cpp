// Start-up to the login dialog, against a Qt dialog program showing a label
// of the login's words (the bare start-up; an empty dialog for reference):
// each is a child process of this program, timed from its start until its
// first window has been shown (the child reports the moment; the time it then
// takes to quit is not start-up). SQLite always; PostgreSQL as well when
// TOVAN_PG_HOST/TOVAN_PG_PORT/TOVAN_PG_USER are set.
//
//   bench_startup [runs]      (default 15)
#include "admin/registration.h"
#include "app/login.h"
#include "app/startup.h"
#include "bench/generator.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

DbConfig configFor(bool postgres, const QString &dir)
{
    DbConfig c;
    c.path = QDir(dir).absoluteFilePath(QStringLiteral("data"));
    if (postgres) {
        c.driver = QStringLiteral("QPSQL");
        c.host = qEnvironmentVariable("TOVAN_PG_HOST", QStringLiteral("127.0.0.1"));
        c.port = qEnvironmentVariableIntValue("TOVAN_PG_PORT");
        c.user = qEnvironmentVariable("TOVAN_PG_USER", QStringLiteral("postgres"));
        c.password = qEnvironmentVariable("TOVAN_PG_PASSWORD");
        c.prefix = QStringLiteral("bstart%1_").arg(QCoreApplication::applicationPid());
    }
    return c;
}

void writeIni(const DbConfig &c, const QString &dir)
{
    QFile f(QDir(dir).absoluteFilePath(QStringLiteral("database.ini")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QString text = QStringLiteral("[database]\ndriver=%1\npath=%2\n").arg(c.driver, c.path);
    if (c.driver == QLatin1String("QPSQL"))
        text += QStringLiteral("host=%1\nport=%2\nuser=%3\npassword=%4\nprefix=%5\n")
                    .arg(c.host)
                    .arg(c.port)
                    .arg(c.user, c.password, c.prefix);
    f.write(text.toUtf8());
}

// The system's monotonic clock, the same in every process.
qint64 monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// What a child shows: an empty dialog, a dialog with one label holding the
// login's words (the least any login shows: a font and Chinese glyphs), or
// the program's login after what main does before it.
enum class Shown { Empty, Texts, Login };

// The children: show the first window, then quit once it is on screen.
int child(int argc, char **argv, Shown shown)
{
    QApplication app(argc, argv);
    std::unique_ptr<QDialog> dialog;
    if (shown == Shown::Empty) {
        dialog = std::make_unique<QDialog>();
    } else if (shown == Shown::Texts) {
        dialog = std::make_unique<QDialog>();
        new QLabel(QStringLiteral("用户登录 公司名称 用户名 密码 确定 取消 注册账套 尚无账套"), dialog.get());
    } else {
        // What main does before the login dialog.
        begin_start();
        init_application(app, &login::prepare_images);
        dialog = std::make_unique<login>();
        QString error;
        if (!wait_for_registry(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    dialog->show();
    // The first turn of the event loop has shown (and painted) the window.
    QTimer::singleShot(0, &app, [] {
        std::printf("shown %lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}

// One run of a child: until its window is shown, and until it has quit.
struct Run {
    double shown = -1;
    double quit = -1;
};

Run runChild(const QString &mode, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    const qint64 started = monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), {mode});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), p.readAllStandardError().constData());
        return {};
    }
    const double quit = (monotonicNs() - started) / 1e6;
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2 || words[0] != "shown") {
        std::fprintf(stderr, "%s did not report its window\n", qPrintable(mode));
        return {};
    }
    return {(words[1].toLongLong() - started) / 1e6, quit};
}

bool benchBackend(bool postgres, int runs)
{
    QTemporaryDir dir;
    const DbConfig c = configFor(postgres, dir.path());
    writeIni(c, dir.path());
    // A registered company, as an office has one.
    QDir::setCurrent(dir.path());
    db_config() = c;
    QString error;
    if (!init_databases(&error)) {
        std::fprintf(stderr, "cannot make the databases: %s\n", qPrintable(error));
        return false;
    }
    const CompanyRegistration r{QStringLiteral("基准测试公司"), QStringLiteral("bench"), QStringLiteral("联系人"),
                                QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("secret")};
    if (!register_company(r, &error)) {
        std::fprintf(stderr, "cannot register the company: %s\n", qPrintable(error));
        return false;
    }
    for (const QString &name : QSqlDatabase::connectionNames())
        remove_connection(name);

    QVector<double> empty, texts, program, emptyQuit, programQuit;
    runChild(QStringLiteral("--empty"), dir.path());  // warm the caches
    runChild(QStringLiteral("--texts"), dir.path());
    runChild(QStringLiteral("--startup"), dir.path());
    for (int i = 0; i < runs; ++i) {
        const Run e = runChild(QStringLiteral("--empty"), dir.path());
        texts << runChild(QStringLiteral("--texts"), dir.path()).shown;
        const Run p = runChild(QStringLiteral("--startup"), dir.path());
        empty << e.shown;
        emptyQuit << e.quit;
        program << p.shown;
        programQuit << p.quit;
    }
    const double e = benchdata::median(empty), t = benchdata::median(texts), p = benchdata::median(program);
    const double eq = benchdata::median(emptyQuit), pq = benchdata::median(programQuit);
    const char *engine = postgres ? "PostgreSQL" : "SQLite";
    // The bare start-up: a dialog program showing the login's words.
    benchdata::print_comparison(QStringLiteral("%1: start-up to the login dialog (bare: a dialog of its words)")
                                    .arg(QLatin1String(engine)),
                                p, t);
    std::printf("%-12s   an empty dialog program %8.1f ms; the words' dialog is %5.2f of it, the login %5.2f\n", "", e,
                e > 0 ? t / e : 0, e > 0 ? p / e : 0);
    std::printf("%-12s   until each has quit again: %8.1f ms against %8.1f ms, ratio %5.2f\n", "", pq, eq,
                eq > 0 ? pq / eq : 0);
    std::fflush(stdout);
    for (const QString &n : {QStringLiteral("bench"), QStringLiteral("kovra"), QStringLiteral("sqldb")})
        Backend::configured().drop(c, n, nullptr);
    QDir::setCurrent(QDir::tempPath());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--empty") == 0)
        return child(argc, argv, Shown::Empty);
    if (argc > 1 && qstrcmp(argv[1], "--texts") == 0)
        return child(argc, argv, Shown::Texts);
    if (argc > 1 && qstrcmp(argv[1], "--startup") == 0)
        return child(argc, argv, Shown::Login);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    bool ok = benchBackend(false, runs);
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        ok = benchBackend(true, runs) && ok;
    return ok ? 0 : 1;
}
