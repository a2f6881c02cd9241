#include "documents/document_window.h"

#include "process/process.h"
#include "process/dialogs.h"
#include "waits/waits.h"
#include "common/busy.h"
#include "common/choice.h"
#include "common/goods_list.h"
#include "common/table_look.h"
#include "grids/grid.h"
#include "grids/list_model.h"
#include "grids/ticked_list.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "common/oplog.h"
#include "print/printform.h"
#include "print/printer.h"
#include "common/unsaved.h"
#include "sql/backend.h"
#include "settling/settling.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QStringListModel>
#include <QPointer>
#include <QTableView>

#include <map>
#include <memory>
#include <utility>

namespace {

QString isoDate(const QDateEdit *e)
{
    return e->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The header texts and widths of a grid's column descriptions.
template <class Column>
std::pair<QStringList, QVector<int>> headings(const QVector<Column> &columns)
{
    std::pair<QStringList, QVector<int>> out;
    for (const Column &c : columns) {
        out.first << c.header;
        out.second << c.width;
    }
    return out;
}

} // namespace

DocumentWindow::DocumentWindow(const Spec &spec, QWidget *parent)
    : QMainWindow(parent), m_spec(spec)
{
    beginLists();
}

DocumentWindow::~DocumentWindow() = default;

void DocumentWindow::setUpWindow(const Widgets &w)
{
    m_w = w;
    m_w.goods->installEventFilter(this);

    for (QLineEdit *e : {m_w.code, m_w.name, m_w.unit, m_w.price})
        e->setEnabled(false);

    const auto [noteHeaders, noteWidths] = headings(m_spec.noteColumns);
    m_notes = grid::show_ticked_list(m_w.notes, noteHeaders, noteWidths, this);
    m_w.notes->viewport()->installEventFilter(this);
    // The lines: codes, names, units, amounts and ids fixed; numbers and
    // remarks typed over; a price of 0 in red.
    QVector<grid_window::Cell> cells;
    for (const LineColumn &c : m_spec.lineColumns) {
        switch (c.role) {
        case LineRole::Quantity:
        case LineRole::Price:
        case LineRole::Remarks:
        case LineRole::Extra: cells << grid_window::Cell::Editable; break;
        case LineRole::Check: cells << grid_window::Cell::Check; break;
        default: cells << grid_window::Cell::ReadOnly;
        }
    }
    m_lineModel = new ListModel(cells, lineColumn(LineRole::Id), this);
    // Each line's amount is made of its numbers as they are shown.
    const int quantityAt = lineValueAt(lineColumn(LineRole::Quantity)),
              priceAt = lineValueAt(lineColumn(LineRole::Price));
    QVector<int> extrasAt;
    for (int c : numberColumns())
        if (m_spec.lineColumns.at(c).role == LineRole::Extra)
            extrasAt << lineValueAt(c);
    m_lineModel->setMade(lineColumn(LineRole::Amount), [this, quantityAt, priceAt, extrasAt](ListModel::Read read) {
        QVector<double> extras;
        for (int at : extrasAt)
            extras << shown2(read[at].toDouble());
        return QVariant(lineAmount(shown2(read[quantityAt].toDouble()), shown2(read[priceAt].toDouble()), extras));
    });
    // Numbers with two decimals; a new line's extras as it has them ("0").
    const auto number = [](const QVariant &v) {
        return v.userType() == QMetaType::Double ? fixed2(v.toDouble()) : value_text(v);
    };
    QVector<int> shownAsNumbers = numberColumns();
    shownAsNumbers << lineColumn(LineRole::Amount);
    for (int c : shownAsNumbers)
        m_lineModel->setShown(c, number);
    m_lineModel->setForeground(lineColumn(LineRole::Price), [](const QString &price) {
        return shown2(to_number(price)) == 0 ? QColor(Qt::red) : QColor(Qt::black);
    });
    m_w.lines->setModel(m_lineModel);
    const auto [lineHeaders, lineWidths] = headings(m_spec.lineColumns);
    grid::set_columns(m_w.lines, lineHeaders, lineWidths);
    m_w.lines->setItemDelegate(new ListModelDelegate(m_w.lines));
    // Tab goes from a number or a remark to the next one, not onto the amount.
    grid::tab_over_typeable_cells(m_w.lines);
    // On a small screen names and numbers give up width, so the 选择 boxes
    // stay in sight; a note's number, a goods code and a line's serial
    // number show whole, so the clerk can tell which row he ticks.
    grid::keep_columns_in_view(m_w.notes, {{noteColumn(NoteRole::Number), 110}, {noteColumn(NoteRole::Party), 80}},
                               {noteColumn(NoteRole::Number)});
    grid::keep_columns_in_view(m_w.lines,
                               {{lineColumn(LineRole::Code), 50},
                                {lineColumn(LineRole::Name), 60},
                                {lineColumn(LineRole::Remarks), 40}},
                               {lineColumn(LineRole::Code), lineColumn(LineRole::Id)});
    {
        QVector<int> edited = numberColumns();
        edited << lineColumn(LineRole::Remarks);
        m_lines = new row_tracker::RowTracker(m_lineModel, lineColumn(LineRole::Id), edited);
    }
    connect(m_lineModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &cell, const QModelIndex &, const QVector<int> &roles) { lineEdited(cell, roles); });
    unsaved::guard_close(this, [this] { return hasUnsaved(); });

