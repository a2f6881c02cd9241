#pragma once
// The steps the ledger window tests repeat, written once: a session on
// 2026-03-05, a window opened with the answers cleared, the entry bar's
// 确定, a row made current, and a stored value or a count of the ledger's
// table. A test class takes them by deriving from LedgerDriver<its window>.
#include "ledger_fixtures.h"
#include "sql_checks.h"

#include <QDate>
#include <QString>
#include <QTableView>
#include <QVariant>

#include <memory>
#include <type_traits>

namespace fixtures {

template <class Window>
class LedgerDriver {
public:
    explicit LedgerDriver(const QString &table) : m_table(table) {}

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

private:
    QString m_table;
};

} // namespace fixtures
