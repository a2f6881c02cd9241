// Company registration in child processes (this program started again with
// TOVAN_REGISTRATION_CHILD set): a registration killed at each step leaves a
// complete company or nothing, and of two racing registrations of one name
// exactly one wins.
#include "registration_fixture.h"

// Each test starts from setUpEnvironment, with alpha the only row in the registry, so a count of 1
// means nothing was added and 2 means exactly one company was.
class tst_registration_processes : public QObject, public RegistrationFixture {
    Q_OBJECT

private slots:
    void init() { setUpEnvironment(); }
    void cleanup() { env.reset(); }

    // Each row names the step at which the child calls _exit. A death even just before Committed
    // must leave nothing listed, and only a death after it leaves beta registered.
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
        // With one sibling the child skips the ready-mark wait. TOVAN_CHILD_DIE_AT carries the
        // step, and the child's hook exits with Died when it reaches that step.
        QProcess *child = startChild(this, QStringLiteral("乙公司|beta|boss|pw"), QStringLiteral("a"), 1,
                                     {QStringLiteral("TOVAN_CHILD_DIE_AT"), step});
        // finish gives -1 after 120 s without an end and -2 for a crash, so a hang or crash fails
        // against Died (3) here.
        QCOMPARE(finish(child), int(Died));

        // A complete company, or nothing listed.
        QCOMPARE(registryRows(), registered ? 2 : 1);
        QVERIFY(listedCompaniesAreComplete());

        // The same names register again (or are taken, by a complete company).
        testenv::Environment::closeConnections();
        // The retry uses pw2, which tells the cases apart. After a committed child only pw logs in
        // and the retry is refused. Otherwise pw2 logs in, so the retry replaced whatever the dead
        // child left.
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
        // One login row means one administrator, with none left over from the killed child.
        QCOMPARE(sql::scalar("select count(*) from login").toInt(), 1);
        QCOMPARE(registryRows(), 2);
        QVERIFY(listedCompaniesAreComplete());
        // No *.part* file may stay in the data directory, whichever step the child died at.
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
        // Both children get siblings 2, so each writes its ready mark (tags a and b keep them
        // apart) and waits up to 30 s for the other's before registering.
        QProcess *a = startChild(this, first, QStringLiteral("a"), 2, pause);
        QProcess *b = startChild(this, second, QStringLiteral("b"), 2, pause);
        // The two already run side by side, so waiting on a first does not change which one wins.
        const int ea = finish(a);
        const int eb = finish(b);
        // A loser counts only if it exits 10, which the child returns only when its error equals
        // kDuplicate. Any other failure (1) fails the test.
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

};

int main(int argc, char **argv)
{
    // The same program serves as both test runner and child. As a child it builds only a
    // QCoreApplication and returns registration_child's code as its exit status.
    if (qEnvironmentVariableIsSet("TOVAN_REGISTRATION_CHILD")) {
        QCoreApplication app(argc, argv);
        return registration_child();
    }
    QApplication app(argc, argv);
    tst_registration_processes tc;
    return testenv::run(argc, argv, &tc);
}
#include "tst_registration_processes.moc"