    grid::set_work_dates({m_w.from, m_w.to, m_w.newDate});

    m_w.printers->clear();
    const QStringList printers = print::printer_names();
    m_w.printers->addItems(printers);
    m_w.printers->setCurrentText(print::default_printer_name(printers));
    g_printer_name = m_w.printers->currentText();

    setWindowTitle(m_spec.title);
    // The goods read meanwhile. (A window opened from the menus that cannot
    // read its lists is not shown: the dispatcher says why.)
    takeLists();
    log_operation(m_spec.logWord);
}

int DocumentWindow::noteColumn(NoteRole role) const
{
    for (int c = 0; c < m_spec.noteColumns.size(); ++c)
        if (m_spec.noteColumns.at(c).role == role)
            return c;
    return -1;
}

int DocumentWindow::lineColumn(LineRole role) const
{
    for (int c = 0; c < m_spec.lineColumns.size(); ++c)
        if (m_spec.lineColumns.at(c).role == role)
            return c;
    return -1;
}

int DocumentWindow::lineValueAt(int column) const
{
    int at = 0;
    for (int c = 0; c < column; ++c) {
        const LineRole role = m_spec.lineColumns.at(c).role;
        at += role != LineRole::Amount && role != LineRole::Check;
    }
    const LineRole role = m_spec.lineColumns.value(column).role;
    return column < 0 || role == LineRole::Amount || role == LineRole::Check ? -1 : at;
}

QVector<int> DocumentWindow::numberColumns() const
{
    QVector<int> out;
    for (int c = 0; c < m_spec.lineColumns.size(); ++c) {
        const LineRole role = m_spec.lineColumns.at(c).role;
        if (role == LineRole::Quantity || role == LineRole::Price || role == LineRole::Extra)
            out << c;
    }
    return out;
}

QString DocumentWindow::lineLabel(int row) const
{
    return lineText(row, lineColumn(LineRole::Code)) + QLatin1Char('-') + lineText(row, lineColumn(LineRole::Name));
}

int DocumentWindow::lineCount() const
{
    return m_lineModel->rowCount();
}

QString DocumentWindow::lineText(int row, int column) const
{
    return m_lineModel->text(row, column);
}

bool DocumentWindow::hasUnsaved() const
{
    return m_lines && m_lines->hasUnsaved();
}

void DocumentWindow::showLines(const QVector<sql::Row> &lines)
{
    m_lineModel->setRows(lines);
    // Laid out at once, rather than at the view's next timer after a first
    // paint that the layout would then repeat.
    m_w.lines->doItemsLayout();
}

void DocumentWindow::discardLines()
{
    showLines({});
    m_doc = {};
}

void DocumentWindow::reloadNotes()
{
    discardLines();
    fillNoteList();
}

// ---- lists -------------------------------------------------------------

QStringList DocumentWindow::partyTexts() const
{
    // Thousands of customers: read again only when the party table changed.
    static std::map<QString, KeptTexts> kept;
    const PartySide &side = m_spec.party;
    return kept.try_emplace(side.table, side.table).first->second.texts(side.listQuery());
}

bool DocumentWindow::fillLists(QString *error)
{
    const sql::FailureWatch watch;
    const QStringList parties = partyTexts();
    const QStringList &goods = goods_list::with_units();
    if (watch.failed()) {
        *error = watch.error();
        return false;
    }
    showLists(parties, goods);
    return true;
}

void DocumentWindow::beginLists()
{
    // (The goods last: the worker reads one statement at a time, and twenty
    // thousand goods take longest.)
    m_begun = std::make_unique<BegunLists>();
    m_begun->parties = partyTexts();
    m_begun->goods = goods_list::begin_with_units();
}

void DocumentWindow::takeLists()
{
    const std::unique_ptr<BegunLists> begun = std::move(m_begun);
    if (!begun)
        return;
    const QStringList &goods = goods_list::with_units(std::move(begun->goods));
    if (!begun->watch.failed())
        showLists(begun->parties, goods);
}

void DocumentWindow::showLists(const QStringList &parties, const QStringList &goods)
{
    // Editable pickers: typed texts pick or filter, never become items.
    grid::fill_picker(m_w.queryParty, parties, QStringLiteral("---全部---"));
    grid::fill_picker(m_w.newParty, parties, QString());
    m_goodsTexts = goods;
    m_goodsIndex.clear();  // made at its first use
    fillGoods(m_goodsTexts);
}

void DocumentWindow::fillGoods(const QStringList &texts)
{
    grid::fill_picker(m_w.goods, texts, QString());
}

bool DocumentWindow::refillLists()
{
    QString error;
    if (fillLists(&error))
        return true;
    dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("刷新失败，列表未更新：%1").arg(error));
    return false;
}

