#pragma once
// The model under a document list: rows of texts the user cannot edit, each
// with a 选择 box in the last column, and under them, when the list has one,
// a total row. Thousands of rows are set in one reset, without an object per
// cell; the view shows a "全选" box over the total row's 选择 cell
// (grid::show_rows).
#include "grids/text_rows.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <optional>

class QCheckBox;
class QTableView;

class TickedList : public QAbstractTableModel {
    Q_OBJECT
public:
    // `headers`: every column's, the 选择 column last.
    explicit TickedList(const QStringList &headers, QObject *parent = nullptr);

    // Replaces every row in one reset: each row's texts of the columns before
    // the 选择 one, every box unticked; then, when given, the total row with
    // `totals`.
    void setRows(TextRows rows, const std::optional<QStringList> &totals = std::nullopt);

    int checkColumn() const { return m_headers.size() - 1; }
    // The rows listed, the total row left out.
    int listedRows() const { return m_rows.rows(); }
    // The text of a cell (the total row's included), empty outside the list.
    QString text(int row, int column) const;
    // The ticked rows, top to bottom.
    QVector<int> tickedRows() const;
    // Ticks or unticks every listed row at once.
    void setAllTicked(bool ticked);
    // Ticks the listed rows whose text in `column` is one of `texts`.
    void tickWhere(int column, const QStringList &texts);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    TextRows m_rows;
    QVector<bool> m_ticked;
    std::optional<QStringList> m_totals;
};

namespace grid {

// A list of the columns `headers` (the 选择 column last), owned by `parent`,
// shown by `view`: the columns' widths, no editing, the light delegate of big
// lists, rows as high as the font makes one.
TickedList *show_ticked_list(QTableView *view, const QStringList &headers, const QVector<int> &widths,
                             QObject *parent);
// Shows `rows` (TickedList::setRows) in a view over `list`, laid out at once
// rather than at the view's next timer, after a first paint that the layout
// would then repeat. With `totals`, the total row under them holds a "全选"
// box over its 选择 cell, ticking or unticking every listed row (the view
// owns it; the next rows shown remove it).
void show_rows(QTableView *view, TickedList *list, TextRows rows,
               const std::optional<QStringList> &totals = std::nullopt);

} // namespace grid
