/*
 * Drives one write-off window through a fixed sequence and compares each step against a
 * WriteOffCase. It queries parties for a date range, clicks the first party to list its documents,
 * and tries both buttons with nothing ticked. It then writes off the first document, switches
 * between the paid filters, and ticks everything via the select-all box so the first document is
 * written off a second time. Finally it revokes that document. Widgets are found by object name. A
 * failed QCOMPARE or QVERIFY returns from walk at once, leaving the later steps unchecked.
 */
#include "writeoff_cases.h"

#include "documents/writeoff_window.h"
#include "sql/sql.h"
#include "sql_checks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace fixtures {

namespace {

// A missing widget ends the whole process through qFatal, so every caller can use the result
// without a null check.
template <class T>
T *part(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s in the write-off window", name);
    return found;
}

void walk(const WriteOffCase &c, testenv::Answerer &answers)
{
    // The window is destroyed when walk returns, including the early returns of failed checks.
    const std::unique_ptr<WriteOffWindow> owned = c.open();
    WriteOffWindow *w = owned.get();
    QTableView *parties = part<QTableView>(w, "tableWidget_2");
    QTableView *documents = part<QTableView>(w, "tableWidget");
    QComboBox *paid = part<QComboBox>(w, "comboBox_2");
    QCOMPARE(w->windowTitle(), c.title);
    QCOMPARE(part<QLabel>(w, "label_3")->text(), c.partyLabel);
    QCOMPARE(part<QComboBox>(w, "comboBox")->itemText(1), c.firstParty);
    QCOMPARE(paid->currentText(), QString());
    QCOMPARE(parties->model()->headerData(2, Qt::Horizontal).toString(), c.countHeader);
    // The range always starts on a fixed date. Its end is set only when the case gives one;
    // otherwise the window keeps its own.
    part<QDateEdit>(w, "dateEdit")->setDate(QDate(2026, 3, 1));
    if (c.to.isValid())
        part<QDateEdit>(w, "dateEdit_2")->setDate(c.to);
    QTest::mouseClick(part<QPushButton>(w, "pushButton_3"), Qt::LeftButton);
    QCOMPARE(column(parties, 0), c.partyCodes);
    QCOMPARE(column(parties, 1), c.partyNames);
    QCOMPARE(column(parties, 2), c.partyCounts);
    QCOMPARE(column(parties, 3), c.partyAmounts);

    // A click on the first party (party 1) lists its documents.
    w->show();
    // The view must be shown and exposed before visualRect gives the real position of row 0,
    // column 1, where the click lands.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect first = parties->visualRect(parties->model()->index(0, 1));
    QTest::mouseClick(parties->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QCOMPARE(documents->model()->headerData(4, Qt::Horizontal).toString(), c.daysHeader);
    QCOMPARE(column(documents, 0), c.documents);
    QCOMPARE(column(documents, 2), c.lineCounts);
    QCOMPARE(column(documents, 3), c.amounts);
    QCOMPARE(column(documents, 4), c.days);
    QVERIFY(!(documents->model()->index(0, 0).flags() & Qt::ItemIsEditable));  // numbers cannot be edited

    // Nothing ticked: neither a write-off nor a revoke.
    const QString stored = QStringLiteral("select %1,date,input from %2").arg(c.numberColumn, c.table);
    // Both the write-off and the revoke must refuse with nothing ticked. The answers are cleared
    // before each try so that lastTitle and lastText belong to that try. The table must stay empty
    // afterwards.
    for (const bool revoke : {false, true}) {
        answers.clear();
        QVERIFY(!w->writeOff(revoke));
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("请先选择一项！"));
    }
    QCOMPARE(sql::rows(stored), QVector<sql::Row>());

    const QString firstDocument = c.documents.value(0);
    tick(documents, 0, 6);
    QTest::mouseClick(part<QPushButton>(w, "pushButton"), Qt::LeftButton);
    QCOMPARE(answers.lastText(), QStringLiteral("核销成功！"));
    // Exactly one stored row is expected: the first document's number with the expected date and
    // user.
    QCOMPARE(sql::rows(stored), (QVector<sql::Row>{{firstDocument, "2026-03-10", "admin"}}));
    // The documents show the new state at once.
    QCOMPARE(column(documents, 4), c.daysPaid);
    QCOMPARE(column(documents, 5), c.paidBy);

    // The paid and unpaid filters.
    paid->setCurrentText(QStringLiteral("已收款"));
    w->queryParties();
    QCOMPARE(column(parties, 0), c.paidParties);
    QCOMPARE(column(parties, 3), c.paidAmounts);
    w->queryDocuments(1);
    QCOMPARE(column(documents, 0), c.paidDocuments);
    paid->setCurrentText(QStringLiteral("未收款"));
    w->queryParties();
    QCOMPARE(column(parties, 0), c.unpaidParties);
    QCOMPARE(column(parties, 2), c.unpaidCounts);
    w->queryDocuments(1);
    QCOMPARE(column(documents, 0), c.unpaidDocuments);

    // Written off twice: listed once, and one revoke takes both back.
    paid->setCurrentText(QString());
    w->queryDocuments(1);
    // The last listed row is the total row and holds the select-all box in column 6. With four
    // entries in c.documents, for example, total is 3 and rows 0 to 2 are documents.
    const int total = c.documents.size() - 1;
    auto *all = qobject_cast<QCheckBox *>(documents->indexWidget(documents->model()->index(total, 6)));
    QVERIFY(all && all->text() == QStringLiteral("全选"));
    all->click();
    QVERIFY(is_ticked(documents, total - 1, 6));
    // The total row itself carries no check state, only its box widget.
    QVERIFY(!documents->model()->index(total, 6).data(Qt::CheckStateRole).isValid());
    // The first document is already written off, so this second write-off stores another row for
    // it, giving a count of 2.
    QVERIFY(w->writeOff(false));
    const QString ofFirst = QStringLiteral("select count(*) from %1 where %2=?").arg(c.table, c.numberColumn);
    QCOMPARE(sql::scalar(ofFirst, {firstDocument}).toInt(), 2);
    // Although the first document has two stored rows, the list still shows each document once.
    QCOMPARE(column(documents, 0), c.documents);
    QCOMPARE(column(documents, 4), c.daysAllPaid);
    tick(documents, 0, 6);
    QTest::mouseClick(part<QPushButton>(w, "pushButton_2"), Qt::LeftButton);
    QCOMPARE(answers.lastText(), QStringLiteral("撤销成功！"));
    // A single revoke of the first document removes both of its rows.
    QCOMPARE(sql::scalar(ofFirst, {firstDocument}).toInt(), 0);
    QCOMPARE(column(documents, 4), c.daysRevoked);
}

} // namespace

void check_write_off_and_revoke(const WriteOffCase &c, testenv::Answerer &answers)
{
    walk(c, answers);
}

} // namespace fixtures