bool DocumentWindow::loadGoodsByRecency(int partyId)
{
    // Only the party's goods are read (from the (party, goods, id) index),
    // latest use first; the list is reordered in memory: those goods first,
    // then every other one by its code.
    QString error;
    const QVector<sql::Row> recent =
        sql::rows(QStringLiteral("select food_id from %1 where %2=? group by food_id order by max(id) desc")
                      .arg(m_spec.party.documentTable, m_spec.party.idColumn),
                  {partyId}, sql::connection(), &error);
    if (!error.isEmpty()) {
        dlg::warning(this, QStringLiteral("错误提示"),
                     QStringLiteral("读取商品使用记录失败，商品列表未重新排序：%1").arg(error));
        return false;
    }
    if (m_goodsIndex.isEmpty()) {
        m_goodsIndex.reserve(m_goodsTexts.size());
        for (int i = 0; i < m_goodsTexts.size(); ++i)
            m_goodsIndex.insert(idname::code_of(m_goodsTexts.at(i)), i);
    }
    QStringList ordered;
    ordered.reserve(m_goodsTexts.size());
    QVector<bool> taken(m_goodsTexts.size(), false);
    for (const sql::Row &r : recent) {
        const int at = m_goodsIndex.value(r.value(0).toInt(), -1);
        if (at >= 0 && !taken.at(at)) {
            taken[at] = true;
            ordered << m_goodsTexts.at(at);
        }
    }
    for (int i = 0; i < m_goodsTexts.size(); ++i)
        if (!taken.at(i))
            ordered << m_goodsTexts.at(i);
    fillGoods(ordered);
    return true;
}

// ---- note list -----------------------------------------------------------

QString DocumentWindow::noteQuery(bool byParty) const
{
    // The list columns in their order; every amount column sums its lines'
    // shares, each rounded to two decimals.
    const PartySide &n = m_spec.party;
    const Backend &backend = Backend::of();
    QStringList shown, sums;
    for (const NoteColumn &c : m_spec.noteColumns) {
        switch (c.role) {
        case NoteRole::Number: shown << QStringLiteral("t1.no"); break;
        case NoteRole::Date: shown << QStringLiteral("t1.date"); break;
        case NoteRole::Party:
            shown << idname::sql(QStringLiteral("t1.party"), QStringLiteral("t2.") + m_spec.party.nameColumn);
            break;
        case NoteRole::Count: shown << QStringLiteral("t1.num"); break;
        case NoteRole::Amount: {
            const QString money = QStringLiteral("money%1").arg(sums.size());
            sums << QStringLiteral("sum(%1) as %2")
                        .arg(backend.round2(c.amountSql.isEmpty() ? m_spec.lineAmountSql : c.amountSql), money);
            shown << QStringLiteral("t1.") + money;
            break;
        }
        case NoteRole::Input: shown << QStringLiteral("t1.input"); break;
        case NoteRole::Check: break;
        }
    }
    return QStringLiteral("select %1 from "
                          "(select %2 as no,max(date) as date,max(%3) as party,count(*) as num,%4,"
                          "max(input) as input from %5 where date between ? and ?%6 group by %2) t1 "
                          "left join %7 t2 on t1.party=t2.%8 order by t1.no")
        .arg(shown.join(QLatin1Char(',')), n.numberColumn, n.idColumn, sums.join(QLatin1Char(',')), n.documentTable,
             byParty ? QStringLiteral(" and %1=?").arg(n.idColumn) : QString(), n.table, n.idColumn);
}

bool DocumentWindow::completeNoteRows(TextRows &, QString *)
{
    return true;
}

void DocumentWindow::queryNotes()
{
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); }))
        return;
    // The unsaved lines go only once the list that replaces them was read.
    ListedNotes notes;
    if (!readNotes(&notes))
        return;
    if (hasUnsaved())
        discardLines();
    showNotes(std::move(notes));
}

bool DocumentWindow::fillNoteList(const QString &failed)
{
    ListedNotes notes;
    if (!readNotes(&notes, failed))
        return false;
    showNotes(std::move(notes));
    return true;
}

bool DocumentWindow::readNotes(ListedNotes *notes, const QString &failed)
{
    BusyCursor busy;
    const QString party = m_w.queryParty->currentText();
    const bool byParty = party != QStringLiteral("---全部---");
    QVariantList values{isoDate(m_w.from), isoDate(m_w.to)};
    if (byParty)
        values << idname::code_of(party);
    // The texts are made as the rows come, each amount with two decimals and
    // counted in its total as shown.
    const int check = noteColumn(NoteRole::Check);
    QVector<bool> amount(check);
    for (int c = 0; c < check; ++c)
        amount[c] = m_spec.noteColumns.at(c).role == NoteRole::Amount;
    QVector<double> totals(check, 0.0);
    TextRows rows(check);
    QString error;
    const bool read = sql::read(noteQuery(byParty), values, [&](const QSqlQuery &q) {
        for (int c = 0; c < check; ++c) {
            const QVariant v = q.value(c);
            if (amount.at(c)) {
                rows.add(fixed2(v.toDouble()));
                totals[c] += shown2(v.toDouble());
            } else {
                rows.add(value_text(v));
            }
        }
    }, &error);
    if (!read || !completeNoteRows(rows, &error)) {
        // No list, no total made of a failed read: the list stays as it was.
        dlg::warning(this, QStringLiteral("错误提示"), failed + error);
        return false;
    }
    notes->rows = std::move(rows);
    notes->totals.clear();
    for (int c = 0; c < check; ++c) {
        const NoteRole role = m_spec.noteColumns.at(c).role;
        notes->totals << (role == NoteRole::Count ? QStringLiteral("合计：")
                                                  : role == NoteRole::Amount ? fixed2(totals.at(c)) : QString());
    }
    return true;
}

void DocumentWindow::showNotes(ListedNotes notes)
{
    grid::show_rows(m_w.notes, m_notes, std::move(notes.rows), notes.totals);
}

