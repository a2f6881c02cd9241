#include "testenv.h"

#include "admin/registration.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "process/process.h"
#include "app/startup.h"
#include "process/clock.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sql_checks.h"
#include "db/databases.h"
#include "common/password.h"
#include "sql/backend.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>
#include <QRegularExpression>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QPainter>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <mutex>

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

QString Answerer::saveFileName(QWidget *, const QString &, const QString &proposed, const QString &)
{
    saveProposals << proposed;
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

namespace {

class RecordedProgress : public dlg::Progress {
public:
    RecordedProgress(Answerer *answers, int index) : m_answers(answers), m_index(index) {}
    bool advance(int done) override
    {
        ProgressSeen &seen = m_answers->progresses[m_index];
        seen.done << done;
        const QCursor *cursor = QGuiApplication::overrideCursor();
        seen.cursors << (cursor ? int(cursor->shape()) : -1);
        return m_answers->cancelAtRows < 0 || done < m_answers->cancelAtRows;
    }
    bool going() override
    {
        const ProgressSeen &seen = m_answers->progresses.at(m_index);
        const int done = seen.done.isEmpty() ? 0 : seen.done.last();
        return m_answers->cancelAtRows < 0 || done < m_answers->cancelAtRows;
    }
    void stopping() override { m_answers->progresses[m_index].stopping = true; }

private:
    Answerer *m_answers;
    int m_index;
};

} // namespace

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

static int g_counter = 0;

// The server of this test program. A run may spread the suite over several
// throwaway servers (TOVAN_PG_PORTS, "port,port,..."): every database copy
// makes the server write a checkpoint, and one server's checkpoints, one after
// the other, would set the pace of the whole suite. A program keeps to one
// server, picked by its place in the suite (its child processes inherit both).
static int serverPort()
{
    const QStringList ports = qEnvironmentVariable("TOVAN_PG_PORTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ports.size() > 1)
        return ports.at(qEnvironmentVariableIntValue("TOVAN_TEST_INDEX") % ports.size()).toInt();
    return qEnvironmentVariableIntValue("TOVAN_PG_PORT");
}

DbConfig config(const QString &dataPath, const QString &prefix)
{
    DbConfig c;
    c.path = dataPath;
    if (is_postgres()) {
        c.driver = QStringLiteral("QPSQL");
        c.host = qEnvironmentVariable("TOVAN_PG_HOST", QStringLiteral("127.0.0.1"));
        c.port = serverPort();
        c.user = qEnvironmentVariable("TOVAN_PG_USER", QStringLiteral("postgres"));
        c.password = qEnvironmentVariable("TOVAN_PG_PASSWORD");
        c.prefix = prefix;
    }
    return c;
}

// Counts a warning for the WarningCount that look for its text.
void noteWarning(const QString &message);

namespace {
QtMessageHandler g_previousHandler = nullptr;
// QtSql's warnings that a connection was asked for from a thread it does not
// belong to (they may come from a connection's worker).
std::atomic<int> g_threadWarnings{0};
int g_expectScopes = 0;
bool g_expectRestOfTest = false;
int g_failures = 0;

// The warning counts alive (WarningCount), and the lock their list and
// their first texts are under.
std::mutex g_countsMutex;
QVector<WarningCount *> g_counts;

void messageWatch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    if (type != QtWarningMsg)
        return;
    noteWarning(message);
    if (message.contains(QLatin1String("does not belong to the calling thread")))
        ++g_threadWarnings;
    // Qt says so when a pattern made from what the user typed is no regular
    // expression: no text typed may make one.
    if (message.contains(QLatin1String("invalid QRegularExpression"))) {
        QTest::qFail(qPrintable(QStringLiteral("invalid regular expression: ") + message), __FILE__, __LINE__);
        return;
    }
    if (qstrcmp(context.category, "tovan.sql") != 0)
        return;
    ++g_failures;
    if (g_expectScopes == 0 && !g_expectRestOfTest)
        QTest::qFail(qPrintable(QStringLiteral("unexpected SQL failure: ") + message), __FILE__, __LINE__);
}

} // namespace

// Installed once the test run has begun (the test library's own handler,
// installed when it begins, would bypass one installed earlier).
int connection_thread_warnings()
{
    return g_threadWarnings;
}

void watch_messages()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_previousHandler = qInstallMessageHandler(messageWatch);
    }
}

