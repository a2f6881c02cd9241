// Every window the program can make, made while its reads fail: the windows
// of the menus and of the home panel, and those no menu opens (the ledgers of
// each kind, invoices, tracking, commission, rights, employees, categories,
// the two small forms). Each returns within the bound, is not opened, and
// the user is told why in one message; a window that reads nothing until
// asked opens as usual. A model whose read failed has nothing more to fetch.
// A window already open still says its own failure when an action of it
// meets the same fault.
#include "fixtures.h"
#include "note_window_fixture.h"
#include "ui_sell.h"
#include "server_faults.h"

#include "app/dispatch.h"
#include "sql/backend.h"
#include "sql/sql.h"
#include "ledger/commision.h"
#include "ledger/ledger_model.h"
#include "ledger/receivable.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <memory>
#include <vector>

using namespace fixtures;

namespace {

// The bound on waiting while these tests run (the program's is 10 s).
constexpr int kBound = 2000;
// Work still running after this long hangs: the test program ends.
constexpr int kHang = 4 * kBound;

// The entries of one of the dispatcher's tables.
const QVector<DispatchEntry> &entries(const QString &table)
{
    if (table == QLatin1String("menu"))
        return menu_entries();
    if (table == QLatin1String("panel"))
        return panel_entries();
    return other_entries();
}

const DispatchEntry *entryNamed(const QString &text)
{
    for (const QString &table : {QStringLiteral("menu"), QStringLiteral("other")})
        if (const DispatchEntry *e = find_entry(entries(table), text))
            return e;
    return nullptr;
}

// Opens `entry` as the main window does, and how long that took; a window
// that never comes back ends the test program.
QWidget *openTimed(const DispatchEntry &entry, QWidget *owner, qint64 *ms)
{
    Watchdog hang(QStringLiteral("opening %1").arg(entry.text), kHang);
    QElapsedTimer timer;
    timer.start();
    QWidget *w = open_entry(entry, owner);
    *ms = timer.elapsed();
    return w;
}

// A table of the company under another name while it lives: every statement
// that reads it fails (on SQLite as on a server).
class TableGone {
public:
    explicit TableGone(const QString &table) : m_table(table)
    {
        exec(QStringLiteral("alter table %1 rename to %1_gone").arg(m_table));
    }
    ~TableGone() { exec(QStringLiteral("alter table %1_gone rename to %1").arg(m_table)); }

private:
    QString m_table;
};

// Several tables gone at once, in the order given.
class TablesGone {
public:
    explicit TablesGone(const QStringList &tables)
    {
        for (const QString &t : tables)
            if (!t.isEmpty())
                m_gone.emplace_back(std::make_unique<TableGone>(t));
    }
    ~TablesGone()
    {
        while (!m_gone.empty())
            m_gone.pop_back();
    }

private:
    std::vector<std::unique_ptr<TableGone>> m_gone;
};

} // namespace

class tst_server_windows : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

    // The one message of a window refused: its title, and its text naming
    // the window, then the reason (`reason` at its start, when given).
    void checkRefusal(const QString &name, const QString &reason)
    {
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        const QString lead = QStringLiteral("无法打开窗口“%1”：").arg(name);
        QVERIFY2(answers().lastText().startsWith(lead + reason), qPrintable(answers().lastText()));
        QVERIFY2(answers().lastText().size() > lead.size(), "the reason is said");
    }