void DocumentWindow::newNote()
{
    const QString party = m_w.newParty->currentText();
    if (party.trimmed().isEmpty() || !party.contains(QLatin1Char('-'))) {
        dlg::warning(this, QStringLiteral("录入提示"), QStringLiteral("内容为空或格式不正确！"));
        return;
    }
    if (!choice::require_listed(this, m_w.newParty, QStringLiteral("录入提示")))
        return;
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); }))
        return;
    const QDate date = m_w.newDate->date();
    // No number without the stored ones: a failed read hands out none, and
    // the window stays as it was.
    QString error;
    const QString number = make_document_no(m_spec.party, party, date, sql::connection(), &error);
    const QString partyText = number.isEmpty() ? QString() : freshPartyText(party, number, &error);
    if (number.isEmpty() || !error.isEmpty()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("新增失败，未生成单号：%1").arg(error));
        return;
    }
    discardLines();
    // The list shows the fresh note alone, without a total row.
    TextRows fresh(m_notes->checkColumn());
    for (const NoteColumn &c : m_spec.noteColumns) {
        switch (c.role) {
        case NoteRole::Number: fresh.add(number); break;
        case NoteRole::Date: fresh.add(date.toString(QStringLiteral("yyyy-MM-dd"))); break;
        case NoteRole::Party: fresh.add(partyText); break;
        case NoteRole::Count:
        case NoteRole::Amount: fresh.add(QStringLiteral("0")); break;
        case NoteRole::Input: fresh.add(g_user_name); break;
        case NoteRole::Check: break;
        }
    }
    grid::show_rows(m_w.notes, m_notes, std::move(fresh));
    m_doc = {DocKind::Fresh, number, date.toString(QStringLiteral("yyyy-MM-dd")), party, idname::code_of(party)};
    m_w.goods->setFocus();
    if (g_fast_set == QStringLiteral("是"))
        loadGoodsByRecency(idname::code_of(party.trimmed()));
}

// ---- lines ---------------------------------------------------------------

QStringList DocumentWindow::lineSelectColumns() const
{
    QStringList cols;
    for (const LineColumn &c : m_spec.lineColumns) {
        switch (c.role) {
        case LineRole::Code: cols << QStringLiteral("t1.food_id"); break;
        case LineRole::Name: cols << QStringLiteral("t2.food_name"); break;
        case LineRole::Unit: cols << QStringLiteral("t2.unit"); break;
        case LineRole::Quantity: cols << QStringLiteral("t1.quantity"); break;
        case LineRole::Price: cols << QStringLiteral("t1.price"); break;
        case LineRole::Amount: break;  // made of the numbers
        case LineRole::Remarks: cols << QStringLiteral("t1.remarks"); break;
        case LineRole::Extra: cols << QStringLiteral("coalesce(t1.%1,0)").arg(c.dbColumn); break;
        case LineRole::Id: cols << QStringLiteral("t1.id"); break;
        case LineRole::Check: break;
        }
    }
    // The row version comes last; it is kept out of sight on the id cell.
    cols << QStringLiteral("t1.ver");
    return cols;
}

void DocumentWindow::loadNote(int row)
{
    const QString number = m_notes->text(row, noteColumn(NoteRole::Number));
    // The fresh note's lines are the ones entered here: nothing to load.
    if (m_doc.kind == DocKind::Fresh && !number.isEmpty() && number == m_doc.number)
        return;
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); })) {
        // The click that asked moved the list's current row: it goes back.
        if (m_currentAtPress.isValid())
            m_w.notes->setCurrentIndex(m_currentAtPress);
        return;
    }
    BusyCursor busy;
    // The note's lines, each with its party, are read first (one statement):
    // a read that fails is said, and the window stays as it was.
    QString error;
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select %1,t1.%4 from %2 t1 left join food_info t2 on t1.food_id=t2.food_id where t1.%3=? "
                       "order by t1.id")
            .arg(lineSelectColumns().join(QLatin1Char(',')), m_spec.party.documentTable, m_spec.party.numberColumn,
                 m_spec.party.idColumn),
        {number}, sql::connection(), &error);
    const QString party = m_notes->text(row, noteColumn(NoteRole::Party));
    if (!error.isEmpty()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取明细失败：%1").arg(error));
        if (m_currentAtPress.isValid())
            m_w.notes->setCurrentIndex(m_currentAtPress);
        return;
    }
    {
        // Each row: the line's values, its version (kept out of sight on the
        // id cell), its party (not kept). A number is a number, a missing one 0.
        QVector<sql::Row> lines = rows;
        const QVector<int> numbers = numberColumns();
        for (sql::Row &line : lines)
            for (int c : numbers) {
                QVariant &value = line[lineValueAt(c)];
                value = value.toDouble();
            }
        showLines(lines);
    }
    if (number.isEmpty()) {
        m_doc = {};
    } else {
        // The party as the lines store it (the list's text is empty when the
        // party record is gone), else as the list names it (no line left).
        // The party stands last in every line's row; the highest one counts.
        QVariant storedParty;
        for (const sql::Row &r : rows) {
            const QVariant p = r.value(r.size() - 1);
            if (!p.isNull() && (storedParty.isNull() || p.toInt() > storedParty.toInt()))
                storedParty = p;
        }
        const int partyId = storedParty.isNull() ? idname::code_of(party) : storedParty.toInt();
        m_doc = {DocKind::Stored, number, m_notes->text(row, noteColumn(NoteRole::Date)), party, partyId};
    }
    if (g_fast_set == QStringLiteral("是"))
        loadGoodsByRecency(idname::code_of(party));
}

