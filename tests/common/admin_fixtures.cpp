/*
 * Test helpers that open a logged-in company session, make a table refuse writes, and drive
 * widgets as a user would. The QTableWidget helpers act on items directly, while the QTableView
 * helpers go through the model with key presses, so its delegate sees real events. Checks use
 * QtTest macros, which on failure return only from the helper itself.
 */
#include "admin_fixtures.h"

#include "common/grid.h"
#include "core/sqlutil.h"
#include "core/backend.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace fixtures {

Session::Session()
{
    // Each step runs only if the one before it succeeded, so m_error holds the first failure and
    // ok() turns false; addCompany must return the name "acme".
    if (!env.ok())
        m_error = env.error();
    else if (env.addCompany() != QLatin1String("acme"))
        m_error = QStringLiteral("company registration failed");
    else if (!env.login())
        m_error = QStringLiteral("login failed");
}

bool refuse_writes(const QString &table)
{
    testenv::expect_sql_failures();
    // The name "user" is swapped for Backend::userTable() inside the statements, while the trigger
    // names keep the plain table name.
    const QString quoted = table == QLatin1String("user") ? Backend::userTable() : table;
    if (testenv::is_postgres()) {
        // One statement-level trigger covers all three operations; && skips creating the trigger
        // when the function cannot be made.
        return sql::exec(QStringLiteral("create or replace function refuse_write() returns trigger language plpgsql "
                                        "as $$ begin raise exception 'write refused'; end $$"))
            && sql::exec(QStringLiteral("create trigger refuse_%1 before insert or update or delete on %2 "
                                        "for each statement execute function refuse_write()")
                             .arg(table, quoted));
    }
    // Otherwise there is one trigger per operation; the first failure returns false and leaves the
    // triggers made before it in place.
    for (const char *op : {"insert", "update", "delete"}) {
        if (!sql::exec(QStringLiteral("create trigger refuse_%1_%2 before %2 on %3 begin "
                                      "select raise(abort,'write refused'); end")
                           .arg(table, QLatin1String(op), quoted)))
            return false;
    }
    return true;
}

void click(QWidget *window, const QString &name)
{
    auto *b = window->findChild<QPushButton *>(name);
    // On a missing button QVERIFY2 reports the name and returns from this helper, so nothing is
    // clicked.
    QVERIFY2(b, qPrintable(name));
    b->click();
}

static void typeInto(QLineEdit *e, const QString &text)
{
    // Cleared first, so the typed text replaces the old text instead of being appended to it.
    e->clear();
    // QTest::keyClicks knows only ASCII keys; other characters go as key events carrying their text.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(e, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void type(QWidget *window, const QString &name, const QString &text)
{
    auto *e = window->findChild<QLineEdit *>(name);
    QVERIFY2(e, qPrintable(name));
    typeInto(e, text);
}

void tick(QTableWidget *t, int row, int column)
{
    QTableWidgetItem *item = t->item(row, column);
    QVERIFY(item);
    // The state is set straight on the item, with no click or key event.
    item->setCheckState(Qt::Checked);
}

QStringList column(const QTableWidget *t, int column)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << grid::text(t, r, column);
    return out;
}

void tick(QTableView *v, int row, int column)
{
    const QModelIndex cell = v->model()->index(row, column);
    QVERIFY(cell.isValid());
    v->setCurrentIndex(cell);
    // Space toggles the check, so a cell that was already ticked ends unticked and the QCOMPARE
    // fails.
    QTest::keyClick(v, Qt::Key_Space);
    QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

QStringList column(const QTableView *v, int column)
{
    QStringList out;
    for (int r = 0; r < v->model()->rowCount(); ++r)
        out << cell(v, r, column);
    return out;
}

void type_cell(QTableView *v, int row, int column, const QString &text)
{
    const QModelIndex cell = v->model()->index(row, column);
    QVERIFY(cell.isValid());
    v->setCurrentIndex(cell);
    QTest::keyClick(v, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(v->indexWidget(cell));
    QVERIFY2(editor, "no editor opened on the cell");
    typeInto(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor's text once the key is through.
    QCoreApplication::processEvents();
    // The editor must be gone once Return is processed, which shows the edit was ended rather than
    // left open.
    QVERIFY(!v->indexWidget(cell));
}

QString cell(const QTableView *v, int row, int column)
{
    // An invalid index, such as a row past the end, gives an empty string here and false in
    // is_ticked.
    return v->model()->index(row, column).data().toString();
}

bool is_ticked(const QTableView *v, int row, int column)
{
    return v->model()->index(row, column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

QStringList texts(const QString &statement)
{
    QStringList out;
    // Only the first column of each row is kept, converted to text.
    for (const sql::Row &r : sql::rows(statement))
        out << r.value(0).toString();
    return out;
}

} // namespace fixtures
