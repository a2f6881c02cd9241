/*
 * PriceListWindow holds one party's quotes at a time, for whichever window builds a form and
 * passes its widgets to init. init sets up the grid columns, a RowTracker and the pickers.
 * loadList reads the chosen party's rows and applies the keyword filter. Changing the party or the
 * keyword first asks may_discard; if refused, the widgets are put back and the grid is left alone.
 * addRow appends rows to the grid, and save sends the rows the tracker reports as new as inserts
 * and the other changed rows as updates keyed by id and version, then reloads.
 */
#include "masterdata/price_list.h"
#include "common/busy.h"

#include "csv/export.h"
#include "csv/import.h"
#include "common/choice.h"
#include "common/numbers.h"
#include "grids/row_tracker.h"
#include "common/unsaved.h"
#include "process/dialogs.h"
#include "common/goods_list.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "sql/sql.h"
#include "sql/backend.h"
#include "grids/grid_window.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// The first eight columns follow the order of loadList's select list; Tick is the check column
// that the delete and tick-all use.
enum Column { PartyCode, PartyName, GoodsCode, GoodsName, Unit, Price, Remarks, RowId, Tick };

using grid_window::Cell;
// Cell kinds indexed by Column: on loaded rows only Price (as Money) and Remarks can be edited,
// the two columns the RowTracker watches.
const QVector<Cell> kCells = {Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly,
                              Cell::Money,    Cell::Editable, Cell::ReadOnly, Cell::Check};
// A row added by hand shows the price as typed.
const QVector<Cell> kAddedCells = {Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly,
                                   Cell::Editable, Cell::Editable, Cell::ReadOnly, Cell::Check};

// An empty item, then the texts of `statement`, with a completer that finds
// any part of them.
void fillPicker(QComboBox *box, const QString &statement)
{
    grid::fill_picker(box, grid::texts_of(statement), QString());
}

} // namespace

csv::ImportSpec price_list_import(const PriceListSpec &spec)
{
    using F = csv::ImportField;
    csv::ImportSpec s;
    s.table = spec.party.priceTable;
    // Field numbers are Column positions (PartyCode 0, GoodsCode 2, Price 5, Remarks 6); names,
    // unit and row id in the file are not inserted.
    s.columns = {{spec.party.idColumn, 0, F::Code, spec.headers.value(0)},
                 {QStringLiteral("food_id"), 2, F::Code, QStringLiteral("商品编码")},
                 {QStringLiteral("price"), 5, F::Number, QStringLiteral("报价")},
                 {QStringLiteral("remarks"), 6, F::OptionalText, spec.headers.value(6)}};
    s.batch = 300;
    return s;
}

PriceListWindow::PriceListWindow(const PriceListSpec &spec, QWidget *parent) : QMainWindow(parent), m_spec(spec)
{
}

void PriceListWindow::init(const Widgets &widgets)
{
    m_w = widgets;
    setWindowTitle(m_spec.title);
    // Lets eventFilter see key presses and focus loss on the goods picker.
    m_w.goods->installEventFilter(this);
    m_w.search->setPlaceholderText(QStringLiteral("输入关键字搜索"));
    // Nine widths, one per Column.
    grid::set_columns(m_w.grid, m_spec.headers, {80, 200, 80, 200, 80, 100, 80, 80, 50});
    // The tracker knows rows by the RowId cell and counts changes to Price and Remarks only.
    m_rows = new row_tracker::RowTracker(m_w.grid, RowId, {Price, Remarks});
    // Before init m_rows is null, and hasUnsaved then answers false.
    unsaved::guard_close(this, [this] { return hasUnsaved(); });
    fillPicker(m_w.party, m_spec.party.listQuery());
    grid::fill_picker(m_w.goods, goods_list::with_units(), QString());
}

bool PriceListWindow::loadList()
{
    BusyCursor busy;
    const PartySide &p = m_spec.party;
    // %5 follows the party condition directly, so the keyword filter's text extends the where
    // clause. The left joins keep quotes whose party or goods row is gone, with empty names.
    const QString statement =
        QStringLiteral("select t1.%1,t2.%2,t1.food_id,t3.food_name,t3.unit,t1.price,t1.remarks,t1.id,t1.ver"
                       " from %3 t1 left join %4 t2 on t1.%1=t2.%1 left join food_info t3 on t1.food_id=t3.food_id"
                       " where t1.%1=?%5 order by t1.id")
            .arg(p.idColumn, p.nameColumn, p.priceTable, p.table, m_filter.sql);
    // Values follow placeholder order: the party code from the combo text first, then the filter's
    // values. The party comes from the combo, not from m_party.
    const QVariantList values = QVariantList{idname::code_of(m_w.party->currentText())} + m_filter.values;
    QString error;
    const QVector<sql::Row> rows = sql::rows(statement, values, sql::connection(), &error);
    if (!error.isEmpty()) {
        // The list stays as it was.
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return false;
    }
    grid_window::fill(m_w.grid, rows, kCells, RowId);
    return true;
}

