#pragma once
// The model under a big list grid (thousands of rows): the rows one statement
// read, shown by a QTableView without an object per cell. Each column shows
// its value as the grid_window::Cell kind says, exactly as grid_window::fill shows
// it in a table widget, or by a function the window gives it (setShown); a
// column may hold a value made from its row as it is read (setMade), so a
// computed cell costs no text per row either. The model keeps, per row,
// which cells were typed over, the check boxes and, with a key column, the
// row version read and the changed mark the row_tracker::RowTracker sets
// (the roles of row_tracker::Role on the key column), and keeps count of
// the rows that are new or marked. A fill reads the statement's values
// straight into one flat array (numbers in place, texts in one pool: no heap
// object per value, so dropping a list of tens of thousands of rows is a few
// frees), its storage reserved for the rows expected, and replaces every row
// in one reset; what it learns of the rows on the way (which are new, the
// totals a TableLook sees, the distinct values of the columns asked for) is
// kept from that one pass, and texts are made only for the cells a view
// asks for.
#include "grids/grid_window.h"
#include "grids/row_tracker.h"
#include "grids/text_delegate.h"
#include "common/table_look.h"
#include "sql/sql.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVector>

#include <functional>


class ListModel : public QAbstractTableModel, public row_tracker::UnsavedCount {
    Q_OBJECT
public:
    // `cells` gives the columns and their kinds (at most 31 columns); with a
    // `keyColumn`, each filled row carries its row version after its values.
    explicit ListModel(const QVector<grid_window::Cell> &cells, int keyColumn = -1, QObject *parent = nullptr);

    // The values of one row as a statement reads them.
    using Read = const QVariant *;
    // A column whose value is not read but made from the other values of its
    // row (`read`: the values the statement gives for the row, in order), at
    // every fill and for an appended row: the statement gives no value for
    // it. Set before the first fill. A fill makes it where the rows are read
    // (the connection's worker), so it uses nothing but `read`.
    void setMade(int column, const std::function<QVariant(Read read)> &make);
    // How a column shows the value it holds as read or made (a cell typed
    // over shows as typed): the text `shown` gives; without one its kind says.
    void setShown(int column, const std::function<QString(const QVariant &value)> &shown);
    // The colour of a column's texts: what `colour` gives for the text a
    // cell shows (an invalid colour: the view's own).
    void setForeground(int column, const std::function<QColor(const QString &shown)> &colour);

    // The columns whose distinct values (distinctRows) each fill finds as it
    // reads its rows, rather than in a pass of its own afterwards.
    void setDistinct(const QVector<int> &columns);

    // Replaces every row with the rows of `statement` (values bound), kept
    // as the connection's worker reads them (sql::fill): each
    // holds the values of the columns that take one (every kind but Check), in
    // column order, then the row version when the model has a key column.
    // Typed texts, ticks and marks are forgotten. A failed statement (logged
    // as every one) leaves the list empty and returns false. Storage is
    // reserved for the rows the statement gives where the driver tells,
    // otherwise for `expectedRows`.
    bool fill(const QString &statement, const QVariantList &values = {}, QString *error = nullptr,
              int expectedRows = 0);
    // Replaces every row with the rows of `source` (a model of the same
    // columns), or with rows `rows` of it in that order, as a fill would
    // have read them.
    void fillFrom(const ListModel &source);
    void fillFrom(const ListModel &source, const QVector<int> &rows);
    // The rows, the highest row id and the sum of the row versions, as held
    // (a model with a key column): what a TableLook sees of a table read
    // whole. Known from the fill that read them.
    TableLook::Totals readTotals() const;
    // Appends one row that no fill read (a row entered in the grid): `read`
    // holds its values as the statement of a fill would give them. With a
    // key column, a row whose key is 0 counts as not saved yet.
    void appendRow(const sql::Row &read);
    // Replaces every row with `rows` in one reset, each holding its values as
    // appendRow takes them; typed texts, ticks and marks are forgotten.
    void setRows(const QVector<sql::Row> &rows);

    // The text a cell shows (empty for a check box).
    QString text(int row, int column) const;
    // The value a cell holds: as read (NULL included), or the text typed over it.
    QVariant value(int row, int column) const;
    // The first row holding each distinct value of `column` (NULL being one
    // value of its own), top to bottom.
    QVector<int> distinctRows(int column) const;
    bool isChecked(int row, int column) const;
    // Ticks or unticks the check boxes of `column` in every row at once.
    void setAllChecked(int column, bool checked);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A text typed over a cell (edit or display role) is kept as typed; the
    // same text again changes nothing and signals nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    int unsavedRowCount() const override;

private:
    // One value as kept: a number in place, a text in the pool, anything
    // else (rare) in a list of its own.
    struct Value {
        enum Kind : qint32 { Null, Int, Real, Text, Other };
        Kind kind;
        qint32 length;  // of a text
        union {
            qint64 i;
            double d;
            qint64 at;  // where a text starts in the pool; an other value's index
        };
    };
    // The rows' values with their pool.
    struct Values {
        // Row after row, m_width values each; shared with the model the rows
        // were copied from (fillFrom) until either writes.
        QVector<Value> values;
        QString pool;
        QVector<QVariant> others;
        void append(const QVariant &v) { values.append(make(v)); }
        Value make(const QVariant &v);
        QVariant variant(const Value &v) const;
        QString text(const Value &v) const;
    };

