#include "testenv.h"

#include "admin/add_db.h"
#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/globals.h"
#include "app/startup.h"
#include "core/clock.h"
#include "core/sqlutil.h"
#include "db/databases.h"
#include "core/backend.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace testenv {

QString backend()
{
    const QString b = qEnvironmentVariable("TOVAN_TEST_BACKEND", QStringLiteral("sqlite"));
    return b == QLatin1String("pg") ? b : QStringLiteral("sqlite");
}

bool is_postgres()
{
    return backend() == QLatin1String("pg");
}

bool postgres_available()
{
    return !qEnvironmentVariable("TOVAN_PG_PORT").isEmpty();
}

Answerer::Answerer() { dlg::set_answerer(this); }
Answerer::~Answerer()
{
    if (dlg::answerer() == this)
        dlg::set_answerer(nullptr);
}

QMessageBox::StandardButton Answerer::message(QWidget *, dlg::Icon icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttonsShown,
                                              QMessageBox::StandardButton)
{
    messages.append({icon, title, text});
    if (!buttons.isEmpty())
        return buttons.dequeue();
    if (buttonsShown & QMessageBox::Yes)
        return QMessageBox::Yes;
    return QMessageBox::Ok;
}

QString Answerer::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return saveNames.isEmpty() ? QString() : saveNames.dequeue();
}

QString Answerer::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return openNames.isEmpty() ? QString() : openNames.dequeue();
}

void Answerer::printPreview(QWidget *, QPrinter *printer, const std::function<void(QPrinter *)> &paint)
{
    ++previews;
    if (!previewPdf.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(previewPdf);
        paint(printer);
    }
}

bool Answerer::openWithDesktop(const QString &path)
{
    opened << path;
    return openSucceeds;
}

QString Answerer::lastText() const
{
    return messages.isEmpty() ? QString() : messages.last().text;
}

QString Answerer::lastTitle() const
{
    return messages.isEmpty() ? QString() : messages.last().title;
}

static int g_counter = 0;

DbConfig config(const QString &dataPath, const QString &prefix)
{
    DbConfig c;
    c.path = dataPath;
    if (is_postgres()) {
        c.driver = QStringLiteral("QPSQL");
        c.host = qEnvironmentVariable("TOVAN_PG_HOST", QStringLiteral("127.0.0.1"));
        c.port = qEnvironmentVariableIntValue("TOVAN_PG_PORT");
        c.user = qEnvironmentVariable("TOVAN_PG_USER", QStringLiteral("postgres"));
        c.password = qEnvironmentVariable("TOVAN_PG_PASSWORD");
        c.prefix = prefix;
    }
    return c;
}

namespace {
QtMessageHandler g_previousHandler = nullptr;
int g_expectScopes = 0;
bool g_expectRestOfTest = false;
int g_failures = 0;

void sqlWatch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    if (type != QtWarningMsg || qstrcmp(context.category, "tovan.sql") != 0)
        return;
    ++g_failures;
    if (g_expectScopes == 0 && !g_expectRestOfTest)
        QTest::qFail(qPrintable(QStringLiteral("unexpected SQL failure: ") + message), __FILE__, __LINE__);
}

void watchSql()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_previousHandler = qInstallMessageHandler(sqlWatch);
    }
    g_expectRestOfTest = false;
    g_failures = 0;
}
} // namespace

ExpectSqlFailures::ExpectSqlFailures() { ++g_expectScopes; }
ExpectSqlFailures::~ExpectSqlFailures() { --g_expectScopes; }
void expect_sql_failures() { g_expectRestOfTest = true; }
int sql_failures() { return g_failures; }

Environment::Environment()
{
    watchSql();
    closeConnections();
    reset_globals();
    clock_seam::set_fixed(QDateTime());
    m_oldCwd = QDir::currentPath();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return;
    }
    QDir::setCurrent(m_dir.path());
    if (is_postgres())
        m_prefix = QStringLiteral("t%1_%2_").arg(QCoreApplication::applicationPid()).arg(++g_counter);
    db_config() = config(QDir(m_dir.path()).absoluteFilePath(QStringLiteral("data")), m_prefix);
    m_ok = databases::ensure_system_databases(&m_error);
}

Environment::~Environment()
{
    closeConnections();
    if (!m_prefix.isEmpty()) {
        // Drop every database this environment made on the server.
        const Backend &b = Backend::configured();
        DbConfig bare = db_config();
        bare.prefix.clear();
        for (const QString &n : b.list(bare, m_prefix))
            b.drop(bare, n, nullptr);
    }
    QDir::setCurrent(m_oldCwd);
    reset_globals();
    clock_seam::set_fixed(QDateTime());
}

QString Environment::addCompany(const QString &fullName, const QString &dbName, const QString &user,
                                const QString &password)
{
    CompanyRegistration r{fullName, dbName, QStringLiteral("联系人"), QStringLiteral("13800000000"), user, password};
    QString error;
    if (!register_company(r, &error)) {
        qWarning("registration failed: %s", qPrintable(error));
        return QString();
    }
    remove_connection(QStringLiteral("conn2"));
    return dbName;
}

bool Environment::login(const QString &dbName, const QString &user)
{
    remove_connection(QLatin1String(QSqlDatabase::defaultConnection));
    if (!QSqlDatabase::contains(QStringLiteral("sqldb")))
        open_connection(QStringLiteral("sqldb"));
    g_db_name = dbName;
    open_connection(dbName);
    if (!QSqlDatabase::database().isOpen())
        return false;
    g_user_name = user;
    g_company_name = sql::scalar(QStringLiteral("select name from erpdb where db_name=?"), {dbName}, QString(),
                                 QSqlDatabase::database(QStringLiteral("sqldb"), false)).toString();
    g_user_power = sql::scalar(QStringLiteral("select power from %1 where name=?").arg(Backend::userTable()),
                               {user}, QString()).toString();
    return true;
}

void Environment::closeConnections()
{
    g_db_connection = QSqlDatabase();
    for (const QString &name : QSqlDatabase::connectionNames())
        remove_connection(name);
}

int run(int argc, char **argv, QObject *testObject)
{
    if (is_postgres() && !postgres_available()) {
        fprintf(stderr, "PostgreSQL not configured (TOVAN_PG_PORT unset): skipped\n");
        return 77;
    }
    init_application(*qApp);
    return QTest::qExec(testObject, argc, argv);
}

} // namespace testenv
