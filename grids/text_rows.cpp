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

QStringView TextRows::at(int row, int column) const
{
    if (row < 0 || column < 0 || column >= m_columns || (row * m_columns + column) >= m_cells.size())
        return QStringView();
    const Cell &c = m_cells.at(row * m_columns + column);
    return QStringView(m_pool).mid(c.at, c.length);
}

void TextRows::replace(int row, int column, QStringView text)
{
    if (row < 0 || column < 0 || column >= m_columns || (row * m_columns + column) >= m_cells.size())
        return;
    m_cells[row * m_columns + column] = Cell{m_pool.size(), int(text.size())};
    m_pool.append(text.data(), int(text.size()));
}
