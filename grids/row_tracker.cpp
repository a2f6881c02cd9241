/*
 * Tracks which grid rows are new or edited since a fill, keeping each loaded row's version and
 * change mark on its key cell, and saves or deletes rows only where the stored version still
 * matches. A RowTracker listens either to a table widget's itemChanged or to a model's dataChanged
 * and records edits through mark; its queries read id, version and mark back from the key cell.
 * save runs write inside a transaction and, on Stale, asks find_stale which ids were changed
 * elsewhere. WrittenRows captures the rows before a save so settle can later apply made ids and
 * raised versions, and name_rows turns stale ids into warning lines.
 */
#include "grids/row_tracker.h"

#include "common/numbers.h"
#include "process/dialogs.h"
#include "settling/settling.h"
#include "db/schema.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace row_tracker {

namespace {

// The version column name shared by write, remove and find_stale, so all three check against the
// same column.
QString versionColumn()
{
    return schema::version_column();
}

} // namespace

// A null item is ignored, so the result of item() for an empty cell can be passed as it is.
void set_version(QTableWidgetItem *keyItem, const QVariant &version)
{
    if (keyItem)
        keyItem->setData(VersionRole, version);
}

// Gives an invalid QVariant for a null item, whereas RowTracker::version falls back to 0.
QVariant version_of(const QTableWidgetItem *keyItem)
{
    return keyItem ? keyItem->data(VersionRole) : QVariant();
}

// Parented to the table and deleted with it; only this constructor sets m_t, which makes mark and
// settleRow write through items with the table's signals blocked.
RowTracker::RowTracker(QTableWidget *t, int keyColumn, const QVector<int> &editedColumns)
    : QObject(t), m_t(t), m_model(t->model()), m_key(keyColumn), m_edited(editedColumns)
{
    // The widget's own signal: its fills suspend it.
    connect(t, &QTableWidget::itemChanged, this, &RowTracker::itemChanged);
}

// m_t stays null here, so marks and settles go through setData on the model.
RowTracker::RowTracker(QAbstractItemModel *model, int keyColumn, const QVector<int> &editedColumns)
    : QObject(model), m_model(model), m_key(keyColumn), m_edited(editedColumns)
{
    connect(model, &QAbstractItemModel::dataChanged, this, &RowTracker::dataChanged);
}

// Edits in columns outside the edited columns mark nothing.
void RowTracker::itemChanged(QTableWidgetItem *item)
{
    if (item && m_edited.contains(item->column()))
        mark(item->row());
}

void RowTracker::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    // Only a changed text is an edit (not a tick, nor the tracker's own mark).
    if (!roles.isEmpty() && !roles.contains(Qt::EditRole) && !roles.contains(Qt::DisplayRole))
        return;
    // An empty roles vector counts as an edit, since Qt sends it when any role may have changed.
    // Example: a change over columns 2 to 4 with edited columns {1, 3} marks every row in the
    // range, because 3 lies within; with {1, 5} nothing is marked.
    const auto within = [&](int c) { return c >= topLeft.column() && c <= bottomRight.column(); };
    if (std::any_of(m_edited.cbegin(), m_edited.cend(), within))
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            mark(r);
}

// Rows already marked, or out of range, return at once, so repeated edits of one row write the
// mark only once.
void RowTracker::mark(int row)
{
    const QModelIndex key = m_model->index(row, m_key);
    if (!key.isValid() || key.data(ChangedRole).toBool())
        return;
    if (m_t) {
        // The mark is no edit of its own: the window's item slots do not hear of it.
        const QSignalBlocker quiet(m_t);
        // A key cell with no item stays unmarked, and its ChangedRole then reads false.
        if (QTableWidgetItem *item = m_t->item(row, m_key))
            item->setData(ChangedRole, true);
        return;
    }
    // If the model reports only ChangedRole for this change, the roles filter in dataChanged skips
    // it.
    m_model->setData(key, true, ChangedRole);
}

// An IdRole answer wins. Otherwise the trimmed key text is parsed, so " 42 " gives 42, and blank
// or non-numeric text gives 0, which makes the row count as new.
QVariant RowTracker::id(int row) const
{
    const QModelIndex key = m_model->index(row, m_key);
    const QVariant number = key.data(IdRole);
    if (number.isValid())
        return number;
    const QString text = key.data().toString().trimmed();
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(0);
}

bool RowTracker::isNew(int row) const
{
    return id(row).toLongLong() == 0;
}

// A new row is never reported as changed, even when marked, so newRows and changedRows never share
// a row.
bool RowTracker::isChanged(int row) const
{
    return !isNew(row) && m_model->index(row, m_key).data(ChangedRole).toBool();
}

// Rows without a stored version report 0, the same version settle gives a newly inserted row.
QVariant RowTracker::version(int row) const
{
    const QVariant v = m_model->index(row, m_key).data(VersionRole);
    return v.isValid() ? v : QVariant(0);
}

