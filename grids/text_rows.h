#pragma once
// Rows of texts kept in one pool: a list of thousands of rows is made, and
// dropped, without an allocation per cell.
#include <QString>
#include <QStringView>
#include <QVector>

class TextRows {
public:
    explicit TextRows(int columns = 0) : m_columns(columns) {}
    int rows() const { return m_columns > 0 ? m_cells.size() / m_columns : 0; }
    void reserve(int rows);
    // Appends a cell's text: the cells of a row one after another, then the next row's.
    void add(QStringView text);
    // The text of a cell; empty outside the rows.
    QStringView at(int row, int column) const;
    QString text(int row, int column) const { return at(row, column).toString(); }
    // Puts `text` in place of a cell's text.
    void replace(int row, int column, QStringView text);

private:
    struct Cell {
        int at;
        int length;
    };
    // Where a cell stands in m_cells; -1 outside the rows.
    int cellIndex(int row, int column) const;
    int m_columns;
    QString m_pool;
    QVector<Cell> m_cells;
};
