#pragma once
// Grid helpers shared by the windows: fast fills, null-safe reads, check boxes.
#include "core/sqlutil.h"

#include <QString>

class QComboBox;
class QCompleter;
class QTableWidget;
class QTableWidgetItem;

namespace grid {

// Replaces the grid's rows with `rows` (column c of a row goes to grid column
// c + firstColumn), with updates and signals suspended and the row count set once.
void fill(QTableWidget *t, const QVector<sql::Row> &rows, int firstColumn = 0);

// The text of a cell, empty when the cell has no item.
QString text(const QTableWidget *t, int row, int column);

// A user-checkable item, unchecked unless `checked`.
QTableWidgetItem *check_item(bool checked = false);
// True when the cell holds a checked item.
bool is_checked(const QTableWidget *t, int row, int column);

// An item whose editing flag is removed.
QTableWidgetItem *readonly_item(const QString &text);

// Sets a grid's columns: header texts and widths, a header row at least 30
// high, no row numbers.
void set_columns(QTableWidget *t, const QStringList &headers, const QVector<int> &widths);
// A cell the user cannot edit: selectable and enabled only.
QTableWidgetItem *fixed_item(const QString &text);
// An unchecked 选择 box that can only be toggled.
QTableWidgetItem *toggle_item();

// Ticks or unticks the check boxes of `column` in the first `rows` rows
// (every row when `rows` is negative), with the grid's signals suspended.
void set_checked(QTableWidget *t, int column, bool checked, int rows = -1);

// Gives an editable combo box a completer that finds `texts` by any part of
// them, whatever the case; a completer the box made earlier is released.
QCompleter *set_contains_completer(QComboBox *box, const QStringList &texts);

// Sets a filter or choice list at once (a plain list model: twenty thousand
// goods go in without measuring each): an empty first item, then `texts`;
// typed texts never become items. With `completer`, the box is made editable
// and finds the texts by any part of them (set_contains_completer).
void fill_choices(QComboBox *box, const QStringList &texts, bool completer);

// Text form of a database value as the grids show it.
QString value_text(const QVariant &v);

// Suspends a grid's painting and signals for the lifetime of the guard.
class FillGuard {
public:
    explicit FillGuard(QTableWidget *t);
    ~FillGuard();
private:
    QTableWidget *m_t;
    bool m_signals;
    bool m_sorting;
};

} // namespace grid