namespace {

void watchSql()
{
    watch_messages();
    g_expectRestOfTest = false;
    g_failures = 0;
}
} // namespace

void noteWarning(const QString &message)
{
    std::lock_guard<std::mutex> lock(g_countsMutex);
    for (WarningCount *c : qAsConst(g_counts))
        if (message.contains(c->m_text) && c->m_count++ == 0)
            c->m_first = message;
}

WarningCount::WarningCount(const QString &text) : m_text(text)
{
    watch_messages();
    std::lock_guard<std::mutex> lock(g_countsMutex);
    g_counts << this;
}

WarningCount::~WarningCount()
{
    std::lock_guard<std::mutex> lock(g_countsMutex);
    g_counts.removeOne(this);
}

QString WarningCount::first() const
{
    std::lock_guard<std::mutex> lock(g_countsMutex);
    return m_first;
}

ExpectSqlFailures::ExpectSqlFailures() { ++g_expectScopes; }
ExpectSqlFailures::~ExpectSqlFailures() { --g_expectScopes; }
void expect_sql_failures() { g_expectRestOfTest = true; }
int sql_failures() { return g_failures; }

namespace {

// Registry, template and the companies the tests ask for, made through the
// real start-up and registration, then copied into each test's environment
// (registering hashes a password and copies a database: too slow to do for
// every test). A program makes its own once; on a server a run may have made
// them for every program beforehand (make_shared_seed).
struct Seed {
    QTemporaryDir dir;
    DbConfig config;  // where the registry and the template are copied from
    DbConfig own;     // this program's own seed, made when needed
    bool ownMade = false;
    bool ready = false;
    QString error;
    struct Company {
        sql::Row row;  // registry row (name, db_name, user_name, tel)
        DbConfig from;
    };
    QHash<QString, Company> companies;  // key -> where its database is
};

Seed &seed()
{
    static Seed s;
    return s;
}

QString dataPath(const QTemporaryDir &dir) { return QDir(dir.path()).absoluteFilePath(QStringLiteral("data")); }

QString companyKey(const QString &fullName, const QString &dbName, const QString &user, const QString &password)
{
    return QStringList{fullName, dbName, user, password}.join(QChar(0));
}

// The run's shared seed on the server (TOVAN_TEST_SEED, set by the test
// script for its throwaway servers), or empty.
QString sharedSeedPrefix()
{
    const QString prefix = qEnvironmentVariable("TOVAN_TEST_SEED");
    static const QRegularExpression valid(QStringLiteral("^[a-z][a-z0-9]*_$"));
    return is_postgres() && valid.match(prefix).hasMatch() ? prefix : QString();
}

// The fixture's own connection to the server's maintenance database, kept
// open for the whole test program: every test copies two or three databases
// and drops them, and a connection of its own for each would cost as much as
// the copy.
const QString kAdmin = QStringLiteral("testenv_admin");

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

// The server's databases whose names start with `prefix`.
QStringList serverDatabases(QSqlDatabase admin, const QString &prefix)
{
    QStringList names;
    for (const sql::Row &r : sql::rows(QStringLiteral("select datname from pg_database where datname like ? escape '\\'"),
                                       {like_pattern(prefix).mid(1)}, admin))
        names << r.value(0).toString();
    return names;
}

// Drops the server database `name` (its whole name), sessions and all.
void dropDatabase(QSqlDatabase admin, const QString &name)
{
    sql::exec(QStringLiteral("drop database if exists %1 with (force)").arg(Backend::quoteIdentifier(name)), {},
              nullptr, admin);
}

// Drops every server database whose name starts with `prefix`.
void dropDatabases(const QString &prefix)
{
    QSqlDatabase admin = adminConnection(nullptr);
    if (!admin.isOpen())
        return;
    for (const QString &name : serverDatabases(admin, prefix))
        dropDatabase(admin, name);
}

// Copies database `name` of the seed `from` into the environment of `target`.
bool copyFromSeed(const QString &name, const DbConfig &from, const DbConfig &target, QString *error)
{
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
    QDir().mkpath(target.path);
    if (QFile::copy(from.sqliteFile(name), target.sqliteFile(name))) {
        Backend::configured().restrictAccess(target, QString());  // as the program leaves its folder
        return true;
    }
    *error = QStringLiteral("cannot copy %1").arg(name);
    return false;
}

// On the server, a company copied for a session (Databases::None) is kept
// for the next session instead of being dropped: copying and dropping a
// database write out the server's files each time, and hundreds of tests each
// doing so kept the servers busy. The seed carries, in a schema of its own
// that the program never reads (it works in the current schema), a copy of
// every table's rows and every sequence's value, and event triggers that note
// any change of tables, columns, indexes or functions. After a session its
// company is put back to the seed's rows; when such a change was noted, or
// anything fails, it is dropped and copied again. A company of the registry
// sessions is not kept: there the program itself makes and drops databases.
const QString kSnapshot = QStringLiteral("test_seed");

QString keptPrefix() { return QStringLiteral("t%1_k_").arg(QCoreApplication::applicationPid()); }

// The fixture's own connection to the kept copy `name` (see resetKept).
const QString kKeptConnections = QStringLiteral("testenv_keep_");
QString keptConnection(const QString &name) { return kKeptConnections + name; }

QHash<QString, QString> &keptCopies()  // db name -> seed key it was copied from
{
    static QHash<QString, QString> kept;
    return kept;
}

bool execAll(QSqlDatabase db, const QStringList &statements, QString *error)
{
    QSqlQuery q(db);
    for (const QString &statement : statements)
        if (!q.exec(statement)) {
            *error = statement + QLatin1String(": ") + q.lastError().text();
            return false;
        }
    return true;
}

// Adds the snapshot schema to the seed database `name` (seed configuration current).
bool snapshotSeed(const QString &name, QString *error)
{
    TemporaryConnection c;
    if (!configure_and_open(c.db(), name)) {
        *error = c.db().lastError().text();
        return false;
    }
    QStringList statements{
        QStringLiteral("create schema %1").arg(kSnapshot),
        QStringLiteral("create table %1.changed (at timestamptz)").arg(kSnapshot),
        QStringLiteral("create function %1.note_change() returns event_trigger language plpgsql as $f$ "
                       "begin insert into %1.changed values (now()); end $f$")
            .arg(kSnapshot),
        QStringLiteral("create function %1.reset() returns boolean language plpgsql as $f$ "
                       "declare t text; s record; "
                       "begin "
                       "  if exists (select 1 from %1.changed) then return false; end if; "
                       "  set local session_replication_role = replica; "
                       "  for t in select tablename from pg_tables where schemaname = 'public' loop "
                       "    execute format('delete from public.%I', t); "
                       "    execute format('insert into public.%I select * from %1.%I', t, t); "
                       "  end loop; "
                       "  for s in select * from %1.sequences loop "
                       "    perform setval(format('public.%I', s.name)::regclass, s.value, s.called); "
                       "  end loop; "
                       "  return true; "
                       "end $f$")
            .arg(kSnapshot),
        QStringLiteral("create table %1.sequences as select sequencename::text as name, "
                       "coalesce(last_value, start_value) as value, last_value is not null as called "
                       "from pg_sequences where schemaname = 'public'")
            .arg(kSnapshot)};
    QSqlQuery tables(c.db());
    if (!tables.exec(QStringLiteral("select tablename from pg_tables where schemaname = 'public'"))) {
        *error = tables.lastError().text();
        return false;
    }
    while (tables.next()) {
        const QString table = Backend::quoteIdentifier(tables.value(0).toString());
        statements << QStringLiteral("create table %1.%2 as table public.%2").arg(kSnapshot, table);
    }
    // From here on, any change of tables, columns, indexes or functions is noted.
    statements << QStringLiteral("create event trigger test_seed_change on ddl_command_end "
                                 "execute function %1.note_change()")
                      .arg(kSnapshot)
               << QStringLiteral("create event trigger test_seed_drop on sql_drop execute function %1.note_change()")
                      .arg(kSnapshot);
    return execAll(c.db(), statements, error);
}

// A database's comment on the server, read without connecting to it (a
// connection would stop every copy made from it meanwhile).
QString databaseComment(const QString &database)
{
    return sql::scalar(QStringLiteral("select shobj_description(oid,'pg_database') from pg_database where datname=?"),
                       {database}, QString(), adminConnection(nullptr))
        .toString();
}

bool setDatabaseComment(const QString &database, const QString &text, QString *error)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+$"));
    Q_ASSERT(plain.match(text).hasMatch());
    return sql::exec(QStringLiteral("comment on database %1 is '%2'").arg(Backend::quoteIdentifier(database), text), {},
                     error, adminConnection(nullptr));
}

