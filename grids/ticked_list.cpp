/*
 * Backs a list the user cannot edit: the texts sit in a TextRows, one tick per listed row sits in
 * m_ticked beside them, and an optional total row follows the last listed row. setRows replaces
 * all three in one reset. data, setData and flags serve a tick only in the check column and only
 * below m_ticked's size, so the total row has no box of its own. grid::show_ticked_list ties a
 * view to a new list; grid::show_rows fills it and, with totals, lays a 全选 box widget over the
 * total row's check cell.
 */
#include "grids/ticked_list.h"

#include "grids/grid.h"
#include "grids/list_model.h"

#include <QCheckBox>
#include <QSet>
#include <QTableView>

TickedList::TickedList(const QStringList &headers, QObject *parent) : QAbstractTableModel(parent), m_headers(headers)
{
}

void TickedList::setRows(TextRows rows, const std::optional<QStringList> &totals)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Ticks are sized to the listed rows only; the size tests against m_ticked elsewhere keep the
    // total row out of ticking.
    m_ticked = QVector<bool>(m_rows.rows(), false);
    m_totals = totals;
    endResetModel();
}

QString TickedList::text(int row, int column) const
{
    if (row >= 0 && row < m_rows.rows())
        return m_rows.text(row, column);
    // The row just after the listed ones is the total row. With 5 listed rows, row 5 reads
    // m_totals, and a column past its end gives an empty text through value.
    if (m_totals && row == m_rows.rows())
        return m_totals->value(column);
    return QString();
}

QVector<int> TickedList::tickedRows() const
{
    QVector<int> out;
    for (int r = 0; r < m_ticked.size(); ++r)
        if (m_ticked.at(r))
            out << r;
    return out;
}

void TickedList::setAllTicked(bool ticked)
{
    if (m_ticked.isEmpty())
        return;
    m_ticked.fill(ticked);
    // One signal covers the whole check column instead of one per row.
    emit dataChanged(index(0, checkColumn()), index(m_ticked.size() - 1, checkColumn()), {Qt::CheckStateRole});
}

void TickedList::tickWhere(int column, const QStringList &texts)
{
    // Only rows not yet ticked are looked at. One signal spans from the first to the last newly
    // ticked row, so rows 2 and 9 give a single change over rows 2 to 9.
    const QSet<QString> wanted(texts.cbegin(), texts.cend());
    int first = -1, last = -1;
    for (int r = 0; r < m_ticked.size(); ++r) {
        if (!m_ticked.at(r) && wanted.contains(text(r, column))) {
            m_ticked[r] = true;
            if (first < 0)
                first = r;
            last = r;
        }
    }
    if (first >= 0)
        emit dataChanged(index(first, checkColumn()), index(last, checkColumn()), {Qt::CheckStateRole});
}

int TickedList::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no rows, and the total row adds one when totals are
    // set.
    return parent.isValid() ? 0 : m_rows.rows() + (m_totals ? 1 : 0);
}

int TickedList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant TickedList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row(), column = index.column();
    if (column == checkColumn()) {
        if (role == Qt::CheckStateRole && row < m_ticked.size())
            return m_ticked.at(row) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    // Other columns give their text for both display and edit; a column past the texts' width
    // reads empty.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(row, column);
    return QVariant();
}

bool TickedList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != checkColumn() ||
        index.row() >= m_ticked.size())
        return false;
    const bool ticked = value.toInt() == Qt::Checked;
    // An unchanged tick still reports success, with no signal.
    if (m_ticked.at(index.row()) == ticked)
        return true;
    m_ticked[index.row()] = ticked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TickedList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == checkColumn() && index.row() < m_ticked.size())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TickedList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    // The vertical header numbers rows from 1, the total row included.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QVariant();
}

namespace grid {

TickedList *show_ticked_list(QTableView *view, const QStringList &headers, const QVector<int> &widths,
                             QObject *parent)
{
    auto *list = new TickedList(headers, parent);
    view->setModel(list);
    view->setItemDelegate(new ListModelDelegate(view));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    set_columns(view, {}, widths);  // the list holds the header texts
    return list;
}

void show_rows(QTableView *view, TickedList *list, TextRows rows, const std::optional<QStringList> &totals)
{
    list->setRows(std::move(rows), totals);
    view->doItemsLayout();
    if (!totals)
        return;
    auto *box = new QCheckBox(QStringLiteral("全选"));
    // listedRows is the total row's index, since that row follows the last listed one.
    view->setIndexWidget(list->index(list->listedRows(), list->checkColumn()), box);
    QObject::connect(box, &QCheckBox::clicked, list, [list](bool ticked) { list->setAllTicked(ticked); });
}

} // namespace grid