private slots:
    void initTestCase() { Backend::setWaitBound(kBound); }

    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
    }
    void cleanup() { session.reset(); }

    // The windows no menu opens open through the same opener, each a window
    // of its own under the title its entry names it by (the two small forms,
    // whose titles are placeholders, by their class).
    void otherWindowsOpenUnderTheirNames()
    {
        QWidget owner;
        for (const DispatchEntry &e : other_entries()) {
            answers().clear();
            QWidget *w = open_entry(e, &owner);
            QVERIFY2(w, qPrintable(e.text + QLatin1Char(' ') + answers().lastText()));
            QVERIFY2(answers().messages.isEmpty(), qPrintable(answers().lastText()));
            QVERIFY(w->isWindow());
            QVERIFY(w->isVisible());
            QCOMPARE(w->metaObject()->className(), qPrintable(e.windowClass));
            if (e.text != e.windowClass)
                QCOMPARE(w->windowTitle(), e.text);
            delete w;
        }
    }

    // A read that failed leaves a model with nothing to fetch: no rows, and
    // no columns when none were known, never a fetch that goes on for ever
    // (a query model without columns says there is more and fetches nothing).
    void failedReadEndsTheFetch_data()
    {
        QTest::addColumn<bool>("loadedBefore");
        QTest::newRow("the first read fails") << false;
        QTest::newRow("a read after a load fails") << true;
    }
    void failedReadEndsTheFetch()
    {
        QFETCH(bool, loadedBefore);
        testenv::ExpectSqlFailures failing;
        Watchdog hang(QStringLiteral("a failed read"), kHang);
        LedgerModel model(QStringLiteral("receivable"));
        int columns = 0;
        if (loadedBefore) {
            QVERIFY(model.select());
            columns = model.columnCount();
            QVERIFY(columns > 0);
        }
        TableGone gone(QStringLiteral("receivable"));
        QVERIFY(!model.select());
        QVERIFY(!model.selectError().isEmpty());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), columns);  // the columns known from the load before, else none
        QVERIFY(!model.canFetchMore());
        model.fetchAll();
        QCOMPARE(sql::fetch_all(&model), 0);
    }

    // Any model that says it can fetch more but fetches nothing: the loop over
    // all its rows ends all the same.
    void fetchAllEndsOnAModelWithoutColumns()
    {
        Watchdog hang(QStringLiteral("fetching a model without columns"), kHang);
        QSqlQueryModel model;
        model.setQuery(sql::loaded_query(QSqlRecord(), {}));
        QCOMPARE(sql::fetch_all(&model), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    // With the server stopped every window the program can make returns
    // within the bound, is not opened, and says why in one message. The
    // windows that read nothing until asked open as usual.
    void noWindowOpensWithoutTheServer_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("the menus") << "menu";
        QTest::newRow("the home panel") << "panel";
        QTest::newRow("windows no menu opens") << "other";
    }
    void noWindowOpensWithoutTheServer()
    {
        if (!testenv::is_postgres())
            QSKIP("a server");
        QFETCH(QString, table);
        ServerAdmin admin;
        QVERIFY(admin.ok());
        testenv::ExpectSqlFailures failing;
        Unreachable server(admin);
        QVERIFY(server.ok());
        const QStringList readNothing{QStringLiteral("修改密码"), QStringLiteral("操作日志"), QStringLiteral("注册账套"),
                                      QStringLiteral("mohu"), QStringLiteral("fm1")};
        QWidget owner;
        int tried = 0;
        for (const DispatchEntry &e : entries(table)) {
            if (!e.factory)
                continue;
            ++tried;
            answers().clear();
            qint64 ms = 0;
            QWidget *w = openTimed(e, &owner, &ms);
            QVERIFY2(ms < kBound, qPrintable(QStringLiteral("%1: %2 ms").arg(e.text).arg(ms)));
            if (readNothing.contains(e.text)) {
                QVERIFY2(w, qPrintable(e.text));
                QVERIFY2(answers().messages.isEmpty(), qPrintable(e.text + QLatin1Char(' ') + answers().lastText()));
                delete w;
                continue;
            }
            QVERIFY2(!w, qPrintable(e.text));
            QVERIFY2(answers().messages.size() == 1,
                     qPrintable(QStringLiteral("%1: %2 messages, the last %3")
                                    .arg(e.text)
                                    .arg(answers().messages.size())
                                    .arg(answers().lastText())));
            checkRefusal(e.text, QStringLiteral("无法连接数据库服务器"));
        }
        QVERIFY(tried > 0);
        QVERIFY(owner.findChildren<QMainWindow *>().isEmpty());
    }

    // A window whose reads fail while it is made (a table gone: on SQLite as
    // on a server) is not opened, and the user is told once, with the reason
    // of the first statement that failed; the window's own message for the
    // same failure is not shown on top.
    void refusedWindowSaysItOnce_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QString>("named");     // the reason names this table
        QTest::addColumn<QString>("notNamed");  // and not this one (a later failure)
        QTest::newRow("receivables: the ledger's rows") << "应收款管理" << QStringList{"receivable"} << "receivable" << "";
        QTest::newRow("payables: the ledger's rows") << "应付（往来）管理" << QStringList{"payment"} << "payment" << "";
        QTest::newRow("invoices: the register's rows") << "发票管理" << QStringList{"invoice"} << "invoice" << "";
        QTest::newRow("receivables: the kinds, then the rows")
            << "应收款管理" << QStringList{"inout_category", "receivable"} << "inout_category" << "receivable";
        QTest::newRow("commission: the salesmen") << "业务员提成明细" << QStringList{"employee"} << "employee" << "";
        QTest::newRow("employees") << "员工管理" << QStringList{"employee"} << "employee" << "";
        QTest::newRow("rights") << "权限设置" << QStringList{"power"} << "power" << "";
        QTest::newRow("customers (a menu window)") << "客户档案" << QStringList{"customer"} << "customer" << "";
    }
    void refusedWindowSaysItOnce()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, gone);
        QFETCH(QString, named);
        QFETCH(QString, notNamed);
        const DispatchEntry *entry = entryNamed(window);
        QVERIFY(entry);
        testenv::ExpectSqlFailures failing;
        TablesGone tables(gone);
        QWidget owner;
        answers().clear();
        qint64 ms = 0;
        QWidget *w = openTimed(*entry, &owner, &ms);
        QVERIFY(!w);
        QVERIFY2(answers().messages.size() == 1, qPrintable(QStringLiteral("%1 messages, the first %2")
                                                               .arg(answers().messages.size())
                                                               .arg(answers().messages.value(0).text)));
        checkRefusal(window, QString());
        QVERIFY2(answers().lastText().contains(named), qPrintable(answers().lastText()));
        if (!notNamed.isEmpty())
            QVERIFY2(!answers().lastText().contains(notNamed), qPrintable(answers().lastText()));
        QVERIFY(owner.findChildren<QMainWindow *>().isEmpty());
    }

    // A window that opened says its own failure when an action of it meets
    // a fault (a table gone, the server stopped): the opener's rule holds
    // only while a window is made.
    void openWindowSaysItsOwnFailure_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("start");
        QTest::newRow("receivables 查询, rows gone") << "应收款管理" << "receivable" << "查询失败：";
        QTest::newRow("commission 查询, rows gone") << "业务员提成明细" << "receivable" << "查询失败：";
        QTest::newRow("receivables 查询, no server") << "应收款管理" << "server" << "查询失败：无法连接数据库服务器";
        QTest::newRow("commission 查询, no server") << "业务员提成明细" << "server" << "查询失败：无法连接数据库服务器";
    }
    void openWindowSaysItsOwnFailure()
    {
        QFETCH(QString, window);
        QFETCH(QString, fault);
        QFETCH(QString, start);
        if (fault == "server" && !testenv::is_postgres())
            QSKIP("a server");
        const DispatchEntry *entry = entryNamed(window);
        QVERIFY(entry);
        QWidget owner;
        QWidget *w = open_entry(*entry, &owner);
        QVERIFY2(w, qPrintable(answers().lastText()));
        QVERIFY(answers().messages.isEmpty());

        testenv::ExpectSqlFailures failing;
        std::unique_ptr<ServerAdmin> admin;
        std::unique_ptr<Unreachable> server;
        std::unique_ptr<TableGone> gone;
        if (fault == "server") {
            admin = std::make_unique<ServerAdmin>();
            QVERIFY(admin->ok());
            server = std::make_unique<Unreachable>(*admin);
            QVERIFY(server->ok());
        } else {
            gone = std::make_unique<TableGone>(fault);
        }
        {
            Watchdog hang(QStringLiteral("查询 in %1").arg(window), kHang);
            if (auto *ledger = qobject_cast<LedgerWindow *>(w))
                ledger->query();
            else
                QVERIFY(!static_cast<commision *>(w)->run_query());
        }
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QVERIFY2(answers().lastText().startsWith(start), qPrintable(answers().lastText()));
        QVERIFY(w->isVisible());
        delete w;
    }

    // A note stored while its list cannot be read: the clerk hears first
    // that it is stored, then that the list was not refreshed.
    void savedNoteWhoseListCannotBeRead()
    {
        sell w(nullptr);
        note_window::start_note(&w, QStringLiteral("1-东方超市"));
        QVERIFY(note_window::enter_line(&w, QStringLiteral("10-苹果-斤"), QStringLiteral("2")));
        answers().clear();
        testenv::ExpectSqlFailures failing;
        TableGone gone(QStringLiteral("customer"));
        QVERIFY(w.save());
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-1")), 1);
        QCOMPARE(answers().messages.size(), 2);
        QCOMPARE(answers().messages.at(0).text, QStringLiteral("保存成功！"));
        QVERIFY2(answers().lastText().startsWith(QStringLiteral("本单已保存，但单据列表未能刷新：")),
                 qPrintable(answers().lastText()));
    }

    // The price of the goods chosen cannot be read: 添加 names that cause,
    // not the format of the fields.
    void addAfterAPriceThatCouldNotBeRead()
    {
        sell w(nullptr);
        note_window::start_note(&w, QStringLiteral("1-东方超市"));
        testenv::ExpectSqlFailures failing;
        TableGone gone(QStringLiteral("customer_price"));
        w.form()->comboBox_3->setEditText(QStringLiteral("10-苹果-斤"));
        QVERIFY(!w.pickGoods(QStringLiteral("10-苹果-斤")));
        QVERIFY2(answers().lastText().startsWith(QStringLiteral("读取价格失败")), qPrintable(answers().lastText()));
        w.form()->lineEdit_3->setText(QStringLiteral("2"));
        answers().clear();
        w.add_line();
        QCOMPARE(w.form()->tableWidget->model()->rowCount(), 0);
        QVERIFY2(answers().lastText().startsWith(QStringLiteral("读取价格失败，商品未填入，未添加：")),
                 qPrintable(answers().lastText()));
    }
};

TOVAN_TEST_MAIN(tst_server_windows)
#include "tst_server_windows.moc"
