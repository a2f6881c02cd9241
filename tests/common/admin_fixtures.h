#pragma once
// Fixtures of the administration and list-window tests.
#include "testenv.h"

#include <QString>
#include <QStringList>

class QTableView;
class QTableWidget;
class QWidget;

namespace fixtures {

// A fresh environment with company "acme" registered and logged in as its
// administrator (admin/secret), every dialog answered and recorded.
class Session {
public:
    Session();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    testenv::Environment env;
    testenv::Answerer answers;

private:
    QString m_error;
};

// Makes every insert, update and delete on `table` fail (a trigger raising an
// error), so tests can see how a window handles a failed statement.
bool refuse_writes(const QString &table);

// Clicks the push button `name` inside `window`.
void click(QWidget *window, const QString &name);
// Types `text` into the line edit `name` inside `window` as key strokes (replacing its text).
void type(QWidget *window, const QString &name, const QString &text);
// Ticks the check box in `column` of `row`.
void tick(QTableWidget *t, int row, int column = 0);
// The texts of one grid column, top to bottom.
QStringList column(const QTableWidget *t, int column);
// The same for a view over a model (the big lists), driven as the user does:
// a tick is the cell made current and Space; a typed cell is its editor
// opened with F2, the text typed and Return.
void tick(QTableView *v, int row, int column);
QStringList column(const QTableView *v, int column);
void type_cell(QTableView *v, int row, int column, const QString &text);
// The text a view's cell shows.
QString cell(const QTableView *v, int row, int column);
bool is_ticked(const QTableView *v, int row, int column);
// The first column of every row of `statement`, as texts.
QStringList texts(const QString &statement);

} // namespace fixtures
