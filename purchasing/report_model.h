#pragma once
// The read-only table under a report window: the fetched rows kept column by
// column (numbers as doubles, dates as day numbers, texts once per distinct
// value), shown as fixed texts, sorted by a header click on the values
// themselves.
#include <QAbstractTableModel>
#include <QStringView>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind {
        Text,    // shown as fetched; sorted as text
        Number,  // a double; shown by plain_number with the column's decimals; sorted by value
        Date,    // a 'yyyy-MM-dd' text kept as a day number; sorted by day (other texts first, as texts)
    };
    struct Column {
        QString header;
        int width = 80;
        Kind kind = Kind::Text;
        int decimals = 2;  // Number: most decimals shown (trailing zeros trimmed)
    };

    explicit ReportModel(const QVector<Column> &columns, QObject *parent = nullptr);

    const QVector<Column> &columns() const { return m_columns; }

    // Filling: begin_fill(), one append() per row, end_fill(). The rows
    // shown before stay shown meanwhile, and the view sees one reset at the
    // end; a sort the user chose is applied again to the new rows.
    // drop_fill() instead of end_fill() lets go of the rows appended and
    // keeps those shown (a read that failed or was stopped).
    void begin_fill();
    // One row: `cells` holds a value per column (a null value is an empty
    // text or the number 0).
    void append(const QVariant *cells);
    void end_fill();
    void drop_fill();
    // Empties the table.
    void clear();

    // The value of a cell as the view orders the rows: a double for a number
    // column, a text otherwise.
    QVariant value(int row, int column) const;
    // What a cell shows.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Orders the whole rows by the column's values (stable: equal values keep
    // the order shown before); a negative column gives back the order the
    // rows were fetched in.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Store {
        Kind kind = Kind::Text;
        std::vector<double> numbers;  // Number columns
        std::vector<int> codes;       // Text: index of the distinct text; Date: day number, or below every day for a text
        // The distinct texts one after another in one buffer, text i from
        // starts[i] to starts[i + 1]: no allocation per text.
        std::vector<QChar> chars;
        std::vector<int> starts{0};
        std::vector<uint> hashes;     // of each distinct text
        std::vector<int> table;       // open addressing by hash: 1 + index of a text, 0 free
        int last = -1;                // the text appended last (rows often repeat one)
        mutable std::vector<QString> shown;  // the texts asked for so far, made once each

        int distinct() const { return int(hashes.size()); }
        QStringView view(int i) const { return QStringView(chars.data() + starts[i], starts[i + 1] - starts[i]); }
        const QString &text(int i) const;
        // The index of `text`, added when it is new.
        int intern(QStringView text);
        void growTable();
    };
    void applySort();

    QVector<Column> m_columns;
    std::vector<Store> m_store;
    std::vector<int> m_order;  // view row -> fetched row
    int m_rows = 0;
    // The rows of a fill in progress, shown at its end.
    std::vector<Store> m_fill;
    int m_fillRows = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
