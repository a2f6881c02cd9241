/*
 * Keeps every cell as an offset and length into one shared pool string, row after row; replace
 * appends the new text and repoints the cell, so the pool only grows.
 */
#include "grids/text_rows.h"

void TextRows::reserve(int rows)
{
    m_cells.reserve(rows * m_columns);
    m_pool.reserve(rows * m_columns * 8);
}

void TextRows::add(QStringView text)
{
    m_cells.append(Cell{m_pool.size(), int(text.size())});
    m_pool.append(text.data(), int(text.size()));
}

int TextRows::cellIndex(int row, int column) const
{
    // With 3 columns and 7 cells, (2,0) maps to 6 but (2,1) maps to 7, past the end, so it gives
    // -1.
    if (row < 0 || column < 0 || column >= m_columns || row * m_columns + column >= m_cells.size())
        return -1;
    return row * m_columns + column;
}

QStringView TextRows::at(int row, int column) const
{
    const int i = cellIndex(row, column);
    if (i < 0)
        return QStringView();
    const Cell &c = m_cells.at(i);
    return QStringView(m_pool).mid(c.at, c.length);
}

void TextRows::replace(int row, int column, QStringView text)
{
    const int i = cellIndex(row, column);
    if (i < 0)
        return;
    m_cells[i] = Cell{m_pool.size(), int(text.size())};
    m_pool.append(text.data(), int(text.size()));
}
