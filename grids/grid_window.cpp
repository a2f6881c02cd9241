/*
 * Carries out the grid windows' shared work on table widgets and the database. fill runs set_row
 * over every read row, and set_row runs make_item for each cell, so each column's Cell kind
 * decides how its value shows. keyword_filter and fold_case build and mirror a search condition.
 * check_cell and has_special warn about bad cell texts. delete_unless_used and save write to the
 * database only after sql::settle_before_saving has settled an earlier write whose outcome was not
 * known. add_entry checks a new master row against the table, inserts it, and then lists it
 * through showAdded.
 */
#include "grids/grid_window.h"

#include "common/busy.h"
#include "common/unsaved.h"
#include "process/dialogs.h"
#include "waits/waits.h"
#include "grids/grid.h"
#include "common/numbers.h"
#include "sql/backend.h"
#include "settling/settling.h"
#include "db/schema.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>

namespace grid_window {

QTableWidgetItem *make_item(Cell kind, const QVariant &value)
{
    // A Check cell ignores `value`: it always starts unticked.
    switch (kind) {
    case Cell::ReadOnly:
        return grid::fixed_item(value_text(value));
    case Cell::Editable:
        return new QTableWidgetItem(value_text(value));
    case Cell::Money:
        return new QTableWidgetItem(fixed2(value.toDouble()));
    case Cell::Check:
        return grid::check_item(false);
    }
    // Reached only for a value outside the enum's four kinds.
    return new QTableWidgetItem;
}

void set_row(QTableWidget *t, int row, const sql::Row &values, const QVector<Cell> &cells)
{
    // v counts the values used so far. Check columns take none, so v falls behind c. For cells
    // {Check, ReadOnly, Money} and values {"A", 3.5}: column 0 is a tick box, column 1 gets "A"
    // and column 2 gets 3.5.
    int v = 0;
    for (int c = 0; c < cells.size(); ++c) {
        const Cell kind = cells.at(c);
        t->setItem(row, c, make_item(kind, kind == Cell::Check ? QVariant() : values.value(v++)));
    }
}

void fill(QTableWidget *t, const QVector<sql::Row> &rows, const QVector<Cell> &cells, int keyColumn)
{
    // The guard suspends painting and signals until the function returns, so no itemChanged
    // reaches the window for these rows.
    grid::FillGuard guard(t);
    t->clearContents();
    t->setRowCount(rows.size());
    // The row version comes right after the shown values. With 4 cells, one of them Check, valued
    // is 3, so each row's version is its value 3.
    const int valued = cells.size() - cells.count(Cell::Check);
    for (int r = 0; r < rows.size(); ++r) {
        set_row(t, r, rows.at(r), cells);
        if (keyColumn >= 0)
            row_tracker::set_version(t->item(r, keyColumn), rows.at(r).value(valued));
    }
}

void fill_combo(QComboBox *box, const QString &statement)
{
    // Collected first so the combo gets all its items in one addItems call.
    QStringList items;
    for (const sql::Row &r : sql::rows(statement))
        items << value_text(r.value(0));
    box->addItems(items);
}

Filter keyword_filter(const QStringList &parts, const QString &keyword)
{
    // Case-insensitive on both backends, as office staff expect of a search;
    // %, _ and \ in the keyword match themselves.
    sql::Where where;
    where.contains(Backend::concat(parts), keyword);
    return {where.sql(QStringLiteral("and")), where.values()};
}

QString fold_case(const QString &text)
{
    QString out = text;
    // Only A to Z are shifted, by the distance from 'A' to 'a'. "ÄB" becomes "Äb".
    for (QChar &c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

bool has_special(const QString &text)
{
    return text.contains(QLatin1Char('-')) || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\''));
}

void check_cell(QWidget *parent, const QTableWidgetItem *item, std::initializer_list<int> columns)
{
    // An item not placed in a grid has no index to check.
    if (!item || !item->tableWidget())
        return;
    // Turned into the model index so that table widgets and model views share one check.
    check_cell(parent, item->tableWidget()->model()->index(item->row(), item->column()), columns);
}

void check_cell(QWidget *parent, const QModelIndex &cell, std::initializer_list<int> columns)
{
    if (!cell.isValid())
        return;
    bool watched = false;
    // A cell outside the listed columns is passed over without a word.
    for (int c : columns)
        watched = watched || cell.column() == c;
    if (!watched)
        return;
    // Trimmed, so a cell holding only spaces counts as empty.
    const QString text = cell.data().toString().trimmed();
    if (text.isEmpty())
        dlg::warning(parent, QStringLiteral("输入提示"), QStringLiteral("内容不能为空！"));
    else if (has_special(text))
        dlg::warning(parent, QStringLiteral("输入提示"), QStringLiteral("内容不能含有 - , ' 等特殊符号"));
}

Deleted delete_unless_used(const QString &table, int id, const QVariant &version, const QString &countStatement,
                           const QVariantList &values, const QString &label, const QString &usedText, QString *why)
{
    // A row never saved exists only in the grid, so there is nothing in the database to delete.
    if (id == 0)
        return Deleted::Removed;
    QString error;
    if (!countStatement.isEmpty()) {
        const QVector<sql::Row> used = sql::rows(countStatement, values, sql::connection(), &error);
        // A count query returns one row, so an empty result means the read failed and `error`
        // holds why.
        if (used.isEmpty()) {
            *why = QStringLiteral("%1：%2").arg(label, error);
            return Deleted::Failed;
        }
        if (used.first().value(0).toInt() > 0) {
            *why = QStringLiteral("%1（%2）").arg(label, usedText);
            return Deleted::Kept;
        }
    }
    int matched = 0;
    if (!sql::delete_rows_by_version(table, QStringLiteral("id"), schema::version_column(),
                                     QVector<sql::Row>{sql::Row{id, version}}, 1, &matched, &error)) {
        *why = QStringLiteral("%1：%2").arg(label, error);
        return Deleted::Failed;
    }
    // No matched row means the id no longer carries `version`: it was changed or deleted after it
    // was read.
    if (matched == 0) {
        *why = QStringLiteral("%1：该行在读出后已被其他用户修改或删除，请重新查询后再删除！").arg(label);
        return Deleted::Failed;
    }
    return Deleted::Removed;
}

bool save(QWidget *parent, row_tracker::RowTracker &tracker, const std::function<row_tracker::Write()> &build,
          const std::function<QString(int row)> &label, const std::function<void()> &reload, bool newRecords)
{
    const QString title = QStringLiteral("保存提示");
    // A save of this window whose outcome was not known, settled now, may
    // have stored every row: the window is then as after any save.
    bool earlier = false;
    QString error;
    // `earlier` tells whether a save settled here may have stored rows.
    if (!sql::settle_before_saving(parent, &error, &earlier)) {
        dlg::warning(parent, title, error);
        return false;
    }
    const row_tracker::Write write = build();
    if (write.inserts.isEmpty() && write.updates.isEmpty()) {
        // With nothing left to write and nothing unsaved, an earlier save that was settled as
        // stored counts as this save, and the list is read again.
        if (earlier && !tracker.hasUnsaved()) {
            dlg::information(parent, title, QStringLiteral("保存成功！"));
            const sql::action::FollowsStoredWrite stored;
            reload();
            return true;
        }
        dlg::information(parent, title, QStringLiteral("没有需要保存的修改！"));
        return false;
    }
    QVector<int> newRows, changedRows;
    // Each unsaved row goes to exactly one list: new when the tracker says so, otherwise changed.
    for (int r : tracker.unsavedRows())
        (tracker.isNew(r) ? newRows : changedRows) << r;
    // Shared because save.settled keeps a copy of the pointer: the WrittenRows it settles lives as
    // long as that callback does.
    auto written = std::make_shared<row_tracker::WrittenRows>(tracker, newRows, changedRows);
    sql::Save save;
    save.owner = parent;
    // For example, “价格表”中的3行 for three rows of a window titled 价格表.
    save.what = QStringLiteral("“%1”中的%2行").arg(parent->window()->windowTitle()).arg(newRows.size() + changedRows.size());
    // New records alone are like the same rows saved from another window.
    if (newRecords && write.updates.isEmpty())
        save.likeness = sql::likeness_of(write.table, write.inserts);
    save.settled = [written](bool stored) { written->settle(stored); };
    QVariantList stale;
    row_tracker::Outcome outcome;
    {
        // The busy cursor covers only the write, not the messages that follow it.
        BusyCursor busy;
        outcome = row_tracker::save(write, &stale, &error, &save, written.get());
    }
    if (save.declined)
        return false;  // (the clerk was told: the rows stay)
    switch (outcome) {
    case row_tracker::Outcome::Written:
        break;
    case row_tracker::Outcome::Stale:
        dlg::warning(parent, title, row_tracker::stale_save_text(row_tracker::name_rows(tracker, stale, label)));
        return false;
    case row_tracker::Outcome::Failed:
        dlg::warning(parent, title, sql::save_failure_text(QStringLiteral("保存失败，未写入任何数据！\n"), error));
        return false;
    }
    // Said before the list is read again: a list that cannot be read then
    // says so after it, and nothing is taken for unsaved.
    dlg::information(parent, title, QStringLiteral("保存成功！"));
    {
        // (Stopped, the list read again says that the rows are written.)
        const sql::action::FollowsStoredWrite stored;
        BusyCursor busy;
        reload();
    }
    return true;
}

// After an 添加: the list shows the new row through the keyword box.
static bool showAdded(const EntryBar &bar)
{
    {
        // The keyword box is set with its signals blocked, so nothing connected to its edits runs.
        // setKeyword then lists the rows once.
        const QSignalBlocker quiet(bar.search);
        bar.search->setText(bar.code->text());
    }
    bar.setKeyword(bar.code->text());
    bar.code->clear();
    bar.name->clear();
    bar.code->setFocus();
    return true;
}

bool add_entry(QWidget *parent, const EntryBar &bar, const NewEntry &entry, bool unsavedEdits)
{
    const QString title = QStringLiteral("录入提示");
    const QString codeText = bar.code->text().trimmed();
    // Checked in this order: empty fields, a code that is no number, a name with special signs,
    // then the table.
    if (codeText.isEmpty() || bar.name->text().trimmed().isEmpty() || !entry.filled) {
        dlg::warning(parent, title, QStringLiteral("内容不能为空"));
        return false;
    }
    // int_of gives 0 for a text that is no number, so a code typed as "0" gets the same warning.
    const int code = int_of(codeText);
    if (code == 0) {
        dlg::warning(parent, title, entry.codeNotNumber);
        return false;
    }
    if (has_special(bar.name->text())) {
        dlg::warning(parent, title, QStringLiteral("品名不能包含 - , ' 等特殊符号"));
        return false;
    }
    const QString codeTaken = QStringLiteral("产品编号重复！");
    // An 添加 before whose outcome was not known is settled first: the code
    // it stored is then taken.
    sql::Save save;
    save.owner = parent;
    save.what = QStringLiteral("编号%1（%2）").arg(code).arg(bar.name->text().trimmed());
    QString failed;
    if (!sql::settle_before_saving(nullptr, &failed)) {
        dlg::warning(parent, title, failed);
        return false;
    }
    // One read finds every row holding the code or the unique text, ordered by id, so the oldest
    // such row decides the warning.
    const QVector<sql::Row> same =
        sql::rows(QStringLiteral("select %1,%2 from %3 where %1=? or %2=? order by id")
                      .arg(entry.codeColumn, entry.uniqueExpression, entry.table),
                  {code, entry.uniqueValue}, sql::connection(), &failed);
    if (!failed.isEmpty()) {
        dlg::warning(parent, title, QStringLiteral("添加失败！\n%1").arg(failed));
        return false;
    }
    for (const sql::Row &r : same) {
        const bool codeSame = r.value(0).toInt() == code;
        const bool textSame = r.value(1).toString() == entry.uniqueValue;
        // A row holding both the code and the text names the text only when uniqueFirst is set.
        // With code 5 and text 螺丝, a row (5, 螺丝) gives uniqueTaken when uniqueFirst is set and
        // codeTaken when it is not. A row (7, 螺丝) always gives uniqueTaken.
        if (textSame && (entry.uniqueFirst || !codeSame)) {
            dlg::warning(parent, title, entry.uniqueTaken);
            return false;
        }
        if (codeSame) {
            dlg::warning(parent, title, codeTaken);
            return false;
        }
    }
    // The list is reloaded to show the new row.
    if (!unsaved::may_discard(parent, unsavedEdits))
        return false;
    QString error;
    // In a transaction of its own, so that a commit whose answer was lost
    // can be settled.
    if (!sql::transact([&](QString *err) {
            // The code comes first, so the placeholders number one more than entry.columns, and
            // the code is bound first.
            return sql::exec(QStringLiteral("insert into %1 (%2) values %3")
                                 .arg(entry.table, (QStringList{entry.codeColumn} + entry.columns).join(QLatin1Char(',')),
                                      sql::placeholders(entry.columns.size() + 1)),
                             sql::Row{code} + entry.values, err);
        }, &error, sql::connection(), &save)) {
        // Another workstation may have added the code since the check above:
        // the unique index refuses it, and the user hears the same as above.
        if (sql::last_error_kind() == sql::ErrorKind::Duplicate)
            dlg::warning(parent, title, codeTaken);
        else
            dlg::warning(parent, title, sql::save_failure_text(QStringLiteral("添加失败！\n"), error));
        return false;
    }
    return showAdded(bar);
}

int int_of(const QString &text)
{
    // Base 10 after trimming: " 42 " gives 42, while "12a" and "" give 0.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace grid_window