double DocumentWindow::lineAmount(double quantity, double price, const QVector<double> &) const
{
    return quantity * price;
}

void DocumentWindow::recomputeLine(int row)
{
    // A number is shown with two decimals; a text that is no number stays as
    // typed (the save refuses it) and leaves the amount open.
    const QScopedValueRollback<bool> recomputing(m_recomputing, true);
    bool numbers = true;
    double quantity = 0, price = 0;
    QVector<double> extras;
    for (int c : numberColumns()) {
        double v = 0;
        if (!read_number(lineText(row, c), &v)) {
            numbers = false;
            continue;
        }
        m_lineModel->setData(m_lineModel->index(row, c), fixed2(v));  // the same text changes nothing
        switch (m_spec.lineColumns.at(c).role) {
        case LineRole::Quantity: quantity = shown2(v); break;
        case LineRole::Price: price = shown2(v); break;
        default: extras << shown2(v);
        }
    }
    m_lineModel->setData(m_lineModel->index(row, lineColumn(LineRole::Amount)),
                         numbers ? fixed2(lineAmount(quantity, price, extras)) : QString());
}

void DocumentWindow::lineEdited(const QModelIndex &cell, const QVector<int> &roles)
{
    // Only a typed text is an edit (not a tick, nor the tracker's marks).
    if (m_recomputing || (!roles.isEmpty() && !roles.contains(Qt::EditRole)))
        return;
    if (numberColumns().contains(cell.column()) && acceptLineEdit(cell.row()))
        recomputeLine(cell.row());
}

bool DocumentWindow::acceptLineEdit(int)
{
    return true;
}

bool DocumentWindow::acceptLines()
{
    return true;
}

QString DocumentWindow::freshPartyText(const QString &party, const QString &, QString *) const
{
    return party;
}

void DocumentWindow::appendLine(const sql::Row &line)
{
    m_lineModel->appendRow(line);
}

sql::Row DocumentWindow::newLine(const QString &code, const QString &name, const QString &unit, double quantity,
                                 double price, const QString &remarks) const
{
    sql::Row line;
    line.reserve(m_spec.lineColumns.size());
    for (const LineColumn &c : m_spec.lineColumns) {
        switch (c.role) {
        case LineRole::Code: line << code; break;
        case LineRole::Name: line << name; break;
        case LineRole::Unit: line << unit; break;
        case LineRole::Quantity: line << quantity; break;
        case LineRole::Price: line << price; break;
        case LineRole::Remarks: line << remarks; break;
        case LineRole::Extra:
        case LineRole::Id: line << 0; break;
        case LineRole::Amount:
        case LineRole::Check: break;
        }
    }
    return line;
}

bool DocumentWindow::replaceLines(const QVector<sql::Row> &lines)
{
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); }))
        return false;
    showLines(lines);
    m_w.lines->scrollToTop();
    return true;
}

void DocumentWindow::addLine()
{
    const int code = m_w.code->text().trimmed().toInt();
    // An empty field counts as 0; anything else must be a number.
    double quantity = 0, price = 0;
    const bool numbers = (m_w.quantity->text().trimmed().isEmpty() || read_number(m_w.quantity->text(), &quantity))
        && (m_w.price->text().trimmed().isEmpty() || read_number(m_w.price->text(), &price));
    if (code == 0 && !m_priceFailure.isEmpty() && m_priceFailedFor == m_w.goods->currentText()) {
        // The goods item was not filled in: its price could not be read.
        dlg::warning(this, QStringLiteral("错误提示"),
                     QStringLiteral("读取价格失败，商品未填入，未添加：%1").arg(m_priceFailure));
        return;
    }
    if (code == 0 || !numbers || (m_spec.quantityRequired && quantity == 0)) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("输入格式不正确，请检查！"));
        return;
    }
    appendLine(newLine(m_w.code->text(), m_w.name->text(), m_w.unit->text(), quantity, price, m_w.remarks->text()));
    m_w.goods->setEditText(QString());
    for (QLineEdit *e : {m_w.code, m_w.name, m_w.unit, m_w.price, m_w.quantity, m_w.remarks})
        e->clear();
    m_w.goods->setFocus();
    m_w.lines->scrollToBottom();
}

// ---- goods picker ------------------------------------------------------------

int DocumentWindow::proposalParty() const
{
    const int partyColumn = noteColumn(NoteRole::Party), amountColumn = noteColumn(NoteRole::Amount);
    int party = 0;
    if (m_notes->rowCount() == 1 && to_number(m_notes->text(0, amountColumn)) == 0)
        party = idname::code_of(m_notes->text(0, partyColumn));
    const int current = m_w.notes->currentIndex().row();
    if (current >= 0 && to_number(m_notes->text(current, amountColumn)) > 0)
        party = idname::code_of(m_notes->text(current, partyColumn));
    return party;
}

std::optional<double> DocumentWindow::proposePrice(int partyId, int goodsId, QString *error) const
{
    const QString statement =
        QStringLiteral("select coalesce((select %1(price) from %2 where %3=? and food_id=?),t1.%4) "
                       "from food_info t1 where t1.food_id=?")
            .arg(m_spec.highestPrice ? QStringLiteral("max") : QStringLiteral("min"), m_spec.party.priceTable,
                 m_spec.party.idColumn, m_spec.party.defaultPriceColumn);
    const std::optional<QVariant> price = sql::value(statement, {partyId, goodsId, goodsId}, error);
    if (!price)
        return std::nullopt;
    // A goods item without any price (no quote, no default) is proposed at 0.
    return price->toDouble();
}

