/*
 * Shows one ledger table in an editable grid, with entry fields above it and a query bar, through
 * a LedgerModel built over the Spec's table. setUpLedger must run once the widgets in m_w are set:
 * it fits editors and delegates to the Spec's columns, loads the rows the query fields select, and
 * ties cell edits to the interest column. New periods are appended to the grid unsaved. Saving
 * settles any earlier save whose outcome is unknown, passes every shown row through checkGrid, and
 * then writes all changes together. Audit marks and deletions are written at once, and the totals
 * label is rewritten after each load, entry, save, revert or delete.
 */
#include "ledger/ledger_window.h"

#include "csv/export.h"
#include "grids/grid.h"
#include "common/busy.h"
#include "common/numbers.h"
#include "common/rights.h"
#include "common/unsaved.h"
#include "sql/backend.h"
#include "process/clock.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "settling/settling.h"
#include "grids/text_delegate.h"
#include "ledger/cell_editors.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_rules.h"
#include "ledger/row_header.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QIcon>
#include <QItemDelegate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSqlRecord>
#include <QTableView>

#include <algorithm>

namespace {

// Style sheet given to the progress bar in setUpLedger; the text colour is transparent, so the bar
// shows no percentage.
const char *const kProgressStyle =
    "QProgressBar::chunk{background-color:skyblue;border-radius:5px;width:8px;margin:0.5px}"
    "QProgressBar{text-align:center;background:white;border-radius:5px;color:transparent;}";

// The kind a box names: the empty text (never NULL) when it names none, as
// the rows of a ledger without a kind row are written and listed.
QString kindText(const QComboBox *box)
{
    const QString text = box ? box->currentText() : QString();
    // A null QString and "" are both empty but differ as SQL values; returning the literal makes
    // the kind bind as an empty text wherever it is written or queried.
    return text.isNull() ? QStringLiteral("") : text;
}

// Turns zero-based grid rows into the one-based numbers the clerk sees, joined by "、": rows {0, 4}
// give "1、5". showWriteFailure uses it to list conflicting rows.
QString rowList(const QVector<int> &rows)
{
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r + 1);
    return numbers.join(QStringLiteral("、"));
}

} // namespace

// Only the model is made here; it has this window as parent and is deleted with it. The grid,
// editors and first load wait for setUpLedger.
LedgerWindow::LedgerWindow(const Spec &spec, QWidget *parent)
    : QMainWindow(parent), m_spec(spec), m_model(new LedgerModel(spec.table, this))
{
}

LedgerWindow::~LedgerWindow() = default;

void LedgerWindow::setIcons(const QVector<QPair<QAbstractButton *, QStyle::StandardPixmap>> &icons)
{
    // Made once: the pixmaps of an icon are kept (QPixmapCache) under the
    // icon's own key, so a new icon at every window adds them again.
    static auto *made = new QHash<int, QIcon>;  // for the whole run
    // The hash is keyed by the standard pixmap alone, so the first button to ask for a pixmap
    // decides which style draws it; every later button gets that same icon.
    for (const auto &i : icons) {
        auto it = made->find(i.second);
        if (it == made->end())
            it = made->insert(i.second, i.first->style()->standardIcon(i.second));
        i.first->setIcon(it.value());
    }
}

// The list is kept in m_parties, which readEntry checks a typed party against. With entryOnly the
// query picker keeps whatever it already lists.
void LedgerWindow::setPartyList(const QStringList &parties, bool entryOnly)
{
    m_parties = parties;
    // A missing box or a skipped query box is nullptr in this list and is passed over below.
    for (QComboBox *box : {m_w.entryParty, entryOnly ? nullptr : m_w.queryText}) {
        if (!box)
            continue;
        grid::fill_picker(box, parties, QString());
    }
}

// An unknown word returns before anything changes: no kind is added, the title stays, and kindText
// later gives "" for both boxes. For 履约 the position is 2, so both boxes get the name of the third
// inout_category row and the title is titles[2].
void LedgerWindow::setKind(const QString &word, const QStringList &titles)
{
    const int position = ledger::kind_position(word);
    if (position < 0)
        return;
    m_kindName = ledger::kind_name(position);
    for (QComboBox *box : {m_w.entryKind, m_w.queryKind})
        if (box)
            box->addItem(m_kindName);
    setWindowTitle(titles.value(position));
}