bool PriceListWindow::hasUnsaved() const
{
    return m_rows && m_rows->hasUnsaved();
}

void PriceListWindow::setKeyword(const QString &text)
{
    m_keyword = text;
    // The goods code is compared as text through the backend's cast. coalesce turns a missing
    // food_info row from the left join into an empty name, so such rows still match. Loading is
    // left to the caller.
    m_filter = grid_window::keyword_filter(
        {Backend::of().textCast(QStringLiteral("t1.food_id")), QStringLiteral("coalesce(t3.food_name,'')")}, text);
}

void PriceListWindow::on_comboBox_currentTextChanged(const QString &text)
{
    // Signals are blocked so that putting the combo back does not re-enter this slot; an unlisted
    // text goes into the edit field.
    auto showParty = [this](const QString &party) {
        const QSignalBlocker quiet(m_w.party);
        const int index = m_w.party->findText(party);
        if (index >= 0)
            m_w.party->setCurrentIndex(index);
        else
            m_w.party->setEditText(party);
    };
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); })) {
        showParty(m_party);
        return;
    }
    // Saved so that a failed load can restore the party and the search.
    const QString previousParty = m_party, previousKeyword = m_keyword;
    m_party = text;
    {
        // Blocked so that on_lineEdit_2_textChanged neither asks again nor loads with the old
        // party.
        const QSignalBlocker quiet(m_w.search);
        m_w.search->clear();
    }
    setKeyword(QString());
    if (!loadList()) {
        // The party's quotations could not be read: the grid, the party and
        // the search still show the ones before.
        m_party = previousParty;
        showParty(previousParty);
        // Restoring the text quietly and resetting the filter by hand keeps m_keyword, m_filter
        // and the search box in step without a reload.
        const QSignalBlocker quiet(m_w.search);
        m_w.search->setText(previousKeyword);
        setKeyword(previousKeyword);
    }
}

void PriceListWindow::on_lineEdit_2_textChanged(const QString &text)
{
    // Runs on every change of the text, so each keystroke reloads the list.
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); })) {
        const QSignalBlocker quiet(m_w.search);
        m_w.search->setText(m_keyword);
        return;
    }
    setKeyword(text);
    loadList();
}

void PriceListWindow::on_pushButton_clicked()
{
    addRow();
}

void PriceListWindow::on_lineEdit_returnPressed()
{
    addRow();
}

void PriceListWindow::addRow()
{
    // This setText is not blocked: a search that was not empty runs on_lineEdit_2_textChanged,
    // which asks about unsaved rows and reloads the party's full list. The duplicate check below
    // then sees every quote of the party.
    m_w.search->setText(QString());
    if (!m_keyword.isEmpty())
        return;  // the unsaved rows were kept: the list still shows a search
    const QString title = QStringLiteral("录入提示");
    const QString partyText = m_w.party->currentText().trimmed();
    const QString goodsText = m_w.goods->currentText().trimmed();
    // Price, party and goods must all be non-empty after trimming.
    if (m_w.price->text().trimmed().isEmpty() || partyText.isEmpty() || goodsText.isEmpty()) {
        dlg::warning(this, title, QStringLiteral("内容不能为空"));
        return;
    }
    if (!choice::require_listed(this, m_w.party, title) || !choice::require_listed(this, m_w.goods, title))
        return;
    const QStringList party = idname::parts(partyText, 2);
    const QStringList goods = idname::parts(goodsText, 3);
    const int goodsCode = idname::code_of(goodsText);
    // An empty parts list means the text did not split into the expected parts.
    if (party.isEmpty() || goods.isEmpty()) {
        dlg::warning(this, title, QStringLiteral("请从列表中选择！"));
        return;
    }
    QTableWidget *t = m_w.grid;
    QString why;
    if (!read_number(m_w.price->text(), nullptr, &why)) {
        // The row number is the one the new row would get, 1-based: with 4 rows the message names
        // row 5.
        dlg::warning(this, title, number_problem(t->rowCount() + 1, m_spec.headers.value(Price), m_w.price->text(), why));
        return;
    }
    // The grid holds only this party's quotes, so this keeps one quote per goods code per party;
    // codes are compared as integers.
    for (int r = 0; r < t->rowCount(); ++r) {
        if (grid_window::int_of(grid::text(t, r, GoodsCode)) == goodsCode) {
            dlg::warning(this, title, QStringLiteral("产品编码重复！"));
            return;
        }
    }
    {
        grid::FillGuard guard(t);
        const int row = t->rowCount();
        t->setRowCount(row + 1);
        // RowId is "0" since no database row exists yet. Eight texts are given, so the Tick cell
        // gets none. kAddedCells keeps the price as typed.
        grid_window::set_row(t, row,
                            {party.at(0), party.at(1), goods.at(0), goods.at(1), goods.at(2), m_w.price->text(),
                             QString(), QStringLiteral("0")},
                            kAddedCells);
    }
    // The party stays chosen and focus returns to goods, so several goods can be entered for one
    // party in a row.
    m_w.price->clear();
    m_w.goods->setEditText(QString());
    m_w.goods->setFocus();
}

