#pragma once
// The steps the ledger window tests repeat, written once: a session on
// 2026-03-05, a window opened with the answers cleared, the entry bar's
// 确定, a row made current, and a stored value or a count of the ledger's
// table. A test class takes them by deriving from LedgerDriver<its window>.
// The receivables and the payables also share tables of cases (kinds, rights,
// interest), each suite running them on its side.
#include "ledger_fixtures.h"
#include "sql_checks.h"

#include "process/process.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_rules.h"
#include "ledger/ledger_window.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QString>
#include <QTableView>
#include <QtTest>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>

namespace fixtures {

// The receivables or the payables, as their shared cases need them.
struct LedgerSide {
    QString table;      // receivable / payment
    QString word;       // 应收 / 应付: of the titles and the rights
    QString otherWord;  // the other ledger's
    QString party;      // a listed party of the ledger, as id-name text
    QString secondParty;  // another one
    QString invoiceKind;  // the invoices it binds: 销项 / 进项
    std::function<int(const Period &p)> add;                       // stores a period
    std::function<int(const QString &date, double amount)> funds;  // a funds record of `party` (received / paid)
};

// The rows of the shared kinds table: the kind rows stored, the window's kind
// word, its title and the items of its kind boxes.
void ledger_kind_rows(const LedgerSide &side);
// The rows of the shared save-check table: a scenario (the grid edited so
// that a row check refuses it) and the error it gives; a suite adds the rows
// of its own columns (see checkSaveChecks).
void ledger_save_rows();
// The rows of the shared rights table: the user's rights and the button pressed.
void ledger_rights_rows(const LedgerSide &side);
// The rows of the shared interest table: the period's kind, the days from its
// end to the funds, the column pressed ("funds" or "money"), whether audited
// and the interest shown.
void ledger_interest_rows();

template <class Window>
class LedgerDriver {
public:
    explicit LedgerDriver(const QString &table) : m_table(table) {}
    explicit LedgerDriver(const LedgerSide &side) : m_table(side.table), m_side(side) {}

protected:
    std::unique_ptr<Session> session;

    // A fresh session whose clock stands on 2026-03-05; false when it could
    // not be made (session->error() says why).
    bool startSession()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        return session->ok();
    }
    testenv::Answerer &answers() { return session->answers; }

    // The window of ledger kind `kind` (a window without kinds has one), with
    // the answers of earlier steps cleared.
    std::unique_ptr<Window> open(const QString &kind = QStringLiteral("货款"))
    {
        answers().clear();
        if constexpr (std::is_constructible_v<Window, QWidget *, QString>)
            return std::make_unique<Window>(nullptr, kind);
        else
            return std::make_unique<Window>(nullptr);
    }
    // Types a period into the entry bar of the receivables or payables and presses 确定.
    static void enter(Window *w, const QString &party, const QString &amount,
                      const QString &begin = QStringLiteral("2026-03-05"),
                      const QString &end = QStringLiteral("2026-03-05"), const QString &remarks = QString())
    {
        w->form()->dateEdit->setDate(QDate::fromString(begin, Qt::ISODate));
        w->form()->dateEdit_4->setDate(QDate::fromString(end, Qt::ISODate));
        w->form()->comboBox_2->setEditText(party);
        w->form()->lineEdit_3->setText(amount);
        w->form()->lineEdit_2->setText(remarks);
        fixtures::click(w, QStringLiteral("pushButton_11"));
    }
    // Makes `row` the grid's current row.
    static void select(Window *w, int row) { w->form()->tableView->setCurrentIndex(w->model()->index(row, 0)); }
    // A column of the stored row `id` of the ledger's table.
    QVariant stored(int id, const QString &column) const
    {
        return sql::scalar(QStringLiteral("select %1 from %2 where id=?").arg(column, m_table), {id});
    }
    // The rows of the ledger's table that `where` (its values bound) selects.
    int count(const QString &where = QStringLiteral("1=1"), const QVariantList &values = {}) const
    {
        return fixtures::count(QStringLiteral("select count(*) from %1 where %2").arg(m_table, where), values);
    }