bool DocumentWindow::pickGoods(const QString &text, bool warn)
{
    // (The message of a price that cannot be read takes the focus away, which
    // would pick again.)
    if (m_picking || text.trimmed().isEmpty() || !text.contains(QLatin1Char('-')))
        return false;
    if (!choice::is_listed(m_w.goods, text)) {
        if (warn)
            dlg::warning(this, QStringLiteral("录入提示"), QStringLiteral("请从列表中选择！"));
        return false;
    }
    const QStringList parts = idname::parts(text, 3);
    if (parts.isEmpty())
        return false;  // typed by hand without a name and unit: not a goods text
    QString error;
    const std::optional<double> price = proposePrice(proposalParty(), parts.at(0).trimmed().toInt(), &error);
    if (!price) {
        // No price made up: nothing is filled in (添加 then names this reason).
        m_priceFailure = error;
        m_priceFailedFor = text;
        QScopedValueRollback<bool> saying(m_picking, true);
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取价格失败，未填入商品：%1").arg(error));
        return false;
    }
    m_priceFailure.clear();
    m_w.quantity->setFocus();
    m_w.code->setText(parts.at(0));
    m_w.name->setText(parts.at(1));
    m_w.unit->setText(parts.at(2));
    m_w.price->setText(fixed2(*price));
    return true;
}

bool DocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.goods) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && pickGoods(m_w.goods->currentText()))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // The completer's popup takes the focus for a moment; that is not leaving the field.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
                pickGoods(m_w.goods->currentText(), false);
        }
    } else if (m_w.notes && watched == m_w.notes->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_currentAtPress = m_w.notes->currentIndex();
    }
    return QMainWindow::eventFilter(watched, event);
}

void DocumentWindow::on_lineEdit_3_returnPressed()
{
    if (!m_w.quantity->text().trimmed().isEmpty())
        m_w.remarks->setFocus();
}

void DocumentWindow::on_lineEdit_4_returnPressed() { addLine(); }
void DocumentWindow::on_pushButton_5_clicked() { addLine(); }
void DocumentWindow::on_pushButton_3_clicked() { queryNotes(); }
void DocumentWindow::on_pushButton_4_clicked() { newNote(); }
void DocumentWindow::on_pushButton_8_clicked() { refillLists(); }
void DocumentWindow::on_pushButton_clicked() { save(); }
void DocumentWindow::on_pushButton_2_clicked() { deleteLines(); }
void DocumentWindow::on_pushButton_6_clicked() { preview(); }
void DocumentWindow::on_pushButton_7_clicked() { printTicked(); }

void DocumentWindow::on_tableWidget_2_clicked(const QModelIndex &index)
{
    if (index.isValid())
        loadNote(index.row());
    m_currentAtPress = QPersistentModelIndex();
}

// ---- save and delete -----------------------------------------------------------