bool PriceListWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A goods item chosen: Return, Enter or leaving the picker goes on to the price.
    if (watched == m_w.goods) {
        // Focus loss counts as leaving; a key press counts only for Return or Enter.
        bool leave = event->type() == QEvent::FocusOut;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            leave = key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        const QString text = m_w.goods->currentText().trimmed();
        // Only text containing a '-' is taken as a chosen item. Returning true consumes the event,
        // so the combo does not also act on the key.
        if (leave && !text.isEmpty() && text.contains(QLatin1Char('-'))) {
            m_w.price->setFocus();
            return true;
        }
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void PriceListWindow::on_pushButton_2_clicked()
{
    save();
}

void PriceListWindow::save()
{
    // Moving focus out of the grid closes any open cell editor, so its text is in the cell before
    // the rows are read.
    m_w.price->setFocus();
    QTableWidget *t = m_w.grid;
    const QVector<int> rows = m_rows->unsavedRows();
    // Prices of the unsaved rows are checked before anything is built or written.
    if (!row_tracker::check_numbers(this, t, rows, {Price}))
        return;
    // Insert rows carry party code, goods code, price and remarks. Update rows carry id and
    // version, then the two updateColumns, whose kinds are listed in the same order.
    const auto build = [this, t] {
        row_tracker::Write w;
        w.table = m_spec.party.priceTable;
        w.insertColumns = QStringList{m_spec.party.idColumn, "food_id", "price", "remarks"};
        w.updateColumns = QStringList{"price", "remarks"};
        w.updateKinds = {ColumnKind::Money, ColumnKind::Text};
        w.batch = 300;
        for (int r : m_rows->unsavedRows()) {
            const double price = to_number(grid::text(t, r, Price));
            const QString remarks = grid::text(t, r, Remarks);
            if (m_rows->isNew(r))
                w.inserts << sql::Row{grid_window::int_of(grid::text(t, r, PartyCode)),
                                      grid_window::int_of(grid::text(t, r, GoodsCode)), price, remarks};
            else
                w.updates << sql::Row{m_rows->id(r), m_rows->version(r), price, remarks};
        }
        return w;
    };
    // Rows are named as code-name, e.g. goods 12 named Rice gives "12-Rice". The last callback
    // reloads the list.
    grid_window::save(this, *m_rows, build,
                      [t](int r) { return grid::text(t, r, GoodsCode) + QLatin1Char('-') + grid::text(t, r, GoodsName); },
                      [this] { loadList(); });
}

void PriceListWindow::on_pushButton_3_clicked()
{
    const QTableWidget *t = m_w.grid;
    grid_window::delete_ticked(this, m_w.grid, Tick, [&](int row, QString *why) {
        // Each ticked row is deleted by its RowId and tracked version and named "code name" in
        // messages.
        return grid_window::delete_unless_used(m_spec.party.priceTable, grid_window::int_of(grid::text(t, row, RowId)),
                                              m_rows->version(row), QString(), {},
                                              grid::text(t, row, GoodsCode) + QLatin1Char(' ')
                                                  + grid::text(t, row, GoodsName),
                                              QString(), why);
    });
}

void PriceListWindow::on_pushButton_4_clicked()
{
    // The import's header names come from the grid's own headers. The list is not reloaded
    // afterwards.
    csv::import_csv(this, price_list_import(m_spec), csv::header_fields(m_w.grid, csv::ExportVariant::AllColumns));
}

void PriceListWindow::on_pushButton_5_clicked()
{
    csv::export_csv(this, m_w.grid, csv::ExportVariant::AllColumns);
}

void PriceListWindow::on_checkBox_stateChanged(int state)
{
    // Any non-zero state, partial included, ticks every row.
    grid::set_checked(m_w.grid, Tick, state != 0);
}
