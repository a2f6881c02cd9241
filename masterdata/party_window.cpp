/*
 * Implements the shared party master window, such as the customer window: a table widget of code,
 * name, short name and group, plus a search field, entry fields and a group box that the subclass
 * hands in through init. A PartySpec supplies the table, id and name columns, group column,
 * headers and texts, so the same code serves each party side. A RowTracker tracks edits, which are
 * saved as inserts and as updates by id and version. Changing the search text asks first before
 * edits are dropped, and deletion refuses parties that a document row still names.
 */
#include "masterdata/party_window.h"
#include "common/busy.h"

#include "csv/export.h"
#include "process/dialogs.h"
#include "grids/grid.h"
#include "common/oplog.h"
#include "grids/row_tracker.h"
#include "common/unsaved.h"
#include "sql/sql.h"
#include "sql/backend.h"
#include "grids/grid_window.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// Column order matches the select list of loadList; Tick is the selection check box.
enum Column { Code, Name, ShortName, Group, RowId, Tick };

// Code and row id are read-only; the name, short name and group columns are edited in place.
const QVector<grid_window::Cell> kCells = {grid_window::Cell::ReadOnly, grid_window::Cell::Editable,
                                          grid_window::Cell::Editable, grid_window::Cell::Editable,
                                          grid_window::Cell::ReadOnly, grid_window::Cell::Check};

} // namespace

// The constructor only keeps the spec. Subclasses call init after setupUi, because the widgets do
// not exist before then.
PartyWindow::PartyWindow(const PartySpec &spec, QWidget *parent) : QMainWindow(parent), m_spec(spec)
{
}

void PartyWindow::init(const Widgets &widgets)
{
    m_w = widgets;
    setWindowTitle(m_spec.title);
    m_w.search->setPlaceholderText(QStringLiteral("输入关键字搜索"));
    // Six widths for the six columns; the headers come from the spec.
    grid::set_columns(m_w.grid, m_spec.headers, {100, 200, 200, 100, 100, 30});
    // Only name, short name and group edits mark a row unsaved.
    m_rows = new row_tracker::RowTracker(m_w.grid, RowId, {Name, ShortName, Group});
    unsaved::guard_close(this, [this] { return hasUnsaved(); });
    // (A list that cannot be read keeps the window from opening: see open_entry.)
    loadList(false);
    m_w.group->setEditable(true);
    // The group box lists each distinct group value once, with null first; for customers, these
    // are the areas.
    grid_window::fill_combo(m_w.group, QStringLiteral("select %1 from %2 group by %1 order by %1 nulls first")
                                          .arg(m_spec.groupColumn, m_spec.party.table));
    log_operation(m_spec.logWord);
}

bool PartyWindow::loadList(bool say)
{
    BusyCursor busy;
    const PartySide &p = m_spec.party;
    const QString statement =
        QStringLiteral("select %1,%2,short_name,%3,id,ver from %4 where 1=1%5 order by %3 nulls first,%1")
            .arg(p.idColumn, p.nameColumn, m_spec.groupColumn, p.table, m_filter.sql);
    QString error;
    // The filter's values are bound to the placeholders in its SQL.
    const QVector<sql::Row> rows = sql::rows(statement, m_filter.values, sql::connection(), &error);
    if (!error.isEmpty()) {
        // The list stays as it was.
        if (say)
            dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return false;
    }
    // The grid is refilled only after a successful read.
    grid_window::fill(m_w.grid, rows, kCells, RowId);
    return true;
}

bool PartyWindow::hasUnsaved() const
{
    return m_rows && m_rows->hasUnsaved();
}

void PartyWindow::setKeyword(const QString &text)
{
    m_keyword = text;
    // The keyword is matched against the code cast to text, and against the name and short name
    // with nulls treated as empty strings.
    m_filter = grid_window::keyword_filter({Backend::of().textCast(m_spec.party.idColumn),
                                           QStringLiteral("coalesce(%1,'')").arg(m_spec.party.nameColumn),
                                           QStringLiteral("coalesce(short_name,'')")},
                                          text);
    loadList();
}

void PartyWindow::on_lineEdit_3_textChanged(const QString &text)
{
    // When the unsaved edits are kept, the search field is put back to the shown keyword. The
    // blocker stops that setText from running this slot again.
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); })) {
        const QSignalBlocker quiet(m_w.search);
        m_w.search->setText(m_keyword);
        return;
    }
    setKeyword(text);
}

void PartyWindow::on_pushButton_clicked()
{
    add();
}