row_tracker::Outcome DocumentWindow::writeLines(const QVector<int> &rows, QString *error, QString *renumbered,
                                                QVariantList *stale, bool *declined)
{
    const PartySide &n = m_spec.party;
    row_tracker::Write w;
    w.table = n.documentTable;
    w.batch = m_spec.batch;
    w.insertColumns = QStringList{n.numberColumn, QStringLiteral("date"), n.idColumn, QStringLiteral("food_id"),
                                  QStringLiteral("quantity"), QStringLiteral("price"), QStringLiteral("remarks"),
                                  QStringLiteral("input")};
    w.updateColumns = QStringList{QStringLiteral("quantity"), QStringLiteral("price"), QStringLiteral("remarks")};
    w.updateKinds = {ColumnKind::Money, ColumnKind::Money, ColumnKind::Text};
    QVector<int> extraColumns;
    for (int c = 0; c < m_spec.lineColumns.size(); ++c) {
        if (m_spec.lineColumns.at(c).role == LineRole::Extra) {
            extraColumns << c;
            w.insertColumns << m_spec.lineColumns.at(c).dbColumn;
            w.updateColumns << m_spec.lineColumns.at(c).dbColumn;
            w.updateKinds << ColumnKind::Money;
        }
    }
    const int codeCol = lineColumn(LineRole::Code), qtyCol = lineColumn(LineRole::Quantity),
              priceCol = lineColumn(LineRole::Price), remarksCol = lineColumn(LineRole::Remarks);
    const bool fresh = m_doc.kind == DocKind::Fresh;
    const ListModel *t = m_lineModel;

    // What it writes, kept with the connection should the outcome of its
    // commit not be known at once: once it is, stored, the lines it wrote
    // count as stored (the note too, under the number it took), edits made
    // to them since stay as edits.
    QVector<int> newRows, changedRows;
    for (int r : rows)
        (m_lines->isNew(r) ? newRows : changedRows) << r;
    auto written = std::make_shared<row_tracker::WrittenRows>(*m_lines, newRows, changedRows);
    auto number = std::make_shared<QString>(m_doc.number);
    sql::Save save;
    save.owner = this;
    const auto what = [&](const QString &number) {
        return QStringLiteral("单号%1（%2%3，%4行明细）")
            .arg(number, n.table == party_side::customers.table ? QStringLiteral("客户") : QStringLiteral("供应商"),
                 m_doc.partyText.section(QLatin1Char('-'), 1))
            .arg(rows.size());
    };
    save.what = what(m_doc.number);
    if (fresh) {
        // A fresh note is like another of the same party, date and lines, whatever number it takes.
        QVector<sql::Row> lines;
        for (int r : rows) {
            sql::Row line{t->text(r, codeCol).trimmed(), t->text(r, qtyCol), t->text(r, priceCol),
                          t->text(r, remarksCol)};
            for (int c : extraColumns)
                line << t->text(r, c);
            lines << line;
        }
        save.likeness = sql::likeness_of(QStringLiteral("%1\t%2\t%3").arg(n.documentTable, m_doc.date).arg(m_doc.partyId),
                                         lines);
    }
    QPointer<DocumentWindow> self(this);
    save.settled = [self, written, number, shownNumber = m_doc.number](bool stored) {
        if (!self)
            return;
        const bool shown = written->settle(stored);
        if (stored && shown && self->m_doc.number == shownNumber) {
            self->m_doc.kind = DocKind::Stored;
            self->m_doc.number = *number;
        }
    };

    row_tracker::Outcome outcome = row_tracker::Outcome::Failed;
    {
        sql::Transaction tx(sql::connection(), &save);
        // Like a note just found stored, and the clerk chose not to store it again.
        if (save.declined) {
            *declined = true;
            return row_tracker::Outcome::Failed;
        }
        if (!tx.ok()) {
            *error = tx.error();
            return row_tracker::Outcome::Failed;
        }
        QString target = m_doc.number;
        // Two workstations saving a fresh note of one party and day take turns
        // here, so the second one sees the first one's number.
        if (fresh
            && !Backend::of().serializeKey(QStringLiteral("%1:%2:%3").arg(n.documentTable, m_doc.date).arg(m_doc.partyId),
                                           error, sql::connection()))
            return row_tracker::Outcome::Failed;
        if (fresh) {
            const std::optional<bool> taken = document_no_taken(n, target, sql::connection(), error);
            if (!taken)
                return row_tracker::Outcome::Failed;
            if (*taken) {
                // Another workstation saved a note under this number since it was made.
                target = next_free_document_no(n, m_doc.partyText, QDate::fromString(m_doc.date, Qt::ISODate),
                                               sql::connection(), error);
                if (target.isEmpty())
                    return row_tracker::Outcome::Failed;
                *renumbered = target;
            }
        }
        *number = target;
        save.what = what(target);
        for (int r : rows) {
            // The texts were checked: they are numbers.
            QVector<double> extras;
            for (int c : extraColumns)
                extras << to_number(t->text(r, c));
            const double quantity = to_number(t->text(r, qtyCol));
            const double price = to_number(t->text(r, priceCol));
            const QString remarks = t->text(r, remarksCol);
            sql::Row row;
            if (m_lines->isNew(r))
                row = {target, m_doc.date, m_doc.partyId, t->text(r, codeCol).trimmed().toInt(), quantity, price,
                       remarks, g_user_name};
            else
                row = {m_lines->id(r), m_lines->version(r), quantity, price, remarks};
            for (double e : extras)
                row << e;
            (m_lines->isNew(r) ? w.inserts : w.updates) << row;
        }
        outcome = row_tracker::write(w, error, sql::connection(), written->madeIds());
        if (outcome == row_tracker::Outcome::Written && !tx.commit(error))
            outcome = row_tracker::Outcome::Failed;
    }
    if (outcome == row_tracker::Outcome::Stale) {
        QVector<sql::Row> read;
        for (const sql::Row &u : w.updates)
            read << sql::Row{u.value(0), u.value(1)};
        if (!row_tracker::find_stale(w.table, read, w.batch, stale, error))
            outcome = row_tracker::Outcome::Failed;
    }
    return outcome;
}

namespace {
// What the list refreshed after a save says when it cannot be read.
const QString kListNotRefreshed = QStringLiteral("本单已保存，但单据列表未能刷新：");
} // namespace

