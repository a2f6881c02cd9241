/*
 * Builds each test's isolated world: a temporary working directory, a database configuration
 * (SQLite files, or PostgreSQL databases under a unique name prefix), and copies of the registry,
 * template and company databases. Those copies come from a seed made once per test program through
 * the real registration. An Answerer stands in for the program's dialogs, replaying queued answers
 * and recording what was shown, and a message handler turns unexpected SQL warnings into test
 * failures. An Environment must exist before addCompany and login, which rely on the configuration
 * and directory it sets. run checks the back end, starts the application, runs the test object and
 * then drops the seed.
 */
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
#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QPainter>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace testenv {

QString backend()
{
    // Any value other than "pg", such as "postgres", selects SQLite, so the rest of the code only
    // ever sees these two names.
    const QString b = qEnvironmentVariable("TOVAN_TEST_BACKEND", QStringLiteral("sqlite"));
    return b == QLatin1String("pg") ? b : QStringLiteral("sqlite");
}

bool is_postgres()
{
    return backend() == QLatin1String("pg");
}

bool postgres_available()
{
    // Only the port is required; host and user fall back to defaults in config.
    return !qEnvironmentVariable("TOVAN_PG_PORT").isEmpty();
}

Answerer::Answerer() { dlg::set_answerer(this); }
// Unhooks itself only if it is still the installed answerer, so destroying an older one does not
// remove a newer one.
Answerer::~Answerer()
{
    if (dlg::answerer() == this)
        dlg::set_answerer(nullptr);
}

// Records every message, then answers with the next queued button. With none queued it picks Yes
// when Yes is offered, else Ok, so a Yes/No question meets Yes once the queue is empty.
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

// Each call takes the next queued name; once the queue is empty the answer is an empty name.
QString Answerer::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return saveNames.isEmpty() ? QString() : saveNames.dequeue();
}

QString Answerer::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return openNames.isEmpty() ? QString() : openNames.dequeue();
}

// Counts each preview, but runs the painting only when previewPdf is set, into that PDF file, so a
// test can read what would have been printed.
void Answerer::printPreview(QWidget *, QPrinter *printer, const std::function<void(QPrinter *)> &paint)
{
    ++previews;
    if (!previewPdf.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(previewPdf);
        paint(printer);
    }
}

// Opens nothing: the path is recorded and the result is whatever openSucceeds holds.
bool Answerer::openWithDesktop(const QString &path)
{
    opened << path;
    return openSucceeds;
}

namespace {

// The progress object handed to the code under test; it writes into the ProgressSeen entry at
// m_index of its Answerer's list.
class RecordedProgress : public dlg::Progress {
public:
    RecordedProgress(Answerer *answers, int index) : m_answers(answers), m_index(index) {}
    // Records each reported count and the override cursor's shape at that moment (-1 when there is
    // none). It asks to stop once done reaches cancelAtRows: with cancelAtRows 3, done 2 continues
    // and done 3 cancels; a negative cancelAtRows never cancels.
    bool advance(int done) override
    {
        ProgressSeen &seen = m_answers->progresses[m_index];
        seen.done << done;
        const QCursor *cursor = QGuiApplication::overrideCursor();
        seen.cursors << (cursor ? int(cursor->shape()) : -1);
        return m_answers->cancelAtRows < 0 || done < m_answers->cancelAtRows;
    }

private:
    Answerer *m_answers;
    // An index rather than a reference, because a later progress() appends to the list and may
    // move its entries.
    int m_index;
};

} // namespace

// Each call adds a new entry, so a test sees one ProgressSeen per progress dialog, in the order
// they were opened.
std::unique_ptr<dlg::Progress> Answerer::progress(QWidget *, const QString &title, const QString &label, int total)
{
    progresses.append({title, label, total, {}, {}});
    return std::make_unique<RecordedProgress>(this, progresses.size() - 1);
}

QString Answerer::lastText() const
{
    return messages.isEmpty() ? QString() : messages.last().text;
}

