#pragma once
// What the registration tests share: a fresh environment with one company
// (甲公司/alpha), the registration window's fields, the registry's rows,
// logging in, and registrations run in child processes (the test program
// started again with TOVAN_REGISTRATION_CHILD set).
#include "testenv.h"

#include "admin/add_db.h"
#include "admin/registration.h"
#include "sql/opening.h"
#include "process/process.h"
#include "common/password.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "db/databases.h"
#include "sql/backend.h"
#include "db/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

namespace {

const QString kDuplicate = QStringLiteral("公司名称或简称重复！");

// Exit codes of a child registration.
enum ChildExit { Registered = 0, Failed = 1, Died = 3, Duplicate = 10 };

// The child: registers one company as told by its environment, optionally
// dying (_exit) or pausing at one step, after waiting for its siblings.
inline int registration_child()
{
    const QString dir = qEnvironmentVariable("TOVAN_CHILD_DIR");
    QDir::setCurrent(dir);
    db_config() = testenv::config(qEnvironmentVariable("TOVAN_CHILD_DATA"), qEnvironmentVariable("TOVAN_CHILD_PREFIX"));
    set_cheap_password_hashes(true);  // as in the parent's tests
    const int dieAt = qEnvironmentVariableIsSet("TOVAN_CHILD_DIE_AT") ? qEnvironmentVariableIntValue("TOVAN_CHILD_DIE_AT") : -1;
    const int pauseAt = qEnvironmentVariableIsSet("TOVAN_CHILD_PAUSE_AT") ? qEnvironmentVariableIntValue("TOVAN_CHILD_PAUSE_AT") : -1;
    set_registration_hook([=](RegistrationStep step) {
        if (int(step) == dieAt)
            _exit(Died);
        // Long enough for the sibling, started at the same moment, to reach
        // its own name check; with serialization it waits whatever the length.
        if (int(step) == pauseAt)
            QThread::msleep(300);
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

class RegistrationFixture {
protected:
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
    QProcess *startChild(QObject *owner, const QString &company, const QString &tag, int siblings,
                         const QPair<QString, int> &step = {})
    {
        auto *p = new QProcess(owner);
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

    // Each test: the environment with 甲公司 registered, no company remembered.
    void setUpEnvironment()
    {
        env.reset(new testenv::Environment);
        QVERIFY2(env->ok(), qPrintable(env->error()));
        QVERIFY(!env->addCompany(QStringLiteral("甲公司"), QStringLiteral("alpha")).isEmpty());
        testenv::Environment::closeConnections();
        QFile::remove(QStringLiteral("system.ini"));
    }
};
