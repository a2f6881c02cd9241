// A shared server that ends the program's session, refuses connections,
// holds a lock or stops answering, while a delivery-note window holds unsaved
// lines: once the server is back the next action works (nothing prepared on
// a dead session is used again); while it cannot be reached every action
// says so and no price, number or list is made up; a wait ends after the
// bound with a message, the busy cursor showing meanwhile; and a save after
// all that stores the lines exactly once.
#include "note_window_fixture.h"
#include "proxy.h"
#include "server_faults.h"
#include "workstation.h"

#include "app/dispatch.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "waits/waits.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "purchasing/inventory.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

using namespace fixtures;

namespace {

// The bound on waiting while these tests run (the program's is 10 s).
constexpr int kBound = 2000;

} // namespace

class tst_server : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

    static void checkUnsavedLineKept(sell *w)
    {
        QTableView *t = w->form()->tableWidget;
        QCOMPARE(t->model()->rowCount(), 1);
        QCOMPARE(cell(t, 0, 0), QStringLiteral("10"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("2.00"));
        QVERIFY(w->hasUnsaved());
        QCOMPARE(w->document().number, QStringLiteral("shd20260305-1-3"));
    }
    static bool onServer() { return testenv::is_postgres(); }

private slots:
    void initTestCase() { Backend::setWaitBound(kBound); }

    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        note_window::add_company_rows();
        add_sell_line(QStringLiteral("shd20260305-2-1"), QStringLiteral("2026-03-05"), 2, 11, 1, 3);
    }
    void cleanup() { session.reset(); }

    // A server named by its host name whose look-up hangs (a resolver that
    // does not answer): opening a connection gives up at the connect bound,
    // the busy dialog up meanwhile, and says why in Chinese, naming the name.
    // A name found opens as ever.
    void nameLookedUpWithinTheBound()
    {
        if (!onServer())
            QSKIP("a server's name");
        // (Shared with the look-up, which outlives the test on its thread.)
        const auto released = std::make_shared<std::atomic<bool>>(false);
        set_name_lookup([released](const QByteArray &name) {
            if (name != "tovan-db.test")
                return QList<QByteArray>{"127.0.0.1"};
            for (int i = 0; i < 600 && !*released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return QList<QByteArray>();
        });
        const DbConfig fixture = db_config();
        const auto restore = qScopeGuard([&] {
            *released = true;
            set_name_lookup(nullptr);
            db_config() = fixture;
        });
        db_config().host = QStringLiteral("tovan-db.test");
        answers().progresses.clear();
        QString why;
        QElapsedTimer waited;
        waited.start();
        {
            testenv::ExpectSqlFailures failing;
            TemporaryConnection c;
            QVERIFY(!configure_and_open(c.db(), QStringLiteral("acme"), &why));
        }
        QVERIFY2(waited.elapsed() < Backend::connectBound() + 1500, qPrintable(QString::number(waited.elapsed())));
        QVERIFY2(why.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("“tovan-db.test”")), qPrintable(why));
        QCOMPARE(answers().progresses.size(), 1);
        sql::action::end();
        db_config().host = QStringLiteral("localhost");
        TemporaryConnection found;
        QVERIFY2(configure_and_open(found.db(), QStringLiteral("acme"), &why), qPrintable(why));
    }

    // A server named by its host name is reached at each of its addresses in
    // turn, as libpq reaches it, within the one connect bound: an address
    // where nothing listens (an IPv6 address first, the server on IPv4 only)
    // or nothing answers (a firewall that drops the connection) leaves the
    // next its turn, and the connection opens there and works. When none
    // takes it, the message names the server as ever and says why at each.
    void nameReachedAtEachAddress_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the first refuses") << QStringList{"127.0.0.2", "127.0.0.1"} << true;
        QTest::newRow("the first drops the connection") << QStringList{"127.0.0.3", "127.0.0.1"} << true;
        QTest::newRow("every one refuses") << QStringList{"127.0.0.2", "127.0.0.4"} << false;
    }
    void nameReachedAtEachAddress()
    {
        if (!onServer())
            QSKIP("a server's name");
        QFETCH(QStringList, addresses);
        QFETCH(bool, opens);
        const DbConfig fixture = db_config();
        DroppingAddress firewall("127.0.0.3", fixture.port);
        QVERIFY(firewall.ok());
        set_name_lookup([addresses](const QByteArray &) {
            QList<QByteArray> found;
            for (const QString &a : addresses)
                found << a.toLatin1();
            return found;
        });
        const auto restore = qScopeGuard([&] {
            set_name_lookup(nullptr);
            db_config() = fixture;
        });
        db_config().host = QStringLiteral("tovan-db.test");
        QString why;
        QElapsedTimer waited;
        waited.start();
        testenv::ExpectSqlFailures failing;
        TemporaryConnection c;
        QCOMPARE(configure_and_open(c.db(), QStringLiteral("acme"), &why), opens);
        QVERIFY2(waited.elapsed() < Backend::connectBound() + 500, qPrintable(QString::number(waited.elapsed())));
        if (opens) {
            QCOMPARE(sql::value(QStringLiteral("select count(*) from customer where customer_id=1"), {}, &why, c.db())
                         .value_or(QVariant())
                         .toInt(),
                     1);
            return;
        }
        QCOMPARE(why.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("无法连接数据库服务器 tovan-db.test:%1（服务器未启动、地址或端口不对，或网络不通）。")
                     .arg(fixture.port));
        for (const QString &a : addresses)
            QVERIFY2(why.contains(QStringLiteral("\"%1\", port %2").arg(a).arg(fixture.port)), qPrintable(why));
    }

    // After the server ended the program's session (a restart, an
    // administrator), the next action simply works: its statement is sent
    // again on a new session, and what was prepared on the old one (the
    // price proposal, the note list, the save's inserts, the operation log)
    // is prepared anew. Nothing is said, nothing fails.
    void workGoesOnAfterALostSession_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("before a save") << "save";
        QTest::newRow("between a price proposal and the next line") << "price";
        QTest::newRow("before 新增") << "new";
        QTest::newRow("before a 查询") << "query";
        QTest::newRow("before opening a window") << "open";
    }
    void workGoesOnAfterALostSession()
    {
        if (!onServer())
            QSKIP("a server session");
        QFETCH(QString, moment);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);

        endOwnSession(admin);
        if (moment == "save") {
            QVERIFY(w->save());
            QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(note_window::lines("shd20260305-1-3"), 1);
        } else if (moment == "price") {
            QVERIFY(w->pickGoods(QStringLiteral("11-梨-个")));
            QCOMPARE(w->form()->lineEdit_6->text(), QStringLiteral("7.50"));
            w->form()->lineEdit_3->setText(QStringLiteral("3"));
            w->add_line();
            QVERIFY(w->save());
            QCOMPARE(count("select count(*) from sell where sell_no='shd20260305-1-3' and food_id=11 and price=7.5"), 1);
            QCOMPARE(note_window::lines("shd20260305-1-3"), 2);
        } else if (moment == "new") {
            note_window::start_note(w.get(), QStringLiteral("2-西城食堂"));  // the unsaved line is given up when asked
            QCOMPARE(w->document().number, QStringLiteral("shd20260305-2-2"));
            QCOMPARE(cell(w->form()->tableWidget_2, 0, 0), QStringLiteral("shd20260305-2-2"));
        } else if (moment == "query") {
            w->query_notes();
            QCOMPARE(column(w->form()->tableWidget_2, 0),
                     (QStringList{"shd20260305-1-1", "shd20260305-1-2", "shd20260305-2-1", ""}));
            QCOMPARE(w->form()->tableWidget->model()->rowCount(), 0);  // given up when asked
        } else if (moment == "open") {
            QWidget owner;
            QWidget *opened = open_entry(*find_entry(menu_entries(), QStringLiteral("送货录入|查询|打印")), &owner);
            QVERIFY(opened);
            QCOMPARE(opened->findChild<QComboBox *>(QStringLiteral("comboBox_2"))->findText(QStringLiteral("2-西城食堂")), 2);
            // Its operation-log row was written as well.
            QCOMPARE(count("select count(*) from operator where operator='送货单'"), 2);
        }
        for (const testenv::Message &m : answers().messages)
            QVERIFY2(!m.text.contains(QStringLiteral("失败")), qPrintable(m.text));
        QCOMPARE(testenv::sql_failures(), 0);
    }

    // While the server cannot be reached every action says so, in Chinese,
    // and stops: no price, no number, no list is made of the failed read,
    // the unsaved line stays, nothing is stored. Once the server is back, 保存
    // stores the line exactly once.
    void unreachableServerIsSaid_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("start");
        QTest::newRow("save") << "save" << "保存提示" << "保存失败，本单未写入：";
        QTest::newRow("price proposal") << "price" << "错误提示" << "读取价格失败，未填入商品：";
        QTest::newRow("新增") << "new" << "错误提示" << "新增失败，未生成单号：";
        QTest::newRow("查询") << "query" << "错误提示" << "查询失败：";
        QTest::newRow("刷新") << "refresh" << "错误提示" << "刷新失败，列表未更新：";
        QTest::newRow("opening a window") << "open" << "错误提示" << "无法打开窗口“送货录入|查询|打印”：";
    }
    void unreachableServerIsSaid()
    {
        if (!onServer())
            QSKIP("a server");
        QFETCH(QString, moment);
        QFETCH(QString, title);
        QFETCH(QString, start);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        const QStringList listed = column(w->form()->tableWidget_2, 0);
        const int goodsItems = w->form()->comboBox_3->count();
        const int logged = count("select count(*) from operator");
        {
            testenv::ExpectSqlFailures failing;
            Unreachable server(admin);
            QVERIFY(server.ok());
            QWidget owner;
            if (moment == "save") {
                QVERIFY(!w->save());
            } else if (moment == "price") {
                QVERIFY(!w->pickGoods(QStringLiteral("11-梨-个")));
                QCOMPARE(w->form()->lineEdit_6->text(), QString());
                QCOMPARE(w->form()->lineEdit_5->text(), QString());
            } else if (moment == "new") {
                note_window::start_note(w.get(), QStringLiteral("2-西城食堂"));
            } else if (moment == "query") {
                w->query_notes();
            } else if (moment == "refresh") {
                QVERIFY(!w->refillLists());
                QCOMPARE(w->form()->comboBox_3->count(), goodsItems);
            } else if (moment == "open") {
                QVERIFY(!open_entry(*find_entry(menu_entries(), QStringLiteral("送货录入|查询|打印")), &owner));
                QVERIFY(owner.findChildren<sell *>().isEmpty());
            }
            QVERIFY(!answers().messages.isEmpty());
            const testenv::Message said = answers().messages.last();
            QCOMPARE(said.title, title);
            QVERIFY2(said.text.startsWith(start + QStringLiteral("无法连接数据库服务器")), qPrintable(said.text));
            checkUnsavedLineKept(w.get());
            QCOMPARE(column(w->form()->tableWidget_2, 0), listed);
            // The next action says so again.
            answers().clear();
            QVERIFY(!w->save());
            QVERIFY2(answers().lastText().contains(QStringLiteral("无法连接数据库服务器")), qPrintable(answers().lastText()));
        }
        // The server is back: nothing was stored meanwhile, and 保存 stores the line once.
        QCOMPARE(note_window::lines("shd20260305-1-3"), 0);
        QCOMPARE(count("select count(*) from operator"), logged);
        answers().clear();
        QVERIFY(w->pickGoods(QStringLiteral("11-梨-个")));
        QCOMPARE(w->form()->lineEdit_6->text(), QStringLiteral("7.50"));
        QVERIFY(w->save());
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines("shd20260305-1-3"), 1);
    }

    // A note whose lines cannot be read is neither previewed nor printed
    // empty: the user is told.
    void printingWithoutTheServer_data()
    {
        QTest::addColumn<bool>("print");
        QTest::newRow("预览") << false;
        QTest::newRow("打印") << true;
    }
    void printingWithoutTheServer()
    {
        if (!onServer())
            QSKIP("a server");
        QFETCH(bool, print);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        sell w;
        w.query_notes();
        tick(w.form()->tableWidget_2, 0, w.noteColumn(DocumentWindow::NoteRole::Check));
        answers().previewPdf = QDir::current().filePath(QStringLiteral("preview.pdf"));
        answers().saveNames << QDir::current().filePath(QStringLiteral("printed.pdf"));
        testenv::ExpectSqlFailures failing;
        Unreachable server(admin);
        QVERIFY(server.ok());
        if (print)
            w.printTicked();
        else
            w.preview();
        QCOMPARE(answers().previews, 0);
        QVERIFY(!QFile::exists(QStringLiteral("preview.pdf")) && !QFile::exists(QStringLiteral("printed.pdf")));
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QVERIFY2(answers().lastText().startsWith((print ? QStringLiteral("打印失败，未打印任何单据：")
                                                        : QStringLiteral("预览失败："))
                                                 + QStringLiteral("无法连接数据库服务器")),
                 qPrintable(answers().lastText()));
    }

    // Every window of the menus that reads what it shows is not opened while
    // the server cannot be reached, and says why; none shows lists read
    // before, none writes an operation-log row later.
    void noWindowOpensWithoutTheServer()
    {
        if (!onServer())
            QSKIP("a server");
        ServerAdmin admin;
        QVERIFY(admin.ok());
        testenv::ExpectSqlFailures failing;
        Unreachable server(admin);
        QVERIFY(server.ok());
        // Windows that read nothing until asked open as usual.
        const QStringList readNothing{QStringLiteral("修改密码"), QStringLiteral("操作日志"), QStringLiteral("注册账套")};
        QWidget owner;
        for (const DispatchEntry &e : menu_entries()) {
            if (!e.factory)
                continue;
            answers().clear();
            QWidget *w = open_entry(e, &owner);
            if (readNothing.contains(e.text)) {
                QVERIFY2(w, qPrintable(e.text));
                delete w;
                continue;
            }
            QVERIFY2(!w, qPrintable(e.text));
            QCOMPARE(answers().messages.size(), 1);
            QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
            QVERIFY2(answers().lastText().startsWith(QStringLiteral("无法打开窗口“%1”：无法连接数据库服务器").arg(e.text)),
                     qPrintable(answers().lastText()));
        }
        QVERIFY(owner.findChildren<QMainWindow *>().isEmpty());
    }

    // Elsewhere too a read that fails is said and stops the action: the
    // count that says whether the user is the administrator, a setting, a
    // goods item of a stock gain and its day price, the operation log, a
    // party's quotations, the goods found by a search.
    void failedReadsAreSaidNotGuessed_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("start");
        QTest::newRow("用户管理 添加") << "user_edit" << "无法读取用户表：";
        QTest::newRow("系统设置 确定") << "baseset" << "保存设置失败：";
        QTest::newRow("盈亏 添加") << "inventory" << "读取商品失败，未添加：";
        QTest::newRow("操作日志 查询") << "rizhi" << "查询失败：";
        QTest::newRow("客户报价 客户") << "customer_price" << "查询失败：";
        QTest::newRow("商品 搜索") << "goods" << "查询失败：";
    }
    void failedReadsAreSaidNotGuessed()
    {
        if (!onServer())
            QSKIP("a server");
        QFETCH(QString, window);
        QFETCH(QString, start);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        QWidget owner;
        const DispatchEntry *entry = nullptr;
        for (const DispatchEntry &e : menu_entries())
            if (e.windowClass == window)
                entry = &e;
        QVERIFY(entry);
        QWidget *w = open_entry(*entry, &owner);
        QVERIFY(w);
        answers().clear();
        {
            testenv::ExpectSqlFailures failing;
            Unreachable server(admin);
            QVERIFY(server.ok());
            if (window == "user_edit") {
                type(w, QStringLiteral("lineEdit"), QStringLiteral("bob"));
                click(w, QStringLiteral("pushButton"));
            } else if (window == "baseset") {
                click(w, QStringLiteral("pushButton"));
            } else if (window == "inventory") {
                QVERIFY(static_cast<inventory *>(w)->pick_goods(QStringLiteral("11-梨-个")));
                type(w, QStringLiteral("lineEdit_4"), QStringLiteral("2"));
                QVERIFY(!static_cast<inventory *>(w)->add_row());
                QCOMPARE(list_view(w)->model()->rowCount(), 0);
            } else if (window == "rizhi") {
                click(w, QStringLiteral("pushButton"));
            } else if (window == "customer_price") {
                child<QComboBox>(w, "comboBox")->setCurrentIndex(1);
                QCOMPARE(child<QComboBox>(w, "comboBox")->currentIndex(), 0);
            } else if (window == "goods") {
                type(w, QStringLiteral("lineEdit_3"), QStringLiteral("梨"));
            }
            QVERIFY(!answers().messages.isEmpty());
            QVERIFY2(answers().lastText().startsWith(start + QStringLiteral("无法连接数据库服务器")),
                     qPrintable(answers().lastText()));
        }
        QCOMPARE(count("select count(*) from login where name='bob'"), 0);
    }

    // The session ends in the middle of a 300-line save (between its
    // batches): nothing of it is stored, the user is told, the lines stay;
    // the next 保存 stores all 300 exactly once.
    void sessionEndsInTheMiddleOfASave()
    {
        if (!onServer())
            QSKIP("a server session");
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        for (int quantity = 101; quantity <= 399; ++quantity)
            QVERIFY(note_window::enter_line(w.get(), QStringLiteral("10-苹果-斤"), QString::number(quantity)));
        // The 151st line (in the second batch of 100) ends its own session.
        OtherWorkstation other;
        QVERIFY(other.exec("create function end_own_session() returns trigger language plpgsql as $$ "
                           "begin perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(5); return new; end $$"));
        QVERIFY(other.exec("create trigger end_own_session before insert on sell for each row "
                           "when (new.quantity=250) execute function end_own_session()"));
        answers().clear();
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(!w->save());
        }
        QCOMPARE(answers().lastTitle(), QStringLiteral("保存提示"));
        QVERIFY2(answers().lastText().startsWith(QStringLiteral("保存失败，本单未写入：无法连接数据库服务器")),
                 qPrintable(answers().lastText()));
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), 300);
        QVERIFY(w->hasUnsaved());
        QVERIFY(other.exec("drop trigger end_own_session on sell"));
        QCOMPARE(note_window::lines("shd20260305-1-3"), 0);
        answers().clear();
        QVERIFY(w->save());
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(note_window::lines("shd20260305-1-3"), 300);
        QCOMPARE(count("select count(distinct quantity) from sell where sell_no='shd20260305-1-3'"), 300);
    }

    // A list read that breaks part-way (the session ended while the rows
    // streamed in) is no list: the goods window's search says it failed and
    // the list shown before stays, instead of the rows that came before the
    // break; the delivery-note window's 刷新 likewise.
    void readBrokenPartWay()
    {
        if (!onServer())
            QSKIP("rows that stream from a server");
        fixtures::exec(QStringLiteral("insert into food_info (food_id,food_name,unit,customer_price) "
                                      "select g,'货'||g,'个',1 from generate_series(100,3099) g"));
        auto note = note_window::with_unsaved_line(answers());
        QVERIFY(note);
        const int goodsItems = note->form()->comboBox_3->count();
        QWidget owner;
        const DispatchEntry *entry = nullptr;
        for (const DispatchEntry &e : menu_entries())
            if (e.windowClass == QLatin1String("goods"))
                entry = &e;
        QVERIFY(entry);
        QWidget *goods = open_entry(*entry, &owner);
        QVERIFY(goods);
        const int listed = list_view(goods)->model()->rowCount();
        QCOMPARE(listed, 3002);
        // The goods table read through a view that ends the reading session
        // at the 1,500th goods item.
        OtherWorkstation other;
        QVERIFY(other.exec("alter table food_info rename to food_info_rows"));
        QVERIFY(other.exec("create function break_at(code integer) returns boolean language plpgsql as $$ "
                           "begin if code = 1600 then perform pg_terminate_backend(pg_backend_pid()); end if; "
                           "return true; end $$"));
        QVERIFY(other.exec("create view food_info as select * from food_info_rows where break_at(food_id)"));
        {
            testenv::ExpectSqlFailures failing;
            answers().clear();
            type(goods, QStringLiteral("lineEdit_3"), QStringLiteral("货1"));
            QVERIFY(!answers().messages.isEmpty());
            QVERIFY2(answers().lastText().startsWith(QStringLiteral("查询失败：")), qPrintable(answers().lastText()));
            QCOMPARE(list_view(goods)->model()->rowCount(), listed);
            answers().clear();
            QVERIFY(!note->refillLists());
            QCOMPARE(answers().messages.size(), 1);
            QVERIFY2(answers().lastText().startsWith(QStringLiteral("刷新失败，列表未更新：")),
                     qPrintable(answers().lastText()));
            QCOMPARE(note->form()->comboBox_3->count(), goodsItems);
        }
        checkUnsavedLineKept(note.get());
        QVERIFY(other.exec("drop view food_info"));
        QVERIFY(other.exec("alter table food_info_rows rename to food_info"));
        answers().clear();
        type(goods, QStringLiteral("lineEdit_3"), QStringLiteral("货10"));
        QCOMPARE(answers().messages.size(), 0);
        QCOMPARE(list_view(goods)->model()->rowCount(), 110);  // 货100…货109, 货1000…货1099
    }

    // A transaction whose session was lost between two of its statements
    // (noticed elsewhere, the connection already opened anew by QtSql): its
    // next statement and its commit fail instead of running on the new
    // session outside any transaction; nothing of it is stored. Ended by
    // its commit or rolled back, it leaves the connection to the next
    // transaction.
    void transactionNeverGoesOnInANewSession_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }
    void transactionNeverGoesOnInANewSession()
    {
        if (!onServer())
            QSKIP("a server session");
        QFETCH(bool, committed);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        testenv::ExpectSqlFailures failing;
        QString error;
        {
            sql::Transaction tx;
            QVERIFY(tx.ok());
            QVERIFY(sql::exec(QStringLiteral("insert into company (name) values (?)"), {QStringLiteral("甲")}));
            endOwnSession(admin);
            QSqlQuery plain;
            QVERIFY(!plain.exec(QStringLiteral("select 1")));
            QVERIFY(QSqlDatabase::database().isOpen());  // opened anew, by QtSql
            // (A statement not prepared before: it would simply run on the new session.)
            QVERIFY(!sql::exec(QStringLiteral("insert into company (name) values ('乙')"), {}, &error));
            QVERIFY2(error.startsWith(QStringLiteral("无法连接数据库服务器")), qPrintable(error));
            if (committed)
                QVERIFY(!tx.commit(&error));
        }
        QCOMPARE(count("select count(*) from company where name in ('甲','乙')"), 0);
        QVERIFY2(sql::transact([](QString *e) {
            return sql::exec(QStringLiteral("insert into company (name) values ('丙')"), {}, e);
        }, &error), qPrintable(error));
        QCOMPARE(count("select count(*) from company where name='丙'"), 1);
    }

    // A write on a session opened anew after the server ended the last one:
    // the check that the database is still the one opened runs on the
    // connection's worker, and nothing there asks QtSql for a connection of
    // the GUI thread (it would warn that the connection does not belong to
    // the calling thread).
    void writeAfterReconnectionStaysOnItsThread()
    {
        if (!onServer())
            QSKIP("a server session");
        ServerAdmin admin;
        QVERIFY(admin.ok());
        const int warnings = testenv::connection_thread_warnings();
        endOwnSession(admin);
        QString error;
        {
            testenv::ExpectSqlFailures failing;  // (the first statement may meet the ended session)
            sql::exec(QStringLiteral("insert into company (name) values (?)"), {QStringLiteral("丁")}, &error);
            QTest::qSleep(Backend::reconnectPause());
        }
        QVERIFY2(sql::transact([](QString *e) {
            return sql::exec(QStringLiteral("insert into company (name) values (?)"), {QStringLiteral("戊")}, e);
        }, &error), qPrintable(error));
        QCOMPARE(testenv::connection_thread_warnings(), warnings);
    }

    // Another workstation holds a lock the save needs (a table lock on the
    // server, the write lock of the file on SQLite) far longer than the
    // bound: the save gives up near the bound (the watch, asking the server
    // meanwhile, finds it waiting on the lock and leaves the bound to the
    // server), the busy cursor showing while it waits, says that another
    // workstation holds the data, stores nothing and keeps the lines; once
    // the lock is gone 保存 stores them once.
    void lockHeldElsewhere()
    {
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        OtherWorkstation other;
        QVERIFY(other.ok());
        qint64 waited;
        int cursor;
        {
            sql::Transaction holding(other.db());
            QVERIFY(holding.ok());
            if (onServer())
                QVERIFY(other.exec("lock table sell in exclusive mode"));
            testenv::ExpectSqlFailures failing;
            CursorLook look(kBound / 2);
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!w->save());
            waited = timer.elapsed();
            cursor = look.shape();
        }
        // The lock's bound, once (two bounds would be 3.6 s and more), with room for a busy machine.
        QVERIFY2(waited >= kBound * 9 / 10 && waited < kBound * 7 / 4, qPrintable(QString::number(waited)));
        QCOMPARE(cursor, int(Qt::WaitCursor));
        QCOMPARE(answers().lastTitle(), QStringLiteral("保存提示"));
        QVERIFY2(answers().lastText().startsWith(
                     QStringLiteral("保存失败，本单未写入：等待超过2秒仍未完成：所需的数据正被其他工作站使用")),
                 qPrintable(answers().lastText()));
        checkUnsavedLineKept(w.get());
        QCOMPARE(note_window::lines("shd20260305-1-3"), 0);
        answers().clear();
        QVERIFY(w->save());
        QCOMPARE(note_window::lines("shd20260305-1-3"), 1);
    }

    // The server takes the statement but answers nothing (its process
    // stopped before it read the statement: the server says the session is
    // idle): the action gives up within the bound, the busy cursor showing
    // meanwhile, says that the server did not answer and makes nothing up;
    // the next action works on a new session.
    void serverThatStopsAnswering_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("price proposal") << "price";
        QTest::newRow("save") << "save";
    }
    void serverThatStopsAnswering()
    {
        if (!onServer())
            QSKIP("a server");
        const QString host = db_config().host;
        if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost"))
            QSKIP("the server runs elsewhere");
        QFETCH(QString, moment);
        auto w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        qint64 waited;
        int cursor;
        bool done;
        {
            Paused paused(ownSession(), kBound * 4);
            if (!paused.ok())
                QSKIP("the server's processes cannot be stopped from here");
            testenv::ExpectSqlFailures failing;
            CursorLook look(kBound / 4);  // (the watch gives up at half the bound)
            QElapsedTimer timer;
            timer.start();
            done = moment == "price" ? w->pickGoods(QStringLiteral("11-梨-个")) : w->save();
            waited = timer.elapsed();
            cursor = look.shape();
        }
        QVERIFY(!done);
        // Given up at the watch's bound (about 0.9 of it here), well before the server goes on (four bounds).
        QVERIFY2(waited >= kBound / 2 && waited < kBound * 2, qPrintable(QString::number(waited)));
        QCOMPARE(cursor, int(Qt::WaitCursor));
        QVERIFY2(answers().lastText().contains(QStringLiteral("数据库服务器没有回应")), qPrintable(answers().lastText()));
        QCOMPARE(w->form()->lineEdit_6->text(), QString());
        checkUnsavedLineKept(w.get());
        answers().clear();
        QVERIFY(w->pickGoods(QStringLiteral("11-梨-个")));
        QCOMPARE(w->form()->lineEdit_6->text(), QStringLiteral("7.50"));
        w->form()->lineEdit_3->setText(QStringLiteral("1"));
        w->add_line();
        QVERIFY(w->save());
        QCOMPARE(note_window::lines("shd20260305-1-3"), 2);
    }
};

TOVAN_TEST_MAIN(tst_server)
#include "tst_server.moc"