QString keyMark(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The registry and the template in `config`, through the real start-up.
bool makeSystemDatabases(const DbConfig &config, QString *error)
{
    const DbConfig saved = db_config();
    db_config() = config;
    const bool ok = databases::ensure_system_databases(error);
    db_config() = saved;
    return ok;
}

bool makeOwnSeed(QString *error)
{
    Seed &s = seed();
    if (!s.ownMade) {
        s.own = config(dataPath(s.dir), QStringLiteral("s%1_").arg(QCoreApplication::applicationPid()));
        s.ownMade = makeSystemDatabases(s.own, error);
    }
    return s.ownMade;
}

// Registers a company into the seed `in` through the real registration; its
// registry row is taken out again (each environment gets the row itself).
bool registerSeedCompany(const DbConfig &in, const QString &key, const CompanyRegistration &r, QString *error)
{
    const DbConfig mine = db_config();
    const QString cwd = QDir::currentPath();
    db_config() = in;
    QDir::setCurrent(seed().dir.path());
    bool ok = register_company(r, error);
    if (ok) {
        TemporaryConnection registry;
        ok = configure_and_open(registry.db(), QStringLiteral("sqldb"))
            && sql::exec(QStringLiteral("delete from erpdb"), {}, error, registry.db());
    }
    if (ok && is_postgres())
        ok = snapshotSeed(r.shortName, error)
            && setDatabaseComment(in.serverDatabase(r.shortName), keyMark(key), error);
    Environment::closeConnections();
    QDir::setCurrent(cwd);
    db_config() = mine;
    return ok;
}

CompanyRegistration seedRegistration(const QString &fullName, const QString &dbName, const QString &user,
                                     const QString &password)
{
    return CompanyRegistration{fullName, dbName, QStringLiteral("联系人"), QStringLiteral("13800000000"), user, password};
}

bool prepareSeed(QString *error)
{
    Seed &s = seed();
    if (s.ready)
        return true;
    if (!s.error.isEmpty()) {
        *error = s.error;
        return false;
    }
    const QString shared = sharedSeedPrefix();
    if (!shared.isEmpty() && databaseComment(shared + QStringLiteral("sqldb")) == QLatin1String("ready")) {
        s.config = config(dataPath(s.dir), shared);
        s.ready = true;
        return true;
    }
    s.ready = makeOwnSeed(&s.error);
    s.config = s.own;
    if (!s.ready)
        *error = s.error;
    return s.ready;
}

// Waits until no session is left on the databases starting with `prefix`:
// a session that is still closing would stop the first copies made from them.
void waitForSessionsToEnd(const QString &prefix)
{
    for (int i = 0; i < 2000; ++i) {
        if (sql::scalar(QStringLiteral("select count(*) from pg_stat_activity where datname like ? escape '\\'"),
                        {like_pattern(prefix).mid(1)}, 0, adminConnection(nullptr))
                .toInt()
            == 0)
            return;
        QThread::msleep(1);
    }
}

// Puts the kept copy `name` back to its seed's rows; false when it cannot be.
// The fixture keeps a connection to each copy for it: in a new session the
// server would first read its catalogs again, as long as the reset itself.
bool resetKept(const QString &name)
{
    const QString connection = keptConnection(name);
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : add_configured_database(connection);
    if (!db.isOpen() && !configure_and_open(db, name))
        return false;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select %1.reset()").arg(kSnapshot)) && q.next() && q.value(0).toBool())
        return true;
    q = QSqlQuery();
    db = QSqlDatabase();
    remove_connection(connection);  // a dropped database or a broken session: a new one next time
    return false;
}

// After a session on the server: the kept copies go back to their seed's
// rows; any other database the session made, and a copy that cannot be put
// back, is dropped.
void putBackKept()
{
    QSqlDatabase admin = adminConnection(nullptr);
    if (!admin.isOpen())
        return;
    const QString prefix = keptPrefix();
    const QStringList present = serverDatabases(admin, prefix);
    QHash<QString, QString> &kept = keptCopies();
    for (auto it = kept.begin(); it != kept.end();) {
        if (present.contains(prefix + it.key())) {
            ++it;
        } else {
            remove_connection(keptConnection(it.key()));
            it = kept.erase(it);
        }
    }
    for (const QString &full : present) {
        const QString name = full.mid(prefix.size());
        if (kept.contains(name) && resetKept(name))
            continue;
        kept.remove(name);
        dropDatabase(admin, full);
    }
}

void dropSeed()
{
    Seed &s = seed();
    if (!is_postgres())
        return;
    Environment::closeConnections();
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(kKeptConnections))
            remove_connection(name);
    if (s.ownMade)
        dropDatabases(s.own.prefix);
    dropDatabases(keptPrefix());
    remove_connection(kAdmin);
}

} // namespace

