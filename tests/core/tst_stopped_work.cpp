// 取消 in the steps of work that writes: after a save's commit went through
// (the list read again after it), and during an import of many rows. What
// the clerk hears says what was written and what was not, and the clerk's
// next steps store nothing twice. On the test server, through a proxy of
// the test support.
#include "ledger_fixtures.h"
#include "note_window_fixture.h"
#include "stop_faults.h"
#include "window_imports.h"

#include "sql/backend.h"
#include "ledger/ledger_model.h"
#include "ledger/receivable.h"
#include "purchasing/purchar.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "ui_purchar.h"
#include "ui_receivable.h"
#include "ui_sell.h"
#include "ui_sell_ispay.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>

#include <functional>
#include <memory>

using namespace fixtures;

namespace {

const QString kStoppedStored =
    QStringLiteral("已按您的要求停止：本次修改已经写入，之后的步骤没有完成，窗口中显示的可能不是最新内容。");

// A window that saves, as its clerk drives it: an entry made (新增 and a
// line, a row entered, a note ticked), 保存 (or 核销) and what it says then,
// and the rows its table holds.
struct SavingWindow {
    std::unique_ptr<QMainWindow> window;
    std::function<void()> enter;
    std::function<void()> save;
    std::function<bool()> unsaved;
    QString table;
    QString done = QStringLiteral("保存成功！");
    int stored() const { return count(QStringLiteral("select count(*) from ") + table); }
};

// A delivery-note or purchase-order window of the party `party`.
template <class W>
SavingWindow documentWindow(const QString &table, const QString &party)
{
    auto w = std::make_unique<W>(nullptr);
    W *d = w.get();
    SavingWindow s;
    s.table = table;
    s.enter = [d, party] {
        d->form()->comboBox_2->setEditText(party);
        QTest::mouseClick(d->form()->pushButton_4, Qt::LeftButton);
        QVERIFY(d->pickGoods(QStringLiteral("10-苹果-斤")));
        d->form()->lineEdit_3->setText(QStringLiteral("2"));
        d->addLine();
    };
    s.save = [d] { d->save(); };
    s.unsaved = [d] { return d->hasUnsaved(); };
    s.window = std::move(w);
    return s;
}

SavingWindow receivableWindow()
{
    auto w = std::make_unique<receivable>(nullptr, QStringLiteral("货款"));
    receivable *r = w.get();
    SavingWindow s;
    s.table = QStringLiteral("receivable");
    s.enter = [r] {
        r->form()->comboBox_2->setEditText(QStringLiteral("1-东方超市"));
        r->form()->lineEdit_3->setText(QStringLiteral("12"));
        click(r, QStringLiteral("pushButton_11"));
    };
    s.save = [r] { click(r, QStringLiteral("pushButton_3")); };
    s.unsaved = [r] { return r->model()->isDirty(); };
    s.window = std::move(w);
    return s;
}

// The receipt write-off of customer 1, whose first note not written off yet is ticked.
SavingWindow writeOffWindow()
{
    auto w = std::make_unique<sell_ispay>(nullptr);
    sell_ispay *o = w.get();
    SavingWindow s;
    s.table = QStringLiteral("sell_ispay");
    s.enter = [o] {
        o->queryDocuments(1);
        QTableView *notes = o->form()->tableWidget;
        for (int r = 0; r + 1 < notes->model()->rowCount(); ++r) {
            if (cell(notes, r, 5).isEmpty()) {
                tick(notes, r, 6);
                return;
            }
        }
        QFAIL("no note left to write off");
    };
    s.save = [o] { o->writeOff(false); };
    s.done = QStringLiteral("核销成功！");
    s.unsaved = [] { return false; };
    s.window = std::move(w);
    return s;
}

bool asked(const testenv::Answerer &answers)
{
    for (const testenv::Message &m : answers.messages)
        if (m.icon == dlg::Icon::Question)
            return true;
    return false;
}

} // namespace

class tst_stopped_work : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