QVector<int> RowTracker::newRows() const
{
    QVector<int> out;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (isNew(r))
            out << r;
    return out;
}

QVector<int> RowTracker::changedRows() const
{
    QVector<int> out;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (isChanged(r))
            out << r;
    return out;
}

QVector<int> RowTracker::unsavedRows() const
{
    QVector<int> out;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (isNew(r) || isChanged(r))
            out << r;
    return out;
}

// A model that implements UnsavedCount answers from its count; any other model is scanned only
// until its first new or changed row.
bool RowTracker::hasUnsaved() const
{
    if (const auto *counted = dynamic_cast<const UnsavedCount *>(m_model))
        return counted->unsavedRowCount() > 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (isNew(r) || isChanged(r))
            return true;
    return false;
}

// Only saved rows are compared, so an id that converts to 0 never matches and gives -1; the
// topmost match wins.
int RowTracker::rowOfId(const QVariant &id) const
{
    const qlonglong wanted = id.toLongLong();
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (!isNew(r) && this->id(r).toLongLong() == wanted)
            return r;
    return -1;
}

// Texts come in the order of the edited columns, and WrittenRows compares these lists to tell
// whether a row was edited after its save was captured.
QStringList RowTracker::editedTexts(int row) const
{
    QStringList texts;
    for (int c : m_edited)
        texts << m_model->index(row, c).data().toString();
    return texts;
}

void RowTracker::settleRow(int row, const QVariant &id, const QVariant &version, bool editedSince)
{
    const QModelIndex key = m_model->index(row, m_key);
    if (!key.isValid())
        return;
    if (m_t) {
        // No edit of the user's: the window's item slots do not hear of it.
        const QSignalBlocker quiet(m_t);
        // Writing the id into the key text is what makes a new row stop counting as new.
        if (QTableWidgetItem *item = m_t->item(row, m_key)) {
            item->setText(id.toString());
            item->setData(VersionRole, version);
            item->setData(ChangedRole, editedSince);
        }
        return;
    }
    // On a model the key text is rewritten only when the id differs, so settling an update of a
    // saved row leaves its text untouched.
    if (id.toLongLong() != this->id(row).toLongLong())
        m_model->setData(key, id.toString());
    m_model->setData(key, version, VersionRole);
    m_model->setData(key, editedSince, ChangedRole);
}

// New rows are captured with id and version 0, changed rows with their current id and version.
// Persistent indexes let settle find each row after rows above it move or are removed.
WrittenRows::WrittenRows(RowTracker &tracker, const QVector<int> &newRows, const QVector<int> &changedRows)
    : m_tracker(&tracker)
{
    QAbstractItemModel *model = tracker.model();
    m_rows.reserve(newRows.size() + changedRows.size());
    for (int r : newRows)
        m_rows.push_back({QPersistentModelIndex(model->index(r, tracker.keyColumn())), 0, 0, tracker.editedTexts(r)});
    for (int r : changedRows)
        m_rows.push_back({QPersistentModelIndex(model->index(r, tracker.keyColumn())), tracker.id(r),
                          tracker.version(r), tracker.editedTexts(r)});
}

bool WrittenRows::settle(bool stored)
{
    bool shown = false;
    int made = 0;
    for (const Row &r : qAsConst(m_rows)) {
        const bool isNew = r.id.toLongLong() == 0;
        // Made ids go to new rows in capture order, and the counter advances even for rows no
        // longer shown, so later rows keep their own ids. Example: new rows A (removed) and B with
        // made ids 7 and 8: A takes 7 and is skipped, and B gets 8.
        const QVariant id = isNew ? m_made.value(made++) : r.id;
        if (!m_tracker || !r.key.isValid())
            continue;
        // Set whether or not the save was stored, so the caller learns that a captured row is
        // still on screen.
        shown = true;
        if (!stored)
            continue;  // as it was: new or edited, unsaved
        // A new row starts at version 0; an update raises it by one.
        const QVariant version = isNew ? QVariant(0) : QVariant(r.version.toLongLong() + 1);
        const int row = r.key.row();
        // The row counts as edited again only when its edited texts differ from the captured ones,
        // so edits made while the outcome was pending stay marked.
        m_tracker->settleRow(row, id, version, m_tracker->editedTexts(row) != r.texts);
    }
    return shown;
}

bool check_numbers(QWidget *parent, QAbstractItemView *view, const QVector<int> &rows, const QVector<int> &columns,
                   const QString &title)
{
    const QAbstractItemModel *model = view->model();
    for (int r : rows) {
        for (int c : columns) {
            const QModelIndex cell = model->index(r, c);
            const QString text = cell.data().toString();
            QString why;
            if (read_number(text, nullptr, &why))
                continue;
            // The bad cell becomes current before the warning, and the message numbers rows from
            // 1.
            view->setCurrentIndex(cell);
            dlg::warning(parent, title,
                         number_problem(r + 1, model->headerData(c, Qt::Horizontal).toString(), text, why));
            return false;
        }
    }
    return true;
}