Environment::Environment(Databases databases) : m_databases(databases)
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
    if (!prepareSeed(&m_error))
        return;
    QDir::setCurrent(m_dir.path());
    if (is_postgres())
        m_prefix = databases == Databases::None
            ? keptPrefix()
            : QStringLiteral("t%1_%2_").arg(QCoreApplication::applicationPid()).arg(++g_counter);
    db_config() = config(dataPath(m_dir), m_prefix);
    m_ok = databases == Databases::None
        || (copyFromSeed(QStringLiteral("sqldb"), seed().config, db_config(), &m_error)
            && (databases == Databases::RegistryOnly
                || copyFromSeed(QStringLiteral("kovra"), seed().config, db_config(), &m_error)));
}

Environment::~Environment()
{
    closeConnections();
    if (m_prefix == keptPrefix())
        putBackKept();
    else if (!m_prefix.isEmpty())
        dropDatabases(m_prefix);  // every database this environment made on the server
    QDir::setCurrent(m_oldCwd);
    reset_globals();
    clock_seam::set_fixed(QDateTime());
}

QString Environment::addCompany(const QString &fullName, const QString &dbName, const QString &user,
                                const QString &password)
{
    Seed &s = seed();
    const QString key = companyKey(fullName, dbName, user, password);
    if (!s.companies.contains(key)) {
        // The run's shared seed when it has this very company, else the real
        // registration, once, into the program's own seed.
        const CompanyRegistration r = seedRegistration(fullName, dbName, user, password);
        Seed::Company c{sql::Row{fullName, dbName, r.contact, r.tel}, s.config};
        const QString shared = sharedSeedPrefix();
        if (shared.isEmpty() || s.config.prefix != shared
            || databaseComment(s.config.serverDatabase(dbName)) != keyMark(key)) {
            QString error;
            if (!makeOwnSeed(&error) || !registerSeedCompany(s.own, key, r, &error)) {
                qWarning("registration failed: %s", qPrintable(error));
                return QString();
            }
            c.from = s.own;
        }
        s.companies.insert(key, c);
    }
    QString error;
    const bool keeps = m_prefix == keptPrefix();
    if (!keeps || keptCopies().value(dbName) != key) {
        if (keeps && keptCopies().remove(dbName)) {  // a copy of another seed of that name
            remove_connection(keptConnection(dbName));
            dropDatabase(adminConnection(nullptr), db_config().serverDatabase(dbName));
        }
        if (!copyFromSeed(dbName, s.companies.value(key).from, db_config(), &error)) {
            qWarning("%s", qPrintable(error));
            return QString();
        }
        if (keeps)
            keptCopies().insert(dbName, key);
    }
    if (m_databases == Databases::None) {
        m_companyNames.insert(dbName, fullName);
        return dbName;
    }
    {
        TemporaryConnection registry;
        if (!configure_and_open(registry.db(), QStringLiteral("sqldb"))
            || !sql::exec(QStringLiteral("insert into erpdb (name,db_name,user_name,tel) values (?,?,?,?)"),
                          s.companies.value(key).row, &error, registry.db())) {
            qWarning("registry row: %s", qPrintable(error));
            return QString();
        }
    }
    // As the registration leaves it: the new company preselected at the next login.
    QFile ini(QStringLiteral("system.ini"));
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ini.write(fullName.toUtf8());
    return dbName;
}