void LedgerWindow::setUpLedger()
{
    // The validator's parent is the line edit, so it is deleted along with it.
    if (m_w.entryAmount)
        m_w.entryAmount->setValidator(ledger::amount_validator(m_w.entryAmount));
    // All four date edits start at today, so the first load lists only rows whose period column is
    // today.
    const QDate today = clock_seam::today();
    for (QDateEdit *d : {m_w.entryBegin, m_w.entryEnd, m_w.queryFrom, m_w.queryTo}) {
        if (!d)
            continue;
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(today);
    }

    // Editors: the typed amounts and dates, then the read-only columns. A
    // ledger installs its pickers itself.
    QTableView *view = m_w.view;
    // Each amount column gets its own AmountDelegate. The read-only delegate is set last and
    // shared, so it replaces any editor set earlier on a column that is also read-only.
    for (int c : m_spec.amountColumns)
        view->setItemDelegateForColumn(c, new AmountDelegate(this));
    for (int c : m_spec.dateColumns)
        if (!m_spec.readOnlyColumns.contains(c))
            view->setItemDelegateForColumn(c, new DateTextDelegate(this));
    auto *readOnly = new ReadOnlyDelegate(this);
    for (int c : m_spec.readOnlyColumns)
        view->setItemDelegateForColumn(c, readOnly);

    // A failure to read the party or kind lists is reported, but set-up continues with whatever
    // the pickers hold.
    if (m_making.failed())
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取单位或类别列表：%1").arg(m_making.error()));

    // The filter is set before the view gets the model, so the first select already uses the query
    // fields.
    m_model->setWhere(queryWhere(), 0);
    RowHeader::install(view);
    view->setModel(m_model);
    // After the view's own handling of a reset, so that what it sets stays.
    connect(m_model, &QAbstractItemModel::modelReset, this, &LedgerWindow::applyColumns);
    // The select result is kept, and its failure is reported only after the grid, delegates and
    // totals are in place.
    const bool loaded = m_model->select();
    // The view-wide delegate serves only columns that have no delegate of their own; Qt prefers
    // the per-column one.
    view->setItemDelegate(new TextDelegate(view));
    view->setAlternatingRowColors(true);
    view->horizontalHeader()->setMinimumHeight(32);
    grid::allow_narrow_columns(view);
    applyColumns();
    showLoadTotals();
    if (!loaded)
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(m_model->selectError()));

    // The identity is not printed: its place is the serial column's.
    m_report = ledger_report::even_layout(m_model->idColumn() + 1);

    if (m_w.entryParty)
        m_w.entryParty->setFocus();

    // Right-clicking the window offers 保存, which goes through baocun to saveInPlace and keeps the
    // rows now shown, not the entry period's rows.
    auto *saveAction = new QAction(QStringLiteral("保存"), this);
    addAction(saveAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(saveAction, &QAction::triggered, this, &LedgerWindow::baocun);

    // The bar stays hidden until a preview, print or export passes it on.
    if (m_w.progress) {
        m_w.progress->hide();
        m_w.progress->setValue(0);
        m_w.progress->setStyleSheet(QLatin1String(kProgressStyle));
    }

    // Interest follows the funds binding, the dates and the amount it is made of.
    connect(m_model, &LedgerModel::cellEdited, this, [this](int row, int column) {
        const Columns &c = m_spec.col;
        if (column >= 0 && column == c.infoId && m_model->text(row, c.infoId).toInt() == 0)
            dropInterest(row);
        else if (column >= 0 && (column == c.infoId || column == c.begin || column == c.end || column == c.money))
            updateInterest({row});
    });
    // Delete on a funds or invoice cell unbinds it.
    view->installEventFilter(this);
}