void PartyWindow::on_lineEdit_returnPressed()
{
    // Return in the code field only moves focus to the name field, and only once a code is typed.
    if (!m_w.code->text().trimmed().isEmpty())
        m_w.name->setFocus();
}

void PartyWindow::on_lineEdit_2_returnPressed()
{
    if (!m_w.name->text().trimmed().isEmpty())
        add();
}

void PartyWindow::add()
{
    const QString name = m_w.name->text().trimmed();
    const PartySide &p = m_spec.party;
    grid_window::NewEntry entry;
    entry.table = p.table;
    entry.codeColumn = p.idColumn;
    // An entry counts as filled once a group is chosen or typed.
    entry.filled = !m_w.group->currentText().isEmpty();
    entry.codeNotNumber = QStringLiteral("商品编号只能为数字！");
    entry.uniqueExpression = p.nameColumn;
    entry.uniqueValue = name;
    entry.uniqueTaken = QStringLiteral("产品名称重复！");
    // The name alone must be unique, not the name together with the group.
    entry.uniqueFirst = true;
    // The short name starts as the name.
    entry.columns = QStringList{p.nameColumn, QStringLiteral("short_name"), m_spec.groupColumn};
    entry.values = {name, name, m_w.group->currentText().trimmed()};
    grid_window::add_entry(this, {m_w.code, m_w.name, m_w.search, [this](const QString &k) { setKeyword(k); }}, entry,
                        hasUnsaved());
}

void PartyWindow::on_tableWidget_itemChanged(QTableWidgetItem *item)
{
    // After an edit, only name, short name and group cells are checked.
    grid_window::check_cell(this, item, {Name, ShortName, Group});
}

void PartyWindow::on_pushButton_3_clicked()
{
    save();
}

void PartyWindow::save()
{
    // Moving focus to the code field ends any cell edit still in progress before the rows are
    // read.
    m_w.code->setFocus();
    const QTableWidget *t = m_w.grid;
    // The write is built inside grid_window::save when it calls this function, reading the
    // tracker's unsaved rows at that time.
    const auto build = [this, t] {
        row_tracker::Write w;
        w.table = m_spec.party.table;
        w.insertColumns = QStringList{m_spec.party.idColumn, m_spec.party.nameColumn, QStringLiteral("short_name"),
                                      m_spec.groupColumn};
        w.updateColumns = QStringList{m_spec.party.nameColumn, QStringLiteral("short_name"), m_spec.groupColumn};
        w.updateKinds = {ColumnKind::Text, ColumnKind::Text, ColumnKind::Text};
        for (int r : m_rows->unsavedRows()) {
            const sql::Row values{grid::text(t, r, Name), grid::text(t, r, ShortName), grid::text(t, r, Group)};
            if (m_rows->isNew(r))
                w.inserts << (sql::Row{grid_window::int_of(grid::text(t, r, Code))} + values);
            else
                w.updates << (sql::Row{m_rows->id(r), m_rows->version(r)} + values);
        }
        return w;
    };
    // Rows are named by code and name joined with a dash in messages, and the list is reloaded
    // afterwards.
    grid_window::save(this, *m_rows, build,
                      [t](int r) { return grid::text(t, r, Code) + QLatin1Char('-') + grid::text(t, r, Name); },
                      [this] { loadList(); });
}

void PartyWindow::on_pushButton_2_clicked()
{
    deleteTicked();
}

void PartyWindow::deleteTicked()
{
    const QTableWidget *t = m_w.grid;
    const PartySide &p = m_spec.party;
    grid_window::delete_ticked(this, m_w.grid, Tick, [&](int row, QString *why) {
        // A party is in use while any row of the spec's document table holds its code in the id
        // column. The delete is then refused, with usedByText in the reason. For example, code
        // 1001 is bound as the integer 1001.
        return grid_window::delete_unless_used(
            p.table, grid_window::int_of(grid::text(t, row, RowId)), m_rows->version(row),
            QStringLiteral("select count(*) from %1 where %2=?").arg(p.documentTable, p.idColumn),
            {grid_window::int_of(grid::text(t, row, Code))},
            grid::text(t, row, Code) + QLatin1Char(' ') + grid::text(t, row, Name),
            QStringLiteral("已用于%1").arg(m_spec.usedByText), why);
    });
}

void PartyWindow::on_checkBox_stateChanged(int state)
{
    // Any nonzero state, including partly checked, ticks every row.
    grid::set_checked(m_w.grid, Tick, state != 0);
}

void PartyWindow::on_pushButton_4_clicked()
{
    // This Base export writes the same headers that the customer import expects.
    csv::export_csv(this, m_w.grid, csv::ExportVariant::Base);
}
