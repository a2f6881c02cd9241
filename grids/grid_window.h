#pragma once
// What the grid windows share (master data, price lists, stock gain/loss,
// letterheads): filling their grids,
// the cell check, tick-all, deleting ticked rows and the transactional save.
#include "grids/ticked_deletion.h"
#include "grids/row_tracker.h"
#include "sql/sql.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <initializer_list>

class QComboBox;
class QLineEdit;
class QModelIndex;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace grid_window {

// How a grid column shows its value.
enum class Cell {
    ReadOnly,  // text, selectable and enabled only
    Editable,  // text, default flags
    Money,     // number with two decimals, editable; empty when null
    Check,     // unticked check box, no text (takes no value)
};

// The item of one cell.
QTableWidgetItem *make_item(Cell kind, const QVariant &value);
// Sets the items of `row` from `values` (one per non-Check column, in order).
void set_row(QTableWidget *t, int row, const sql::Row &values, const QVector<Cell> &cells);
// Replaces the grid's rows with `rows`, updates and signals suspended, the
// row count set once from the rows read. With a `keyColumn`, each row
// carries one value more, its row version, kept on the key cell's item.
void fill(QTableWidget *t, const QVector<sql::Row> &rows, const QVector<Cell> &cells, int keyColumn = -1);

// Appends the first column of every row of `statement` to the combo's items.
void fill_combo(QComboBox *box, const QString &statement);

// A keyword condition appended to a list query: " and <text> like ?" with the
// pattern bound, matching the keyword anywhere in the text joined from
// `parts` (SQL expressions), whatever the case, with %, _ and \ in the
// keyword matching themselves; no condition at all for an empty keyword.
struct Filter {
    QString sql;
    QVariantList values;
};
Filter keyword_filter(const QStringList &parts, const QString &keyword);
// A text as that condition compares it: ASCII letters in lower case, every
// other character as it is (lower() of SQLite, and of PostgreSQL in the C
// character type the databases are made with).
QString fold_case(const QString &text);

// True when a text holds "-", "," or "'".
bool has_special(const QString &text);

// The cell check of the master grids: for a cell of one of `columns` (a
// table widget's item or a model's index), warns "内容不能为空！" or
// "内容不能含有 - , ' 等特殊符号"; the text stays.
void check_cell(QWidget *parent, const QModelIndex &cell, std::initializer_list<int> columns);
void check_cell(QWidget *parent, const QTableWidgetItem *item, std::initializer_list<int> columns);

// The delete of ticked rows (one message saying what was removed and what stays).
using ticked_deletion::Deleted;
using ticked_deletion::delete_ticked;

// The delete of one ticked row, named `label` in the report: a row never saved
// (`id` 0) is only removed from the grid; a row that `countStatement` (with
// `values` bound) finds referenced is kept, and `why` says "<label>（<usedText>）";
// otherwise the row `id` of `table` is deleted provided it still carries
// `version`, the version it was read with (a row changed or deleted elsewhere
// since is kept, and `why` says so; `why` names the row and the error when the
// delete fails).
Deleted delete_unless_used(const QString &table, int id, const QVariant &version, const QString &countStatement,
                           const QVariantList &values, const QString &label, const QString &usedText, QString *why);

// One save of a grid: the new rows of the Write that `build` makes (from the
// tracker's unsaved rows, new ones inserted, changed ones updated) only where
// they still carry the version they were read with, in one transaction.
// Written: `reload` runs and "保存成功！" is shown. A row changed or deleted
// elsewhere since: nothing is written, the rows are named (by `label`), the
// grid stays as typed. Nothing new or changed: says so. A save before whose
// outcome was not known is settled first (the rows it stored count as
// stored), so `build` runs after it. `newRecords`: new rows alone are new
// records (stock gains and losses), like the same rows saved elsewhere just
// before (sql::Save::likeness); else rows that set a state (prices, titles)
// or carry a code of their own, never compared.
bool save(QWidget *parent, row_tracker::RowTracker &tracker, const std::function<row_tracker::Write()> &build,
          const std::function<QString(int row)> &label, const std::function<void()> &reload, bool newRecords = false);

// The entry bar of a master window (goods, customers, suppliers): the code
// and name fields, the list's keyword box, and how the window lists the rows
// matching a keyword.
struct EntryBar {
    QLineEdit *code;
    QLineEdit *name;
    QLineEdit *search;
    std::function<void(const QString &keyword)> setKeyword;
};
// The row an entry bar adds, as each window makes it.
struct NewEntry {
    QString table;
    QString codeColumn;
    bool filled = false;    // the window's other fields hold a text
    QString codeNotNumber;  // the warning for a code that is no number
    // The text the table keeps unique beside the code (the name, or name and
    // unit joined): its SQL expression, the new row's value, the warning when
    // another row holds it, and whether a row holding both the code and that
    // text is told by the text rather than by the code.
    QString uniqueExpression;
    QString uniqueValue;
    QString uniqueTaken;
    bool uniqueFirst = false;
    QStringList columns;  // inserted after the code
    sql::Row values;      // their values
};
// 添加 of an entry bar: every field filled, a code that is a number, a name
// without - , ' and no row holding the code or the unique text, else a
// warning titled 录入提示 says which; unsaved grid edits (`unsavedEdits`)
// are dropped only when the user agrees, since the list is reloaded. The row
// inserted, the list shows it by its code (put in the keyword box) and the
// bar is cleared for the next. False when nothing was added.
bool add_entry(QWidget *parent, const EntryBar &bar, const NewEntry &entry, bool unsavedEdits);

// The number of a cell text: the whole number, 0 when it is none.
int int_of(const QString &text);

} // namespace grid_window