bool LedgerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Delete is taken only while no editor widget sits on the current cell, so Delete inside an
    // open editor still edits text.
    if (watched == m_w.view && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete
        && !m_w.view->indexWidget(m_w.view->currentIndex())) {  // no editor open on it
        const int column = m_w.view->currentIndex().column();
        // On a funds or invoice cell the key is consumed even when unbindCurrentCell refuses, so
        // the view never handles it itself.
        if (column >= 0 && (column == m_spec.col.infoId || column == m_spec.col.invoiceId)) {
            unbindCurrentCell();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool LedgerWindow::unbindCurrentCell()
{
    // Writing 0 is what unbinding means in this window: checkGrid and updateInterest both treat an
    // id of 0 or less as no binding.
    const QModelIndex cell = m_w.view->currentIndex();
    const int row = cell.row();
    const int column = cell.column();
    // Removed rows, and cells that are not funds or invoice cells, are left alone and report
    // false.
    if (!cell.isValid() || (column != m_spec.col.infoId && column != m_spec.col.invoiceId) || m_model->isRemoved(row))
        return false;
    if (audited(row)) {
        dlg::warning(this, QStringLiteral("权限提示"), QStringLiteral("已经审核，不能修改！"));
        return false;
    }
    return m_model->setCell(row, column, 0);
}

void LedgerWindow::applyColumns()
{
    QTableView *view = m_w.view;
    if (!view)
        return;
    // The headers told to the view once, not once each (it measures them all again at every change).
    const int headers = qMin(m_spec.headers.size(), m_model->columnCount());
    {
        // While the model is blocked, setHeaderData emits no per-column signal; the single emit
        // below covers columns 0 to headers-1.
        const QSignalBlocker quiet(m_model);
        for (int c = 0; c < headers; ++c)
            m_model->setHeaderData(c, Qt::Horizontal, m_spec.headers.at(c));
    }
    if (headers > 0)
        emit m_model->headerDataChanged(Qt::Horizontal, 0, headers - 1);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The id and version columns are hidden. Every other column is 200 wide if listed as wide,
        // else 100.
        const bool hidden = c == m_model->idColumn() || c == m_model->versionColumn();
        view->setColumnHidden(c, hidden);
        if (!hidden)
            view->setColumnWidth(c, m_spec.wideColumns.contains(c) ? 200 : 100);
    }
    // The rows laid out now rather than at the view's next timer, after the
    // grid's first paint: that would paint it all again.
    view->doItemsLayout();
}

QString LedgerWindow::fieldName(int column) const
{
    return m_model->columnName(column);
}

bool LedgerWindow::audited(int row) const
{
    // A Spec without an auditor column (-1) has no audited rows. Otherwise any non-empty auditor
    // text counts, including the name written by setAudit.
    return m_spec.col.auditor >= 0 && !m_model->text(row, m_spec.col.auditor).isEmpty();
}

bool LedgerWindow::confirmDiscardUnsaved()
{
    return unsaved::may_discard(this, [this] { return m_model->isDirty(); });
}

// ---- totals ------------------------------------------------------------------

double LedgerWindow::sum(int column) const
{
    // An absent column totals 0. fetchAll comes first, so the total covers every row, not only the
    // batch fetched so far.
    if (column < 0)
        return 0;
    m_model->fetchAll();
    return m_model->total(column);
}

QString LedgerWindow::totalsText() const
{
    return m_w.totals ? m_w.totals->text() : QString();
}

void LedgerWindow::showLoadTotals()
{
    // Used after loading, saving and auditing; showEntryTotals gives the same sum with the words
    // in another order after an entry.
    if (m_w.totals)
        m_w.totals->setText(QStringLiteral("价税合计金额%1元").arg(fixed2(sum(m_spec.col.money))));
}

void LedgerWindow::showEntryTotals()
{
    if (m_w.totals)
        m_w.totals->setText(QStringLiteral("价税金额合计%1元").arg(fixed2(sum(m_spec.col.money))));
}

void LedgerWindow::showRevertTotals()
{
    // One "label + sum + 元" part for each revert sum in the Spec, joined by "，". With none listed,
    // the label becomes empty.
    QStringList parts;
    for (const Sum &s : m_spec.revertSums)
        parts << QStringLiteral("%1%2元").arg(s.label, fixed2(sum(s.column)));
    if (m_w.totals)
        m_w.totals->setText(parts.join(QStringLiteral("，")));
}

// ---- entry -------------------------------------------------------------------

void LedgerWindow::enter()
{
    enterPeriod();
}

int LedgerWindow::appendRow(const QMap<int, QVariant> &cells)
{
    // Fetching everything first puts the new row after every stored row, not in the middle of a
    // partly fetched list.
    m_model->fetchAll();
    const int row = m_model->rowCount();
    m_model->insertRow(row);
    // Spec defaults come first and the given cells replace them. Keys below 0 are absent columns
    // (for example a ledger without remarks) and are skipped.
    QMap<int, QVariant> all = m_spec.newRowValues;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        all.insert(it.key(), it.value());
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key() >= 0)
            m_model->setCell(row, it.key(), it.value());
    return row;
}

bool LedgerWindow::periodOverlaps(const QString &kind, const QString &party, const QDate &begin,
                                  const QDate &end) const
{
    const Columns &c = m_spec.col;
    // Stored periods of the party and kind, whatever the grid shows.
    const QString b = fieldName(c.begin), e = fieldName(c.end);
    // The SQL is true when the new begin or the new end lies within a stored period, the same test
    // periods_overlap makes. For stored 2024-01-01..2024-01-31, a new 2024-01-15..2024-02-15
    // matches on its begin. A new period that wholly encloses a stored one has neither end inside
    // it and is not counted.
    const QString statement =
        QStringLiteral("select count(*) from %1 where %2=? and %3=? and ((%4<=? and ?<=%5) or (%4<=? and ?<=%5))")
            .arg(m_spec.table, fieldName(c.kind), fieldName(c.company), b, e);
    const QString from = ledger::date_text(begin), to = ledger::date_text(end);
    // (A count that cannot be read is no count: the caller's FailureWatch tells.)
    const std::optional<QVariant> stored = sql::value(statement, {kind, party, from, from, to, to}, nullptr);
    if (stored && stored->toInt() > 0)
        return true;
    // The rows of the grid, unsaved ones included.
    m_model->fetchAll();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->isRemoved(r) || m_model->text(r, c.company) != party || m_model->text(r, c.kind) != kind)
            continue;
        if (ledger::periods_overlap(begin, end, ledger::read_date_cell(m_model->text(r, c.begin)),
                                    ledger::read_date_cell(m_model->text(r, c.end))))
            return true;
    }
    return false;
}

bool LedgerWindow::readEntry(const QString &party, const QString &amountText, const QStringList &others,
                             double *amount)
{
    // The party is trimmed only for this emptiness test. The untrimmed text must match a list
    // entry exactly at the end.
    bool empty = amountText.isEmpty() || party.trimmed().isEmpty();
    for (const QString &text : others)
        empty = empty || text.isEmpty();
    if (empty) {
        dlg::warning(this, QStringLiteral("错误提示"), m_spec.entryEmptyText);
        return false;
    }
    QString why;
    // read_number fills *amount and gives the reason for a refusal. The checks run in order: empty
    // fields, then the number, then the party, and each refusal shows one warning.
    if (!read_number(amountText, amount, &why)) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("金额“%1”不是有效的数字（%2）！").arg(amountText, why));
        return false;
    }
    if (!m_parties.contains(party)) {
        dlg::warning(this, QStringLiteral("错误提示"),
                     QStringLiteral("“%1”不在单位列表中，请从列表中选择！").arg(party));
        return false;
    }
    return true;
}

