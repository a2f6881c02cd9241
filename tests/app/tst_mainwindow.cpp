// The main window: menus, dispatcher and panel tables, home panel states,
// status bar, settings values and the help launcher.
#include "fixtures.h"
#include "statements.h"
#include "testenv.h"

#include "admin/rizhi.h"
#include "app/dispatch.h"
#include "process/process.h"
#include "app/vemo.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

class tst_mainwindow : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;

    // Returns the first QAction anywhere under w whose text matches exactly, or nullptr when none
    // does; the tests call trigger() on the result directly, so each text they pass must name an
    // action that exists on the form.
    static QAction *action(vemo &w, const QString &text)
    {
        for (QAction *a : w.findChildren<QAction *>())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Collects the texts of the tool buttons in frame_2 that were not explicitly hidden. It uses
    // isHidden because the window is never shown, so isVisible would be false for all of them. The
    // texts are sorted so a comparison does not depend on child order.
    static QStringList visibleToolTexts(vemo &w)
    {
        QStringList texts;
        for (QToolButton *b : w.findChild<QFrame *>("frame_2")->findChildren<QToolButton *>())
            if (!b->isHidden())
                texts << b->text();
        texts.sort();
        return texts;
    }

private slots:
    // Each test function gets a fresh Session. The blanks in the user name are checked later in
    // statusBarAndSettings, where the status bar must show "[ admin ]" unchanged.
    void init()
    {
        session = std::make_unique<fixtures::Session>();
        QVERIFY2(session->ok(), qPrintable(session->error()));
        // Logged in again as a user name typed with blanks around it.
        QVERIFY(session->env.login(QStringLiteral("acme"), QStringLiteral(" admin ")));
    }
    // Dropping the session here means no fixture state carries over from one test function to the
    // next.
    void cleanup() { session.reset(); }

    void menusInOrder()
    {
        vemo w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tovan进销存系统"));
        QStringList titles;
        QStringList items;
        // Flattens every menu into one list: separators become "-" and the end of each menu
        // becomes "|". Some item texts themselves contain "|", which is why the markers are
        // filtered out below by exact equality only.
        for (QAction *m : w.menuBar()->actions()) {
            titles << m->text();
            for (QAction *a : m->menu()->actions())
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
            items << QStringLiteral("|");
        }
        QCOMPARE(titles, (QStringList{"基础资料(B)", "采购单据(C)", "送货单据(R)", "盈亏单据(Q)", "管理报表(P)",
                                      "商品报价(R)", "临时单据(L)", "财务结算(W)", "其他设置(T)", "帮助文档(H)"}));
        QCOMPARE(items.join(' '),
                 QStringLiteral("- 客户档案 供应商档案 - 修改密码 用户管理 商品资料 - 操作日志 | 采购录入|查询|打印 | "
                                "送货录入|查询|打印 | 盈亏录入|查询 | 商品统计 毛利统计 采购明细 - 订单统计 | 客户报价 供应商报价 | "
                                "临时送货单 临时采购单 加急送货单 | 应收账款 应付账款 | 系统设置 送货单标题 送货单抬头 | 帮助文档 注册账套 |"));
        // Every menu item has a dispatcher entry, and the tables hold exactly the texts of the menus and panel.
        QStringList menuTexts;
        for (const QString &t : items)
            if (t != "-" && t != "|")
                menuTexts << t;
        QStringList entryTexts;
        for (const DispatchEntry &e : menu_entries())
            entryTexts << e.text;
        // The menus hold 25 items. A size of 25 together with equal sets means one dispatcher
        // entry per menu item, with no duplicate and none missing.
        QCOMPARE(entryTexts.size(), 25);
        QCOMPARE(QSet<QString>(entryTexts.begin(), entryTexts.end()), QSet<QString>(menuTexts.begin(), menuTexts.end()));
        QStringList panelTexts;
        for (const DispatchEntry &e : panel_entries())
            panelTexts << e.text;
        QCOMPARE(panelTexts, (QStringList{"客户档案", "供应商", "用户管理", "商品明细", "商品统计", "盈亏登记", "采购单据",
                                          "送货单据", "毛利统计", "采购明细"}));
        // Normal size exactly for these four.
        QStringList normal;
        for (const DispatchEntry &e : menu_entries())
            if (e.mode == ShowMode::Normal)
                normal << e.text;
        QCOMPARE(normal, (QStringList{"修改密码", "用户管理", "注册账套", "系统设置"}));
        // 员工资料 and 客户类别 are actions of the form, but they appear in none of the menu lists
        // compared above.
        QVERIFY(action(w, QStringLiteral("员工资料")));
        QVERIFY(action(w, QStringLiteral("客户类别")));
    }

    // Each trigger builds a new log window. WA_DeleteOnClose turns close() into a posted deferred
    // delete, and sendPostedEvents runs it without an event loop, so the count drops from 2 to 1.
    void dispatcherOpensWindows()
    {
        vemo w;
        action(w, QStringLiteral("操作日志"))->trigger();
        action(w, QStringLiteral("操作日志"))->trigger();
        const QList<rizhi *> logs = w.findChildren<rizhi *>();
        QCOMPARE(logs.size(), 2);  // a new window per trigger
        QVERIFY(logs.first()->isWindow());
        QVERIFY(logs.first()->windowState() & Qt::WindowMaximized);
        QVERIFY(logs.first()->testAttribute(Qt::WA_DeleteOnClose));
        logs.first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.findChildren<rizhi *>().size(), 1);  // closed windows are deleted

        // Actions of the form that stand in no menu open nothing.
        const int before = w.findChildren<QMainWindow *>().size();
        // These form-only actions are counted through QMainWindow children; an equal count before
        // and after means no window was created.
        action(w, QStringLiteral("员工资料"))->trigger();
        action(w, QStringLiteral("资金审核"))->trigger();
        QCOMPARE(w.findChildren<QMainWindow *>().size(), before);
    }

    // Each row gives the menu text, the home-panel button text, the class name (also used as the
    // objectName) of the opened window, its expected title, and the word written to the operator
    // log table.
    void stockAndReportWindowsOpen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("panelText");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("logWord");
        QTest::newRow("stock gain/loss") << "盈亏录入|查询" << "盈亏登记" << "inventory" << "盈亏录入/查询" << "盈亏单";
        QTest::newRow("stock statistics") << "商品统计" << "商品统计" << "erp" << "商品统计" << "商品统计";
        QTest::newRow("gross profit") << "毛利统计" << "毛利统计" << "profit" << "毛利查询" << "毛利统计";
        QTest::newRow("purchase details") << "采购明细" << "采购明细" << "purchar_info" << "采购明细" << "采购明细统计";
    }
    void stockAndReportWindowsOpen()
    {
        QFETCH(QString, text);
        QFETCH(QString, panelText);
        QFETCH(QString, windowClass);
        QFETCH(QString, title);
        QFETCH(QString, logWord);
        vemo w;
        // Searches again on every call and requires both the objectName and inherits() to match,
        // so only windows of the expected class are counted.
        const auto opened = [&] {
            QList<QMainWindow *> found;
            for (QMainWindow *m : w.findChildren<QMainWindow *>())
                if (m->objectName() == windowClass && m->inherits(qPrintable(windowClass)))
                    found << m;
            return found;
        };
        // From the menu ...
        action(w, text)->trigger();
        QCOMPARE(opened().size(), 1);
        QCOMPARE(opened().first()->windowTitle(), title);
        QVERIFY(opened().first()->windowState() & Qt::WindowMaximized);
        // ... and from the home panel, a new window each time.
        QAbstractButton *button = nullptr;
        // Limiting the search to buttons whose window() is w skips buttons inside the opened child
        // windows. Excluding hidden buttons picks the panel copy that is shown, and the last match
        // wins.
        for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
            if (b->text() == panelText && b->window() == &w && !b->isHidden())
                button = b;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened().size(), 2);
        // Two log rows are expected, one for the menu opening and one for the panel opening.
        QCOMPARE(sql::scalar("select count(*) from operator where operator=?", {logWord}).toInt(), 2);
    }

    // The Answerer records open requests instead of launching anything, and openSucceeds decides
    // the outcome. A successful open shows no message; a failed one shows the hint message checked
    // below.
    void helpLauncher()
    {
        testenv::Answerer &answers = session->answers;
        vemo w;
        answers.openSucceeds = true;
        action(w, QStringLiteral("帮助文档"))->trigger();
        QCOMPARE(answers.opened.size(), 1);
        QVERIFY(answers.opened.first().endsWith(QStringLiteral("/帮助文档.doc")));
        QVERIFY(answers.messages.isEmpty());
        answers.openSucceeds = false;
        action(w, QStringLiteral("帮助文档"))->trigger();
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("请打开程序文件内帮助文档！"));
    }

    // frame_2 starts with three visible buttons. Clicking pushButton twice still leaves only 采购单据,
    // so a second click does not toggle back. pushButton_3 leaves only 盈亏登记, and pushButton_8
    // restores all three.
    void homePanelStates()
    {
        vemo w;
        QCOMPARE(visibleToolTexts(w), (QStringList{"盈亏登记", "送货单据", "采购单据"}));
        auto *purchase = w.findChild<QPushButton *>("pushButton");
        QTest::mouseClick(purchase, Qt::LeftButton);
        QTest::mouseClick(purchase, Qt::LeftButton);
        QCOMPARE(visibleToolTexts(w), (QStringList{"采购单据"}));
        QTest::mouseClick(w.findChild<QPushButton *>("pushButton_3"), Qt::LeftButton);
        QCOMPARE(visibleToolTexts(w), (QStringList{"盈亏登记"}));
        QTest::mouseClick(w.findChild<QPushButton *>("pushButton_8"), Qt::LeftButton);
        QCOMPARE(visibleToolTexts(w), (QStringList{"盈亏登记", "送货单据", "采购单据"}));
        for (QLabel *l : w.findChild<QFrame *>("frame_2")->findChildren<QLabel *>())
            QVERIFY(l->isHidden());
        // Panel buttons open their windows: 用户管理 at normal size.
        QToolButton *users = nullptr;
        for (QToolButton *b : w.findChild<QFrame *>("frame_3")->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("用户管理"))
                users = b;
        QVERIFY(users);
        QTest::mouseClick(users, Qt::LeftButton);
        // The window is found by the objectName user_edit. Its unmaximized state matches 用户管理
        // being one of the four ShowMode::Normal entries checked in menusInOrder.
        QMainWindow *opened = nullptr;
        for (QMainWindow *m : w.findChildren<QMainWindow *>())
            if (m->objectName() == QStringLiteral("user_edit"))
                opened = m;
        QVERIFY(opened && opened->isVisible());
        QVERIFY(!(opened->windowState() & Qt::WindowMaximized));
        // The master-data buttons never change.
        QStringList master;
        // These texts are compared in child order without sorting, so the order of the frame_3
        // buttons matters here.
        for (QToolButton *b : w.findChild<QFrame *>("frame_3")->findChildren<QToolButton *>())
            master << b->text();
        QCOMPARE(master, (QStringList{"客户档案", "供应商", "用户管理", "商品明细"}));
    }

    // With no row, every setting is expected as zero or empty. With only day_add and price_add
    // set, order_set and fast_set come back as 客户编号 and 否 and the message is empty.
    void statusBarAndSettings_data()
    {
        QTest::addColumn<QString>("row");  // insert statement, or empty for no row
        QTest::addColumn<int>("dayAdd");
        QTest::addColumn<double>("priceAdd");
        QTest::addColumn<QString>("orderSet");
        QTest::addColumn<QString>("fastSet");
        QTest::addColumn<QString>("msg");
        QTest::newRow("no settings row") << "" << 0 << 0.0 << "" << "" << "";
        QTest::newRow("null columns") << "insert into set_other (day_add,price_add) values (-3,0.25)" << -3 << 0.25
                                      << "客户编号" << "否" << "";
        QTest::newRow("full row") << "insert into set_other (day_add,price_add,order_set,fast_set,msg) values "
                                     "(1,0.3,'客户简称','是','今日盘点')"
                                  << 1 << 0.3 << "客户简称" << "是" << "今日盘点";
    }
    void statusBarAndSettings()
    {
        QFETCH(QString, row);
        QFETCH(int, dayAdd);
        QFETCH(double, priceAdd);
        QFETCH(QString, orderSet);
        QFETCH(QString, fastSet);
        QFETCH(QString, msg);
        // The row must exist before vemo is constructed, because the settings are read during
        // construction.
        if (!row.isEmpty())
            QVERIFY(sql::exec(row));
        // The settings row, with its message, is read once.
        fixtures::StatementCount reads("set_other");
        vemo w;
        // The read count is asserted only when reads.available() reports that statements can be
        // counted on this backend.
        if (reads.available())
            QCOMPARE(reads.count(), 1);
        // These globals hold the values vemo loaded from set_other, for example -3 and 0.25 for
        // the "null columns" row.
        QCOMPARE(g_day_add, dayAdd);
        QCOMPARE(g_price_add, priceAdd);
        QCOMPARE(g_order_set, orderSet);
        QCOMPARE(g_fast_set, fastSet);
        const QString status = w.status_label()->text();
        // The status text is 25 blanks, the company name, and the user name in brackets with its
        // blanks kept. It ends with 11 blanks and the message, so with an empty message it ends
        // with just the 11 blanks.
        QVERIFY(status.startsWith(QString(25, ' ') + QStringLiteral("测试商贸有限公司[ admin ]")));
        QVERIFY(status.endsWith(QString(11, ' ') + msg));
    }

    // Closing the main window closes every window opened from it, each
    // asking first about its unsaved edits as when closed by itself; a note
    // window kept for its unsaved lines keeps the main window open too.
    void closingTheMainWindowClosesItsWindows_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("discard the lines") << false;
        QTest::newRow("keep editing") << true;
    }
    void closingTheMainWindowClosesItsWindows()
    {
        QFETCH(bool, keep);
        // The customer and the goods item let the note below take a real line, which is what makes
        // it hold unsaved edits.
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        fixtures::add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 5);
        vemo w;
        // The window is shown and exposed so that the isVisible checks on it and on its child
        // windows have meaning.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        action(w, QStringLiteral("操作日志"))->trigger();
        action(w, QStringLiteral("送货录入|查询|打印"))->trigger();
        QPointer<rizhi> log = w.findChild<rizhi *>();
        QPointer<sell> note = w.findChild<sell *>();
        QVERIFY(log && note);
        QVERIFY(log->isVisible() && note->isVisible());
        note->form()->comboBox_2->setEditText(QStringLiteral("1-东方超市"));
        QTest::mouseClick(note->form()->pushButton_4, Qt::LeftButton);
        QVERIFY(note->pickGoods(QStringLiteral("10-苹果-斤")));
        note->form()->lineEdit_3->setText(QStringLiteral("2"));
        note->add_line();
        QCOMPARE(note->form()->tableWidget->model()->rowCount(), 1);
        QVERIFY(note->hasUnsaved());
        // Earlier dialogs are cleared so that the counts below include only what closing the main
        // window asks.
        session->answers.clear();

        // The queued answer decides the prompt: Yes discards the lines, No keeps the note, and
        // then close() must return false.
        session->answers.buttons << (keep ? QMessageBox::No : QMessageBox::Yes);
        QCOMPARE(w.close(), !keep);
        // Exactly one prompt is expected, which means the log window closes without asking
        // anything.
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        // Running the deferred deletes here is what clears the QPointers of windows that really
        // closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (keep) {
            QVERIFY(w.isVisible());
            QVERIFY(note && note->isVisible());
            QCOMPARE(note->form()->tableWidget->model()->rowCount(), 1);
            QVERIFY(note->hasUnsaved());
            // Closed again once the lines are let go: everything goes, asking nothing more.
            session->answers.buttons << QMessageBox::Yes;
            QVERIFY(w.close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(session->answers.messages.size(), 2);
        }
        QVERIFY(!w.isVisible());
        QVERIFY(!note && !log);  // closed, and deleted as closed windows are
    }
};

TOVAN_TEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