QString Answerer::lastTitle() const
{
    return messages.isEmpty() ? QString() : messages.last().title;
}

// Numbers the environments of this process so each gets its own server prefix.
static int g_counter = 0;

// The data path is set for every back end; driver, server, account and prefix only for PostgreSQL,
// from the TOVAN_PG_* variables.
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

// Passes each message on to the previously installed handler, then counts warnings of the
// tovan.sql category. Such a warning fails the current test unless an ExpectSqlFailures scope is
// open or expect_sql_failures was called.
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

// The handler is installed once per process, but the per-test flag and count are reset on every
// call, so expected failures never carry over to the next environment.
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

// Scopes nest by counting; failures are expected while any scope is alive.
ExpectSqlFailures::ExpectSqlFailures() { ++g_expectScopes; }
ExpectSqlFailures::~ExpectSqlFailures() { --g_expectScopes; }
void expect_sql_failures() { g_expectRestOfTest = true; }
int sql_failures() { return g_failures; }

namespace {

// Registry, template and the companies the tests ask for, made once per test
// program through the real start-up and registration, then copied into each
// test's environment (registering hashes a password and copies a database:
// too slow to do for every test).
struct Seed {
    QTemporaryDir dir;
    DbConfig config;
    bool ready = false;
    QString error;
    QHash<QString, sql::Row> companies;  // key -> registry row (name, db_name, user_name, tel)
};

Seed &seed()
{
    static Seed s;
    return s;
}

// Both outcomes are remembered: after a success later calls return at once, and after a failure
// they return the same error without retrying.
bool prepareSeed(QString *error)
{
    Seed &s = seed();
    if (s.ready)
        return true;
    if (!s.error.isEmpty()) {
        *error = s.error;
        return false;
    }
    // The seed's prefix starts with s and each environment's with t, so dropping an environment's
    // databases never touches the seed's.
    s.config = config(QDir(s.dir.path()).absoluteFilePath(QStringLiteral("data")),
                      QStringLiteral("s%1_").arg(QCoreApplication::applicationPid()));
    // ensure_system_databases works on the global configuration, so the seed's is swapped in and
    // the caller's is put back whatever the result.
    const DbConfig saved = db_config();
    db_config() = s.config;
    s.ready = databases::ensure_system_databases(&s.error);
    db_config() = saved;
    if (!s.ready)
        *error = s.error;
    return s.ready;
}

// The fixture's own connection to the server's maintenance database, kept
// open for the whole test program: every test copies two or three databases
// and drops them, and a connection of its own for each would cost as much as
// the copy.
const QString kAdmin = QStringLiteral("testenv_admin");

// Reuses the connection if it is open; otherwise it configures the named one, adding it if new,
// for the server's postgres database. A failed open returns the closed handle, with the reason
// only when error is given.
QSqlDatabase adminConnection(QString *error)
{
    if (QSqlDatabase::contains(kAdmin)) {
        QSqlDatabase db = QSqlDatabase::database(kAdmin, false);
        if (db.isOpen())
            return db;
    }
    const DbConfig c = config(QString(), QString());
    QSqlDatabase db = QSqlDatabase::contains(kAdmin) ? QSqlDatabase::database(kAdmin, false)
                                                     : QSqlDatabase::addDatabase(c.driver, kAdmin);
    db.setHostName(c.host);
    db.setPort(c.port);
    db.setUserName(c.user);
    db.setPassword(c.password);
    db.setDatabaseName(QStringLiteral("postgres"));
    if (!db.open() && error)
        *error = db.lastError().text();
    return db;
}

// Drops every server database whose name starts with `prefix`.
void dropDatabases(const QString &prefix)
{
    QSqlDatabase admin = adminConnection(nullptr);
    if (!admin.isOpen())
        return;
    const QVector<sql::Row> names =
        sql::rows(QStringLiteral("select datname from pg_database where datname like ? escape '\\'"),
                  {like_pattern(prefix).mid(1)}, admin);
    // Each name is quoted, and "with (force)" lets the drop go ahead even while sessions are still
    // connected to that database.
    for (const sql::Row &r : names)
        sql::exec(QStringLiteral("drop database if exists %1 with (force)").arg(Backend::quoteIdentifier(r.value(0).toString())),
                  {}, nullptr, admin);
}

// Copies database `name` of the seed into the environment of `target`.
bool copyFromSeed(const QString &name, const DbConfig &target, QString *error)
{
    const DbConfig &from = seed().config;
    if (is_postgres()) {
        // A copy of the files (PostgreSQL 15's default copies through the
        // write-ahead log, and its copies are slower to drop): the test
        // databases are small and many.
        QSqlDatabase admin = adminConnection(error);
        if (!admin.isOpen())
            return false;
        const QString statement = QStringLiteral("create database %1 with template %2 strategy file_copy")
                                      .arg(Backend::quoteIdentifier(target.serverDatabase(name)),
                                           Backend::quoteIdentifier(from.serverDatabase(name)));
        return sql::exec(statement, {}, error, admin);
    }
    // The folder may not exist yet. QFile::copy does not overwrite, so copying the same database
    // twice into one environment fails.
    QDir().mkpath(target.path);
    if (QFile::copy(from.sqliteFile(name), target.sqliteFile(name))) {
        Backend::configured().restrictAccess(target, QString());  // as the program leaves its folder
        return true;
    }
    *error = QStringLiteral("cannot copy %1").arg(name);
    return false;
}

// Only PostgreSQL seeds need dropping; the SQLite seed files lie in the seed's temporary directory
// and go with it.
void dropSeed()
{
    Seed &s = seed();
    if (!s.ready || !is_postgres())
        return;
    Environment::closeConnections();
    dropDatabases(s.config.prefix);
    remove_connection(kAdmin);
}

} // namespace