private slots:
    void initTestCase()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        Backend::setWaitBound(kBound);
    }
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        note_window::add_company_rows();
        add_supplier(1, QStringLiteral("华北农场"));
        add_kinds();
        add_sell_line(QStringLiteral("shd20260305-1-2"), QStringLiteral("2026-03-05"), 1, 11, 3, 7.5);
        actionOver();
    }
    void cleanup()
    {
        answers().cancelAtRows = -1;
        actionOver();
        session.reset();
    }

    void stoppedAfterTheCommit_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("delivery note") << "sell";
        QTest::newRow("purchase order") << "purchar";
        QTest::newRow("receivables ledger") << "receivable";
        QTest::newRow("receipt write-off") << "sell_ispay";
    }

    // The network goes silent at the first statement after a save's commit
    // went through (the window's list read again), and the clerk presses
    // 取消: the save is stored, and the clerk hears calmly that the change
    // is written and only what followed was not done, never that the window
    // was left as it was. Once the network is back, 保存 again stores
    // nothing twice, the next entry begins without a question about unsaved
    // edits and is stored once, and the window closes without one.
    void stoppedAfterTheCommit()
    {
        QFETCH(QString, window);
        Watchdog watchdog(QStringLiteral("取消 after a save's commit"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        Proxy &proxy = network.proxy;
        SavingWindow w;
        if (window == QLatin1String("sell"))
            w = documentWindow<sell>(QStringLiteral("sell"), QStringLiteral("1-东方超市"));
        else if (window == QLatin1String("purchar"))
            w = documentWindow<purchar>(QStringLiteral("purchar"), QStringLiteral("1-华北农场"));
        else if (window == QLatin1String("receivable"))
            w = receivableWindow();
        else
            w = writeOffWindow();
        w.enter();
        const int before = w.stored();
        actionOver();
        answers().clear();
        qint64 took;
        bool lasted;
        {
            FaultOn on(Fault::SilentAfterStored, proxy, 0);
            Presser presser(answers(), [&] { return proxy.lost > 0; }, nullptr);
            testenv::ExpectSqlFailures failing;
            w.save();
            took = presser.sincePress();
            lasted = on.lasts();
        }
        answers().cancelAtRows = -1;
        QVERIFY(lasted);
        QVERIFY2(took >= 0 && took < kWithin, qPrintable(describe(took)));
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY(answers().progresses.first().stopping);
        QVERIFY(!answers().messages.isEmpty());
        for (const testenv::Message &m : answers().messages)
            QVERIFY2(m.icon == dlg::Icon::Information && (m.text == kStoppedStored || m.text == w.done),
                     qPrintable(m.text));
        QCOMPARE(answers().lastText(), kStoppedStored);
        QCOMPARE(w.stored(), before + 1);
        actionOver();
        answers().clear();
        // The clerk's next steps.
        QVERIFY(!w.unsaved());
        w.save();
        QCOMPARE(w.stored(), before + 1);
        w.enter();
        QVERIFY2(!asked(answers()), qPrintable(answers().lastText()));
        answers().clear();
        w.save();
        QCOMPARE(answers().lastText(), w.done);
        QCOMPARE(w.stored(), before + 2);
        answers().clear();
        QVERIFY(w.window->close());
        QVERIFY2(!asked(answers()), qPrintable(answers().lastText()));
    }

    // An import of 3,000 goods whose first rows reach the server and get no
    // answer, and the network goes silent: the import's count and the wait
    // on the server are one busy dialog, whose 取消 stops the import within
    // the bound of a stop, the dialog saying that it stops; the clerk hears
    // calmly that nothing was imported, not the server blamed. Once the
    // network is back, the same file imports whole.
    void stoppedImport()
    {
        Watchdog watchdog(QStringLiteral("an import stopped with 取消"), 90000);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        Proxy &proxy = network.proxy;
        const QString file = write_file(QStringLiteral("goods.csv"), csv::import_lines(csv::ImportVariant::Goods, 3000, 101));
        const int before = count(QStringLiteral("select count(*) from food_info"));
        actionOver();
        answers().clear();
        answers().openNames << file;
        proxy.loseAnswerTo("insert into food_info");
        bool imported;
        qint64 took;
        bool lasted;
        {
            std::unique_ptr<FaultOn> on;
            {
                Presser presser(answers(), [&] { return proxy.lost > 0; },
                                [&] { on = std::make_unique<FaultOn>(Fault::NetworkSilent, proxy, 0); });
                testenv::ExpectSqlFailures failing;
                imported = csv::import_csv(nullptr, csv::ImportVariant::Goods);
                took = presser.sincePress();
                lasted = on && on->lasts();
            }
            answers().cancelAtRows = -1;
        }
        QVERIFY(!imported);
        QVERIFY(lasted);
        QVERIFY2(took >= 0 && took < kWithin, qPrintable(describe(took)));
        QCOMPARE(answers().progresses.size(), 1);
        QCOMPARE(answers().progresses.first().title, QStringLiteral("导入"));
        QVERIFY(answers().progresses.first().stopping);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
        QCOMPARE(answers().lastText(), QStringLiteral("导入已取消，未导入任何记录！"));
        actionOver();
        answers().clear();
        QCOMPARE(count(QStringLiteral("select count(*) from food_info")), before);
        answers().openNames << file;
        QVERIFY2(csv::import_csv(nullptr, csv::ImportVariant::Goods), qPrintable(answers().lastText()));
        QCOMPARE(answers().lastText(), QStringLiteral("导入成功！"));
        QCOMPARE(count(QStringLiteral("select count(*) from food_info")), before + 3000);
    }
};

TOVAN_TEST_MAIN(tst_stopped_work)
#include "tst_stopped_work.moc"