    // Presses 保存 with a grid the row checks refuse: one error saying
    // `message`, nothing written (the table holds its `stored` rows still),
    // the grid as typed with its new row 1.
    void checkSaveRefused(Window *w, const QString &message, int stored)
    {
        answers().clear();
        fixtures::click(w, QStringLiteral("pushButton_3"));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(answers().lastText(), message);
        QCOMPARE(count(), stored);
        LedgerModel *m = w->model();
        QCOMPARE(m->rowCount(), 2);
        QVERIFY(m->isInserted(1));
        QVERIFY(m->isDirty());
    }

    // Presses `button` ("baocun": the context menu's 保存) as a user with only
    // the rights `power`: refused with 无此权限, the table keeping its one row.
    void pressWithout(Window *w, const QString &power, const QString &button)
    {
        g_user_power = power;
        answers().clear();
        if (button == QLatin1String("baocun"))
            w->actions().last()->trigger();
        else
            fixtures::click(w, button);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastTitle(), QStringLiteral("权限提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("无此权限"));
        QCOMPARE(count(), 1);
    }

    // ---- the cases the receivables and payables share ------------------------

    // The window's title and kind boxes follow its kind word and the kind rows;
    // its rows are those of its kind, and an entered row takes its kind text.
    void checkKinds()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, word);
        QFETCH(QString, title);
        QFETCH(QStringList, kindItems);
        add_kinds(rows);
        // A row of the kind ending today shows; an empty kind shows none.
        const QString shownKind = kindItems.value(0);
        Period p{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-05"), m_side.party, 10,
                 shownKind.isEmpty() ? QStringLiteral("货款") : shownKind};
        m_side.add(p);
        auto w = open(word);
        QCOMPARE(w->windowTitle(), title);
        for (QComboBox *box : {w->form()->comboBox_3, w->form()->comboBox_4}) {
            QStringList texts;
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            QCOMPARE(texts, kindItems);
        }
        LedgerModel *m = w->model();
        QCOMPARE(m->rowCount(), shownKind.isEmpty() ? 0 : 1);
        // With no kind, rows are entered with an empty kind.
        enter(w.get(), m_side.party, QStringLiteral("5"));
        QCOMPARE(m->rowCount(), shownKind.isEmpty() ? 1 : 2);
        QCOMPARE(m->text(m->rowCount() - 1, w->spec().col.kind), shownKind);
    }

    // 保存 with a grid a row check refuses: the stored period of `party` and
    // a row of `secondParty` the grid does not show (another period or
    // another kind), a new row of `secondParty` entered, the scenario's edit
    // made and row 1's remarks edited; nothing is written, every edit kept.
    void checkSaveChecks()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        add_kinds();
        const int inv = add_invoice(QStringLiteral("2026-02-01"), QStringLiteral("N1"), 100, m_side.party,
                                    m_side.invoiceKind);
        const int funds = m_side.funds(QStringLiteral("2026-02-01"), 100);
        Period shown{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-05"), m_side.party, 100,
                     QStringLiteral("货款")};
        shown.auditor = scenario == QLatin1String("audited") ? QStringLiteral("boss") : QString();
        const int first = m_side.add(shown);
        const bool otherKind = scenario.endsWith(QLatin1String("OtherKind"));
        Period hidden = otherKind ? Period{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-05"),
                                           m_side.secondParty, 5, QStringLiteral("投标")}
                                  : Period{QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"),
                                           m_side.secondParty, 5, QStringLiteral("货款")};
        hidden.invoiceId = scenario.startsWith(QLatin1String("invoiceElsewhere")) ? inv : 0;
        hidden.infoId = scenario.startsWith(QLatin1String("fundsElsewhere")) ? funds : 0;
        m_side.add(hidden);
        auto w = open();
        const LedgerWindow::Columns &col = w->spec().col;
        LedgerModel *m = w->model();
        QCOMPARE(m->rowCount(), 1);
        enter(w.get(), m_side.secondParty, QStringLiteral("30"));
        QCOMPARE(m->rowCount(), 2);
        if (scenario == QLatin1String("dupInvoice")) {
            m->setCell(0, col.invoiceId, inv);
            m->setCell(1, col.invoiceId, inv);
        } else if (scenario == QLatin1String("dupFunds")) {
            m->setCell(0, col.infoId, funds);
            m->setCell(1, col.infoId, funds);
        } else if (scenario.startsWith(QLatin1String("invoiceElsewhere"))) {
            m->setCell(1, col.invoiceId, inv);
        } else if (scenario.startsWith(QLatin1String("fundsElsewhere"))) {
            m->setCell(1, col.infoId, funds);
        } else if (scenario == QLatin1String("emptyDiscount")) {
            m->setCell(1, col.discount, QString());
        } else if (scenario == QLatin1String("emptyFunds")) {
            m->setCell(1, col.infoId, QVariant(QVariant::Int));
        } else if (scenario.startsWith(QLatin1String("amount "))) {
            m->setCell(1, col.money, scenario.mid(7));
        } else if (scenario.startsWith(QLatin1String("begin "))) {
            m->setCell(1, col.begin, scenario.mid(6));
        } else if (scenario.startsWith(QLatin1String("end "))) {
            m->setCell(1, col.end, scenario.mid(4));
        }
        m->setCell(0, col.remarks, QStringLiteral("edited"));
        checkSaveRefused(w.get(), message, 2);
        // Nothing written, every edit kept.
        QVERIFY(stored(first, QStringLiteral("remarks")).isNull());
        QCOMPARE(m->text(0, col.remarks), QStringLiteral("edited"));
        QVERIFY(!w->checkGrid());
    }

    // A user without the right of a button is told so, and nothing is written.
    // (The invoice register takes the rows of this table too, word 发票.)
    void checkRights()
    {
        QFETCH(QString, power);
        QFETCH(QString, button);
        add_kinds();
        const bool unaudit = button == QLatin1String("pushButton_8");
        Period p{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-05"), m_side.party, 1, QStringLiteral("货款")};
        p.auditor = unaudit ? QStringLiteral("boss") : QString();
        const int a = m_side.add(p);
        auto w = open();
        const int remarks = w->spec().col.remarks;
        select(w.get(), 0);
        w->model()->setCell(0, remarks, QStringLiteral("x"));
        pressWithout(w.get(), power, button);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(stored(a, QStringLiteral("remarks")).isNull());
        QCOMPARE(stored(a, QStringLiteral("auditor")).toString(), unaudit ? QStringLiteral("boss") : QString());
        QCOMPARE(w->model()->text(0, remarks), QStringLiteral("x"));
    }

    // Pressing the funds cell of a bid or performance period works out its
    // interest from the days its funds came late; goods payments, audited
    // rows and other cells keep the stored figure, pending until saved.
    void checkInterest()
    {
        QFETCH(QString, kind);
        QFETCH(int, days);
        QFETCH(QString, pressed);
        QFETCH(bool, audited);
        QFETCH(double, interest);
        add_kinds();
        const QDate end(2026, 3, 5);
        const int funds = m_side.funds(ledger::date_text(end.addDays(days)), 10000);
        Period p{QStringLiteral("2026-02-01"), ledger::date_text(end), m_side.party, 10000, kind, 0, funds};
        p.auditor = audited ? QStringLiteral("boss") : QString();
        const int id = m_side.add(p);
        sql::exec(QStringLiteral("update %1 set interest=7").arg(m_table));
        auto w = open(ledger::kind_words().value(ledger::kind_position(kind)));
        const LedgerWindow::Columns &col = w->spec().col;
        LedgerModel *m = w->model();
        QCOMPARE(m->rowCount(), 1);
        // Another cell first: the figure stays.
        QMetaObject::invokeMethod(w.get(), "on_tableView_pressed", Q_ARG(QModelIndex, m->index(0, col.money)));
        QCOMPARE(m->text(0, col.interest), QStringLiteral("7"));
        if (pressed == QLatin1String("funds"))
            QMetaObject::invokeMethod(w.get(), "on_tableView_pressed", Q_ARG(QModelIndex, m->index(0, col.infoId)));
        QVERIFY(qAbs(m->text(0, col.interest).toDouble() - interest) < 1e-6);
        // Pending until saved.
        QCOMPARE(stored(id, QStringLiteral("interest")).toDouble(), 7.0);
    }

    const LedgerSide &side() const { return m_side; }

private:
    QString m_table;
    LedgerSide m_side;
};

} // namespace fixtures
