// The login dialog: company list, preselection, checks and the login values.
#include "testenv.h"
#include "older_release.h"
#include "proxy.h"

#include "admin/add_db.h"
#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/globals.h"
#include "app/login.h"
#include "app/startup.h"
#include "core/sqlutil.h"
#include "sql_checks.h"
#include "db/databases.h"
#include "core/backend.h"
#include "common/password.h"
#include "db/schema.h"

#include <QComboBox>
#include <QAbstractItemView>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QTextStream>

class tst_login : public QObject {
    Q_OBJECT

    QScopedPointer<testenv::Environment> env;

    static void writeSystemIni(const QString &text)
    {
        QFile f(QStringLiteral("system.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QTextStream(&f) << text;
    }
    static QString readSystemIni()
    {
        QFile f(QStringLiteral("system.ini"));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing>");
        return QTextStream(&f).readAll();
    }
    static void type(login &d, const QString &user, const QString &password)
    {
        d.findChild<QLineEdit *>("lineEdit")->setText(user);
        d.findChild<QLineEdit *>("lineEdit_2")->setText(password);
    }
    static bool defaultOpen()
    {
        return QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection));
    }
    // database.ini in the working directory as the fixture's configuration (or `c`).
    static void writeIni(const DbConfig &c)
    {
        QFile f(QStringLiteral("database.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QTextStream(&f) << "[database]\ndriver=" << c.driver << "\npath=\"" << c.path << "\"\nhost=" << c.host
                        << "\nport=" << c.port << "\nuser=" << c.user << "\npassword=\"" << c.password
                        << "\"\nprefix=" << c.prefix << "\n";
    }

private slots:
    void init()
    {
        // The registry and two companies; no template (the login needs none).
        env.reset(new testenv::Environment(testenv::Environment::Databases::RegistryOnly));
        QVERIFY2(env->ok(), qPrintable(env->error()));
        QVERIFY(!env->addCompany(QStringLiteral("甲公司"), QStringLiteral("alpha")).isEmpty());
        QVERIFY(!env->addCompany(QStringLiteral("乙公司"), QStringLiteral("beta"), QStringLiteral("boss"),
                                 QStringLiteral("pw2")).isEmpty());
        QFile::remove(QStringLiteral("system.ini"));
        testenv::Environment::closeConnections();
    }
    void cleanup() { env.reset(); }

    void successfulLogin()
    {
        testenv::Answerer answers;
        // The administrator's rights come from its "user" row.
        login d;
        auto *combo = d.findChild<QComboBox *>("comboBox");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentText(), QStringLiteral("甲公司"));
        QCOMPARE(g_db_name, QStringLiteral("alpha"));
        combo->setCurrentIndex(1);
        QCOMPARE(g_db_name, QStringLiteral("beta"));
        type(d, QStringLiteral("  boss "), QStringLiteral(" pw2 "));
        QVERIFY(d.try_login());
        QVERIFY(answers.messages.isEmpty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(g_company_name, QStringLiteral("乙公司"));
        QCOMPARE(g_user_name, QStringLiteral("boss"));
        QVERIFY(g_user_power.split(',').contains(QStringLiteral("权限编辑")));
        QCOMPARE(readSystemIni(), QStringLiteral("乙公司"));
        // Readable by its owner only (group and others: no bits).
        QCOMPARE(int(QFile::permissions(QStringLiteral("system.ini")) & 0x0077), 0);
        QVERIFY(QSqlDatabase::database().isOpen());
        QCOMPARE(sql::scalar("select count(*) from login").toInt(), 1);
    }

    void openConnectionContract()
    {
        QCOMPARE(open_connection(QStringLiteral("sqldb")), 1);
        QVERIFY(QSqlDatabase::database(QStringLiteral("sqldb")).isOpen());
        QCOMPARE(open_connection(QStringLiteral("sqldb")), 1);  // re-applied and opened again
        QVERIFY(!defaultOpen());
        QCOMPARE(open_connection(QStringLiteral("missing")), 1);  // registered but closed: no file is made
        QVERIFY(defaultOpen());
        QVERIFY(!QSqlDatabase::database().isOpen());  // asking it to open does not make a database
        QVERIFY(!databases::database_exists(QStringLiteral("missing")));
        QCOMPARE(open_connection(QStringLiteral("alpha")), 2);  // the default exists: nothing done
        QCOMPARE(open_connection(QStringLiteral("sqldb")), 2);
        testenv::Environment::closeConnections();
        QCOMPARE(open_connection(QStringLiteral("alpha")), 1);
        QVERIFY(QSqlDatabase::database().isOpen());
        QCOMPARE(sql::scalar("select count(*) from login").toInt(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString support = DbConfig().support;
        QTest::newRow("blank user") << "   " << "secret" << "输入提示" << "不能有为空内容！";
        QTest::newRow("blank password") << "admin" << " " << "输入提示" << "不能有为空内容！";
        QTest::newRow("unknown user") << "nobody" << "secret" << "错误提示" << "无此用户！有问题联系:" + support;
        QTest::newRow("quote in name") << "ad'min" << "secret" << "错误提示" << "无此用户！有问题联系:" + support;
        QTest::newRow("sql in name") << "x' or '1'='1" << "secret" << "错误提示" << "无此用户！有问题联系:" + support;
        QTest::newRow("wrong password") << "admin" << "Secret" << "错误提示" << "密码错误！有问题联系:" + support;
    }
    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, title);
        QFETCH(QString, text);
        testenv::Answerer answers;
        login d;
        type(d, user, password);
        QTest::mouseClick(d.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), title);
        QCOMPARE(answers.lastText(), text);
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY(!defaultOpen());
        QCOMPARE(readSystemIni(), QStringLiteral("<missing>"));
        QVERIFY(g_user_name.isEmpty());
    }

    void wrongPasswordThenOtherCompany()
    {
        testenv::Answerer answers;
        login d;
        type(d, QStringLiteral("boss"), QStringLiteral("pw2"));
        QVERIFY(!d.try_login());  // boss is not a user of 甲公司
        QVERIFY(answers.lastText().startsWith(QStringLiteral("无此用户！")));
        d.findChild<QComboBox *>("comboBox")->setCurrentIndex(1);
        QVERIFY(d.try_login());
        QCOMPARE(g_company_name, QStringLiteral("乙公司"));
    }

    void unreachableCompanyDatabase_data()
    {
        QTest::addColumn<QString>("dbName");
        QTest::newRow("database gone") << "gamma";
        QTest::newRow("not a database name") << "../alpha";
        QTest::newRow("empty") << "";
    }
    void unreachableCompanyDatabase()
    {
        // A registry row whose database cannot be opened: a connection failure, not "no such user".
        QFETCH(QString, dbName);
        open_connection(QStringLiteral("sqldb"));
        QVERIFY(sql::exec("insert into erpdb (name,db_name,user_name,tel) values ('丙公司',?,'x','1')", {dbName}, nullptr,
                          QSqlDatabase::database("sqldb")));
        testenv::Environment::closeConnections();
        testenv::Answerer answers;
        login d;
        d.findChild<QComboBox *>("comboBox")->setCurrentText(QStringLiteral("丙公司"));
        type(d, QStringLiteral("admin"), QStringLiteral("secret"));
        QVERIFY(!d.try_login());
        QCOMPARE(answers.lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(answers.lastText().startsWith(QStringLiteral("无法连接账套数据库！")));
        QVERIFY(!defaultOpen());
    }

    void companyOfAnEarlierReleaseIsUpgradedAtLogin_data()
    {
        QTest::addColumn<QStringList>("rows");  // statements filling the company
        QTest::addColumn<QStringList>("named"); // what the refusal names; empty: accepted
        QTest::newRow("no duplicates")
            << QStringList{"insert into customer (customer_id,customer_name,area) values (5,'甲','A'),(6,'乙','A')",
                           "insert into food_info (food_id,food_name,unit) values (5,'米','袋')",
                           "insert into sell (sell_no,date,customer_id,food_id,quantity,price) values ('1','2026-01-01',5,5,1,2)"}
            << QStringList();
        QTest::newRow("customer code twice")
            << QStringList{"insert into customer (customer_id,customer_name,area) values (5,'甲','A'),(5,'乙','A'),(6,'丙','A')"}
            << QStringList{"客户编号重复：5（2条）"};
        QTest::newRow("goods and supplier codes")
            << QStringList{"insert into food_info (food_id,food_name,unit) values (7,'米','袋'),(7,'面','袋'),(7,'油','桶'),"
                           "(8,'盐','包'),(8,'糖','包')",
                           "insert into supplier (supplier_id,supplier_name) values (3,'甲'),(3,'乙')"}
            << QStringList{"商品编号重复：7（3条）、8（2条）", "供应商编号重复：3（2条）"};
        QTest::newRow("newer than the program")
            << QStringList{"create table schema_version (version integer)", "insert into schema_version (version) values (99)"}
            << QStringList{"版本（99）比本程序能处理的版本"};
    }
    void companyOfAnEarlierReleaseIsUpgradedAtLogin()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, named);
        // 乙公司's database as the earlier release made it, with its administrator and rows.
        QString error;
        QVERIFY2(fixtures::make_older_database(QStringLiteral("beta"), databases::Kind::Company, &error),
                 qPrintable(error));
        {
            TemporaryConnection beta;
            QVERIFY(configure_and_open(beta.db(), QStringLiteral("beta")));
            QVERIFY(sql::exec("insert into login (name,password) values ('boss',?)", {hash_password("pw2")}, nullptr, beta.db()));
            QVERIFY(sql::exec(QStringLiteral("insert into %1 (name,power) values ('boss','权限编辑')").arg(Backend::userTable()),
                              {}, nullptr, beta.db()));
            for (const QString &statement : rows)
                QVERIFY2(sql::exec(statement, {}, &error, beta.db()), qPrintable(error));
        }
        testenv::Answerer answers;
        login d;
        d.findChild<QComboBox *>("comboBox")->setCurrentText(QStringLiteral("乙公司"));
        type(d, QStringLiteral("boss"), QStringLiteral("pw2"));
        const bool accepted = d.try_login();
        QCOMPARE(accepted, named.isEmpty());

        TemporaryConnection beta;
        QVERIFY(configure_and_open(beta.db(), QStringLiteral("beta")));
        if (accepted) {
            QVERIFY(answers.messages.isEmpty());
            QCOMPARE(databases::stored_version(beta.db()), schema::current_version);
            for (const schema::Table &t : schema::company_tables())
                QCOMPARE(beta.db().record(t.name).contains(schema::version_column()), t.versioned);
            // The rows stay, each at version 0; every update raises it; codes are unique now.
            QCOMPARE(sql::scalar("select count(*) from customer where ver=0", {}, -1, beta.db()).toInt(), 2);
            QVERIFY(sql::exec("update sell set quantity=3", {}, nullptr, beta.db()));
            QCOMPARE(sql::scalar("select ver from sell", {}, -1, beta.db()).toInt(), 1);
            testenv::ExpectSqlFailures guard;
            QVERIFY(!sql::exec("insert into customer (customer_id,customer_name,area) values (5,'丁','A')", {}, nullptr, beta.db()));
            QVERIFY(!sql::exec("insert into food_info (food_id,food_name,unit) values (5,'糖','包')", {}, nullptr, beta.db()));
            return;
        }
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("错误提示"));
        for (const QString &n : named)
            QVERIFY2(answers.lastText().contains(n), qPrintable(answers.lastText()));
        QVERIFY(answers.lastText().endsWith(QStringLiteral("有问题联系:") + db_config().support));
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY(!defaultOpen());
        QVERIFY(g_user_name.isEmpty());
        // Nothing changed in the database.
        QVERIFY(!beta.db().record(QStringLiteral("customer")).contains(schema::version_column()));
        if (named.first().startsWith(QStringLiteral("版本")))
            return;
        QVERIFY(!beta.db().tables().contains(schema::version_table()));
        QVERIFY(sql::exec("insert into customer (customer_id,customer_name,area) values (5,'戊','A')", {}, nullptr, beta.db()));
    }

    void preselection_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("selected");
        QTest::newRow("exact name") << "乙公司" << "乙公司";
        QTest::newRow("trailing line break") << "乙公司\n" << "甲公司";
        QTest::newRow("unknown") << "丁公司" << "甲公司";
    }
    void preselection()
    {
        QFETCH(QString, ini);
        QFETCH(QString, selected);
        writeSystemIni(ini);
        login d;
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->currentText(), selected);
        QCOMPARE(g_db_name, selected == QStringLiteral("乙公司") ? QStringLiteral("beta") : QStringLiteral("alpha"));
    }

    void enterKeys()
    {
        testenv::Answerer answers;
        login d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto *user = d.findChild<QLineEdit *>("lineEdit");
        auto *password = d.findChild<QLineEdit *>("lineEdit_2");
        user->setFocus();
        QTest::keyClicks(user, QStringLiteral("admin"));
        QTest::keyClick(user, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), password);
        QTest::keyClick(password, Qt::Key_Return);  // empty password: back to the user field
        QCOMPARE(QApplication::focusWidget(), user);
        QVERIFY(answers.messages.isEmpty());
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("secret"));
        QTest::keyClick(password, Qt::Key_Enter);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // The form's looks: white behind the dialog, the hint in its colour,
    // buttons with a gray line and nothing behind their text, the selected
    // company's text in blue.
    void looks()
    {
        login d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QImage shot = d.grab().toImage();
        auto *hint = d.findChild<QLabel *>("label_5");
        QCOMPARE(QColor(shot.pixel(hint->mapTo(&d, QPoint(0, 0)) - QPoint(0, 2))), QColor(Qt::white));
        QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(170, 0, 127));
        for (const char *name : {"pushButton", "pushButton_2"}) {
            auto *button = d.findChild<QPushButton *>(name);
            const QPoint at = button->mapTo(&d, QPoint(0, 0));
            QCOMPARE(QColor(shot.pixel(at + QPoint(button->width() / 2, 0))), QColor(QStringLiteral("gray")));
            QCOMPARE(QColor(shot.pixel(at + QPoint(button->width() / 2, button->height() - 1))), QColor(QStringLiteral("gray")));
            QCOMPARE(QColor(shot.pixel(at + QPoint(3, button->height() / 2))), QColor(Qt::white));
        }
        auto *combo = d.findChild<QComboBox *>("comboBox");
        QCOMPARE(combo->view()->palette().color(QPalette::HighlightedText), QColor(Qt::blue));
    }

    void firstStartOffersRegistration()
    {
        // A fresh installation: empty registry.
        env.reset();
        env.reset(new testenv::Environment);
        QVERIFY(env->ok());
        testenv::Answerer answers;
        login d;
        auto *combo = d.findChild<QComboBox *>("comboBox");
        QCOMPARE(combo->count(), 0);
        auto *reg = d.findChild<QPushButton *>("registerButton");
        QVERIFY(reg && !reg->isHidden());
        QTest::mouseClick(reg, Qt::LeftButton);
        auto *w = d.findChild<add_db *>();
        QVERIFY(w);
        const QStringList texts = {"新公司", "fresh", "张三", "123", "root", "pass1"};
        const QStringList edits = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6"};
        for (int i = 0; i < 6; ++i)
            w->findChild<QLineEdit *>(edits[i])->setText(texts[i]);
        QTest::mouseClick(w->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QCOMPARE(answers.lastText(), QStringLiteral("注册成功！"));
        QVERIFY(!w->isVisible());  // back to the login
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->currentText(), QStringLiteral("新公司"));
        QVERIFY(reg->isHidden());
        type(d, QStringLiteral("root"), QStringLiteral("pass1"));
        QVERIFY(d.try_login());
    }

    // The start opens the registry on a worker thread while the login is
    // built; the login then lists the companies over it from the main thread.
    void startOpensTheRegistryBesideTheLogin()
    {
        const DbConfig fixture = db_config();
        writeIni(fixture);
        begin_start();
        init_application(*qApp);
        login d;
        QString error;
        QVERIFY2(wait_for_registry(&error), qPrintable(error));
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->count(), 2);
        QSqlDatabase registry = QSqlDatabase::database(QStringLiteral("sqldb"), false);
        QVERIFY(registry.isValid() && registry.isOpen());
        QCOMPARE(sql::scalar("select count(*) from erpdb", {}, 0, registry).toInt(), 2);
        // A login over that connection works as ever.
        testenv::Answerer answers;
        type(d, QStringLiteral("admin"), QStringLiteral("secret"));
        QVERIFY(d.try_login());
        QVERIFY(defaultOpen());
        db_config() = fixture;
    }

    // A registry that cannot be opened: the login comes up empty at once and
    // the start says why (main shows it and ends).
    void startThatCannotOpenTheRegistrySaysWhy()
    {
        const DbConfig fixture = db_config();
        DbConfig broken = fixture;
        if (broken.driver == QLatin1String("QSQLITE")) {
            // The data folder is a plain file: no registry can be made in it.
            QFile blocker(QStringLiteral("not_a_folder"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            broken.path = QFileInfo(blocker).absoluteFilePath();
        } else {
            broken.port = 1;  // nothing listens there
        }
        writeIni(broken);
        begin_start();
        login d;
        QString error;
        QVERIFY(!wait_for_registry(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->count(), 0);
        db_config() = fixture;
    }

    // A server that takes the connection and never answers: the start gives
    // up after one bound of connecting (one connection tried, not a second
    // one to look whether the registry exists) and says why in one message
    // (main shows it); the login comes up empty, saying nothing of its own.
    void startAgainstAServerThatNeverAnswers()
    {
        if (!testenv::is_postgres())
            QSKIP("a server");
        const DbConfig fixture = db_config();
        fixtures::Proxy proxy(fixture.host, fixture.port);
        QVERIFY(proxy.ok());
        proxy.answerNothing = true;
        DbConfig silent = fixture;
        silent.port = proxy.port();
        writeIni(silent);
        testenv::Answerer answers;
        begin_start();
        login d;
        QString error;
        const bool opened = wait_for_registry(&error);
        db_config() = fixture;
        QVERIFY(!opened);
        QCOMPARE(proxy.taken.load(), 1);
        QVERIFY2(error.startsWith(QStringLiteral("无法打开数据库 sqldb：")), qPrintable(error));
        QVERIFY(answers.messages.isEmpty());
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->count(), 0);
    }
};

TOVAN_TEST_MAIN(tst_login)
#include "tst_login.moc"