void LedgerWindow::enterPeriod()
{
    const Columns &c = m_spec.col;
    const QString party = m_w.entryParty->currentText();
    double amount = 0;
    // No extra required fields here; the amount is trimmed before it is read.
    if (!readEntry(party, m_w.entryAmount->text().trimmed(), {}, &amount))
        return;
    const QDate begin = m_w.entryBegin->date(), end = m_w.entryEnd->date();
    if (begin > end) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("结束日期不能小于开始日期！"));
        return;
    }
    const QString kind = kindText(m_w.entryKind);
    // The watch is made before periodOverlaps, so a failed count inside it is noticed here and
    // nothing is entered.
    const sql::FailureWatch watch;
    const bool overlaps = periodOverlaps(kind, party, begin, end);
    if (watch.failed()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取已有周期，未录入：%1").arg(watch.error()));
        return;
    }
    // An overlap only informs; the period is still appended.
    if (overlaps)
        dlg::information(this, QStringLiteral("重复提示"), QStringLiteral("本周期已有货款生成！"));

    QMap<int, QVariant> cells;
    cells.insert(c.begin, ledger::date_text(begin));
    cells.insert(c.end, ledger::date_text(end));
    cells.insert(c.company, party);
    cells.insert(c.money, amount);
    cells.insert(c.remarks, m_w.entryRemarks ? m_w.entryRemarks->text().trimmed() : QString());
    cells.insert(c.kind, kind);
    // The person entering is stamped from the logged-in user name.
    cells.insert(c.enteredBy, g_user_name);
    appendRow(cells);

    // The party, remarks and amount are cleared for the next entry. The dates stay, so several
    // parties can be entered for one period.
    m_w.entryParty->setFocus();
    m_w.entryParty->setEditText(QString());
    if (m_w.entryRemarks)
        m_w.entryRemarks->clear();
    m_w.entryAmount->clear();
    showEntryTotals();
}

// ---- row checks and saving -----------------------------------------------------

void LedgerWindow::findBoundOutsideGrid(QVector<Binding> *bindings, const QSet<qint64> &gridIds) const
{
    // One statement for every kind of binding, up to 512 values of each.
    QVector<QVariantList> wanted;
    // most is the largest number of bound ids of any one binding; it decides how many 512-value
    // passes are needed.
    int most = 0;
    for (const Binding &b : *bindings) {
        // The ids come out of the QSet in no set order; only membership matters below.
        wanted << QVariantList(b.seen.begin(), b.seen.end());
        most = qMax(most, wanted.last().size());
    }
    const int batch = 512;
    for (int start = 0; start < most; start += batch) {
        QStringList names, conditions;
        QVariantList values;
        for (int i = 0; i < bindings->size(); ++i) {
            // A binding with fewer ids than start gets an empty part here and is padded to 8
            // NULLs. With 600 funds ids and 10 invoice ids, the second pass sends 88 funds ids
            // padded to 128 and 8 NULLs for invoices.
            QVariantList part = wanted.at(i).mid(start, batch);
            // Padded with NULLs (which match nothing) to a round count, so the text repeats.
            int n = 8;
            // Rounds up to a power of two of at least 8: 5 ids become 8 placeholders, 100 become
            // 128.
            while (n < part.size())
                n *= 2;
            while (part.size() < n)
                part << QVariant();
            const QString name = fieldName(bindings->at(i).column);
            names << name;
            conditions << QStringLiteral("%1 in %2").arg(name, sql::placeholders(n));
            values += part;
        }
        // The binding columns are ORed together, so a row may come back for any one of them; each
        // column is then checked only against its own binding's ids.
        for (const sql::Row &r : sql::rows(QStringLiteral("select id,%1 from %2 where %3")
                                               .arg(names.join(QLatin1Char(',')), m_spec.table,
                                                    conditions.join(QStringLiteral(" or "))),
                                           values)) {
            // gridIds holds every loaded row, removed ones included, so a binding held by a row
            // deleted in the grid is not reported as held elsewhere.
            if (gridIds.contains(r.value(0).toLongLong()))
                continue;
            for (int i = 0; i < bindings->size(); ++i) {
                Binding &b = (*bindings)[i];
                const int id = r.value(i + 1).toInt();
                if (b.seen.contains(id))
                    b.outside.insert(id);
            }
        }
    }
}

// Hook run by checkGrid after the binding lookups and before the failure watch is read, so reads
// made here are covered by the same watch. It does nothing here.
void LedgerWindow::prepareRowChecks() {}

bool LedgerWindow::checkRow(int, QString *) const
{
    // Accepts every row here. checkGrid calls it last for each shown row and shows the message it
    // fills in when it refuses.
    return true;
}

