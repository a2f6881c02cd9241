// The login dialog: company list, preselection, checks and the login values;
// the start before it: the settings file database.ini and the registry.
#include "testenv.h"
#include "fixtures.h"
#include "older_release.h"
#include "proxy.h"

#include "admin/add_db.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "process/process.h"
#include "app/login.h"
#include "app/startup.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "db/databases.h"
#include "sql/backend.h"
#include "common/password.h"
#include "db/schema.h"

#include <QComboBox>
#include <QAbstractItemView>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QTextCodec>
#include <QTextStream>

#include <unistd.h>

namespace {

// Every file and folder under the working directory with its size and
// last change, but the settings file (whose permissions the start sets).
QStringList filesHere()
{
    QStringList out;
    QDirIterator it(QDir::currentPath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.fileName() != QLatin1String("database.ini"))
            out << QStringLiteral("%1 %2 %3").arg(f.filePath()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

} // namespace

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
    // The ways a database file is damaged, and what the refusal says of each.
    static void damages()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << int(fixtures::Damage::Emptied) << "0字节";
        QTest::newRow("a text") << int(fixtures::Damage::Text) << "文件头";
        QTest::newRow("a page flipped") << int(fixtures::Damage::PageFlipped) << "";
        QTest::newRow("cut short") << int(fixtures::Damage::CutShort) << "不完整";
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

    // The data folder's permissions, and those of every file in it, as the
    // owner has them (group and others have none).
    static void setDataModes(QFile::Permissions folder, QFile::Permissions files)
    {
        const QString data = db_config().path;
        for (const QFileInfo &f : QDir(data).entryInfoList(QDir::Files | QDir::Hidden))
            QVERIFY(QFile::setPermissions(f.absoluteFilePath(), files));
        QVERIFY(QFile::setPermissions(data, folder));
    }
    // "name mode" of the folder and of every file in it (the owner's bits and
    // those of group and others, in octal).
    static QStringList dataModes()
    {
        const auto mode = [](const QString &path) {
            const QFile::Permissions p = QFile::permissions(path);
            int bits = 0;
            const QFile::Permission flags[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                               QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                               QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
            for (const QFile::Permission f : flags)
                bits = bits << 1 | ((p & f) ? 1 : 0);
            return QString::number(bits, 8);
        };
        const QString data = db_config().path;
        QStringList out{QStringLiteral("data ") + mode(data)};
        for (const QFileInfo &f : QDir(data).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            out << f.fileName() + QLatin1Char(' ') + mode(f.absoluteFilePath());
        return out;
    }
    // The folder of the data as messages name it.
    static QString dataFolder()
    {
        return QDir::toNativeSeparators(QDir(db_config().path).absolutePath());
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

    // A disk that takes no more (here a file-size limit, which also sends
    // a signal that would end the program): system.ini keeps the company
    // it named, whole, nothing is left beside it, the clerk hears why,
    // naming the file, and is logged in all the same. Once there is room,
    // the next login names the company chosen.
    void systemIniThatCannotBeWritten()
    {
        writeSystemIni(QStringLiteral("甲公司"));
        testenv::Answerer answers;
        // (Another connection keeps the company's SQLite log and its index
        // beside it, which a connection opened under the limit only reads.)
        TemporaryConnection other;
        QVERIFY(configure_and_open(other.db(), QStringLiteral("beta")));
        QVERIFY(sql::scalar("select count(*) from login", {}, -1, other.db()).toInt() > 0);
        {
            login d;
            d.findChild<QComboBox *>("comboBox")->setCurrentIndex(1);
            type(d, QStringLiteral("boss"), QStringLiteral("pw2"));
            fixtures::FileSizeLimit full(1);
            QVERIFY(full.ok());
            QVERIFY(d.try_login());
        }
        QCOMPARE(g_company_name, QStringLiteral("乙公司"));
        QCOMPARE(readSystemIni(), QStringLiteral("甲公司"));
        QCOMPARE(QDir::current().entryList({QStringLiteral("system.ini*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("system.ini")});
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().icon, dlg::Icon::Warning);
        const QString path = QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("system.ini")));
        QVERIFY2(answers.lastText().contains(path) && answers.lastText().contains(QStringLiteral("磁盘空间已满")),
                 qPrintable(answers.lastText()));

        testenv::Environment::closeConnections();
        answers.clear();
        login again;
        QCOMPARE(again.findChild<QComboBox *>("comboBox")->currentText(), QStringLiteral("甲公司"));
        again.findChild<QComboBox *>("comboBox")->setCurrentIndex(1);
        type(again, QStringLiteral("boss"), QStringLiteral("pw2"));
        QVERIFY(again.try_login());
        QVERIFY(answers.messages.isEmpty());
        QCOMPARE(readSystemIni(), QStringLiteral("乙公司"));
        QCOMPARE(int(QFile::permissions(QStringLiteral("system.ini")) & 0x0077), 0);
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

    // A company file that is empty or damaged: the login is refused with
    // the file named as damaged and what to do, and the file stays as it
    // was, also at the next try.
    void damagedCompanyIsRefusedAtLogin_data() { damages(); }
    void damagedCompanyIsRefusedAtLogin()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        QFETCH(int, how);
        QFETCH(QString, said);
        const QString file = fixtures::damage_database(QStringLiteral("beta"), fixtures::Damage(how),
                                                       QStringLiteral("login"));
        const QByteArray bytes = fixtures::read_file(file);
        const QDateTime changed = QFileInfo(file).lastModified();
        testenv::ExpectSqlFailures failing;
        testenv::Answerer answers;
        login d;
        d.findChild<QComboBox *>("comboBox")->setCurrentText(QStringLiteral("乙公司"));
        type(d, QStringLiteral("boss"), QStringLiteral("pw2"));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            answers.clear();
            QVERIFY(!d.try_login());
            QCOMPARE(answers.messages.size(), 1);
            const QString text = answers.lastText();
            QVERIFY2(text.contains(QStringLiteral("数据库文件“%1”已损坏").arg(QDir::toNativeSeparators(file))),
                     qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("备份")) && text.contains(said), qPrintable(text));
            QVERIFY(text.endsWith(QStringLiteral("有问题联系:") + db_config().support));
            QVERIFY(!defaultOpen());
            QCOMPARE(fixtures::read_file(file), bytes);
            QCOMPARE(QFileInfo(file).lastModified(), changed);
        }
        QVERIFY(g_user_name.isEmpty());
    }

    // A company file that cannot be opened (a folder stands in its place)
    // is said in Chinese, naming it; nothing is made in its place.
    void companyFileThatCannotBeOpenedIsSaid()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        const QString file = db_config().sqliteFile(QStringLiteral("beta"));
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
        testenv::ExpectSqlFailures failing;
        testenv::Answerer answers;
        login d;
        d.findChild<QComboBox *>("comboBox")->setCurrentText(QStringLiteral("乙公司"));
        type(d, QStringLiteral("boss"), QStringLiteral("pw2"));
        QVERIFY(!d.try_login());
        QCOMPARE(answers.messages.size(), 1);
        QVERIFY2(answers.lastText().contains(QStringLiteral("无法打开数据库文件“%1”").arg(QDir::toNativeSeparators(file))),
                 qPrintable(answers.lastText()));
        // (No window is open yet: none keeps anything.)
        QVERIFY2(!answers.lastText().contains(QStringLiteral("窗口")), qPrintable(answers.lastText()));
        QVERIFY(!defaultOpen());
        QVERIFY(QFileInfo(file).isDir());
        QVERIFY(QDir(file).isEmpty());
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

    // A data folder its owner made read-only, its files too (a closed year,
    // a copy to be kept as it is), stays so: the start cannot write there,
    // says so naming the file in its folder (and nothing of a window, none
    // is open yet), and leaves every permission as it found it: the next
    // start finds the same and says the same.
    void readOnlyDataFolderStaysReadOnly()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        const DbConfig fixture = db_config();
        writeIni(fixture);
        setDataModes(QFile::ReadOwner | QFile::ExeOwner, QFile::ReadOwner);
        const QStringList modes = dataModes();
        QCOMPARE(modes.first(), QStringLiteral("data 500"));
        QVERIFY2(modes.size() == 4 && modes.mid(1).filter(QStringLiteral(" 400")).size() == 3, qPrintable(modes.join('|')));
        for (int start = 1; start <= 2; ++start) {
            fixtures::WithoutRootRights asOwner;
            if (geteuid() == 0 && !asOwner.ok())
                QSKIP("root's rights over files cannot be set aside here");
            testenv::ExpectSqlFailures failing;
            begin_start();
            QString error;
            const bool started = wait_for_registry(&error);
            testenv::Environment::closeConnections();
            QCOMPARE(dataModes(), modes);
            QVERIFY2(!started, qPrintable(QStringLiteral("start %1").arg(start)));
            QVERIFY2(error.contains(QStringLiteral("只读")) && error.contains(dataFolder() + QDir::separator()),
                     qPrintable(error));
            QVERIFY2(!error.contains(QStringLiteral("窗口")), qPrintable(error));
        }
        setDataModes(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, QFile::ReadOwner | QFile::WriteOwner);
        db_config() = fixture;
    }

    // A data folder found read-only as the login opens (made so since the
    // start, or a write-ahead log left in it that the program may not take
    // up): the login says in one message that the list cannot be read and
    // why, naming the file in its folder; 确定 reads it again and says the
    // same, never that the company's name is wrong.
    void readOnlyDataFolderAtLogin_data()
    {
        QTest::addColumn<bool>("logLeft");
        QTest::addColumn<QString>("said");
        QTest::newRow("files and folder read-only") << false << "只读";
        QTest::newRow("a write-ahead log left in it") << true << "只读";
    }
    void readOnlyDataFolderAtLogin()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        QFETCH(bool, logLeft);
        QFETCH(QString, said);
        const DbConfig fixture = db_config();
        writeIni(fixture);
        begin_start();
        QString error;
        QVERIFY2(wait_for_registry(&error), qPrintable(error));
        testenv::Environment::closeConnections();
        if (logLeft)
            fixtures::write_file(db_config().path + QStringLiteral("/sqldb.db-wal"), QByteArray());
        setDataModes(QFile::ReadOwner | QFile::ExeOwner, QFile::ReadOwner);
        {
            fixtures::WithoutRootRights asOwner;
            if (geteuid() == 0 && !asOwner.ok())
                QSKIP("root's rights over files cannot be set aside here");
            testenv::ExpectSqlFailures failing;
            testenv::Answerer answers;
            login d;
            type(d, QStringLiteral("admin"), QStringLiteral("secret"));
            QVERIFY(!d.try_login());
            QCOMPARE(answers.messages.size(), 2);
            for (const testenv::Message &m : answers.messages) {
                QVERIFY2(m.text.startsWith(QStringLiteral("无法读取账套列表：")), qPrintable(m.text));
                QVERIFY2(m.text.contains(said) && m.text.contains(dataFolder() + QDir::separator()), qPrintable(m.text));
                for (const char *wrong : {"数据库语句执行失败", "数据库名称不正确", "窗口中的内容仍保留"})
                    QVERIFY2(!m.text.contains(QString::fromUtf8(wrong)), qPrintable(m.text));
            }
            QVERIFY(!defaultOpen());
            testenv::Environment::closeConnections();
        }
        setDataModes(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, QFile::ReadOwner | QFile::WriteOwner);
        db_config() = fixture;
    }

    // The company's file made read-only since the start, the registry still
    // open (a folder or a file its owner made read-only while the login
    // dialog was up): the login says it cannot read the company and why,
    // naming the file in its folder as the start says it, before whom to ask.
    // The data folder made read-only since the start, the registry still
    // open, with a journal left beside the company's file that only a
    // connection that writes may roll back (a write cut off): the company
    // cannot be read, and the login says why after its words, naming the
    // file in its folder as the start says it (nothing of a window), then
    // whom to ask; 确定 says the same. Once the folder may be written again,
    // the clerk logs in.
    void readOnlyCompanyAtLogin()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        const DbConfig fixture = db_config();
        writeIni(fixture);
        begin_start();
        QString error;
        QVERIFY2(wait_for_registry(&error), qPrintable(error));
        testenv::Answerer answers;
        login d;
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->currentText(), QStringLiteral("甲公司"));
        const QString file = db_config().sqliteFile(QStringLiteral("alpha"));
        // A rollback journal's header, its pages not yet counted.
        fixtures::write_file(file + QStringLiteral("-journal"),
                             QByteArray::fromHex("d9d505f920a163d7") + QByteArray(504, '\0'));
        setDataModes(QFile::ReadOwner | QFile::ExeOwner, QFile::ReadOwner);
        type(d, QStringLiteral("admin"), QStringLiteral("secret"));
        {
            fixtures::WithoutRootRights asOwner;
            if (geteuid() == 0 && !asOwner.ok())
                QSKIP("root's rights over files cannot be set aside here");
            testenv::ExpectSqlFailures failing;
            for (int attempt = 1; attempt <= 2; ++attempt) {
                answers.clear();
                QVERIFY(!d.try_login());
                QCOMPARE(answers.messages.size(), 1);
                QCOMPARE(answers.lastTitle(), QStringLiteral("错误提示"));
                const QString text = answers.lastText();
                QVERIFY2(text.startsWith(QStringLiteral("无法读取账套数据库！数据库文件“%1”")
                                             .arg(dataFolder() + QDir::separator() + QStringLiteral("alpha.db"))),
                         qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("只读")), qPrintable(text));
                QVERIFY2(text.endsWith(QStringLiteral("\n有问题联系:") + db_config().support), qPrintable(text));
                QVERIFY2(!text.contains(QStringLiteral("窗口")), qPrintable(text));
                QVERIFY(!defaultOpen());
            }
        }
        setDataModes(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, QFile::ReadOwner | QFile::WriteOwner);
        answers.clear();
        {
            // (The look before the opening reads without writing: the journal
            // is left to the connection that writes, which rolls it back.)
            testenv::ExpectSqlFailures failing;
            QVERIFY2(d.try_login(), qPrintable(answers.lastText()));
        }
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));
        QCOMPARE(g_company_name, QStringLiteral("甲公司"));
        db_config() = fixture;
    }

    // The company's file made read-only since the start, its folder still
    // writable (chmod 400 as the login dialog is up): the login says so,
    // naming the file, and the main window does not open; nothing is made
    // beside the file with its rights. The administrator gives the file its
    // rights back, but a log index that an earlier release left with the
    // file's rights (0400) is there: the login names that file. Once it is
    // put right too, the clerk logs in.
    void companyFileMadeReadOnlySinceTheStart()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        const DbConfig fixture = db_config();
        writeIni(fixture);
        begin_start();
        QString error;
        QVERIFY2(wait_for_registry(&error), qPrintable(error));
        testenv::Answerer answers;
        login d;
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->currentText(), QStringLiteral("甲公司"));
        type(d, QStringLiteral("admin"), QStringLiteral("secret"));
        const QString file = db_config().sqliteFile(QStringLiteral("alpha"));
        const QString named = dataFolder() + QDir::separator() + QStringLiteral("alpha.db");
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        {
            fixtures::WithoutRootRights asOwner;
            if (geteuid() == 0 && !asOwner.ok())
                QSKIP("root's rights over files cannot be set aside here");
            testenv::ExpectSqlFailures failing;
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
            QVERIFY(!d.try_login());
            QCOMPARE(answers.messages.size(), 1);
            QVERIFY2(answers.lastText().startsWith(QStringLiteral("无法读取账套数据库！数据库文件“%1”").arg(named))
                         && answers.lastText().contains(QStringLiteral("只读")),
                     qPrintable(answers.lastText()));
            QVERIFY(!defaultOpen());
            for (const char *beside : {"-wal", "-shm"})
                QVERIFY2(!QFileInfo::exists(file + QLatin1String(beside)), beside);

            // What an earlier release left: the index with the file's rights.
            fixtures::write_file(file + QStringLiteral("-shm"), QByteArray(32768, '\0'));
            QVERIFY(QFile::setPermissions(file + QStringLiteral("-shm"), QFile::ReadOwner));
            QVERIFY(QFile::setPermissions(file, ownerOnly));
            answers.clear();
            QVERIFY(!d.try_login());
            QCOMPARE(answers.messages.size(), 1);
            QVERIFY2(answers.lastText().startsWith(QStringLiteral("无法读取账套数据库！数据库文件“%1-shm”").arg(named))
                         && answers.lastText().contains(QStringLiteral("只读")),
                     qPrintable(answers.lastText()));
            QVERIFY(!defaultOpen());
            QVERIFY(QFile::setPermissions(file + QStringLiteral("-shm"), ownerOnly));
            answers.clear();
            QVERIFY2(d.try_login(), qPrintable(answers.lastText()));
        }
        QCOMPARE(g_company_name, QStringLiteral("甲公司"));
        db_config() = fixture;
    }

    // ---- the settings file ------------------------------------------------

    // Only a missing database.ini means SQLite files in ./data. A file that
    // is there but is not understood stops the start with one message naming
    // the file, the line and what is wrong: no database is opened or made
    // (the start never falls back to SQLite), and the file itself is made
    // readable by its owner only all the same (it may hold a password).
    void settingsFileNotUnderstoodStopsTheStart_data()
    {
        QTest::addColumn<QByteArray>("text");  // the file's bytes ("<folder>", "<nowhere>": no file)
        QTest::addColumn<int>("line");         // the line named (0: the file as a whole)
        QTest::addColumn<QString>("said");     // what is wrong
        const QByteArray server = "host=10.0.0.5\nuser=tovan\npassword=secret\n";
        QTest::newRow("unknown driver") << "[database]\ndriver=QMYSQL\n" + server << 2 << "QMYSQL";
        QTest::newRow("driver in lower case, unknown") << "[database]\ndriver=mysql\n" + server << 2 << "mysql";
        QTest::newRow("server settings without [database]") << "driver=QPSQL\n" + server << 1 << "[database]";
        QTest::newRow("no [database] section") << QByteArray("[support]\ncontact=张三\n") << 0 << "[database]";
        QTest::newRow("empty file") << QByteArray() << 0 << "[database]";
        QTest::newRow("driver left out") << QByteArray("[database]\npath=data\n") << 1 << "driver=";
        QTest::newRow("misspelt setting") << "[database]\ndrivr=QPSQL\n" + server << 2 << "drivr";
        QTest::newRow("not a setting") << QByteArray("[database]\ndriver QSQLITE\n") << 2 << "名称=值";
        QTest::newRow("section not closed") << QByteArray("[database\ndriver=QSQLITE\n") << 1 << "]";
        QTest::newRow("more than a comment after a section")
            << QByteArray("[database] driver=QSQLITE\n") << 1 << "“[database]”后面还有“driver=QSQLITE”";
        QTest::newRow("a # glued to a value")
            << QByteArray("[database]\ndriver=QPSQL\nhost=10.0.0.5\nuser=tovan\npassword=ab#12 ; the server's\n") << 5
            << "双引号中（password=\"ab#12\"）";
        QTest::newRow("a ; glued to a value") << QByteArray("[database]\ndriver=QSQLITE;SQLite\n") << 2
                                              << "driver=\"QSQLITE;SQLite\"";
        QTest::newRow("a ; right after the =")
            << "[database]\ndriver=QPSQL\n" + server + "prefix=;tovan_\n" << 6 << "prefix=\";tovan_\"";
        QTest::newRow("server without its address")
            << QByteArray("[database]\ndriver=QPSQL\nuser=tovan\npassword=x\n") << 1 << "host=";
        QTest::newRow("server with an empty user")
            << QByteArray("[database]\ndriver=QPSQL\nhost=10.0.0.5\nuser=  ; nobody\n") << 4 << "user=";
        QTest::newRow("port not a number")
            << QByteArray("[database]\ndriver=QPSQL\nhost=h\nuser=u\nport=54 32\n") << 5 << "54 32";
        QTest::newRow("quote left open") << QByteArray("[database]\ndriver=QSQLITE\npath=\"da ta\n") << 3 << "引号";
        QTest::newRow("setting twice")
            << QByteArray("[database]\ndriver=QSQLITE\n[database]\ndriver=QPSQL\n") << 3 << "[database]";
        QTextCodec *utf16 = QTextCodec::codecForName("UTF-16LE");
        QTest::newRow("saved as UTF-16")
            << QByteArray("\xFF\xFE") + utf16->fromUnicode(QStringLiteral("[database]\r\ndriver=QSQLITE\r\n")) << 1
            << "UTF-8";
        QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x03\x00>\x00\n\x01", 18)
                                << 1 << "控制字符";
        QTest::newRow("a line of a megabyte")
            << QByteArray("[database]\ndriver=QSQLITE\npath=") + QByteArray(1 << 20, 'a') + "\n" << 3 << "太长";
        QTest::newRow("a folder") << QByteArray("<folder>") << 0 << "文件夹";
        QTest::newRow("a link to nowhere") << QByteArray("<nowhere>") << 0 << "无法读取";
    }
    void settingsFileNotUnderstoodStopsTheStart()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, said);
        const DbConfig fixture = db_config();
        const QString ini = QStringLiteral("database.ini");
        if (text == "<folder>")
            QVERIFY(QDir().mkdir(ini));
        else if (text == "<nowhere>")
            QVERIFY(QFile::link(QStringLiteral("gone.ini"), ini));
        else
            fixtures::write_file(ini, text);
        const bool plainFile = QFileInfo(ini).isFile();
        if (plainFile)
            QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const QStringList before = filesHere();

        begin_start();
        login d;
        QString error;
        QVERIFY(!wait_for_registry(&error));
        QVERIFY2(error.startsWith(QStringLiteral("数据库设置文件“%1”")
                                      .arg(QDir::toNativeSeparators(QFileInfo(ini).absoluteFilePath()))),
                 qPrintable(error));
        if (line > 0)
            QVERIFY2(error.contains(QStringLiteral("第%1行：").arg(line)), qPrintable(error));
        else
            QVERIFY2(!error.contains(QStringLiteral("行：")), qPrintable(error));
        QVERIFY2(error.contains(said), qPrintable(error));
        QVERIFY2(error.size() < 500, qPrintable(error));  // the line is named, not shown
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->count(), 0);
        // Nothing opened, nothing made: no data folder on a server run, no file touched.
        QCOMPARE(filesHere(), before);
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("sqldb")) || !QSqlDatabase::database("sqldb", false).isOpen());
        if (plainFile)
            QCOMPARE(int(QFile::permissions(ini) & 0x0077), 0);
        db_config() = fixture;
    }

    // Without database.ini the start opens (or makes) the SQLite registry in ./data.
    void missingSettingsFileMeansSqliteInData()
    {
        const DbConfig fixture = db_config();
        QVERIFY(!QFileInfo::exists(QStringLiteral("database.ini")));
        begin_start();
        QString error;
        QVERIFY2(wait_for_registry(&error), qPrintable(error));
        QCOMPARE(db_config().driver, QStringLiteral("QSQLITE"));
        QCOMPARE(db_config().path, QStringLiteral("data"));
        QVERIFY(QFileInfo(QStringLiteral("data/sqldb.db")).isFile());
        QVERIFY(start_notice().isEmpty());
        testenv::Environment::closeConnections();
        db_config() = fixture;
    }

    // database.ini holds the server's password: the start leaves it readable
    // by its owner only, as it leaves system.ini and the data.
    void settingsFileIsMadeOwnerOnly()
    {
        const DbConfig fixture = db_config();
        writeIni(fixture);
        const QString ini = QStringLiteral("database.ini");
        QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        begin_start();
        QString error;
        QVERIFY2(wait_for_registry(&error), qPrintable(error));
        QCOMPARE(int(QFile::permissions(ini) & 0x0077), 0);
        QCOMPARE(start_notice(), QString());
        db_config() = fixture;
    }

    // Where its permissions cannot be changed (a file of another user), the
    // start goes on and says so, naming the file.
    void settingsFileThatStaysReadableIsSaid()
    {
        if (geteuid() != 0)
            QSKIP("a file of another user is made by root only");
        const DbConfig fixture = db_config();
        writeIni(fixture);
        const QString ini = QStringLiteral("database.ini");
        QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(chown(QFile::encodeName(ini).constData(), 65534, 65534), 0);
        {
            fixtures::WithoutRootRights notOwner(fixtures::WithoutRootRights::Owner);
            QVERIFY(notOwner.ok());
            begin_start();
            QString error;
            QVERIFY2(wait_for_registry(&error), qPrintable(error));
        }
        const QString notice = start_notice();
        QVERIFY2(notice.contains(QDir::toNativeSeparators(QFileInfo(ini).absoluteFilePath())), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("chmod 600")), qPrintable(notice));
        QCOMPARE(int(QFile::permissions(ini) & 0x0044), 0x0044);
        db_config() = fixture;
    }

    // ---- damaged database files (SQLite) -----------------------------------

    // A registry file that is empty or damaged is not replaced by an empty
    // registry: the start stops, naming the file as damaged and what to do,
    // and the file stays as it was.
    void damagedRegistryStopsTheStart_data() { damages(); }
    void damagedRegistryStopsTheStart()
    {
        if (testenv::is_postgres())
            QSKIP("SQLite files");
        QFETCH(int, how);
        QFETCH(QString, said);
        const DbConfig fixture = db_config();
        writeIni(fixture);
        const QString file = fixtures::damage_database(QStringLiteral("sqldb"), fixtures::Damage(how),
                                                       QStringLiteral("erpdb"));
        const QByteArray bytes = fixtures::read_file(file);
        const QDateTime changed = QFileInfo(file).lastModified();
        testenv::ExpectSqlFailures failing;
        begin_start();
        login d;
        QString error;
        QVERIFY(!wait_for_registry(&error));
        QVERIFY2(error.contains(QStringLiteral("数据库文件“%1”已损坏").arg(QDir::toNativeSeparators(file))),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("备份")) && error.contains(said), qPrintable(error));
        QCOMPARE(d.findChild<QComboBox *>("comboBox")->count(), 0);
        QCOMPARE(fixtures::read_file(file), bytes);
        QCOMPARE(QFileInfo(file).lastModified(), changed);
        QVERIFY(!QFileInfo::exists(fixture.sqliteFile(QStringLiteral("kovra"))));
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

    // A server that takes connections and never answers, met by the login
    // after a start that went well. Opening the dialog tries one connection
    // for one bound and says in one message that the server, named, does not
    // answer (nothing of a window: none is open); 确定 tries once more and
    // says the same, never that the company's name is wrong. A login whose
    // company connection meets such a server says the same of it.
    void loginAgainstAServerThatNeverAnswers_data()
    {
        QTest::addColumn<bool>("listRead");  // the company list was read before the server fell silent
        QTest::newRow("opening the login") << false;
        QTest::newRow("the company's connection") << true;
    }
    void loginAgainstAServerThatNeverAnswers()
    {
        if (!testenv::is_postgres())
            QSKIP("a server");
        QFETCH(bool, listRead);
        const DbConfig fixture = db_config();
        fixtures::Proxy proxy(fixture.host, fixture.port);
        QVERIFY(proxy.ok());
        DbConfig silent = fixture;
        silent.port = proxy.port();
        writeIni(silent);
        begin_start();
        QString error;
        QVERIFY2(wait_for_registry(&error), qPrintable(error));
        const QString server = QStringLiteral("%1:%2").arg(silent.host).arg(silent.port);
        testenv::ExpectSqlFailures failing;
        testenv::Answerer answers;
        std::unique_ptr<login> d;
        if (listRead) {
            d = std::make_unique<login>();
            QCOMPARE(d->findChild<QComboBox *>("comboBox")->count(), 2);
        } else {
            testenv::Environment::closeConnections();
        }
        proxy.answerNothing = true;
        const int taken = proxy.taken;
        if (!listRead) {
            d = std::make_unique<login>();
            QCOMPARE(proxy.taken.load(), taken + 1);
            QCOMPARE(answers.messages.size(), 1);
            const QString text = answers.lastText();
            QVERIFY2(text.startsWith(QStringLiteral("无法读取账套列表：数据库服务器没有回应")) && text.contains(server),
                     qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("窗口中的内容仍保留")), qPrintable(text));
            answers.clear();
        }
        type(*d, QStringLiteral("admin"), QStringLiteral("secret"));
        const int beforeLogin = proxy.taken;
        QVERIFY(!d->try_login());
        QCOMPARE(proxy.taken.load(), beforeLogin + 1);
        QCOMPARE(answers.messages.size(), 1);
        const QString text = answers.lastText();
        QVERIFY2(text.contains(QStringLiteral("数据库服务器没有回应")) && text.contains(server), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("数据库名称不正确")), qPrintable(text));
        QVERIFY(!defaultOpen());
        d.reset();
        testenv::Environment::closeConnections();
        db_config() = fixture;
    }
};

TOVAN_TEST_MAIN(tst_login)
#include "tst_login.moc"
