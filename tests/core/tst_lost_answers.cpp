// A network that loses the answer to a save's commit (the server committed,
// the program never heard), or the commit itself: the user is told the
// truth (saved, not saved, or not known while the server cannot be
// reached), and the next 保存 settles the earlier attempt first and never
// stores the same edits a second time. On the test server, through a proxy
// of the test support that fails on demand.
#include "ledger_driver.h"
#include "note_window_fixture.h"
#include "proxy.h"
#include "server_faults.h"

#include "admin/add_db.h"
#include "admin/baseset.h"
#include "admin/registration.h"
#include "app/login.h"
#include "app/vemo.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "process/process.h"
#include "sql/session.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "ledger/receivable.h"
#include "masterdata/category.h"
#include "masterdata/customer.h"
#include "purchasing/inventory.h"
#include "purchasing/purchar.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "ui_inventory.h"
#include "ui_purchar.h"
#include "ui_receivable.h"
#include "ui_sell.h"
#include "ui_sell_ispay.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

using namespace fixtures;

namespace {

// The bound on waiting while these tests run (the program's is 10 s).
constexpr int kBound = 1000;

// One kind of save driven as the user does: `save` presses 保存 (true when
// the window said it saved, in its own words); one save raises `stored` by
// one. `againText`, when set, is what the window says when the same is
// saved again once the attempt before it was found stored (else it says it
// saved). `armAtCommit`, when set, is handed the losses and makes them
// happen only as the save's own commit is near (a save that commits
// elsewhere before it).
struct SaveKind {
    std::shared_ptr<QWidget> window;
    std::function<bool()> save;
    std::function<int()> stored;
    QString againText;
    std::function<void(const std::function<void()> &lose)> armAtCommit;
    // What a clerk does next, for the kinds where it applies: edits the
    // window so that it holds more than the save wrote (`more` counts what
    // only that edit stores); starts another document in it (`other`
    // counts it); types the same content into a new window of the kind.
    std::function<void()> editMore;
    std::function<int()> more;
    std::function<bool()> another;
    std::function<int()> other;
    std::function<SaveKind()> retype;
};

// The receivables' steps of the ledger tests (typing a period into the entry bar).
struct ReceivableSteps : fixtures::LedgerDriver<receivable> {
    using LedgerDriver::enter;
    using LedgerDriver::select;
};

// Ticks the check box in `column` of `row` unless it is ticked already.
void tickOnce(QTableView *t, int row, int column)
{
    if (t->model()->index(row, column).data(Qt::CheckStateRole).toInt() != Qt::Checked)
        tick(t, row, column);
}

// The window said `text` last, and nothing else since `seen` messages.
bool said(testenv::Answerer &answers, int seen, const QString &text)
{
    return answers.messages.size() == seen + 1 && answers.lastText() == text;
}

bool saidSaved(testenv::Answerer &answers)
{
    return answers.lastText() == QStringLiteral("保存成功！");
}


SaveKind makeKind(const QString &kind, testenv::Answerer &answers)
{
    SaveKind k;
    if (kind == QLatin1String("note")) {
        std::shared_ptr<sell> w = note_window::with_unsaved_line(answers);
        k.window = w;
        k.save = [w] { return w->save(); };
        k.stored = [] {
            return count(QStringLiteral("select count(*) from sell where sell_no='shd20260305-1-3' and food_id=10"));
        };
        k.editMore = [w] { note_window::enter_line(w.get(), QStringLiteral("11-梨-个"), QStringLiteral("3")); };
        k.more = [] { return count(QStringLiteral("select count(*) from sell where sell_no='shd20260305-1-3' and food_id=11")); };
        k.another = [w] {
            note_window::start_note(w.get(), QStringLiteral("2-西城食堂"));
            return note_window::enter_line(w.get(), QStringLiteral("11-梨-个"), QStringLiteral("3")) && w->save();
        };
        k.other = [] { return count(QStringLiteral("select count(*) from sell where customer_id=2")); };
        k.retype = [&answers] {
            SaveKind again;
            auto w = std::make_shared<sell>(nullptr);
            note_window::start_note(w.get(), QStringLiteral("1-东方超市"));
            if (note_window::enter_line(w.get(), QStringLiteral("10-苹果-斤"), QStringLiteral("2"))) {
                again.window = w;
                again.save = [w] { return w->save(); };
            }
            return again;
        };
    } else if (kind == QLatin1String("settings")) {
        auto w = std::make_shared<baseset>();
        child<QComboBox>(w.get(), "comboBox")->setCurrentText(QStringLiteral("5"));
        k.window = w;
        k.save = [w, &answers] {
            click(w.get(), QStringLiteral("pushButton"));
            return saidSaved(answers);
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from set_other where day_add=5")); };
        k.editMore = [w] { child<QComboBox>(w.get(), "comboBox")->setCurrentText(QStringLiteral("6")); };
        k.more = [] { return count(QStringLiteral("select count(*) from set_other where day_add=6")); };
    } else if (kind == QLatin1String("master data")) {
        auto w = std::make_shared<customer>();
        QTableWidget *t = grid(w.get());
        const int row = column(t, 1).indexOf(QStringLiteral("东方超市"));
        t->item(row, 1)->setText(QStringLiteral("东方超市二店"));
        k.window = w;
        k.save = [w, &answers] {
            click(w.get(), QStringLiteral("pushButton_3"));
            return saidSaved(answers);
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from customer where customer_name='东方超市二店'")); };
        k.editMore = [w] {
            QTableWidget *t = grid(w.get());
            t->item(column(t, 1).indexOf(QStringLiteral("西城食堂")), 1)->setText(QStringLiteral("西城食堂二店"));
        };
        k.more = [] { return count(QStringLiteral("select count(*) from customer where customer_name='西城食堂二店'")); };
    } else if (kind == QLatin1String("order")) {
        // A fresh order of supplier 1 with one line of goods 10 at its quoted price.
        add_supplier(1, QStringLiteral("华北农场"));
        add_quote(QStringLiteral("purchar_price"), 1, 10, 3.0);
        auto w = std::make_shared<purchar>();
        w->form()->comboBox_2->setEditText(QStringLiteral("1-华北农场"));
        QTest::mouseClick(w->form()->pushButton_4, Qt::LeftButton);
        if (!w->pickGoods(QStringLiteral("10-苹果-斤")))
            return k;
        w->form()->lineEdit_3->setText(QStringLiteral("2"));
        QTest::mouseClick(w->form()->pushButton_5, Qt::LeftButton);
        k.window = w;
        k.save = [w] { return w->save(); };
        k.stored = [] {
            return count(QStringLiteral("select count(*) from purchar where purchar_no='cgd20260305-1-1' and food_id=10"));
        };
        const auto enterLine = [](purchar *w, const QString &goods, const QString &quantity) {
            if (!w->pickGoods(goods))
                return false;
            w->form()->lineEdit_3->setText(quantity);
            QTest::mouseClick(w->form()->pushButton_5, Qt::LeftButton);
            return true;
        };
        k.editMore = [w, enterLine] { enterLine(w.get(), QStringLiteral("11-梨-个"), QStringLiteral("4")); };
        k.more = [] { return count(QStringLiteral("select count(*) from purchar where food_id=11")); };
        k.retype = [enterLine] {
            SaveKind again;
            auto w = std::make_shared<purchar>();
            w->form()->comboBox_2->setEditText(QStringLiteral("1-华北农场"));
            QTest::mouseClick(w->form()->pushButton_4, Qt::LeftButton);
            if (enterLine(w.get(), QStringLiteral("10-苹果-斤"), QStringLiteral("2"))) {
                again.window = w;
                again.save = [w] { return w->save(); };
            }
            return again;
        };
    } else if (kind == QLatin1String("stock gain")) {
        auto w = std::make_shared<inventory>();
        w->form()->comboBox->setEditText(QStringLiteral("10-苹果-斤"));
        QTest::keyClick(w->form()->comboBox, Qt::Key_Return);
        w->form()->lineEdit_4->setText(QStringLiteral("3"));
        if (!w->add_row())
            return k;
        k.window = w;
        k.save = [w, &answers] {
            QTest::mouseClick(w->form()->pushButton, Qt::LeftButton);
            return saidSaved(answers);
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from inventory where food_id=10")); };
        const auto enterRow = [](inventory *w, const QString &goods, const QString &quantity) {
            w->form()->comboBox->setEditText(goods);
            QTest::keyClick(w->form()->comboBox, Qt::Key_Return);
            w->form()->lineEdit_4->setText(quantity);
            return w->add_row();
        };
        k.editMore = [w, enterRow] { enterRow(w.get(), QStringLiteral("11-梨-个"), QStringLiteral("-1")); };
        k.more = [] { return count(QStringLiteral("select count(*) from inventory where food_id=11")); };
        k.retype = [enterRow, &answers] {
            SaveKind again;
            auto w = std::make_shared<inventory>();
            if (enterRow(w.get(), QStringLiteral("10-苹果-斤"), QStringLiteral("3"))) {
                again.window = w;
                again.save = [w, &answers] {
                    QTest::mouseClick(w->form()->pushButton, Qt::LeftButton);
                    return saidSaved(answers);
                };
            }
            return again;
        };
    } else if (kind == QLatin1String("write-off")) {
        // The note of customer 1 ticked in the receipt write-off (a second
        // one of the day listed under it).
        add_sell_line(QStringLiteral("shd20260305-1-2"), QStringLiteral("2026-03-05"), 1, 11, 1, 3);
        auto w = std::make_shared<sell_ispay>();
        w->form()->dateEdit->setDate(QDate(2026, 3, 1));
        w->query_customers();
        w->query_notes(1);
        QTableView *notes = w->form()->tableWidget;
        if (cell(notes, 0, 0) != QLatin1String("shd20260305-1-1"))
            return k;
        tick(notes, 0, 6);
        k.window = w;
        k.save = [w, &answers] {
            QTest::mouseClick(w->form()->pushButton, Qt::LeftButton);
            return answers.lastText() == QStringLiteral("核销成功！");
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from sell_ispay where sell_no='shd20260305-1-1'")); };
        k.editMore = [w] { tick(w->form()->tableWidget, 1, 6); };
        k.more = [] { return count(QStringLiteral("select count(*) from sell_ispay where sell_no='shd20260305-1-2'")); };
    } else if (kind == QLatin1String("ledger")) {
        // A new period of customer 1 in the receivables.
        add_kinds();
        auto w = std::make_shared<receivable>(nullptr, QStringLiteral("货款"));
        ReceivableSteps::enter(w.get(), QStringLiteral("1-东方超市"), QStringLiteral("10"));
        if (w->model()->rowCount() != 1)
            return k;
        k.window = w;
        k.save = [w, &answers] {
            click(w.get(), QStringLiteral("pushButton_3"));
            return saidSaved(answers);
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from receivable where money=10")); };
        k.editMore = [w] { ReceivableSteps::enter(w.get(), QStringLiteral("1-东方超市"), QStringLiteral("20")); };
        k.more = [] { return count(QStringLiteral("select count(*) from receivable where money=20")); };
        k.retype = [&answers] {
            SaveKind again;
            auto w = std::make_shared<receivable>(nullptr, QStringLiteral("货款"));
            ReceivableSteps::enter(w.get(), QStringLiteral("1-东方超市"), QStringLiteral("10"));
            again.window = w;
            again.save = [w, &answers] {
                click(w.get(), QStringLiteral("pushButton_3"));
                return saidSaved(answers);
            };
            return again;
        };
    } else if (kind == QLatin1String("audit")) {
        // 审核 of the one period shown: silent when written, the grid showing the stamp.
        add_kinds();
        add_receivable({QStringLiteral("2026-03-01"), QStringLiteral("2026-03-05"), QStringLiteral("1-东方超市"), 10,
                        QStringLiteral("货款")});
        auto w = std::make_shared<receivable>(nullptr, QStringLiteral("货款"));
        if (w->model()->rowCount() != 1)
            return k;
        k.window = w;
        k.save = [w] {
            click(w.get(), QStringLiteral("pushButton_5"));
            LedgerModel *m = w->model();
            return !m->isDirty() && m->text(0, w->spec().col.auditor) == QStringLiteral("admin");
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from receivable where auditor='admin'")); };
    } else if (kind == QLatin1String("lists")) {
        // 添加 of a customer category: silent when written, the list showing it.
        auto w = std::make_shared<category_customer>();
        type(w.get(), QStringLiteral("lineEdit"), QStringLiteral("批发"));
        k.window = w;
        k.save = [w, &answers] {
            const int seen = answers.messages.size();
            click(w.get(), QStringLiteral("pushButton"));
            return answers.messages.size() == seen && column(grid(w.get()), 1).contains(QStringLiteral("批发"));
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from category_customer where name='批发'")); };
        k.editMore = [w] { type(w.get(), QStringLiteral("lineEdit"), QStringLiteral("零售")); };
        k.more = [] { return count(QStringLiteral("select count(*) from category_customer where name='零售'")); };
    } else if (kind == QLatin1String("import")) {
        // 导入 of a file of one customer into the customer window.
        auto w = std::make_shared<customer>();
        const QString path = write_file(QStringLiteral("customers.csv"),
                                        QStringLiteral("5,南城饭店,南城,华东\n").toUtf8());
        k.window = w;
        k.save = [w, path, &answers] {
            const int seen = answers.messages.size();
            answers.openNames << path;
            click(w.get(), QStringLiteral("pushButton_5"));
            return said(answers, seen, QStringLiteral("导入成功！"));
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from customer where customer_name='南城饭店'")); };
        // (Imported again, its code, stored by the import before, is taken.)
        k.againText = QStringLiteral("第 1 行的编码 5 已存在，未导入任何记录！");
        // (Said first, by name: the earlier import is stored.)
        k.another = [w, &answers] {
            const int seen = answers.messages.size();
            answers.openNames << write_file(QStringLiteral("more.csv"), QStringLiteral("6,北城饭店,北城,华北\n").toUtf8());
            click(w.get(), QStringLiteral("pushButton_5"));
            return answers.messages.size() == seen + 2
                && answers.messages.at(seen).text == QStringLiteral("上次保存的文件“customers.csv”的导入已确认写入。")
                && answers.lastText() == QStringLiteral("导入成功！");
        };
        k.other = [] { return count(QStringLiteral("select count(*) from customer where customer_name='北城饭店'")); };
        k.retype = [path, &answers] {
            SaveKind again;
            auto w = std::make_shared<customer>();
            again.window = w;
            again.save = [w, path, &answers] {
                answers.openNames << path;
                click(w.get(), QStringLiteral("pushButton_5"));
                return answers.lastText() == QStringLiteral("第 1 行的编码 5 已存在，未导入任何记录！");
            };
            return again;
        };
    } else if (kind == QLatin1String("registration")) {
        // 注册 of a second company: its administrator is committed in the
        // new database first, the registry's row last; the losses wait for that.
        auto w = std::make_shared<add_db>();
        const QStringList edits = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6"};
        const QStringList texts = {QStringLiteral("乙公司"), QStringLiteral("beta"), QStringLiteral("联系人"),
                                   QStringLiteral("1"), QStringLiteral("boss"), QStringLiteral("secret")};
        for (int i = 0; i < edits.size(); ++i)
            child<QLineEdit>(w.get(), qPrintable(edits.at(i)))->setText(texts.at(i));
        k.window = w;
        k.save = [w, &answers] {
            click(w.get(), QStringLiteral("pushButton"));
            return answers.lastText() == QStringLiteral("注册成功！");
        };
        k.stored = [] {
            TemporaryConnection c;
            if (!configure_and_open(c.db(), QStringLiteral("sqldb")))
                return -1;
            return sql::scalar(QStringLiteral("select count(*) from erpdb where name='乙公司'"), {}, -1, c.db()).toInt();
        };
        k.another = [w, edits, &answers] {
            const QStringList texts = {QStringLiteral("丁公司"), QStringLiteral("delta"), QStringLiteral("联系人"),
                                       QStringLiteral("2"), QStringLiteral("chief"), QStringLiteral("secret")};
            for (int i = 0; i < edits.size(); ++i)
                child<QLineEdit>(w.get(), qPrintable(edits.at(i)))->setText(texts.at(i));
            click(w.get(), QStringLiteral("pushButton"));
            return answers.lastText() == QStringLiteral("注册成功！");
        };
        k.other = [] {
            TemporaryConnection c;
            if (!configure_and_open(c.db(), QStringLiteral("sqldb")))
                return -1;
            return sql::scalar(QStringLiteral("select count(*) from erpdb where name='丁公司'"), {}, -1, c.db()).toInt();
        };
        k.armAtCommit = [](const std::function<void()> &lose) {
            auto pending = std::make_shared<std::function<void()>>(lose);
            set_registration_hook([pending](RegistrationStep step) {
                if (step == RegistrationStep::SystemIniWritten && *pending) {
                    const std::function<void()> now = std::move(*pending);
                    *pending = nullptr;
                    now();
                }
            });
        };
    }
    return k;
}

} // namespace

class tst_lost_answers : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

    // The clerk was asked whether to store again what looks like a save
    // just found stored (`what`, when given, names it), said no, and heard
    // that nothing was stored.
    void checkAskedNotStored(const QString &what)
    {
        QCOMPARE(answers().messages.size(), 2);
        const testenv::Message &asked = answers().messages.first();
        QCOMPARE(asked.icon, dlg::Icon::Question);
        QVERIFY2(asked.text.contains(QStringLiteral("已确认写入，本次要保存的内容与它相同")), qPrintable(asked.text));
        QVERIFY2(what.isEmpty() || asked.text.contains(what), qPrintable(asked.text));
        QCOMPARE(answers().lastText(), QStringLiteral("本次没有保存，窗口中的内容仍保留。"));
    }

    // `save` made with the answer to its commit lost (or, `commitLost`, the
    // commit itself) while the server cannot be reached, and it stays out of
    // reach: the window says it cannot tell. `close`, when given, is closed
    // then, its question answered 是.
    void saveUnknownOutOfReach(Proxy &proxy, const std::function<bool()> &save, QWidget *close = nullptr,
                               bool commitLost = false)
    {
        testenv::ExpectSqlFailures failing;
        std::atomic<bool> &loss = commitLost ? proxy.loseCommits : proxy.loseCommitAnswers;
        loss = true;
        proxy.refuseNew = true;
        answers().clear();
        QVERIFY(!save());
        loss = false;
        QVERIFY2(answers().lastText().contains(QStringLiteral("无法确认这次修改是否已经写入")),
                 qPrintable(answers().lastText()));
        if (close) {
            answers().clear();
            answers().buttons << QMessageBox::Yes;
            QVERIFY(close->close());
            QCOMPARE(answers().messages.size(), 1);
            QVERIFY2(answers().lastText().contains(QStringLiteral("仍无法确认它是否已经写入")),
                     qPrintable(answers().lastText()));
        }
        answers().clear();
    }
    // The server can be reached again.
    static void serverBack(Proxy &proxy)
    {
        proxy.refuseNew = false;
        // (The program tries the server again once its pause after the failed attempt is over.)
        QTest::qSleep(Backend::reconnectPause());
    }
    // The same, and then the server is back.
    void saveUnknown(Proxy &proxy, const std::function<bool()> &save, QWidget *close = nullptr)
    {
        saveUnknownOutOfReach(proxy, save, close);
        serverBack(proxy);
    }

    // The clerk is told `text`, without doing anything, once the server answers.
    void waitTold(const QString &text)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(!answers().messages.isEmpty(), "nothing told", 10000);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), text);
        answers().clear();
    }

private slots:
    void initTestCase() { Backend::setWaitBound(kBound); }
    void init()
    {
        // A registration needs the registry and the template, a login the registry.
        const bool registry = QByteArray(QTest::currentDataTag()).startsWith("registration")
            || QByteArray(QTest::currentTestFunction()) == "unknownSaveOutlivesTheProgram";
        session = std::make_unique<Session>(QDate(2026, 3, 5), registry ? testenv::Environment::Databases::RegistryAndTemplate
                                                                        : testenv::Environment::Databases::None);
        QVERIFY2(session->ok(), qPrintable(session->error()));
        note_window::add_company_rows();
    }
    void cleanup()
    {
        set_registration_hook({});
        session.reset();
    }

    // The answer to the commit is lost, the server answers again at once:
    // the program asks how the commit ended and says it saved; the window
    // is as after any save, and 保存 again stores nothing new. When the
    // server still cannot be reached as the program asks, it says that the
    // outcome is not known yet and keeps the edits; the next 保存 (the
    // server back) finds the earlier commit done and stores nothing again.
    // When the commit itself was lost, nothing was stored, the user hears
    // so, and the next 保存 stores the edits once.
    void commitAnswerLost_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("loss");
        for (const char *kind : {"note", "settings", "master data", "order", "stock gain", "write-off", "ledger", "audit",
                                 "lists", "import", "registration"})
            for (const char *loss : {"answer", "answer, server unreachable", "commit"})
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kind, loss))) << kind << loss;
    }
    void commitAnswerLost()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QString, kind);
        QFETCH(QString, loss);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        SaveKind k = makeKind(kind, answers());
        QVERIFY(k.save);
        const int before = k.stored();
        answers().clear();
        {
            testenv::ExpectSqlFailures failing;
            Proxy &proxy = network.proxy;
            const std::function<void()> lose = [&proxy, loss] {
                if (loss == "commit")
                    proxy.loseCommits = true;
                else
                    proxy.loseCommitAnswers = true;
                proxy.refuseNew = loss.endsWith("unreachable");
            };
            if (k.armAtCommit)
                k.armAtCommit(lose);
            else
                lose();
            const bool saved = k.save();
            network.proxy.loseCommitAnswers = network.proxy.loseCommits = network.proxy.refuseNew = false;
            QCOMPARE(network.proxy.lost.load(), 1);
            if (loss == "answer") {
                QVERIFY2(saved, qPrintable(answers().lastText()));
                QCOMPARE(k.stored(), before + 1);
            } else if (loss == "commit") {
                QVERIFY(!saved);
                QVERIFY2(answers().lastText().contains(QStringLiteral("本次修改没有写入")), qPrintable(answers().lastText()));
                QCOMPARE(k.stored(), before);
            } else {
                QVERIFY(!saved);
                QVERIFY2(answers().lastText().contains(QStringLiteral("无法确认这次修改是否已经写入")),
                         qPrintable(answers().lastText()));
                // (The program tries the server again once its pause after the failed attempt is over.)
                QTest::qSleep(Backend::reconnectPause());
                QCOMPARE(k.stored(), before + 1);  // the server had committed
            }
        }
        // 保存 once more: the earlier attempt settled, the edits stored exactly
        // once; after a loss the user hears that they are stored now.
        answers().clear();
        const bool savedNow = k.save();
        if (loss != "answer") {
            if (loss == "commit" || k.againText.isEmpty())
                QVERIFY2(savedNow, qPrintable(answers().lastText()));
            else
                QCOMPARE(answers().lastText(), k.againText);
        }
        if (kind == "import" && loss == "answer, server unreachable") {
            // The earlier import is said stored, by name, before its codes are found taken.
            QCOMPARE(answers().messages.size(), 2);
            QCOMPARE(answers().messages.first().text, QStringLiteral("上次保存的文件“customers.csv”的导入已确认写入。"));
        }
        QCOMPARE(k.stored(), before + 1);
        k.save();
        QCOMPARE(k.stored(), before + 1);
    }

    // A save whose outcome is not known (the answer to its commit lost while
    // the server cannot be reached), then, the server back, what the clerk
    // does next: edits the window and saves; starts another document in it
    // and saves; closes it (the question saying that the last save is not
    // known) and types the same again into a new window; or types the same
    // into a second window while the first stays open. Everything the
    // windows show ends up stored exactly once: the same lines saved again
    // elsewhere are stored only when the clerk says so, and here they say no.
    void afterAnUnknownSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("next");
        const QList<QPair<const char *, QStringList>> cases = {
            {"note", {"edits changed", "another document", "close and retype", "same lines in a second window",
                      "edits changed, then the same again", "closed once known, another save, retyped",
                      "known while shown, closed, retyped"}},
            {"order", {"edits changed", "close and retype"}},
            {"stock gain", {"edits changed", "close and retype"}},
            {"settings", {"edits changed"}},
            {"master data", {"edits changed"}},
            {"write-off", {"edits changed"}},
            {"ledger", {"edits changed", "close and retype"}},
            {"lists", {"edits changed"}},
            {"import", {"another document", "close and retype"}},
            {"registration", {"another document"}},
        };
        for (const auto &c : cases)
            for (const QString &next : c.second)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.first), next)))
                    << QString::fromLatin1(c.first) << next;
    }
    void afterAnUnknownSave()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QString, kind);
        QFETCH(QString, next);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        SaveKind k = makeKind(kind, answers());
        QVERIFY(k.save);
        const int before = k.stored();
        Proxy &proxy = network.proxy;
        {
            testenv::ExpectSqlFailures failing;
            const std::function<void()> lose = [&proxy] {
                proxy.loseCommitAnswers = true;
                proxy.refuseNew = true;
            };
            if (k.armAtCommit)
                k.armAtCommit(lose);
            else
                lose();
            answers().clear();
            QVERIFY(!k.save());
            proxy.loseCommitAnswers = false;
            QVERIFY2(answers().lastText().contains(QStringLiteral("无法确认这次修改是否已经写入")),
                     qPrintable(answers().lastText()));
            if (next == "close and retype") {
                // Closed while the server still cannot be reached: the
                // question says the last save is not known, and 是 closes.
                answers().clear();
                answers().buttons << QMessageBox::Yes;
                QVERIFY(k.window->close());
                QCOMPARE(answers().messages.size(), 1);
                QVERIFY2(answers().lastText().contains(QStringLiteral("仍无法确认它是否已经写入")),
                         qPrintable(answers().lastText()));
                k.window.reset();
            }
            proxy.refuseNew = false;
            // (The program tries the server again once its pause after the failed attempt is over.)
            QTest::qSleep(Backend::reconnectPause());
        }
        QCOMPARE(k.stored(), before + 1);  // the server had committed
        answers().clear();
        if (next.startsWith("edits changed")) {
            QVERIFY(k.editMore);
            k.editMore();
            QVERIFY2(k.save(), qPrintable(answers().lastText()));
            QCOMPARE(k.more(), 1);
            if (next.endsWith("the same again")) {
                // The window showed its save stored: the same lines typed
                // again later, on purpose, are a note of their own.
                const QString same = QStringLiteral("select count(*) from sell where customer_id=1 and food_id=10");
                const int notes = count(same);
                SaveKind again = k.retype();
                QVERIFY(again.save);
                answers().clear();
                QVERIFY2(again.save(), qPrintable(answers().lastText()));
                QCOMPARE(answers().messages.size(), 1);
                QVERIFY2(saidSaved(answers()), qPrintable(answers().lastText()));
                QCOMPARE(count(same), notes + 1);
            }
        } else if (next == "closed once known, another save, retyped") {
            // Closing settles first (the server answers): the window shows its
            // lines stored and goes without a question, the clerk told by name
            // that they are stored; after a save elsewhere, the same lines
            // typed anew ask first, naming that note.
            QVERIFY(k.window->close());
            QCOMPARE(answers().messages.size(), 1);
            QCOMPARE(answers().lastText(), QStringLiteral("上次保存的单号shd20260305-1-3（客户东方超市，1行明细）已确认写入。"));
            k.window.reset();
            SaveKind other = makeKind(QStringLiteral("lists"), answers());
            QVERIFY2(other.save(), qPrintable(answers().lastText()));
            SaveKind again = k.retype();
            QVERIFY(again.save);
            answers().clear();
            answers().buttons << QMessageBox::No;
            QVERIFY(!again.save());
            checkAskedNotStored(QStringLiteral("单号shd20260305-1-3（客户东方超市，1行明细）"));
        } else if (next == "known while shown, closed, retyped") {
            // Found stored in the background while the window showed it (it
            // shows its lines stored and closes without a question): the same
            // lines typed anew into a window of its own ask first, naming that
            // note, also after the first window's is gone.
            QPointer<sell> shown = static_cast<sell *>(k.window.get());
            QTRY_VERIFY_WITH_TIMEOUT(!shown->hasUnsaved(), 10000);
            QVERIFY(answers().messages.isEmpty());
            QVERIFY(k.window->close());
            QVERIFY(answers().messages.isEmpty());
            SaveKind again = k.retype();
            QVERIFY(again.save);
            k = SaveKind{nullptr, nullptr, k.stored};
            QVERIFY(!shown);
            answers().buttons << QMessageBox::No;
            QVERIFY(!again.save());
            checkAskedNotStored(QStringLiteral("单号shd20260305-1-3（客户东方超市，1行明细）"));
        } else if (next == "another document") {
            QVERIFY(k.another);
            QVERIFY2(k.another(), qPrintable(answers().lastText()));
            QCOMPARE(k.other(), 1);
        } else {
            QVERIFY(k.retype);
            if (!k.window) {
                // Closed unknown: the clerk hears how it ended as soon as the
                // server answers, without doing anything.
                QTRY_VERIFY2_WITH_TIMEOUT(!answers().messages.isEmpty(), "nothing told", 10000);
                QCOMPARE(answers().messages.size(), 1);
                QVERIFY2(answers().lastText().startsWith(QStringLiteral("上次保存的"))
                             && answers().lastText().endsWith(QStringLiteral("已确认写入。")),
                         qPrintable(answers().lastText()));
            }
            SaveKind again = k.retype();
            QVERIFY(again.save);
            answers().clear();
            answers().buttons << QMessageBox::No;
            again.save();
            if (kind == "import") {
                // An import is never taken for another: the file's code, stored before, is taken.
                QCOMPARE(answers().lastText(), k.againText);
            } else {
                checkAskedNotStored(kind == "note" ? QStringLiteral("单号shd20260305-1-3（客户东方超市，1行明细）")
                                                   : QString());
            }
            // A first window still open shows its lines as stored.
            if (k.window)
                QVERIFY(!static_cast<sell *>(k.window.get())->hasUnsaved());
        }
        // (The settings are one row: the edit stores over it.)
        if (kind != "settings")
            QCOMPARE(k.stored(), before + 1);
    }

    void stoppedAtTheCommit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("note: answer lost, server unreachable") << "note" << "answer, server unreachable" << "not known";
        QTest::newRow("note: commit held by a stopped server process") << "note" << "held" << "not known";
        QTest::newRow("note: answer lost") << "note" << "answer" << "stored";
        QTest::newRow("note: commit lost") << "note" << "commit" << "not stored";
        // (A write-off lists the documents again before it says that it is done.)
        QTest::newRow("write-off: answer lost") << "write-off" << "answer" << "stored";
    }

    // 取消 while a save's commit is out: what the clerk hears is what
    // became of it. Not known (its answer lost while the server cannot be
    // asked, or the server process that holds it stopped): said so in the
    // words of a save whose outcome is not known, not as stopped. Stored:
    // said saved, and nothing says that nothing was written (a step after
    // it that was stopped says that the save is stored). Not stored:
    // calmly, as stopped. Once the server answers, 保存 leaves what was
    // saved stored exactly once.
    void stoppedAtTheCommit()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QString, kind);
        QFETCH(QString, loss);
        QFETCH(QString, outcome);
        // Long enough for 取消 on the busy dialog to come well before the
        // watch gives the server up.
        Backend::setWaitBound(6000);
        const auto boundAgain = qScopeGuard([] { Backend::setWaitBound(kBound); });
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        SaveKind k = makeKind(kind, answers());
        QVERIFY(k.save);
        const int before = k.stored();
        if (loss == "held")
            // A deferred check that takes its time at the commit.
            exec(QStringLiteral("create function slow_check() returns trigger language plpgsql as $$ "
                                "begin perform pg_sleep(60); return null; end $$; "
                                "create constraint trigger slow_commit after insert on sell deferrable initially "
                                "deferred for each row execute function slow_check()"));
        const int server = ownSession();
        QVERIFY(server > 0);
        answers().clear();
        bool saved;
        {
            testenv::ExpectSqlFailures failing;
            Proxy &proxy = network.proxy;
            std::atomic<bool> paused{false};
            std::atomic<bool> over{false};
            std::thread pauser;
            if (loss == "held") {
                // The server process stops once it works on the commit (a
                // connection of the thread's own looks), and goes on once
                // the save is over.
                pauser = std::thread([&, server] {
                    const QString name = QStringLiteral("commit_watch");
                    {
                        QSqlDatabase db = add_configured_database(name);
                        if (configure_and_open(db, g_db_name)) {
                            for (int i = 0; i < 3000 && !over && !paused; ++i) {
                                paused = sql::value(QStringLiteral("select count(*) from pg_stat_activity where pid=? "
                                                                   "and state='active' and query='commit'"),
                                                    {server}, nullptr, db)
                                             .value_or(0)
                                             .toInt()
                                         == 1;
                                if (paused)
                                    ::kill(server, SIGSTOP);
                                else
                                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            }
                        }
                        db.close();
                    }
                    QSqlDatabase::removeDatabase(name);
                    while (!over)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    ::kill(server, SIGCONT);
                });
            } else {
                (loss == "commit" ? proxy.loseCommits : proxy.loseCommitAnswers) = true;
                proxy.refuseNew = loss.endsWith("unreachable");
            }
            // 取消 once the commit is out (held: its server process stopped).
            QTimer presser;
            presser.setInterval(20);
            connect(&presser, &QTimer::timeout, [&] {
                if (paused || proxy.lost > 0)
                    answers().cancelAtRows = 0;
            });
            presser.start();
            saved = k.save();
            presser.stop();
            answers().cancelAtRows = -1;
            over = true;
            if (pauser.joinable())
                pauser.join();
            proxy.loseCommitAnswers = proxy.loseCommits = proxy.refuseNew = false;
        }
        QCOMPARE(answers().progresses.size(), 1);
        QVERIFY(answers().progresses.first().stopping);
        QStringList said;
        for (const testenv::Message &m : answers().messages)
            said << m.text;
        const QString stoppedWrite = QStringLiteral("已按您的要求停止：本次保存没有写入任何内容，窗口中的内容仍保留。");
        if (outcome == "not known") {
            QVERIFY(!saved);
            QCOMPARE(answers().messages.size(), 1);
            QCOMPARE(answers().messages.first().icon, dlg::Icon::Warning);
            QVERIFY2(answers().lastText().contains(QStringLiteral("无法确认这次修改是否已经写入")),
                     qPrintable(answers().lastText()));
        } else if (outcome == "stored") {
            QVERIFY2(saved, qPrintable(said.join(QLatin1Char('|'))));
            QCOMPARE(k.stored(), before + 1);
            QVERIFY2(!said.join(QLatin1Char('|')).contains(QStringLiteral("没有写入")),
                     qPrintable(said.join(QLatin1Char('|'))));
        } else {
            QVERIFY(!saved);
            QCOMPARE(k.stored(), before);
            QCOMPARE(said, QStringList{stoppedWrite});
        }
        if (loss == "held") {
            QTest::qSleep(Backend::reconnectPause());
            exec(QStringLiteral("drop trigger slow_commit on sell"));
        }
        QTest::qSleep(Backend::reconnectPause());
        answers().clear();
        k.save();
        QCOMPARE(k.stored(), before + 1);
    }

    // A save whose commit never reached the server, while the server could
    // not be asked; the clerk then drops the edits (撤销). Once the server
    // tells that nothing was stored, 保存 says there is nothing to save, not
    // that it saved.
    void droppedEditsOfASaveNotStored()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        SaveKind k = makeKind(QStringLiteral("ledger"), answers());
        QVERIFY(k.save);
        auto *w = static_cast<receivable *>(k.window.get());
        {
            testenv::ExpectSqlFailures failing;
            Proxy &proxy = network.proxy;
            proxy.loseCommits = true;
            proxy.refuseNew = true;
            QVERIFY(!k.save());
            proxy.loseCommits = false;
            proxy.refuseNew = false;
            QTest::qSleep(Backend::reconnectPause());
        }
        click(w, QStringLiteral("pushButton_4"));
        QVERIFY(!w->model()->isDirty());
        answers().clear();
        QVERIFY(!k.save());
        QCOMPARE(answers().lastText(), QStringLiteral("没有需要保存的修改！"));
        QCOMPARE(k.stored(), 0);
    }

    // 审核 whose commit was lost shows what is stored: at once when the
    // server tells that it did not land; when the server could not be asked,
    // the stamps wait as unsaved edits until a save in another window
    // settles it, then the grid shows the stored stamps, or none.
    void auditShowsWhatIsStored_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("landed");
        QTest::newRow("commit lost") << "commit" << false;
        QTest::newRow("commit lost, server unreachable") << "commit, server unreachable" << false;
        QTest::newRow("answer lost, server unreachable") << "answer, server unreachable" << true;
    }
    void auditShowsWhatIsStored()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QString, loss);
        QFETCH(bool, landed);
        ViaProxy network;
        QVERIFY(network.proxy.ok());
        SaveKind audit = makeKind(QStringLiteral("audit"), answers());
        QVERIFY(audit.save);
        auto *w = static_cast<receivable *>(audit.window.get());
        const bool unknown = loss.endsWith("unreachable");
        {
            testenv::ExpectSqlFailures failing;
            Proxy &proxy = network.proxy;
            (loss.startsWith("commit") ? proxy.loseCommits : proxy.loseCommitAnswers) = true;
            proxy.refuseNew = unknown;
            QVERIFY(!audit.save());
            proxy.loseCommitAnswers = proxy.loseCommits = false;
            proxy.refuseNew = false;
            QTest::qSleep(Backend::reconnectPause());
        }
        const int auditor = w->spec().col.auditor;
        if (unknown) {
            // Not known yet: the stamp waits as an unsaved edit.
            QVERIFY(w->model()->isDirty());
            // Another window's save settles it.
            SaveKind other = makeKind(QStringLiteral("settings"), answers());
            QVERIFY2(other.save(), qPrintable(answers().lastText()));
        }
        QCOMPARE(count(QStringLiteral("select count(*) from receivable where auditor='admin'")), landed ? 1 : 0);
        QVERIFY(!w->model()->isDirty());
        QCOMPARE(w->model()->text(0, auditor), landed ? QStringLiteral("admin") : QString());
    }

    // A save whose outcome was not known is settled by its own transaction,
    // never by what it wrote: the settings saved again with the values of
    // that save are stored as any save, once a save in between set others.
    void settingsSavedAgainAreStored()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        ViaProxy network;
        auto first = std::make_unique<baseset>();
        child<QComboBox>(first.get(), "comboBox")->setCurrentText(QStringLiteral("6"));
        saveUnknown(network.proxy, [&] {
            click(first.get(), QStringLiteral("pushButton"));
            return saidSaved(answers());
        }, first.get());
        if (QTest::currentTestFailed())
            return;
        first.reset();
        waitTold(QStringLiteral("上次保存的系统设置已确认写入。"));
        baseset second;
        for (const QString &day : {QStringLiteral("5"), QStringLiteral("6")}) {
            answers().clear();
            child<QComboBox>(&second, "comboBox")->setCurrentText(day);
            click(&second, QStringLiteral("pushButton"));
            QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(count(QStringLiteral("select count(*) from set_other where day_add=?"), {day.toInt()}), 1);
        }
    }

    // A write-off whose outcome was not known, revoked in another window
    // once known, then made again: stored, the note paid.
    void writeOffMadeAgainAfterItsRevokeIsStored()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        ViaProxy network;
        SaveKind k = makeKind(QStringLiteral("write-off"), answers());
        QVERIFY(k.save);
        saveUnknown(network.proxy, k.save, k.window.get());
        if (QTest::currentTestFailed())
            return;
        k.window.reset();
        waitTold(QStringLiteral("上次保存的核销单号shd20260305-1-1（共1张）已确认写入。"));
        QCOMPARE(k.stored(), 1);
        sell_ispay w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.query_customers();
        w.query_notes(1);
        QCOMPARE(cell(w.form()->tableWidget, 0, 0), QStringLiteral("shd20260305-1-1"));
        tick(w.form()->tableWidget, 0, 6);
        QVERIFY(w.writeOff(true));
        QCOMPARE(answers().lastText(), QStringLiteral("撤销成功！"));
        QCOMPARE(k.stored(), 0);
        tick(w.form()->tableWidget, 0, 6);
        QVERIFY(w.writeOff(false));
        QCOMPARE(answers().lastText(), QStringLiteral("核销成功！"));
        QCOMPARE(k.stored(), 1);
    }

    // A note whose commit never reached the server, closed while that could
    // not be told: once the server answers, the clerk hears by name, without
    // doing anything, that it was not stored and is to be entered again.
    void closedNoteNotStoredIsToldByName()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        ViaProxy network;
        Proxy &proxy = network.proxy;
        std::unique_ptr<sell> w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        saveUnknownOutOfReach(proxy, [&] { return w->save(); }, w.get(), true);
        if (QTest::currentTestFailed())
            return;
        w.reset();
        {
            testenv::ExpectSqlFailures failing;  // (the server ends the session of the commit lost)
            serverBack(proxy);
            waitTold(QStringLiteral("上次保存的单号shd20260305-1-3（客户东方超市，1行明细）确认没有写入，请重新录入。"));
        }
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 0);
    }

    // A note whose outcome was not known, settled by 保存 in its own window
    // (which shows it stored); the clerk then enters the same customer, day
    // and lines again on purpose, after 新增 and in a window of its own:
    // each is a note of its own, stored without a question.
    void noteTypedAgainOnPurposeIsStored()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        ViaProxy network;
        std::shared_ptr<sell> w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        saveUnknown(network.proxy, [w] { return w->save(); });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(w->save());
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        const QString same = QStringLiteral("select count(*) from sell where customer_id=1 and food_id=10 and quantity=2");
        QCOMPARE(count(same), 1);
        sell other(nullptr);
        int notes = 1;
        for (sell *again : {w.get(), &other}) {
            note_window::start_note(again, QStringLiteral("1-东方超市"));
            QVERIFY(note_window::enter_line(again, QStringLiteral("10-苹果-斤"), QStringLiteral("2")));
            answers().clear();
            QVERIFY2(again->save(), qPrintable(answers().lastText()));
            QCOMPARE(answers().messages.size(), 1);
            QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(count(same), ++notes);
        }
    }

    // The lines of a note found stored once its window was closed, typed
    // again in another order: the same note, asked first, naming it; 否
    // stores nothing, 是 stores a note of its own.
    void sameLinesInAnotherOrderAreAsked()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        ViaProxy network;
        std::unique_ptr<sell> w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        QVERIFY(note_window::enter_line(w.get(), QStringLiteral("11-梨-个"), QStringLiteral("3")));
        saveUnknown(network.proxy, [&] { return w->save(); }, w.get());
        if (QTest::currentTestFailed())
            return;
        w.reset();
        const QString note = QStringLiteral("单号shd20260305-1-3（客户东方超市，2行明细）");
        waitTold(QStringLiteral("上次保存的%1已确认写入。").arg(note));
        sell again(nullptr);
        note_window::start_note(&again, QStringLiteral("1-东方超市"));
        QVERIFY(note_window::enter_line(&again, QStringLiteral("11-梨-个"), QStringLiteral("3")));
        QVERIFY(note_window::enter_line(&again, QStringLiteral("10-苹果-斤"), QStringLiteral("2")));
        const QString pears = QStringLiteral("select count(*) from sell where customer_id=1 and food_id=11");
        answers().buttons << QMessageBox::No;
        QVERIFY(!again.save());
        checkAskedNotStored(note);
        QCOMPARE(count(pears), 1);
        QVERIFY(again.hasUnsaved());
        answers().clear();
        answers().buttons << QMessageBox::Yes;
        QVERIFY(again.save());
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(count(pears), 2);
    }

    // A save whose outcome is not known outlives the program: kept in a file
    // beside system.ini that its owner alone may read, said when the main
    // window closes (否 keeps the program open); at the next login on the
    // workstation it is settled and told by name, and the note typed again
    // asks before it is stored a second time.
    void unknownSaveOutlivesTheProgram()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        ViaProxy network;
        Proxy &proxy = network.proxy;
        auto main = std::make_unique<vemo>();
        std::unique_ptr<sell> w = note_window::with_unsaved_line(answers());
        QVERIFY(w);
        const QString note = QStringLiteral("单号shd20260305-1-3（客户东方超市，1行明细）");
        const QString kept = sql::kept_saves_file();
        QCOMPARE(QFileInfo(kept).absolutePath(), QDir::current().absolutePath());  // beside system.ini
        saveUnknownOutOfReach(proxy, [&] { return w->save(); }, w.get());
        if (QTest::currentTestFailed())
            return;
        w.reset();
        {
            testenv::ExpectSqlFailures failing;
            QVERIFY(QFileInfo::exists(kept));
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFileInfo(kept).permissions() & others, QFile::Permissions());
            QFile file(kept);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(file.readAll()).contains(note));
            file.close();
            answers().clear();
            answers().buttons << QMessageBox::No;
            QVERIFY(!main->close());
            QCOMPARE(answers().messages.size(), 1);
            QVERIFY2(answers().lastText().contains(note) && answers().lastText().contains(QStringLiteral("下次在这台电脑登录时")),
                     qPrintable(answers().lastText()));
            answers().buttons << QMessageBox::Yes;
            QVERIFY(main->close());
            main.reset();
            // The program ends; the server comes back meanwhile.
            testenv::Environment::closeConnections();
            serverBack(proxy);
        }
        answers().clear();
        login d;
        auto *company = d.findChild<QComboBox *>(QStringLiteral("comboBox"));
        company->setCurrentText(QStringLiteral("测试商贸有限公司"));
        d.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("admin"));
        d.findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->setText(QStringLiteral("secret"));
        QVERIFY2(d.try_login(), qPrintable(answers().lastText()));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastText(), QStringLiteral("上次保存的%1已确认写入。").arg(note));
        QVERIFY(!QFileInfo::exists(kept));
        QCOMPARE(note_window::lines(QStringLiteral("shd20260305-1-3")), 1);
        sell again(nullptr);
        note_window::start_note(&again, QStringLiteral("1-东方超市"));
        QVERIFY(note_window::enter_line(&again, QStringLiteral("10-苹果-斤"), QStringLiteral("2")));
        answers().clear();
        answers().buttons << QMessageBox::No;
        QVERIFY(!again.save());
        checkAskedNotStored(note);
        QCOMPARE(count(QStringLiteral("select count(*) from sell where customer_id=1 and quantity=2")), 1);
    }

    // 删除 and 撤销 of what a save whose outcome is not known may have
    // written: while the server cannot tell, refused with words that say
    // why, nothing changed; once it can, settled first: what it stored is
    // deleted as any stored row is (or, for 撤销, shown stored), and the next
    // 保存 brings nothing back.
    void removalsSettleFirst_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("removal");
        QTest::newRow("note lines: 删除") << "note" << "删除";
        QTest::newRow("ledger: 删除") << "ledger" << "删除";
        QTest::newRow("ledger: 撤销") << "ledger" << "撤销";
        QTest::newRow("stock gains: 删除") << "stock gain" << "删除";
    }
    void removalsSettleFirst()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QString, kind);
        QFETCH(QString, removal);
        ViaProxy network;
        Proxy &proxy = network.proxy;
        SaveKind k = makeKind(kind, answers());
        QVERIFY(k.save && k.editMore);
        k.editMore();  // a second line or row, the one removed
        QWidget *w = k.window.get();
        // The clerk's removal of that second row, and the rows the window shows.
        std::function<void()> remove;
        std::function<int()> shown;
        if (kind == "note") {
            auto *notes = static_cast<sell *>(w);
            remove = [notes] {
                QTableView *t = notes->form()->tableWidget;
                tickOnce(t, column(t, 0).indexOf(QStringLiteral("11")), 8);
                notes->deleteLines();
            };
            shown = [notes] { return notes->form()->tableWidget->model()->rowCount(); };
        } else if (kind == "ledger") {
            auto *ledger = static_cast<receivable *>(w);
            remove = [ledger, removal] {
                if (removal == "撤销") {
                    click(ledger, QStringLiteral("pushButton_4"));
                    return;
                }
                for (int r = 0; r < ledger->model()->rowCount(); ++r)
                    if (ledger->model()->text(r, ledger->spec().col.money).toDouble() == 20)
                        ReceivableSteps::select(ledger, r);
                click(ledger, QStringLiteral("pushButton_6"));
            };
            shown = [ledger] { return ledger->model()->rowCount(); };
        } else {
            auto *stock = static_cast<inventory *>(w);
            remove = [stock] {
                QTableView *v = list_view(stock);
                tickOnce(v, column(v, inventory::Code).indexOf(QStringLiteral("11")), inventory::Tick);
                QTest::mouseClick(stock->form()->pushButton_2, Qt::LeftButton);
            };
            shown = [stock] { return list_view(stock)->model()->rowCount(); };
        }
        const int before = k.stored();
        saveUnknownOutOfReach(proxy, k.save);
        if (QTest::currentTestFailed())
            return;
        {
            testenv::ExpectSqlFailures failing;
            const int rows = shown();
            remove();
            QCOMPARE(answers().messages.size(), 1);
            QVERIFY2(answers().lastText().contains(QStringLiteral("仍无法向服务器确认它是否已经写入，本次没有%1任何内容").arg(removal)),
                     qPrintable(answers().lastText()));
            QCOMPARE(shown(), rows);
            serverBack(proxy);
        }
        answers().clear();
        remove();
        if (removal == "撤销") {
            // Both rows are stored: the grid shows them so, with nothing left to undo.
            QCOMPARE(k.more(), 1);
            QCOMPARE(shown(), 1 + 1);
            QVERIFY(!static_cast<receivable *>(w)->model()->isDirty());
        } else {
            QVERIFY2(!answers().lastText().contains(QStringLiteral("无法")), qPrintable(answers().lastText()));
            QCOMPARE(k.more(), 0);
        }
        answers().clear();
        k.save();
        QCOMPARE(k.more(), removal == "撤销" ? 1 : 0);
        QCOMPARE(k.stored(), before + 1);
    }

    // Every window that can leave a save whose outcome is not known asks, as
    // the note window does, before it closes while that is so: 否 keeps it open.
    void windowsThatSaveGuardTheirClose_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"write-off", "settings", "lists", "note"})
            QTest::newRow(kind) << kind;
    }
    void windowsThatSaveGuardTheirClose()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QString, kind);
        ViaProxy network;
        Proxy &proxy = network.proxy;
        SaveKind k = makeKind(kind, answers());
        QVERIFY(k.save);
        saveUnknownOutOfReach(proxy, k.save);
        if (QTest::currentTestFailed())
            return;
        testenv::ExpectSqlFailures failing;
        answers().buttons << QMessageBox::No;
        QVERIFY(!k.window->close());
        QCOMPARE(answers().messages.size(), 1);
        QVERIFY2(answers().lastText().contains(QStringLiteral("仍无法确认它是否已经写入")), qPrintable(answers().lastText()));
        answers().buttons << QMessageBox::Yes;
        QVERIFY(k.window->close());
        serverBack(proxy);
    }
};

TOVAN_TEST_MAIN(tst_lost_answers)
#include "tst_lost_answers.moc"