bool LedgerWindow::checkGrid()
{
    const Columns &c = m_spec.col;
    // Shows the text and returns false, so every check below can refuse with one return.
    const auto refuse = [this](const QString &text) {
        dlg::warning(this, QStringLiteral("错误提示"), text);
        return false;
    };
    m_model->fetchAll();
    const int rows = m_model->rowCount();

    // A record is bound by one row at most: among the grid rows…
    QVector<Binding> bindings;
    // Invoice bindings are checked before funds bindings when the ledger has both columns.
    if (c.invoiceId >= 0)
        bindings.append({c.invoiceId, QStringLiteral("发票号不能重复！"), QStringLiteral("第%1行发票已绑定，请检查"), {}, {}});
    if (c.infoId >= 0)
        bindings.append({c.infoId, QStringLiteral("资金号不能重复！"), QStringLiteral("第%1行资金已绑定，请检查"), {}, {}});
    QSet<qint64> gridIds;
    // Rows not stored yet have no id to match, so only stored rows go into gridIds.
    for (int r = 0; r < rows; ++r)
        if (!m_model->isInserted(r))
            gridIds.insert(m_model->data(m_model->index(r, m_model->idColumn()), Qt::EditRole).toLongLong());
    // What the checks read must have been read: nothing is saved on a guess.
    const sql::FailureWatch watch;
    for (Binding &b : bindings) {
        for (int r = 0; r < rows; ++r) {
            if (m_model->isRemoved(r))
                continue;
            // Two shown rows with funds id 17 stop the save at the second one with the duplicate
            // text. Id 0 is unbound and skipped.
            const int id = m_model->text(r, b.column).toInt();
            if (id == 0)
                continue;
            if (b.seen.contains(id))
                return refuse(b.duplicate);
            b.seen.insert(id);
        }
    }
    // …and by no stored row outside the grid.
    findBoundOutsideGrid(&bindings, gridIds);

    prepareRowChecks();
    // A failed read in findBoundOutsideGrid or prepareRowChecks refuses the save before any row
    // check could pass on incomplete data.
    if (watch.failed())
        return refuse(QStringLiteral("无法读取核对所需的数据，没有保存任何修改：%1").arg(watch.error()));
    // The per-row checks run in order: required cells, amounts, audit mark, bindings held
    // elsewhere, dates, then the ledger's own check. The first failure in the lowest row wins.
    for (int r = 0; r < rows; ++r) {
        if (m_model->isRemoved(r))
            continue;
        const int n = r + 1;
        for (int col : m_spec.requiredColumns)
            if (m_model->text(r, col).trimmed().isEmpty())
                return refuse(QStringLiteral("第%1行不能有为空内容").arg(n));
        for (int col : m_spec.amountColumns) {
            const QString text = m_model->text(r, col);
            QString why;
            if (!text.trimmed().isEmpty() && !read_number(text, nullptr, &why))
                return refuse(number_problem(n, m_spec.headers.value(col), text, why));
        }
        // An audited row shown in the grid stops the save whether it was edited or not.
        if (audited(r))
            return refuse(QStringLiteral("第%1行已审核，不能修改").arg(n));
        for (const Binding &b : bindings)
            if (b.outside.contains(m_model->text(r, b.column).toInt()))
                return refuse(b.elsewhere.arg(n));
        // An empty date cell does not read as a date either, so every date column must be filled.
        for (int col : m_spec.dateColumns)
            if (!ledger::read_date_cell(m_model->text(r, col)).isValid())
                return refuse(QStringLiteral("第%1行日期格式不正确").arg(n));
        QString message;
        if (!checkRow(r, &message))
            return refuse(message);
    }
    return true;
}

bool LedgerWindow::writeModel(const sql::Where *reload, const QString &done)
{
    LedgerModel::WriteResult result;
    {
        BusyCursor busy;
        // The description names this window's title and is passed to writeChanges with the
        // changes.
        result = m_model->writeChanges(reload, QStringLiteral("“%1”中的修改").arg(windowTitle()));
        if (result.ok)
            showLoadTotals();
    }
    // The write succeeded but the reload failed: this warning replaces the success message.
    if (result.ok && !result.reloadError.isEmpty()) {
        // (Stopped with 取消 there, it says calmly that the change is written.)
        dlg::warning(this, QStringLiteral("保存提示"),
                     QStringLiteral("修改已保存，但列表未能刷新：%1").arg(result.reloadError));
    } else if (result.ok && !done.isEmpty()) {
        // deleteCurrentRow gives no done text, so a written deletion shows no message.
        dlg::information(this, QStringLiteral("保存提示"), done);
    }
    if (result.ok)
        return true;
    if (!result.declined)  // (else the clerk was told)
        showWriteFailure(result);
    return false;
}

void LedgerWindow::showWriteFailure(const LedgerModel::WriteResult &result)
{
    if (!result.conflicts.isEmpty())
        dlg::warning(this, QStringLiteral("错误提示"),
                     QStringLiteral("第%1行已在别处修改或删除，没有保存任何修改！请撤销或重新查询后再修改。")
                         .arg(rowList(result.conflicts)));
    else
        dlg::warning(this, QStringLiteral("错误提示"),
                     sql::save_failure_text(QStringLiteral("保存失败，没有保存任何修改："), result.error));
}

sql::Where LedgerWindow::savedRowsWhere() const
{
    const Columns &c = m_spec.col;
    sql::Where w;
    w.add(fieldName(c.kind) + QStringLiteral("=?"), {kindText(m_w.entryKind)});
    w.add(fieldName(c.begin) + QStringLiteral("=?"), {ledger::date_text(m_w.entryBegin->date())});
    w.add(fieldName(c.end) + QStringLiteral("=?"), {ledger::date_text(m_w.entryEnd->date())});
    return w;
}

