#pragma once
// Test environment: a fresh set of databases (registry, template, companies)
// on the backend the run is for, a private working directory, and an
// answerer for every dialog.
#include "sql/dbconfig.h"
#include "process/dialogs.h"

#include <QDateTime>
#include <QList>
#include <QQueue>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace testenv {

// "sqlite" or "pg", from TOVAN_TEST_BACKEND (default sqlite).
QString backend();
bool is_postgres();
// True when a PostgreSQL server is configured for the tests (TOVAN_PG_*).
bool postgres_available();

struct Message {
    dlg::Icon icon;
    QString title;
    QString text;
};

// A progress dialog that was asked for, with every report it got.
struct ProgressSeen {
    QString title;
    QString label;
    int total = 0;
    QList<int> done;           // the rows done, per report
    QList<int> cursors;        // the override cursor's shape at each report (-1: none)
    bool stopping = false;     // it said that the work stops (cancelled), offering 取消 no more
};

// Records every dialog and answers it from queues (default: OK / Yes / cancel).
class Answerer : public dlg::Answerer {
public:
    Answerer();
    ~Answerer() override;

    QList<Message> messages;
    QQueue<QMessageBox::StandardButton> buttons;  // answers to questions and boxes
    QQueue<QString> saveNames;                    // answers to save dialogs ("" = cancel)
    QStringList saveProposals;                    // the folder or file each save dialog proposed
    QQueue<QString> openNames;                    // answers to open dialogs
    QStringList opened;                           // paths given to the desktop opener
    bool openSucceeds = false;
    int previews = 0;
    QString previewPdf;  // when set, previews are painted into this PDF file
    QList<ProgressSeen> progresses;
    int cancelAtRows = -1;  // a progress is cancelled at its first report of at least this many rows

    QMessageBox::StandardButton message(QWidget *, dlg::Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttonsShown,
                                        QMessageBox::StandardButton defaultButton) override;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override;
    void printPreview(QWidget *, QPrinter *printer, const std::function<void(QPrinter *)> &paint) override;
    bool openWithDesktop(const QString &path) override;
    std::unique_ptr<dlg::Progress> progress(QWidget *, const QString &title, const QString &label,
                                            int total) override;

    // The last message's text, or empty.
    QString lastText() const;
    QString lastTitle() const;
    void clear() { messages.clear(); }
};

// The configuration of the backend the run is for: SQLite files in
// `dataPath`, or the test server with every database name prefixed by `prefix`.
DbConfig config(const QString &dataPath, const QString &prefix);

// A fresh environment per test case: working directory, configuration,
// registry and template. Companies are made through the real registration.
class Environment {
public:
    // Which databases a test starts with: the registry and the template
    // (what registration needs), the registry alone (a login), or none (a
    // session of a company added with addCompany, which copies it whole, and
    // opened by login() as the login would, without a registry row).
    enum class Databases { RegistryAndTemplate, RegistryOnly, None };
    explicit Environment(Databases databases = Databases::RegistryAndTemplate);
    ~Environment();

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString dir() const { return m_dir.path(); }

    // Registers a company (administrator `user`/`password`) and returns its db name.
    QString addCompany(const QString &fullName = QStringLiteral("测试商贸有限公司"),
                       const QString &dbName = QStringLiteral("acme"),
                       const QString &user = QStringLiteral("admin"),
                       const QString &password = QStringLiteral("secret"));
    // Opens a company as the default connection and sets the login values as a login would.
    bool login(const QString &dbName = QStringLiteral("acme"), const QString &user = QStringLiteral("admin"));

    // Closes and removes every connection the program made.
    static void closeConnections();

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    QString m_prefix;
    Databases m_databases;
    QHash<QString, QString> m_companyNames;  // db name -> full name, without a registry
    bool m_ok = false;
    QString m_error;
};

// A warning from Qt that a regular expression is invalid fails the running
// test (no text a user types may make one) from the first Environment on; a
// test program that makes none calls watch_messages() in its initTestCase.
// It counts QtSql's warnings that a connection was asked for from a thread it
// does not belong to: a test program that met one fails at its end.
void watch_messages();
int connection_thread_warnings();

// While it lives, counts the warnings (from any thread) whose text contains
// `text`, once the messages are watched (see watch_messages).
class WarningCount {
public:
    explicit WarningCount(const QString &text);
    ~WarningCount();
    WarningCount(const WarningCount &) = delete;
    WarningCount &operator=(const WarningCount &) = delete;
    int count() const { return m_count; }
    // The first one counted.
    QString first() const;

private:
    friend void noteWarning(const QString &message);
    QString m_text;
    std::atomic<int> m_count{0};
    QString m_first;
};

// A failed statement logged by the SQL helpers fails the running test,
// unless the test expects it: within the scope of an ExpectSqlFailures, or
// for the rest of the test once expect_sql_failures() was called (a fixture
// that makes writes fail calls it).
class ExpectSqlFailures {
public:
    ExpectSqlFailures();
    ~ExpectSqlFailures();
};
void expect_sql_failures();
// Number of SQL failures logged since the environment was made.
int sql_failures();

// Main of a test executable: application, fonts, backend check (77 = skipped).
int run(int argc, char **argv, QObject *testObject);

// Makes the run's seed on the server for every test program of the run
// (TOVAN_TEST_SEED names its prefix): the registry, the template and the
// default company. 0 when made; without it each program makes its own.
int make_shared_seed();

} // namespace testenv

#define TOVAN_TEST_MAIN(TestClass)                                                                       \
    int main(int argc, char **argv)                                                                      \
    {                                                                                                    \
        QApplication app(argc, argv);                                                                    \
        TestClass tc;                                                                                    \
        return testenv::run(argc, argv, &tc);                                                            \
    }
