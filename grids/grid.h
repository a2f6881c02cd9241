#pragma once
// Grid helpers shared by the windows: fast fills, null-safe reads, check boxes.
#include "sql/sql.h"

#include <QString>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QCompleter;
class QTableView;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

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

// The narrowest a grid column may be made.
constexpr int kNarrowestColumn = 20;
// Lets the columns of a grid (table widget or table view) take the widths a
// window gives them, down to kNarrowestColumn (a tick-box column is 30 wide):
// the header's own minimum follows the font and would widen such columns (to
// 55 with the CJK font). Call it before setting the widths.
void allow_narrow_columns(QTableView *view);

// Sets a grid's columns: header texts and widths (narrow ones kept narrow), a
// header row at least 30 high, no row numbers.
void set_columns(QTableWidget *t, const QStringList &headers, const QVector<int> &widths);
// The same for a view over a model with thousands of rows (the model takes
// the header texts): every row as high as the font makes one, so a first
// show measures none of them.
void set_columns(QTableView *v, const QStringList &headers, const QVector<int> &widths);
// A column that may give up width to keep the others in sight (a text such
// as a name or a number that stays readable cut), and the narrowest it goes.
struct Shrinkable {
    int column;
    int narrowest;
};
// While the view is narrower than its columns, the `shrinkable` columns give
// up the difference, in proportion to what each can give, so that the
// columns after them (the 选择 box at the end) stay in sight on a small
// screen; as the view widens they grow back to the widths they were set to
// (call it after setting them and the model). The `whole` columns (those
// that identify a row: a number, a code, a serial number) show every text
// they hold uncut, as the font draws it: wider than they were set where
// their texts need it, and, shrinkable, never narrower than that. A column
// the user resizes keeps the width the user gave it.
void keep_columns_in_view(QTableView *view, const QVector<Shrinkable> &shrinkable, const QVector<int> &whole = {});
// The length of a cell's text, for a model that tells it without making the
// text (a list of thousands of rows measured for its whole columns).
constexpr int TextLengthRole = Qt::UserRole + 16;
// Tab and Shift+Tab in the grid move over the cells a clerk can type into,
// in the order of the columns, row after row, passing the others by (an
// amount made of the other cells, a serial number, a tick box): from a cell
// being typed into, the next such cell is typed into; from the grid itself,
// it becomes the current cell. Past the last such cell (or before the
// first), the focus leaves the grid as Tab leaves any control. Call it once
// the grid has its model and its delegate.
void tab_over_typeable_cells(QTableView *view);
// A cell the user cannot edit: selectable and enabled only.
QTableWidgetItem *fixed_item(const QString &text);

// Ticks or unticks the check boxes of `column` in the first `rows` rows
// (every row when `rows` is negative), with the grid's signals suspended.
void set_checked(QTableWidget *t, int column, bool checked, int rows = -1);

// Gives an editable combo box a completer that finds `texts` by any part of
// them, whatever the case; a completer the box made earlier is released.
QCompleter *set_contains_completer(QComboBox *box, const QStringList &texts);

// Fills a read-only grid: every value of every row as a cell the user cannot edit.
void fill_fixed(QTableWidget *t, const QVector<sql::Row> &rows);

// A combo box of thousands of items that shows without measuring them all.
void make_light(QComboBox *box);
// An editable id-name picker: `first` ("" or "---全部---"), then `texts`, found
// by any part through the completer; typed texts never become items.
void fill_picker(QComboBox *box, const QStringList &texts, const QString &first);
// The first column of every row of `statement` (values bound) as texts.
QStringList texts_of(const QString &statement, const QVariantList &values = {});

// The date fields of a document or report window: shown as yyyy-MM-dd with a
// calendar, starting at today plus the settings' day offset.
void set_work_dates(std::initializer_list<QDateEdit *> edits);
// A filter or choice list: an empty first item, then `texts`, set at once
// without measuring each; with `completer` an editable picker (fill_picker).
void fill_choices(QComboBox *box, const QStringList &texts, bool completer);

// The category box of a day's delivered goods: an empty first item (every
// category), chosen, then `categories` as `read` gives them for the day. When
// they cannot be read (`read` fills its error) the box keeps only the empty
// item, the failure is said when `say`, and the result is false.
bool fill_day_categories(QWidget *parent, QComboBox *box, const std::function<QStringList(QString *error)> &read,
                         bool say);

// Suspends a grid's painting and signals for the lifetime of the guard. Its
// rows are laid out when it ends: at once, rather than at the view's next
// timer, after a first paint that the layout would then repeat.
class FillGuard {
public:
    explicit FillGuard(QTableWidget *t);
    ~FillGuard();
private:
    QTableWidget *m_t;
    bool m_signals;
    bool m_sorting;
};

// Cells set into rows [first, first + count) while it lives are told to the
// view once, as one change over those rows, instead of one change per cell
// (the rows must be there before; no itemChanged is sent).
class CellBatch {
public:
    CellBatch(QTableWidget *t, int first, int count);
    ~CellBatch();
private:
    QTableWidget *m_t;
    int m_first;
    int m_count;
    bool m_blocked;
};

} // namespace grid