bool Environment::login(const QString &dbName, const QString &user)
{
    remove_connection(QLatin1String(QSqlDatabase::defaultConnection));
    const bool registry = m_databases != Databases::None;
    if (registry && !QSqlDatabase::contains(QStringLiteral("sqldb")))
        open_connection(QStringLiteral("sqldb"));
    g_db_name = dbName;
    open_connection(dbName);
    if (!QSqlDatabase::database().isOpen())
        return false;
    g_user_name = user;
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
    g_db_connection = QSqlDatabase();
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name != kAdmin && !name.startsWith(kKeptConnections)) {
            remove_connection(name);
            // (The next test starts as a program started anew.)
            sql::forget_saves(name);
        }
    }
}

int make_shared_seed()
{
    const QString shared = sharedSeedPrefix();
    if (shared.isEmpty() || !postgres_available()) {
        fprintf(stderr, "no shared seed: TOVAN_TEST_BACKEND=pg, TOVAN_PG_PORT and TOVAN_TEST_SEED are needed\n");
        return 1;
    }
    set_cheap_password_hashes(true);
    // The company of addCompany's defaults, the one nearly every test uses,
    // and those of the login, registration and database tests.
    const QVector<QStringList> companies{
        {QStringLiteral("测试商贸有限公司"), QStringLiteral("acme"), QStringLiteral("admin"), QStringLiteral("secret")},
        {QStringLiteral("甲公司"), QStringLiteral("alpha"), QStringLiteral("admin"), QStringLiteral("secret")},
        {QStringLiteral("乙公司"), QStringLiteral("beta"), QStringLiteral("boss"), QStringLiteral("pw2")},
        {QStringLiteral("丙公司"), QStringLiteral("gamma"), QStringLiteral("admin"), QStringLiteral("secret")}};
    const DbConfig c = config(dataPath(seed().dir), shared);
    QString error;
    bool ok = makeSystemDatabases(c, &error);
    for (const QStringList &k : companies)
        ok = ok
            && registerSeedCompany(c, companyKey(k[0], k[1], k[2], k[3]), seedRegistration(k[0], k[1], k[2], k[3]),
                                   &error);
    if (ok) {
        waitForSessionsToEnd(shared);
        ok = setDatabaseComment(c.serverDatabase(QStringLiteral("sqldb")), QStringLiteral("ready"), &error);
    }
    if (!ok)
        fprintf(stderr, "shared seed not made: %s\n", qPrintable(error));
    remove_connection(kAdmin);
    return ok ? 0 : 1;
}

int run(int argc, char **argv, QObject *testObject)
{
    if (is_postgres() && !postgres_available()) {
        fprintf(stderr, "PostgreSQL not configured (TOVAN_PG_PORT unset): skipped\n");
        return 77;
    }
    init_application(*qApp);
    // Hundreds of users and registrations: a hash at the program's real cost
    // is a tenth of a second each. The test of the real cost turns it back on.
    set_cheap_password_hashes(true);
    const int result = QTest::qExec(testObject, argc, argv);
    dropSeed();
    // No test may leave QtSql warning of a connection used from a thread of another.
    if (g_threadWarnings > 0) {
        fprintf(stderr, "%d warning(s): a connection was asked for from a thread it does not belong to\n",
                g_threadWarnings.load());
        return result != 0 ? result : 1;
    }
    return result;
}

} // namespace testenv