    // What a fill learns of its rows as it reads them.
    struct Found;
    // The first row of each distinct value of one column, found row by row.
    class Distinct;

    // Replaces every row with `read` in one reset; typed texts, ticks and
    // marks are forgotten. What is known of the rows comes with `found`
    // (nothing: worked out when asked).
    void replaceRows(Values &read, Found *found = nullptr);
    // Notes row `row` of `data` in `found`.
    void note(Found &found, const Values &data, int row) const;
    // Forgets what a change of column `column` (of every column when
    // negative) makes untrue of the rows (the totals, the distinct values):
    // worked out again when asked.
    void forgetFound(int column = -1);
    // Puts at `at` in `into` (sized for them) the values kept of one row the
    // statement read (readWidth() values): the made ones made, the others as read.
    void keep(Values &into, Read read, int at) const;
    int readWidth() const { return m_width - m_madeCount; }
    bool isCell(const QModelIndex &index) const;
    QString cellText(int row, int column) const;
    // The length of cellText(), counted without making the text where it can.
    int textLength(int row, int column) const;
    qlonglong idOf(int row) const;
    // New (id 0) or marked as changed.
    bool isUnsaved(int row) const;
    const Value &stored(int row, int at) const { return m_data.values.constData()[size_t(row) * m_width + at]; }

    QVector<grid_window::Cell> m_cells;
    QVector<int> m_valueOf;  // per column: the index of its value in a row, -1 for a check box
    int m_key;
    int m_versionAt;         // index of the row version in a row, -1 without a key column
    int m_width;             // values per row
    // Per column: how its value is made (empty: read) and shown (empty: as its kind says).
    QVector<std::function<QVariant(Read)>> m_made;
    QVector<std::function<QString(const QVariant &)>> m_shown;
    QVector<std::function<QColor(const QString &)>> m_foreground;
    int m_madeCount = 0;
    QStringList m_headers;
    int m_rows = 0;
    Values m_data;
    // Per row: bit c set when column c was typed over (a check box: ticked);
    // the top bit is the changed mark.
    QVector<quint32> m_state;
    // What is known of the rows: the rows new or marked (-1: not known yet),
    // the totals (when m_totalsKnown) and the distinct rows of the columns
    // of setDistinct, by column.
    mutable int m_unsaved = 0;
    mutable TableLook::Totals m_totals;
    mutable bool m_totalsKnown = true;
    QVector<int> m_distinctColumns;
    QHash<int, QVector<int>> m_distinct;
};

// The delegate of a view over a ListModel (or of any grid of plain texts): a
// plain text is painted as static text (shaped once, no text layout of its
// own), elided when wider than its cell, in the cell's own colour when it has
// one, over the style's item panel, with the focus frame of the current cell;
// check boxes and editors are the standard delegate's. Painting a screenful of
// a big list costs a third of the standard delegate's.
class ListModelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable LaidOutTexts m_laidOut;  // each text laid out once
};

// A list read whole and kept while its table is unchanged (by any
// workstation: a TableLook tells): a keyword search then picks the rows
// holding the keyword here, as grid_window::keyword_filter's condition picks
// them in the database, instead of reading the table again for every key.
class KeptList {
public:
    // `searched`: the columns whose texts, joined, the keyword is looked for in.
    KeptList(const QVector<grid_window::Cell> &cells, int keyColumn, const QString &table, const QVector<int> &searched);
    ~KeptList();
    // The columns whose distinct values each read finds on the way
    // (ListModel::setDistinct): a list shown whole hands them on.
    void setDistinct(const QVector<int> &columns) { m_all.setDistinct(columns); }
    // Shows in `shown` the rows of `statement` (every row of the table, with
    // the key column's id and version, in the list's order) holding
    // `keyword`, every row for an empty one; the statement runs first, then
    // whenever a look finds the table changed since the last read. False
    // when it failed or broke part-way (`shown` keeps what it showed, the
    // list is read again next time; `error` says why).
    bool show(ListModel *shown, const QString &statement, const QString &keyword, QString *error = nullptr);

private:
    ListModel m_all;
    QString m_table;
    TableLook m_look;
    QVector<int> m_searched;
    // The searched texts of every row, joined and folded as the condition
    // folds them, a line each; and where each row's line starts.
    QString m_texts;
    QVector<int> m_starts;
    bool m_read = false;
};
