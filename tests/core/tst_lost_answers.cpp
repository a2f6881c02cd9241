// A network that loses the answer to a save's commit (the server committed,
// the program never heard), or the commit itself: the user is told the
// truth (saved, not saved, or not known while the server cannot be
// reached), and the next 保存 settles the earlier attempt first and never
// stores the same edits a second time. On the test server, through a proxy
// of the test support that fails on demand.
#include "note_window_fixture.h"
#include "proxy.h"

#include "admin/baseset.h"
#include "core/backend.h"
#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/session.h"
#include "core/sqlutil.h"
#include "masterdata/customer.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QComboBox>
#include <QTableWidget>

#include <functional>
#include <memory>

using namespace fixtures;

namespace {

// The bound on waiting while these tests run (the program's is 10 s).
constexpr int kBound = 1000;

// The program's connections go through a proxy while it lives.
class ThroughProxy {
public:
    ThroughProxy() : proxy(db_config().host, db_config().port), m_port(db_config().port)
    {
        db_config().port = proxy.port();
        reopen(proxy.port());
    }
    ~ThroughProxy()
    {
        proxy.loseCommitAnswers = proxy.loseCommits = proxy.refuseNew = false;
        db_config().port = m_port;
        reopen(m_port);
    }
    Proxy proxy;

private:
    static void reopen(int port)
    {
        QSqlDatabase db = sql::connection();
        sql::forget_statements(db.connectionName());
        db.close();
        db.setPort(port);
        db.open();
    }
    int m_port;
};

// One kind of save driven as the user does: `save` presses 保存 (true when
// the window said it saved); one save raises `stored` by one.
struct SaveKind {
    std::shared_ptr<QWidget> window;
    std::function<bool()> save;
    std::function<int()> stored;
};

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
        k.stored = [] { return note_window::lines(QStringLiteral("shd20260305-1-3")); };
    } else if (kind == QLatin1String("settings")) {
        auto w = std::make_shared<baseset>();
        child<QComboBox>(w.get(), "comboBox")->setCurrentText(QStringLiteral("5"));
        k.window = w;
        k.save = [w, &answers] {
            click(w.get(), QStringLiteral("pushButton"));
            return saidSaved(answers);
        };
        k.stored = [] { return count(QStringLiteral("select count(*) from set_other where day_add=5")); };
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
    }
    return k;
}

} // namespace

class tst_lost_answers : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

private slots:
    void initTestCase() { Backend::setWaitBound(kBound); }
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        note_window::add_company_rows();
    }
    void cleanup() { session.reset(); }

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
        for (const char *kind : {"note", "settings", "master data"})
            for (const char *loss : {"answer", "answer, server unreachable", "commit"})
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kind, loss))) << kind << loss;
    }
    void commitAnswerLost()
    {
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        QFETCH(QString, kind);
        QFETCH(QString, loss);
        ThroughProxy network;
        QVERIFY(network.proxy.ok());
        SaveKind k = makeKind(kind, answers());
        QVERIFY(k.save);
        const int before = k.stored();
        answers().clear();
        {
            testenv::ExpectSqlFailures failing;
            if (loss == "commit")
                network.proxy.loseCommits = true;
            else
                network.proxy.loseCommitAnswers = true;
            network.proxy.refuseNew = loss.endsWith("unreachable");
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
        // 保存 once more: the earlier attempt settled, the edits stored exactly once.
        answers().clear();
        k.save();
        QCOMPARE(k.stored(), before + 1);
        k.save();
        QCOMPARE(k.stored(), before + 1);
    }
};

TOVAN_TEST_MAIN(tst_lost_answers)
#include "tst_lost_answers.moc"
