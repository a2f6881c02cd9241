/*
 * Fills and reads QTableWidget grids and sets up choice combo boxes. fill and set_checked wrap
 * their work in a FillGuard. The guard blocks signals and turns off sorting and repainting, then
 * restores the earlier signal and sorting state when it goes out of scope. The item makers set
 * fixed flags, and the read helpers give empty text or false for a null grid or a cell without an
 * item.
 */
#include "common/grid.h"

#include <QHeaderView>
#include <QComboBox>
#include <QCompleter>
#include <QPointer>
#include <QStringListModel>
#include <QTableWidget>

namespace grid {

FillGuard::FillGuard(QTableWidget *t) : m_t(t)
{
    // blockSignals returns the previous state, so a guard nested inside another restores the
    // blocked state it found.
    m_signals = t->blockSignals(true);
    m_sorting = t->isSortingEnabled();
    // With sorting off, rows stay where setItem puts them while they are filled by index.
    t->setSortingEnabled(false);
    t->setUpdatesEnabled(false);
}

FillGuard::~FillGuard()
{
    // Updates are turned back on whatever their state was before the guard.
    m_t->setUpdatesEnabled(true);
    m_t->setSortingEnabled(m_sorting);
    m_t->blockSignals(m_signals);
}

QString value_text(const QVariant &v)
{
    if (v.isNull())
        return QString();
    // Printing with 15 significant digits shows 3.0 as "3" and the sum 0.1 + 0.2 as "0.3".
    if (v.type() == QVariant::Double) {
        // Whole numbers without a fraction, others without float noise.
        return QString::number(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

void fill(QTableWidget *t, const QVector<sql::Row> &rows, int firstColumn)
{
    FillGuard guard(t);
    // Setting the count to zero first drops every old item, so the new rows start empty.
    t->setRowCount(0);
    t->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const sql::Row &row = rows.at(r);
        // Row values that fall beyond the grid's last column are dropped.
        for (int c = 0; c < row.size() && c + firstColumn < t->columnCount(); ++c)
            t->setItem(r, c + firstColumn, new QTableWidgetItem(value_text(row.at(c))));
    }
}

void set_checked(QTableWidget *t, int column, bool checked, int rows)
{
    FillGuard guard(t);
    // A `rows` value larger than the grid is capped at its row count. Cells without an item are
    // skipped, not created.
    const int n = rows < 0 ? t->rowCount() : qMin(rows, t->rowCount());
    for (int r = 0; r < n; ++r)
        if (QTableWidgetItem *item = t->item(r, column))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QCompleter *set_contains_completer(QComboBox *box, const QStringList &texts)
{
    auto *c = new QCompleter(texts, box);
    c->setFilterMode(Qt::MatchContains);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::PopupCompletion);
    // Only the box's previous completer, and only when the box is its parent, is released, and
    // that happens later through deleteLater.
    const QPointer<QCompleter> old = box->completer();
    box->setCompleter(c);
    if (old && old != c && old->parent() == box)
        old->deleteLater();
    return c;
}

void fill_choices(QComboBox *box, const QStringList &texts, bool completer)
{
    // The combo box deletes the model it owned before.
    box->setModel(new QStringListModel(QStringList{QString()} + texts, box));
    box->setInsertPolicy(QComboBox::NoInsert);
    // Index 0 is the empty item, so the box starts with no choice made.
    box->setCurrentIndex(0);
    if (completer) {
        box->setEditable(true);
        set_contains_completer(box, texts);
    }
}

QString text(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t ? t->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

QTableWidgetItem *check_item(bool checked)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

bool is_checked(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t ? t->item(row, column) : nullptr;
    return item && item->checkState() == Qt::Checked;
}

QTableWidgetItem *readonly_item(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

void set_columns(QTableWidget *t, const QStringList &headers, const QVector<int> &widths)
{
    t->setColumnCount(headers.size());
    t->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < widths.size(); ++c)
        t->setColumnWidth(c, widths.at(c));
    t->horizontalHeader()->setMinimumHeight(30);
    t->verticalHeader()->hide();
}

QTableWidgetItem *fixed_item(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // The flags are replaced rather than added to, which removes both the editable and the
    // checkable flags.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem *toggle_item()
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

} // namespace grid