void LedgerWindow::save()
{
    // Saving from the button reloads the rows of the period being entered; saveInPlace keeps the
    // current query.
    const sql::Where shown = savedRowsWhere();
    saveChanges(&shown);
}

void LedgerWindow::saveInPlace()
{
    saveChanges(nullptr);
}

void LedgerWindow::saveChanges(const sql::Where *reload)
{
    // The entry right is checked before anything else; a refusal ends the save there.
    if (!require_power(this, m_spec.entryRight))
        return;
    // A save before whose outcome was not known is settled first: when it
    // was this window's and had stored, the grid shows it stored, with the
    // edits made since still to save.
    bool earlier = false;
    QString error;
    if (!sql::settle_before_saving(this, &error, &earlier)) {
        dlg::warning(this, QStringLiteral("错误提示"), error);
        return;
    }
    // checkGrid runs even when nothing is dirty, so a grid showing an audited row refuses any
    // save.
    if (!checkGrid())
        return;  // every edit stays in the grid
    // Nothing left to write, but the settled earlier save had stored: it is reported as a success,
    // and the totals are read again.
    if (!m_model->isDirty() && earlier) {
        showLoadTotals();
        dlg::information(this, QStringLiteral("保存提示"), QStringLiteral("保存成功！"));
        return;
    }
    if (!m_model->isDirty()) {
        dlg::information(this, QStringLiteral("保存提示"), QStringLiteral("没有需要保存的修改！"));
        return;
    }
    writeModel(reload, QStringLiteral("保存成功！"));
}

// ---- revert, query -----------------------------------------------------------

bool LedgerWindow::settleBeforeRemoving(const QString &action)
{
    // Rows the last save may have written, whose outcome is not known yet:
    // settled first, so that rows it stored show as stored (and are deleted
    // as such) instead of leaving the grid alone, to come back at the next
    // save or stay stored without a word.
    QString error;
    // action names the operation (撤销 or 删除) for the messages of the settlement.
    if (sql::settle_before_removing(this, action, &error))
        return true;
    dlg::warning(this, QStringLiteral("错误提示"), error);
    return false;
}

void LedgerWindow::revertChanges()
{
    if (!settleBeforeRemoving(QStringLiteral("撤销")))
        return;
    BusyCursor busy;
    // The totals use showRevertTotals' sums after every row is fetched again.
    m_model->revertAll();
    m_model->fetchAll();
    showRevertTotals();
}

sql::Where LedgerWindow::queryWhere() const
{
    sql::Where w;
    // The period column must lie between the two query dates, both included.
    w.add(m_spec.periodColumn + QStringLiteral(" between ? and ?"),
          {ledger::date_text(m_w.queryFrom->date()), ledger::date_text(m_w.queryTo->date())});
    const QString kind = kindText(m_w.queryKind);
    // With anyKind empty, the kind filter is always applied, even for an empty kind; otherwise
    // choosing anyKind lists every kind.
    if (m_spec.anyKind.isEmpty() || kind != m_spec.anyKind)
        w.add(m_spec.kindColumn + QStringLiteral("=?"), {kind});
    // Searched up to its first "." (an amount by its whole part), whichever field is chosen.
    const QString text = m_w.queryText ? m_w.queryText->currentText().trimmed().section(QLatin1Char('.'), 0, 0)
                                       : QString();
    if (!text.isEmpty() && !m_spec.queryFields.isEmpty()) {
        const QString chosen = m_w.queryField ? m_w.queryField->currentText() : QString();
        // A chosen field text that matches no query field falls back to the last one.
        QueryField field = m_spec.queryFields.last();
        for (const QueryField &f : m_spec.queryFields)
            if (f.text == chosen)
                field = f;
        // An amount field compares the whole part of the stored value: "1234.56" searches 1234,
        // which matches both 1234.00 and 1234.99.
        if (field.amount)
            w.add(Backend::of().truncInt(field.column) + QStringLiteral("=?"), {ledger::whole_amount(text)});
        else
            w.add(field.column + QStringLiteral("=?"), {text});
    }
    return w;
}

void LedgerWindow::query()
{
    // Unsaved edits must be given up first, or nothing happens.
    if (!confirmDiscardUnsaved())
        return;
    QPushButton *button = m_w.queryButton;
    if (button) {
        button->setEnabled(false);
        button->setText(QStringLiteral("查询中..."));
        // (Painted now, without running the event loop inside the action.)
        button->repaint();
    }
    bool ok = false;
    {
        BusyCursor busy;
        m_model->setWhere(queryWhere(), 0);
        ok = m_model->select();
        showLoadTotals();
    }
    // The button is restored whether the select worked or not.
    if (button) {
        button->setText(QStringLiteral("查询"));
        button->setEnabled(true);
    }
    if (!ok)
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(m_model->selectError()));
}

// ---- audit -------------------------------------------------------------------