Environment::Environment(Databases databases) : m_databases(databases)
{
    // Order matters: connections and globals left by any earlier test are cleared and the clock
    // unfixed before anything is set up, and the old working directory is kept for the destructor.
    watchSql();
    closeConnections();
    reset_globals();
    clock_seam::set_fixed(QDateTime());
    m_oldCwd = QDir::currentPath();
    // Each early return leaves m_ok false, with the reason in m_error.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return;
    }
    if (!prepareSeed(&m_error))
        return;
    // From here on, relative files the program writes, such as system.ini, land in this test's own
    // directory.
    QDir::setCurrent(m_dir.path());
    // The pid and the counter make the prefix unique across test programs and environments. SQLite
    // keeps an empty prefix, which the destructor reads as nothing to drop on the server.
    if (is_postgres())
        m_prefix = QStringLiteral("t%1_%2_").arg(QCoreApplication::applicationPid()).arg(++g_counter);
    db_config() = config(QDir(m_dir.path()).absoluteFilePath(QStringLiteral("data")), m_prefix);
    // None copies nothing and RegistryOnly copies only sqldb; any other value copies both sqldb
    // and kovra. The first failed copy stops the chain.
    m_ok = databases == Databases::None
        || (copyFromSeed(QStringLiteral("sqldb"), db_config(), &m_error)
            && (databases == Databases::RegistryOnly || copyFromSeed(QStringLiteral("kovra"), db_config(), &m_error)));
}

Environment::~Environment()
{
    closeConnections();
    if (!m_prefix.isEmpty())
        dropDatabases(m_prefix);  // every database this environment made on the server
    // The working directory is restored before m_dir is destroyed, so the directory being removed
    // is not the current one.
    QDir::setCurrent(m_oldCwd);
    reset_globals();
    clock_seam::set_fixed(QDateTime());
}

