/*
 * A read-only table model for report grids that stores each column on its own: number columns as
 * doubles, text columns as codes into that column's dictionary of distinct texts. Rows are loaded
 * between begin_fill and end_fill, which bracket a model reset. m_order maps each shown row to a
 * stored row, so sorting only rearranges that vector. The display role formats numbers with
 * plain_number and the column's decimals, and the edit role gives the raw value.
 */
#include "common/report_model.h"

#include "common/numbers.h"

#include <algorithm>
#include <numeric>

ReportModel::ReportModel(const QVector<Column> &columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns), m_store(columns.size())
{
}

int ReportModel::intern(Store &s, const QString &text)
{
    // Consecutive rows often repeat a text, so the last code is tried before the hash: "A", "A",
    // "B", "A" give codes 0, 0, 1, 0 and a dictionary of A and B.
    if (s.last >= 0 && s.dictionary.at(s.last) == text)
        return s.last;
    auto it = s.index.constFind(text);
    if (it == s.index.constEnd()) {
        it = s.index.insert(text, s.dictionary.size());
        s.dictionary << text;
    }
    s.last = it.value();
    return s.last;
}

void ReportModel::begin_fill()
{
    beginResetModel();
    // While filling, rowCount reports 0, so a view that asks between begin_fill and end_fill sees
    // no rows that are not yet ordered.
    m_filling = true;
    for (Store &s : m_store)
        s = Store();
    m_order.clear();
    m_rows = 0;
}

void ReportModel::append(const QVariant *cells)
{
    // cells must hold one value per column, in column order; numbers are stored as doubles and
    // texts as dictionary codes.
    for (int c = 0; c < m_columns.size(); ++c) {
        Store &s = m_store[c];
        if (m_columns.at(c).kind == Kind::Number)
            s.numbers.append(cells[c].toDouble());
        else
            s.codes.append(intern(s, cells[c].toString()));
    }
    ++m_rows;
}

void ReportModel::end_fill()
{
    m_order.resize(m_rows);
    std::iota(m_order.begin(), m_order.end(), 0);
    for (Store &s : m_store)
        s.index = QHash<QString, int>();  // only needed while filling
    // The order starts as load order, and the last chosen sort, if any, is applied again to the
    // new rows.
    if (m_sortColumn >= 0)
        applySort();
    m_filling = false;
    endResetModel();
}

void ReportModel::clear()
{
    begin_fill();
    end_fill();
}

QVariant ReportModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return QVariant();
    const int r = m_order.at(row);
    const Store &s = m_store.at(column);
    if (m_columns.at(column).kind == Kind::Number)
        return s.numbers.at(r);
    // Maps the shown row to the stored row through m_order, then returns the column's double or
    // the text behind its code.
    return s.dictionary.at(s.codes.at(r));
}

QString ReportModel::text(int row, int column) const
{
    const QVariant v = value(row, column);
    if (v.type() == QVariant::Double)
        return plain_number(v.toDouble(), m_columns.at(column).decimals);
    return v.toString();
}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_filling ? 0 : m_rows;
}

int ReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant ReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::EditRole:
        return value(index.row(), index.column());
    default:
        return QVariant();
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).header;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ReportModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ReportModel::applySort()
{
    // Stable from the order shown, as a table widget sorts: rows with equal
    // values keep the order an earlier click gave them.
    if (m_sortColumn < 0 || m_sortColumn >= m_columns.size()) {
        std::iota(m_order.begin(), m_order.end(), 0);
        return;
    }
    const Store &s = m_store.at(m_sortColumn);
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    if (m_columns.at(m_sortColumn).kind == Kind::Number) {
        const double *v = s.numbers.constData();
        // Descending swaps the arguments instead of negating the comparison, so equal values still
        // keep their earlier order.
        if (ascending)
            std::stable_sort(m_order.begin(), m_order.end(), [v](int a, int b) { return v[a] < v[b]; });
        else
            std::stable_sort(m_order.begin(), m_order.end(), [v](int a, int b) { return v[b] < v[a]; });
        return;
    }
    // Texts: rank the distinct values once, then order the rows by rank.
    QVector<int> byText(s.dictionary.size());
    std::iota(byText.begin(), byText.end(), 0);
    const QStringList &d = s.dictionary;
    // Each distinct text is compared only while ranking, in QString order; the rows then compare
    // integer ranks. A dictionary of pear and apple ranks apple 0 and pear 1.
    std::sort(byText.begin(), byText.end(), [&d](int a, int b) { return d.at(a) < d.at(b); });
    QVector<int> rank(byText.size());
    for (int i = 0; i < byText.size(); ++i)
        rank[byText.at(i)] = i;
    const int *code = s.codes.constData();
    const int *rk = rank.constData();
    if (ascending)
        std::stable_sort(m_order.begin(), m_order.end(), [=](int a, int b) { return rk[code[a]] < rk[code[b]]; });
    else
        std::stable_sort(m_order.begin(), m_order.end(), [=](int a, int b) { return rk[code[b]] < rk[code[a]]; });
}

void ReportModel::sort(int column, Qt::SortOrder order)
{
    // A column past the last, or a negative one, ends up negative, and applySort then restores
    // load order.
    m_sortColumn = column < m_columns.size() ? column : -1;
    m_sortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> fetchedRows;
    fetchedRows.reserve(before.size());
    // Each persistent index is remembered by the stored row behind it, or -1 when its row is out
    // of range.
    for (const QModelIndex &i : before)
        fetchedRows << m_order.value(i.row(), -1);
    applySort();
    if (!before.isEmpty()) {
        // viewRow inverts the new order. An index whose stored row 7 was shown at row 2 and is now
        // shown at row 5 moves to row 5, in the same column.
        QVector<int> viewRow(m_rows);
        for (int r = 0; r < m_rows; ++r)
            viewRow[m_order.at(r)] = r;
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i) {
            const int f = fetchedRows.at(i);
            after << (f < 0 ? QModelIndex() : index(viewRow.at(f), before.at(i).column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