void LedgerWindow::setAudit(bool on)
{
    if (!require_power(this, m_spec.auditRight))
        return;
    if (!confirmDiscardUnsaved())
        return;
    // After the confirmation, pending edits are dropped, so only the audit mark is written and the
    // rows are compared as stored.
    m_model->revertAll();
    m_model->fetchAll();
    QVector<int> rows;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (audited(r) != on)
            rows << r;
    if (rows.isEmpty())
        return;
    // Written at once, each row by its version; the grid shows them as written.
    const QVariant auditor = on ? g_user_name : QStringLiteral("");
    LedgerModel::WriteResult result;
    {
        BusyCursor busy;
        result = m_model->writeColumn(rows, m_spec.col.auditor, auditor,
                                      QStringLiteral("“%1”中%2行的%3").arg(windowTitle()).arg(rows.size())
                                          .arg(on ? QStringLiteral("审核") : QStringLiteral("取消审核")));
        if (result.ok)
            showLoadTotals();
    }
    if (result.ok)
        return;
    // Refused for rows changed elsewhere: the rows hold the stamp as an
    // unsaved edit, as any edit that could not be saved. Whether it was
    // written not known yet: they hold it until it is (then they show what
    // is stored). Any other failure wrote nothing: the grid shows the rows
    // as they are stored.
    if (!result.conflicts.isEmpty() || sql::last_error_kind() == sql::ErrorKind::Unsettled)
        for (int r : rows)
            m_model->setCell(r, m_spec.col.auditor, auditor);
    showWriteFailure(result);
}

void LedgerWindow::audit()
{
    setAudit(true);
}

void LedgerWindow::unaudit()
{
    setAudit(false);
}

// ---- delete ------------------------------------------------------------------