QString Environment::addCompany(const QString &fullName, const QString &dbName, const QString &user,
                                const QString &password)
{
    Seed &s = seed();
    // The NUL separator keeps fields from running together, so ("ab","c") and ("a","bc") give
    // different keys. The password is part of the key, so the same company with another password
    // is registered again.
    const QString key = QStringList{fullName, dbName, user, password}.join(QChar(0));
    if (!s.companies.contains(key)) {
        // The real registration, once, into the seed.
        const DbConfig mine = db_config();
        // Registration runs against the seed's configuration and directory; both are put back
        // before either return below.
        db_config() = s.config;
        QDir::setCurrent(s.dir.path());
        CompanyRegistration r{fullName, dbName, QStringLiteral("联系人"), QStringLiteral("13800000000"), user,
                              password};
        QString error;
        bool ok = register_company(r, &error);
        if (ok) {
            // The seed's registry stays empty: each environment gets the row itself.
            TemporaryConnection registry;
            ok = configure_and_open(registry.db(), QStringLiteral("sqldb"))
                && sql::exec(QStringLiteral("delete from erpdb"), {}, &error, registry.db());
        }
        closeConnections();
        QDir::setCurrent(m_dir.path());
        db_config() = mine;
        if (!ok) {
            qWarning("registration failed: %s", qPrintable(error));
            return QString();
        }
        // Cached together with the contact and phone the registration used, ready for each
        // environment's registry insert.
        s.companies.insert(key, sql::Row{fullName, dbName, r.contact, r.tel});
    }
    QString error;
    // Every call, cached or not, copies the company database into this environment.
    if (!copyFromSeed(dbName, db_config(), &error)) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    // Without a registry the company name is kept here, for login to read.
    if (m_databases == Databases::None) {
        m_companyNames.insert(dbName, fullName);
        return dbName;
    }
    {
        TemporaryConnection registry;
        if (!configure_and_open(registry.db(), QStringLiteral("sqldb"))
            || !sql::exec(QStringLiteral("insert into erpdb (name,db_name,user_name,tel) values (?,?,?,?)"),
                          s.companies.value(key), &error, registry.db())) {
            qWarning("registry row: %s", qPrintable(error));
            return QString();
        }
    }
    // As the registration leaves it: the new company preselected at the next login.
    QFile ini(QStringLiteral("system.ini"));
    // Truncated, so the file holds only the full name.
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ini.write(fullName.toUtf8());
    return dbName;
}

bool Environment::login(const QString &dbName, const QString &user)
{
    // Drops the previous default connection, so logging in again opens the company afresh.
    remove_connection(QLatin1String(QSqlDatabase::defaultConnection));
    const bool registry = m_databases != Databases::None;
    // The registry connection is opened once and reused by later logins.
    if (registry && !QSqlDatabase::contains(QStringLiteral("sqldb")))
        open_connection(QStringLiteral("sqldb"));
    g_db_name = dbName;
    open_connection(dbName);
    // Only the company connection decides success; if it did not open, g_user_name, g_company_name
    // and g_user_power are left unset.
    if (!QSqlDatabase::database().isOpen())
        return false;
    g_user_name = user;
    // The company name comes from the registry row that addCompany inserted or, without a
    // registry, from m_companyNames; an unknown name gives an empty text.
    g_company_name = registry ? sql::scalar(QStringLiteral("select name from erpdb where db_name=?"), {dbName},
                                            QString(), QSqlDatabase::database(QStringLiteral("sqldb"), false))
                                    .toString()
                              : m_companyNames.value(dbName);
    g_user_power = sql::scalar(QStringLiteral("select power from %1 where name=?").arg(Backend::userTable()),
                               {user}, QString()).toString();
    return true;
}

void Environment::closeConnections()
{
    // The global handle is cleared first, so no copy keeps a connection in use while it is
    // removed. The admin connection is kept for the whole program.
    g_db_connection = QSqlDatabase();
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name != kAdmin)
            remove_connection(name);
}

int run(int argc, char **argv, QObject *testObject)
{
    // With PostgreSQL selected but no port set, the program returns 77 without running any test.
    if (is_postgres() && !postgres_available()) {
        fprintf(stderr, "PostgreSQL not configured (TOVAN_PG_PORT unset): skipped\n");
        return 77;
    }
    init_application(*qApp);
    const int result = QTest::qExec(testObject, argc, argv);
    // The seed is dropped only after every test function has run.
    dropSeed();
    return result;
}

} // namespace testenv