Outcome write(const Write &w, QString *error, const QSqlDatabase &db, QVariantList *madeIds)
{
    if (!sql::insert_rows(w.table, w.insertColumns, w.inserts, w.batch, error, db, madeIds))
        return Outcome::Failed;
    int matched = 0;
    if (!sql::update_rows_by_version(w.table, QStringLiteral("id"), versionColumn(), w.updateColumns, w.updateKinds,
                                     w.updates, w.batch, &matched, error, db))
        return Outcome::Failed;
    // Stale when fewer rows matched their id and version than updates were sent, for example 2
    // matches for 3 updates.
    return matched == w.updates.size() ? Outcome::Written : Outcome::Stale;
}

// Keeps only the first two values of each update row, its id and the version read, which is the
// pair find_stale compares.
static QVector<sql::Row> idVersions(const QVector<sql::Row> &updates)
{
    QVector<sql::Row> out;
    out.reserve(updates.size());
    for (const sql::Row &r : updates)
        out << sql::Row{r.value(0), r.value(1)};
    return out;
}

bool find_stale(const QString &table, const QVector<sql::Row> &ids, int batch, QVariantList *staleIds,
                QString *error)
{
    return sql::changed_rows(table, QStringLiteral("id"), versionColumn(), ids, batch, staleIds, error);
}

Outcome save(const Write &w, QVariantList *staleIds, QString *error, sql::Save *save, WrittenRows *written)
{
    Outcome outcome = Outcome::Failed;
    QString err;
    sql::transact([&](QString *e) {
        // Cleared at the start of each run of the body, so ids from an earlier run are not kept.
        if (written)
            written->madeIds()->clear();
        outcome = write(w, e, sql::connection(), written ? written->madeIds() : nullptr);
        // Only Written reports success to transact, so Stale and Failed both end without a commit.
        return outcome == Outcome::Written;
    }, &err, sql::connection(), save);
    // A failing commit turns a written save into a failed one.
    if (outcome == Outcome::Written && !err.isEmpty())
        outcome = Outcome::Failed;
    // Stale ids are read after the transaction with the same batch size; a failed read turns the
    // outcome into Failed with that read's error.
    if (outcome == Outcome::Stale && !find_stale(w.table, idVersions(w.updates), w.batch, staleIds, &err))
        outcome = Outcome::Failed;
    // error is written only on Failed, so Written and Stale leave the caller's text as it was.
    if (outcome == Outcome::Failed && error)
        *error = err;
    return outcome;
}

Outcome remove(const QString &table, const QVector<sql::Row> &ids, int batch, QVariantList *staleIds,
               QString *error)
{
    Outcome outcome = Outcome::Failed;
    QString err;
    sql::transact([&](QString *e) {
        int matched = 0;
        if (!sql::delete_rows_by_version(table, QStringLiteral("id"), versionColumn(), ids, batch, &matched, e))
            return false;
        // Every id must be matched for the delete to commit; fewer matches mean Stale and a
        // rollback.
        outcome = matched == ids.size() ? Outcome::Written : Outcome::Stale;
        return outcome == Outcome::Written;
    }, &err);
    if (outcome == Outcome::Written && !err.isEmpty())
        outcome = Outcome::Failed;
    if (outcome == Outcome::Stale && !find_stale(table, ids, batch, staleIds, &err))
        outcome = Outcome::Failed;
    if (outcome == Outcome::Failed && error)
        *error = err;
    return outcome;
}

// Ids not shown in the grid are skipped. Each line gives the row number counted from 1, with the
// label in full-width brackets when label is set and gives a text.
QString name_rows(const RowTracker &tracker, const QVariantList &ids, const std::function<QString(int row)> &label)
{
    QStringList lines;
    for (const QVariant &id : ids) {
        const int row = tracker.rowOfId(id);
        if (row < 0)
            continue;
        const QString text = label ? label(row) : QString();
        lines << (text.isEmpty() ? QStringLiteral("第%1行").arg(row + 1)
                                 : QStringLiteral("第%1行（%2）").arg(row + 1).arg(text));
    }
    return lines.join(QLatin1Char('\n'));
}

QString stale_save_text(const QString &rows)
{
    return QStringLiteral("以下行在读出后已被其他用户修改或删除，本次保存未写入任何数据：\n%1\n"
                          "表格保持原样，请重新查询后再修改！")
        .arg(rows);
}

QString stale_delete_text(const QString &rows)
{
    return QStringLiteral("以下行在读出后已被其他用户修改或删除，本次未删除任何数据：\n%1\n请重新查询后再删除！")
        .arg(rows);
}

} // namespace row_tracker