void LedgerWindow::deleteCurrentRow()
{
    if (!require_power(this, m_spec.entryRight))
        return;
    {
        // The row chosen, chosen again should the settlement show the rows
        // anew: the row with its texts (those the database fills in aside).
        QVector<QPair<int, QString>> picked;
        const int chosen = m_w.view->currentIndex().row();
        for (int c = 0; chosen >= 0 && c < m_model->columnCount(); ++c)
            if (c != m_model->idColumn() && c != m_model->versionColumn() && !m_model->text(chosen, c).isEmpty())
                picked.append({c, m_model->text(chosen, c)});
        if (!settleBeforeRemoving(QStringLiteral("删除")))
            return;
        // Runs only when the settlement left no current cell, and stops at the first row whose
        // captured texts all match, since setting it makes the index valid again.
        for (int r = 0; !m_w.view->currentIndex().isValid() && !picked.isEmpty() && r < m_model->rowCount(); ++r)
            if (std::all_of(picked.cbegin(), picked.cend(),
                            [&](const QPair<int, QString> &p) { return m_model->text(r, p.first) == p.second; }))
                m_w.view->setCurrentIndex(m_model->index(r, 0));
    }
    const int row = m_w.view->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount() || m_model->isRemoved(row)) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("请先选择一行！"));
        return;
    }
    if (audited(row)) {
        dlg::warning(this, QStringLiteral("权限提示"), QStringLiteral("已经审核，不能删除！"));
        return;
    }
    const auto confirmed = [this] {
        return dlg::warning(this, QStringLiteral("删除当前行"), QStringLiteral("确定删除此行？"),
                            QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    // A row never stored is removed on confirmation and nothing is written; declining leaves it as
    // it was.
    if (m_model->isInserted(row)) {
        // Never stored: dropping it is all there is to do.
        if (confirmed())
            m_model->removeRow(row);
        showRevertTotals();
        return;
    }

    // The row's own pending edits, to give back when the deletion is declined.
    QMap<int, QVariant> edits;
    // Only the cells this row had edited are kept, to be put back over the stored values if the
    // deletion does not go through.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->isDirty(m_model->index(row, c)))
            edits.insert(c, m_model->data(m_model->index(row, c), Qt::EditRole));
    const QVariant id = m_model->data(m_model->index(row, m_model->idColumn()), Qt::EditRole);
    // The row is found again by id because the row numbers may have changed. revertRow takes it
    // back to stored, then the edits are reapplied.
    const auto giveBack = [&] {
        const int r = m_model->rowOfId(id);
        if (r < 0)
            return;
        m_model->revertRow(r);
        for (auto it = edits.begin(); it != edits.end(); ++it)
            m_model->setCell(r, it.key(), it.value());
    };

    // The row is marked removed before the question, so the grid already shows it gone while the
    // clerk decides.
    m_model->removeRow(row);
    if (!confirmed()) {
        giveBack();
        showRevertTotals();
        return;
    }
    // Other pending edits would be written together with the deletion, so the clerk chooses: Yes
    // checks and writes them, No reverts them.
    if (m_model->hasChangesBesides(row)) {
        const auto answer =
            dlg::question(this, QStringLiteral("保存提示"),
                          QStringLiteral("表格中还有其他未保存的修改，是否与删除一并保存？选“否”将撤销这些修改。"));
        if (answer == QMessageBox::Yes) {
            if (!checkGrid()) {
                giveBack();
                showRevertTotals();
                return;
            }
        } else {
            // revertAll also brings back the removed row; it is looked up by id and removed again.
            m_model->revertAll();
            const int again = m_model->rowOfId(id);
            if (again >= 0)
                m_model->removeRow(again);
        }
    }
    if (!writeModel(nullptr))
        giveBack();
    showRevertTotals();
}

// ---- interest ----------------------------------------------------------------

void LedgerWindow::updateInterest(const QVector<int> &rows)
{
    const Columns &c = m_spec.col;
    // Only ledgers with both an interest and a funds column work out interest.
    if (c.interest < 0 || c.infoId < 0)
        return;
    QVector<int> todo, ids;
    for (int r : rows) {
        // Audited, removed and out-of-range rows, rows without funds (0 or less) and the kind
        // spared interest are skipped; the others are gathered with their funds ids.
        if (r < 0 || r >= m_model->rowCount() || m_model->isRemoved(r) || audited(r))
            continue;
        const int funds = m_model->text(r, c.infoId).toInt();
        if (funds <= 0 || m_model->text(r, c.kind) == ledger::goods_payment_kind())
            continue;
        todo << r;
        ids << funds;
    }
    if (todo.isEmpty())
        return;
    // No interest worked out of funds dates that could not be read.
    const sql::FailureWatch watch;
    // One lookup for all rows. A funds id missing from the result gives an invalid date, which
    // days_late turns into 0 days and the interest into 0.
    const QHash<int, QDate> receipts = ledger::funds_dates(ids);
    if (watch.failed()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取资金日期，利息未计算：%1").arg(watch.error()));
        return;
    }
    for (int i = 0; i < todo.size(); ++i) {
        const int r = todo.at(i);
        // Days run from the period end to the receipt: end 2024-01-01, receipt 2024-02-15 is 45
        // days at 0.0002, so an amount of 10000 gives 10000 × 0.0002 × 45 = 90.
        const int days = ledger::days_late(ledger::read_date_cell(m_model->text(r, c.end)), receipts.value(ids.at(i)));
        m_model->setCell(r, c.interest, ledger::late_interest(to_number(m_model->text(r, c.money)), days));
    }
}

void LedgerWindow::dropInterest(int row)
{
    // No receipt bound, no interest (as for a funds record that has no date);
    // the kind spared interest keeps what it has.
    const Columns &c = m_spec.col;
    // Same skips as updateInterest, so an audited row or the spared kind keeps its interest.
    if (c.interest < 0 || row < 0 || row >= m_model->rowCount() || m_model->isRemoved(row) || audited(row)
        || m_model->text(row, c.kind) == ledger::goods_payment_kind())
        return;
    m_model->setCell(row, c.interest, 0.0);
}

// Hook for a double-clicked row's party; it does nothing here.
void LedgerWindow::partyChosen(const QString &) {}

// ---- report and export ---------------------------------------------------------

print::Report LedgerWindow::makeReport()
{
    return ledger_report::make(m_model, m_report, m_spec.report);
}

bool LedgerWindow::giveUpEditsToPrint()
{
    // Reports are made from stored rows: pending edits must be given up first, and declining
    // prints nothing.
    if (!m_model->isDirty())
        return true;
    if (!confirmDiscardUnsaved())
        return false;
    m_model->revertAll();
    showRevertTotals();
    return true;
}

void LedgerWindow::previewReport()
{
    if (giveUpEditsToPrint())
        ledger_report::preview(this, makeReport(), m_w.progress);
}

int LedgerWindow::printReport()
{
    // 0 when the clerk keeps the edits; otherwise print_direct's result.
    if (!giveUpEditsToPrint())
        return 0;
    return ledger_report::print_direct(this, makeReport(), m_w.progress);
}

bool LedgerWindow::exportRows()
{
    // The whole model is handed over together with its id column and the progress bar.
    return csv::export_model_csv(this, m_model, m_model->idColumn(), m_w.progress);
}

// ---- slots -------------------------------------------------------------------

void LedgerWindow::on_pushButton_clicked() { previewReport(); }
void LedgerWindow::on_pushButton_2_clicked() { printReport(); }
void LedgerWindow::on_pushButton_3_clicked() { save(); }
void LedgerWindow::on_pushButton_4_clicked() { revertChanges(); }
void LedgerWindow::on_pushButton_5_clicked() { audit(); }
void LedgerWindow::on_pushButton_6_clicked() { deleteCurrentRow(); }
void LedgerWindow::on_pushButton_7_clicked() { query(); }
void LedgerWindow::on_pushButton_8_clicked() { unaudit(); }
void LedgerWindow::on_pushButton_11_clicked() { enter(); }
// Reached from the 保存 context action made in setUpLedger.
void LedgerWindow::baocun() { saveInPlace(); }

void LedgerWindow::on_tableView_pressed(const QModelIndex &index)
{
    // Pressing a funds cell works that row's interest out again, so a funds date changed in the
    // database shows up after a click.
    if (index.isValid() && index.column() == m_spec.col.infoId)
        updateInterest({index.row()});
}

void LedgerWindow::on_tableView_doubleClicked(const QModelIndex &index)
{
    // Only when the ledger has a party column.
    if (index.isValid() && m_spec.col.company >= 0)
        partyChosen(m_model->text(index.row(), m_spec.col.company));
}

void LedgerWindow::closeEvent(QCloseEvent *event)
{
    // Closing is refused while the clerk keeps unsaved edits; once allowed, the model drops them
    // before the window closes.
    if (!confirmDiscardUnsaved()) {
        event->ignore();
        return;
    }
    m_model->revertAll();
    QMainWindow::closeEvent(event);
}

void LedgerWindow::keyPressEvent(QKeyEvent *)
{
    // Key presses that reach the window itself go nowhere.
}