bool DocumentWindow::save()
{
    const QString title = QStringLiteral("保存提示");
    // A save before whose outcome was not known is settled first: when it
    // was this window's and had stored, the lines it wrote count as stored.
    bool earlier = false;
    {
        QString error;
        if (!sql::settle_before_saving(this, &error, &earlier)) {
            dlg::warning(this, title, error);
            return false;
        }
    }
    if (m_doc.kind == DocKind::None) {
        dlg::warning(this, title, QStringLiteral("没有订单号,无法保存！"));
        return false;
    }
    // A fresh note takes only the lines entered here; a stored one its new and edited lines.
    const QVector<int> rows = m_doc.kind == DocKind::Fresh ? m_lines->newRows() : m_lines->unsavedRows();
    if (rows.isEmpty() && earlier && m_doc.kind == DocKind::Stored) {
        // The earlier save had stored every line shown: as after any save.
        discardLines();
        dlg::information(this, title, QStringLiteral("保存成功！"));
        const sql::action::FollowsStoredWrite stored;
        fillNoteList(kListNotRefreshed);
        return true;
    }
    if (rows.isEmpty()) {
        dlg::information(this, title,
                         m_doc.kind == DocKind::Fresh ? QStringLiteral("本单还没有明细，没有可保存的内容！")
                                                      : QStringLiteral("没有需要保存的修改！"));
        return false;
    }
    if (!row_tracker::check_numbers(this, m_w.lines, rows, numberColumns(), title) || !acceptLines())
        return false;
    QString error, renumbered;
    QVariantList stale;
    bool declined = false;
    row_tracker::Outcome outcome;
    {
        BusyCursor busy;
        outcome = writeLines(rows, &error, &renumbered, &stale, &declined);
    }
    if (declined)
        return false;  // (the clerk was told: the lines stay)
    switch (outcome) {
    case row_tracker::Outcome::Written:
        break;
    case row_tracker::Outcome::Stale:
        dlg::warning(this, title,
                     row_tracker::stale_save_text(row_tracker::name_rows(*m_lines, stale, [this](int r) { return lineLabel(r); })));
        return false;
    case row_tracker::Outcome::Failed:
        dlg::warning(this, title, sql::save_failure_text(QStringLiteral("保存失败，本单未写入："), error));
        return false;
    }
    if (!renumbered.isEmpty())
        dlg::information(this, title, QStringLiteral("单号%1已被占用，本单已保存为%2！").arg(m_doc.number, renumbered));
    // Said before the list is read again: a list that cannot be read then
    // says so after it, and no clerk takes the note for unsaved.
    discardLines();
    dlg::information(this, title, QStringLiteral("保存成功！"));
    // (Stopped, the list read again says that the note is written.)
    const sql::action::FollowsStoredWrite stored;
    fillNoteList(kListNotRefreshed);
    return true;
}

void DocumentWindow::deleteLines()
{
    // Lines its last save may have written, whose outcome is not known yet:
    // settled first, so that lines it stored are deleted as stored lines.
    QString unsettled;
    if (!sql::settle_before_removing(this, QStringLiteral("删除"), &unsettled)) {
        dlg::warning(this, QStringLiteral("操作提示"), unsettled);
        return;
    }
    const int check = lineColumn(LineRole::Check);
    QVector<int> rows;
    QVector<sql::Row> ids;
    for (int r = m_lineModel->rowCount() - 1; r >= 0; --r) {
        if (!m_lineModel->isChecked(r, check))
            continue;
        rows << r;
        if (!m_lines->isNew(r))
            ids << sql::Row{m_lines->id(r), m_lines->version(r)};
    }
    if (rows.isEmpty()) {
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("请先选择一项！"));
        return;
    }
    if (!ids.isEmpty()) {
        QString error;
        QVariantList stale;
        switch (row_tracker::remove(m_spec.party.documentTable, ids, m_spec.batch, &stale, &error)) {
        case row_tracker::Outcome::Written:
            break;
        case row_tracker::Outcome::Stale:
            dlg::warning(this, QStringLiteral("操作提示"),
                         row_tracker::stale_delete_text(
                             row_tracker::name_rows(*m_lines, stale, [this](int r) { return lineLabel(r); })));
            return;
        case row_tracker::Outcome::Failed:
            dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("删除失败，明细未删除：%1").arg(error));
            return;
        }
    }
    for (int r : rows)  // last row first
        m_lineModel->removeRows(r, 1);
    dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("删除成功！"));
}

// ---- printing -----------------------------------------------------------------

QVector<int> DocumentWindow::tickedNotes() const
{
    // A fresh note (listed alone, without a total row) is not printed.
    return m_notes->rowCount() > m_notes->listedRows() ? m_notes->tickedRows() : QVector<int>();
}

void DocumentWindow::preparePrintJob(print::Job &) {}

print::Job DocumentWindow::printJob(int noteRow)
{
    print::Job job;
    job.number = m_notes->text(noteRow, noteColumn(NoteRole::Number));
    job.date = m_notes->text(noteRow, noteColumn(NoteRole::Date));
    job.party = m_notes->text(noteRow, noteColumn(NoteRole::Party));
    job.company = g_company_name;
    job.format = print::format(m_w.formats->currentText());
    job.printer = m_w.printers->currentText();
    preparePrintJob(job);
    return job;
}

void DocumentWindow::preview()
{
    const QVector<int> notes = tickedNotes();
    if (notes.isEmpty()) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("先选择一行"));
        return;
    }
    const print::Job job = printJob(notes.first());
    if (!job.format)
        return;
    BusyCursor busy;
    print::publish(job);
    std::unique_ptr<PrintForm> form = makePrintForm(job);
    if (form && !form->readError().isEmpty()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("预览失败：%1").arg(form->readError()));
        return;
    }
    if (form)
        form->runPreview();
}

void DocumentWindow::printTicked()
{
    const QVector<int> notes = tickedNotes();
    if (notes.isEmpty()) {
        dlg::warning(this, QStringLiteral("操作提示"), QStringLiteral("先选择一行"));
        return;
    }
    BusyCursor busy;
    std::vector<std::unique_ptr<PrintForm>> forms;
    for (int row : notes) {
        const print::Job job = printJob(row);
        if (!job.format)
            return;
        print::publish(job);
        if (std::unique_ptr<PrintForm> form = makePrintForm(job)) {
            // Nothing is printed when a note's lines cannot be read.
            if (!form->readError().isEmpty()) {
                dlg::warning(this, QStringLiteral("错误提示"),
                             QStringLiteral("打印失败，未打印任何单据：%1").arg(form->readError()));
                return;
            }
            forms.push_back(std::move(form));
        }
    }
    PrintForm::printAll(this, forms);
}
