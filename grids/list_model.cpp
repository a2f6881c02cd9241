/*
 * ListModel is a table model that keeps the rows read from SQL in compact form. Each kept value is
 * a small Value in one flat vector, m_width slots per row with the row version last. Texts live in
 * one shared character pool and other kinds in a variant list. Each row also has a 32-bit state
 * word: one bit per column for a tick or a typed text, plus kChanged. fill reads a statement
 * through sql::fill, noting totals, unsaved rows and first rows of distinct values as it goes, and
 * replaceRows swaps the result in with one model reset. KeptList reads a whole table into one
 * model and shows it, or the rows matching a keyword, through another model's fillFrom.
 * ListModelDelegate paints cell texts as prepared static texts.
 */
#include "grids/list_model.h"

#include <algorithm>

#include "grids/grid.h"
#include "common/numbers.h"

#include <QApplication>
#include <QPainter>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStaticText>
#include <QStyle>

namespace {

// Bit 31 of a row's state marks a row changed. Bits 0 to 30 belong to the columns, which is why
// the constructor allows at most 31 cells.
constexpr quint32 kChanged = 1u << 31;

quint32 bit(int column)
{
    return 1u << column;
}

} // namespace

// Collects the first row holding each value of one column, in the order the rows are met.
class ListModel::Distinct {
public:
    explicit Distinct(int column = -1) : column(column) {}
    // Adds `row` when its value `v` (of `data`) is none met before.
    void add(const Values &data, const Value &v, int row);

    int column;
    QVector<int> rows;

private:
    // Set once a null has been met, so only the first null row is listed.
    bool m_null = false;
    // The texts met: views of copies kept here (a pool moves as it grows).
    QVector<QString> m_kept;
    // These views point into the copies in m_kept. When m_kept grows, its QString objects move but
    // their character buffers stay, so the views remain valid.
    QSet<QStringView> m_texts;
    QStringView m_last;  // the text met last
    QSet<QString> m_others;  // numbers and the rest, by their text
};

struct ListModel::Found {
    int unsaved = 0;
    TableLook::Totals totals;
    QVector<Distinct> distinct;
};

void ListModel::Distinct::add(const Values &data, const Value &v, int row)
{
    bool fresh;
    if (v.kind == Value::Null) {
        fresh = !m_null;
        m_null = true;
    } else if (v.kind == Value::Text) {
        const QStringView text(data.pool.constData() + v.at, v.length);
        // A list in order of the column meets the text of the row before again and again.
        if (m_last.data() && text == m_last)
            return;
        const auto met = m_texts.constFind(text);
        fresh = met == m_texts.cend();
        if (fresh) {
            m_kept.append(text.toString());
            // The copy is kept first, and a view of it, not of the read pool, goes into the set.
            m_last = *m_texts.insert(QStringView(m_kept.constLast()));
        } else {
            m_last = *met;
        }
    } else {
        const QString text = data.text(v);
        fresh = !m_others.contains(text);
        if (fresh)
            m_others.insert(text);
    }
    // Rows are appended as values are first met, so the list stays in row order.
    if (fresh)
        rows << row;
}

ListModel::ListModel(const QVector<grid_window::Cell> &cells, int keyColumn, QObject *parent)
    : QAbstractTableModel(parent), m_cells(cells), m_key(keyColumn)
{
    // Each column needs a bit in the 32-bit state word, and bit 31 is kChanged.
    Q_ASSERT(cells.size() <= 31);
    int v = 0;
    // m_valueOf maps a column to its value slot, with -1 for a Check column. Cells {Check,
    // ReadOnly, Editable, Money} with key column 1 give {-1, 0, 1, 2}, version slot 3 and a width
    // of 4.
    for (const grid_window::Cell kind : cells)
        m_valueOf << (kind == grid_window::Cell::Check ? -1 : v++);
    m_versionAt = keyColumn >= 0 ? v : -1;
    m_width = keyColumn >= 0 ? v + 1 : v;
    // Until setHeaderData runs, the headers are the column numbers counted from 1.
    for (int c = 0; c < cells.size(); ++c)
        m_headers << QString::number(c + 1);
    m_made.resize(cells.size());
    m_shown.resize(cells.size());
    m_foreground.resize(cells.size());
}

void ListModel::setMade(int column, const std::function<QVariant(Read)> &make)
{
    // Only a column that keeps a value can be made. Check columns and columns out of range are
    // ignored.
    if (column < 0 || column >= m_cells.size() || m_valueOf.at(column) < 0)
        return;
    // m_madeCount changes by the difference between the new maker and the old one: +1 for a first
    // maker, -1 for an empty one replacing a maker, 0 for a replacement.
    m_madeCount += int(bool(make)) - int(bool(m_made.at(column)));
    m_made[column] = make;
}

void ListModel::setShown(int column, const std::function<QString(const QVariant &)> &shown)
{
    if (column >= 0 && column < m_cells.size())
        m_shown[column] = shown;
}

void ListModel::setForeground(int column, const std::function<QColor(const QString &)> &colour)
{
    if (column >= 0 && column < m_cells.size())
        m_foreground[column] = colour;
}

void ListModel::setDistinct(const QVector<int> &columns)
{
    m_distinctColumns.clear();
    for (int c : columns)
        if (c >= 0 && c < m_cells.size() && m_valueOf.at(c) >= 0)
            m_distinctColumns << c;
}

// Writes one row's value slots from `at` on. A made column builds its value from the whole read
// row and uses no read column; every other column takes the next read value in turn, and the
// version takes the one after them.
void ListModel::keep(Values &into, Read read, int at) const
{
    Value *out = into.values.data() + at;
    int next = 0;
    for (int c = 0; c < m_cells.size(); ++c) {
        if (m_valueOf.at(c) < 0)
            continue;
        *out++ = into.make(m_made.at(c) ? m_made.at(c)(read) : read[next++]);
    }
    if (m_versionAt >= 0)
        *out = into.make(read[next]);
}

// Qt 5 QVariant internals are read here: is_null and type in the private data.
ListModel::Value ListModel::Values::make(const QVariant &v)
{
    // Read in place: a fill makes this of every value of every row, so the
    // kind and the null flag are read where the variant keeps them.
    Value out{Value::Null, 0, {0}};
    const QVariant::DataPtr &d = v.data_ptr();
    if (d.is_null)
        return out;
    switch (int(d.type)) {
    case QMetaType::Int:
        out.kind = Value::Int;
        out.i = *static_cast<const int *>(v.constData());
        break;
    case QMetaType::LongLong:
        out.kind = Value::Int;
        out.i = *static_cast<const qlonglong *>(v.constData());
        break;
    case QMetaType::Double:
        out.kind = Value::Real;
        out.d = *static_cast<const double *>(v.constData());
        break;
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(v.constData());
        // A null QString is kept as Null, while an empty one is kept as a Text of length 0.
        if (text.isNull())
            return out;
        out.kind = Value::Text;
        out.length = text.size();
        // The text's place is its starting offset in the pool, where its characters are appended.
        out.at = pool.size();
        pool.append(text);
        break;
    }
    default:
        if (v.isNull())
            return out;
        // Any other kind is kept whole in `others`, and `at` is its index there.
        out.kind = Value::Other;
        out.at = others.size();
        others.append(v);
        break;
    }
    return out;
}

QVariant ListModel::Values::variant(const Value &v) const
{
    // Rebuilds a QVariant from a Value. A Text is copied out of the pool on each call.
    switch (v.kind) {
    case Value::Null:
        return QVariant();
    case Value::Int:
        return QVariant(v.i);
    case Value::Real:
        return QVariant(v.d);
    case Value::Text:
        return QVariant(text(v));
    case Value::Other:
        return others.at(int(v.at));
    }
    return QVariant();
}

QString ListModel::Values::text(const Value &v) const
{
    switch (v.kind) {
    case Value::Null:
        return QString();
    case Value::Int:
        return QString::number(v.i);
    case Value::Real:
        return value_text(v.d);
    case Value::Text:
        return QString(pool.constData() + v.at, v.length);
    case Value::Other:
        return value_text(others.at(int(v.at)));
    }
    return QString();
}

bool ListModel::fill(const QString &statement, const QVariantList &values, QString *error, int expectedRows)
{
    Values read;
    Found found;
    for (int c : qAsConst(m_distinctColumns))
        found.distinct << Distinct(c);
    int n = -1;
    int rows = 0;
    // The expected read columns; a statement with more is cut to this many.
    const int width = readWidth();
    QVector<QVariant> row(width);  // one row read, where values are made from it
    int used = 0;  // of read.values, sized ahead (values made zero: NULLs)
    const bool ok = sql::fill(statement, values, [&](const QSqlQuery &q) {
        // The first row fixes n and sizes the buffers. q.size() is -1 when the driver cannot tell
        // the row count, and then the count from the table's last read is used.
        if (n < 0) {
            n = qMin(q.record().count(), width);
            const int expected = q.size() > 0 ? q.size() : expectedRows;
            // (Reserved first: a resize alone would take room to grow as well.)
            read.values.reserve(qMax(expected, 64) * m_width);
            // Resized to the full capacity, so every reserved slot can be written without another
            // allocation. With no count known, room is made for 64 rows.
            read.values.resize(read.values.capacity());
            if (expected > 0)
                read.pool.reserve(expected * m_width * 4);
        }
        if (used + m_width > read.values.size()) {
            // Full: capacity doubles, and again every slot is made usable.
            read.values.reserve(2 * read.values.size());
            read.values.resize(read.values.capacity());
        }
        // With no made columns, read columns map one to one onto value slots, version included, so
        // values are made straight into place without the row buffer.
        if (m_madeCount > 0) {
            for (int i = 0; i < n; ++i)
                row[i] = q.value(i);
            keep(read, row.constData(), used);
        } else {
            Value *out = read.values.data() + used;
            for (int i = 0; i < n; ++i)
                out[i] = read.make(q.value(i));
        }
        used += m_width;  // the values past a short row stay empty
        // note runs while the row's values are fresh, so totals and distinct values need no second
        // pass.
        note(found, read, rows++);
    }, error);
    // A read that broke part-way is no list either.
    if (ok) {
        // Cut to the rows actually read.
        read.values.resize(used);
        // Kept as long as the list: no room left over from a guess that was
        // too large (a list grown since its last read, numbers counted as texts).
        if (read.values.capacity() > used + used / 8)
            read.values.squeeze();
        if (read.pool.capacity() > read.pool.size() + read.pool.size() / 8)
            read.pool.squeeze();
    } else {
        // A failed read leaves the model empty, and found is empty too, since its totals would
        // describe a part list.
        read = Values();
        found = Found();
    }
    replaceRows(read, &found);
    return ok;
}

void ListModel::note(Found &found, const Values &data, int row) const
{
    // The row's value slots begin at row × m_width.
    const Value *values = data.values.constData() + size_t(row) * m_width;
    if (m_key >= 0) {
        const Value &id = values[m_valueOf.at(m_key)];
        const Value &version = values[m_versionAt];
        // Ints are read directly; other kinds go through a QVariant.
        const qint64 number = id.kind == Value::Int ? id.i : data.variant(id).toLongLong();
        // An id of 0 marks a row never saved.
        found.unsaved += number == 0;
        ++found.totals.rows;
        found.totals.maxId = qMax(found.totals.maxId, number);
        // Totals sum the versions of all rows, besides counting rows and keeping the largest id.
        found.totals.versions += version.kind == Value::Int ? version.i : data.variant(version).toLongLong();
    }
    for (Distinct &d : found.distinct)
        d.add(data, values[m_valueOf.at(d.column)], row);
}

void ListModel::forgetFound(int column)
{
    // Totals depend only on the key column and the versions, so edits elsewhere keep them. A
    // negative column forgets everything.
    if (column < 0 || column == m_key)
        m_totalsKnown = false;
    if (column < 0)
        m_distinct.clear();
    else
        m_distinct.remove(column);
}

void ListModel::replaceRows(Values &read, Found *found)
{
    beginResetModel();
    // Swapped, so the old values go back to the caller in `read` and are freed with it.
    std::swap(m_data, read);
    m_rows = m_width > 0 ? int(m_data.values.size()) / m_width : 0;
    // Every row starts with no ticks, no typed texts and no changed mark.
    m_state.fill(0, m_rows);
    m_distinct.clear();
    m_totalsKnown = found != nullptr;
    // Without `found`, the unsaved count is -1 and is worked out when first asked for.
    m_unsaved = found ? found->unsaved : -1;
    if (found) {
        m_totals = found->totals;
        for (const Distinct &d : qAsConst(found->distinct))
            m_distinct.insert(d.column, d.rows);
    }
    endResetModel();
}

int ListModel::unsavedRowCount() const
{
    // Counted lazily over all rows on the first call after a refill without totals, then kept up
    // to date by the edits.
    if (m_unsaved < 0) {
        m_unsaved = 0;
        if (m_key >= 0)
            for (int r = 0; r < m_rows; ++r)
                m_unsaved += isUnsaved(r);
    }
    return m_unsaved;
}

void ListModel::fillFrom(const ListModel &source)
{
    // Values, texts and other values all shared with the source until either
    // writes; so are the distinct values it found in them.
    Values read = source.m_data;
    // No totals are passed, so they are recounted on demand. The distinct rows stay valid because
    // the rows are the same, and they are copied after the reset, which clears them.
    replaceRows(read);
    m_distinct = source.m_distinct;
}

void ListModel::fillFrom(const ListModel &source, const QVector<int> &rows)
{
    // The rows' values are copied as they are kept; the texts they point
    // into, and the other values, are shared with the source (copied only
    // when a typed text is added here).
    Values read;
    read.pool = source.m_data.pool;
    read.others = source.m_data.others;
    // A source with fewer slots per row leaves the rest of each row as nulls.
    const int width = qMin(m_width, source.m_width);
    read.values.reserve(rows.size() * m_width);
    for (int r : rows) {
        const Value *from = source.m_data.values.constData() + size_t(r) * source.m_width;
        for (int i = 0; i < width; ++i)
            read.values.append(from[i]);
        for (int i = width; i < m_width; ++i)
            read.append(QVariant());
    }
    replaceRows(read);
}

void ListModel::appendRow(const sql::Row &read)
{
    // Padded to the read width, so a short row shows empty cells.
    QVector<QVariant> row(readWidth());  // a short row shows empty cells
    for (int i = 0; i < qMin(read.size(), row.size()); ++i)
        row[i] = read.at(i);
    beginInsertRows(QModelIndex(), m_rows, m_rows);
    const int at = m_data.values.size();
    m_data.values.resize(at + m_width);
    keep(m_data, row.constData(), at);
    m_state.append(0);
    ++m_rows;
    // The count is kept up to date only when it is already known; otherwise it is worked out
    // later.
    if (m_key >= 0 && m_unsaved >= 0)
        m_unsaved += isUnsaved(m_rows - 1);
    // Totals and distinct values no longer match the rows, so they are forgotten.
    forgetFound();
    endInsertRows();
}

void ListModel::setRows(const QVector<sql::Row> &rows)
{
    Values read;
    // All the slots a row needs are made here, and keep writes into them in turn.
    read.values.resize(rows.size() * m_width);
    QVector<QVariant> row(readWidth());
    int at = 0;
    for (const sql::Row &r : rows) {
        for (int i = 0; i < row.size(); ++i)
            row[i] = r.value(i);  // a short row shows empty cells
        keep(read, row.constData(), at);
        at += m_width;
    }
    replaceRows(read);
}

TableLook::Totals ListModel::readTotals() const
{
    if (!m_totalsKnown) {
        Found found;
        // Worked out once, by the same note that a fill runs, then kept until an edit forgets it.
        for (int r = 0; r < m_rows; ++r)
            note(found, m_data, r);
        m_totals = found.totals;
        m_totalsKnown = true;
    }
    return m_totals;
}

bool ListModel::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.row() < m_rows && index.column() < m_cells.size();
}

QString ListModel::cellText(int row, int column) const
{
    const int v = m_valueOf.at(column);
    if (v < 0)
        return QString();
    // The per-row state word decides how the value shows.
    const Value &value = stored(row, v);
    // A typed text shows as typed; a price read shows with two decimals.
    const bool typed = m_state.at(row) & bit(column);
    // A text the user typed is shown as typed: neither the column's shown function nor the Money
    // format is applied to it.
    if (!typed && m_shown.at(column))
        return m_shown.at(column)(m_data.variant(value));
    if (!typed && m_cells.at(column) == grid_window::Cell::Money) {
        // A Money value read as an Int or a Real is formatted directly; any other kind goes
        // through a QVariant first.
        const double number = value.kind == Value::Real ? value.d
                              : value.kind == Value::Int ? double(value.i)
                                                         : m_data.variant(value).toDouble();
        return fixed2(number);
    }
    return m_data.text(value);
}

int ListModel::textLength(int row, int column) const
{
    const int v = m_valueOf.at(column);
    if (v < 0)
        return 0;
    const Value &value = stored(row, v);
    // (A number or a text as read, counted without being made; anything
    // shown otherwise, by its text.)
    const bool plain = !(m_state.at(row) & bit(column)) && !m_shown.at(column)
        && m_cells.at(column) != grid_window::Cell::Money;
    // Counted without making the shown text. A Text gives its stored length.
    if (plain && value.kind == Value::Text)
        return value.length;
    if (plain && value.kind == Value::Int) {
        // Digits are counted with one more for a minus sign. -1234 starts at 2, and the loop adds
        // 3 for 1234, 123 and 12, giving 5. Negation is done in quint64, so the lowest value
        // cannot overflow.
        int length = value.i < 0 ? 2 : 1;
        for (quint64 n = value.i < 0 ? 0 - quint64(value.i) : quint64(value.i); n >= 10; n /= 10)
            ++length;
        return length;
    }
    return plain && value.kind == Value::Null ? 0 : cellText(row, column).size();
}

qlonglong ListModel::idOf(int row) const
{
    // A typed key is parsed from its text, so a text that is no number gives id 0 and the row
    // counts as unsaved.
    if (m_state.at(row) & bit(m_key))
        return cellText(row, m_key).trimmed().toLongLong();  // typed over: read as a table widget's text is
    const Value &id = stored(row, m_valueOf.at(m_key));
    return id.kind == Value::Int ? id.i : m_data.variant(id).toLongLong();
}

bool ListModel::isUnsaved(int row) const
{
    // A row is unsaved when it is marked changed or has no id.
    return (m_state.at(row) & kChanged) || idOf(row) == 0;
}

QString ListModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_cells.size())
        return QString();
    return cellText(row, column);
}

QVariant ListModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_cells.size() || m_valueOf.at(column) < 0)
        return QVariant();
    return m_data.variant(stored(row, m_valueOf.at(column)));
}

QVector<int> ListModel::distinctRows(int column) const
{
    if (column < 0 || column >= m_cells.size() || m_valueOf.at(column) < 0)
        return QVector<int>();
    // Rows found during the fill are reused. Otherwise they are found now and not kept.
    const auto found = m_distinct.constFind(column);
    if (found != m_distinct.cend())
        return *found;
    Distinct distinct(column);
    for (int r = 0; r < m_rows; ++r)
        distinct.add(m_data, stored(r, m_valueOf.at(column)), r);
    return distinct.rows;
}

bool ListModel::isChecked(int row, int column) const
{
    return row >= 0 && row < m_rows && column >= 0 && column < m_cells.size()
           && m_cells.at(column) == grid_window::Cell::Check && (m_state.at(row) & bit(column));
}

void ListModel::setAllChecked(int column, bool checked)
{
    if (column < 0 || column >= m_cells.size() || m_cells.at(column) != grid_window::Cell::Check || m_rows == 0)
        return;
    // All rows are ticked or unticked at once, and the view hears one change for the whole column.
    for (quint32 &s : m_state)
        s = checked ? (s | bit(column)) : (s & ~bit(column));
    emit dataChanged(index(0, column), index(m_rows - 1, column), {Qt::CheckStateRole});
}

int ListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cells.size();
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    if (!isCell(index))
        return QVariant();
    const int r = index.row();
    const int c = index.column();
    const bool check = m_cells.at(c) == grid_window::Cell::Check;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A Check cell has a tick but no text.
        return check ? QVariant() : QVariant(cellText(r, c));
    case grid::TextLengthRole:
        return check ? 0 : textLength(r, c);
    case Qt::CheckStateRole:
        if (check)
            return int((m_state.at(r) & bit(c)) ? Qt::Checked : Qt::Unchecked);
        return QVariant();
    case Qt::ForegroundRole: {
        const QColor colour = m_foreground.at(c) ? m_foreground.at(c)(cellText(r, c)) : QColor();
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    case row_tracker::VersionRole:
        // The row roles answer only on the key column's cell, which row_tracker reads.
        return c == m_key ? m_data.variant(stored(r, m_versionAt)) : QVariant();
    case row_tracker::IdRole:
        return c == m_key ? QVariant(idOf(r)) : QVariant();
    case row_tracker::ChangedRole:
        return c == m_key ? QVariant(bool(m_state.at(r) & kChanged)) : QVariant();
    default:
        return QVariant();
    }
}

bool ListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isCell(index))
        return false;
    const int r = index.row();
    const int c = index.column();
    const bool check = m_cells.at(c) == grid_window::Cell::Check;
    quint32 &state = m_state[r];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (check)
            return false;
        const QString typed = value.toString();
        // The same text counts as accepted without being marked typed, so the value as read keeps
        // its formatting.
        if (typed == cellText(r, c))
            return true;
        const bool counted = c == m_key && m_unsaved >= 0;
        const bool wasUnsaved = counted && isUnsaved(r);
        // The typed text is appended to the pool, and the old value's characters stay there. A
        // pool shared with another model is copied at this point.
        m_data.values[r * m_width + m_valueOf.at(c)] = m_data.make(typed);
        state |= bit(c);
        // A key edit can move a row in or out of unsaved, so the count moves by the difference.
        if (counted)
            m_unsaved += int(isUnsaved(r)) - int(wasUnsaved);
        forgetFound(c);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    case Qt::CheckStateRole: {
        if (!check)
            return false;
        const quint32 wanted = value.toInt() == Qt::Checked ? (state | bit(c)) : (state & ~bit(c));
        // An unchanged tick is accepted without signalling.
        if (wanted != state) {
            state = wanted;
            emit dataChanged(index, index, {Qt::CheckStateRole});
        }
        return true;
    }
    case row_tracker::ChangedRole: {
        if (c != m_key)
            return false;
        const quint32 wanted = value.toBool() ? (state | kChanged) : (state & ~kChanged);
        if (wanted != state) {
            const bool wasUnsaved = m_unsaved >= 0 && isUnsaved(r);
            state = wanted;
            if (m_unsaved >= 0)
                m_unsaved += int(isUnsaved(r)) - int(wasUnsaved);
            emit dataChanged(index, index, {row_tracker::ChangedRole});
        }
        return true;
    }
    case row_tracker::VersionRole:
        if (c != m_key)
            return false;
        m_data.values[r * m_width + m_versionAt] = m_data.make(value);
        // Totals sum the versions, so they must be worked out again.
        m_totalsKnown = false;
        emit dataChanged(index, index, {row_tracker::VersionRole});
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags ListModel::flags(const QModelIndex &index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    switch (m_cells.at(index.column())) {
    case grid_window::Cell::ReadOnly:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    case grid_window::Cell::Editable:
    case grid_window::Cell::Money:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
    case grid_window::Cell::Check:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    }
    return Qt::NoItemFlags;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_headers.value(section);
}

bool ListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool ListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // Subtracted before erasing, because isUnsaved reads the rows being removed.
    if (m_key >= 0 && m_unsaved >= 0)
        for (int r = row; r < row + count; ++r)
            m_unsaved -= isUnsaved(r);
    // Each row's slots are contiguous, so the removed rows are one block of count × m_width
    // values.
    m_data.values.erase(m_data.values.begin() + row * m_width, m_data.values.begin() + (row + count) * m_width);
    m_state.remove(row, count);
    m_rows -= count;
    forgetFound();
    endRemoveRows();
    return true;
}

void ListModelDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Tick boxes are left to the standard delegate. All other cells draw their background and text
    // here.
    if (index.flags() & Qt::ItemIsUserCheckable) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    // Disabled takes precedence, then active against inactive windows, as the standard delegate
    // chooses colours.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect box = option.rect.adjusted(margin, 0, -margin, 0);
        painter->save();
        painter->setFont(option.font);
        // A cell's own text colour (a price of 0 in red), as the standard delegate shows it.
        const QVariant colour = index.data(Qt::ForegroundRole);
        painter->setPen(selected ? option.palette.color(group, QPalette::HighlightedText)
                        : colour.canConvert<QBrush>() ? colour.value<QBrush>().color()
                                                       : option.palette.color(group, QPalette::Text));
        painter->setClipRect(option.rect);
        // The static text that m_laidOut gives for this text and font. A second one is prepared
        // only when the text needs eliding to fit.
        const QStaticText *shown = &m_laidOut.of(text, option.font);
        QStaticText elided;
        if (shown->size().width() > box.width()) {
            elided.setTextFormat(Qt::PlainText);
            elided.setText(option.fontMetrics.elidedText(text, option.textElideMode, box.width()));
            elided.prepare(QTransform(), option.font);
            shown = &elided;
        }
        // Drawn at the left margin and centred vertically in the cell.
        painter->drawStaticText(QPointF(box.left(), box.top() + (box.height() - shown->size().height()) / 2), *shown);
        painter->restore();
    }

    // The focus frame is drawn over the text, on the highlight colour when the cell is selected.
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

// m_all holds the whole list as read, and m_searched names the columns a keyword is looked for in.
KeptList::KeptList(const QVector<grid_window::Cell> &cells, int keyColumn, const QString &table,
                   const QVector<int> &searched)
    : m_all(cells, keyColumn), m_table(table), m_look(table), m_searched(searched)
{
}

namespace {

// The rows of each table's list at its last read in this process: the next
// read of it (another window's list of the table) reserves room for as many.
QHash<QString, int> &rowsLastRead()
{
    // One count per table name, kept for the life of the process.
    static QHash<QString, int> rows;
    return rows;
}

} // namespace

KeptList::~KeptList() = default;

bool KeptList::show(ListModel *shown, const QString &statement, const QString &keyword, QString *error)
{
    // The first read needs no look: the list itself says what a look would.
    if (!m_read || m_look.changed()) {
        // A new read makes the search text stale, so it is cleared and rebuilt at the next search.
        m_texts.clear();
        m_starts.clear();
        m_read = m_all.fill(statement, {}, error, rowsLastRead().value(m_table));
        if (!m_read) {
            // No list made of a failed or broken read: the list shown stays.
            m_look.forget();
            return false;
        }
        // The count is recorded only after a successful read.
        rowsLastRead().insert(m_table, m_all.rowCount());
        m_look.seen(m_all.readTotals());
    }
    if (keyword.isEmpty()) {
        shown->fillFrom(m_all);
        return true;
    }
    if (m_starts.isEmpty()) {  // made at the first search of a list read
        // Each row's start in m_texts is recorded, plus one final end. The row's searched texts
        // follow each other with nothing between them, and a '\n' ends the row.
        m_starts.reserve(m_all.rowCount() + 1);
        for (int r = 0; r < m_all.rowCount(); ++r) {
            m_starts.append(m_texts.size());
            for (int c : m_searched)
                m_texts += m_all.text(r, c);
            m_texts += QLatin1Char('\n');
        }
        m_starts.append(m_texts.size());
        m_texts = grid_window::fold_case(m_texts);
    }
    // One pass over all the texts: a match inside a row's text lists the
    // row, and the search goes on at the next row.
    QVector<int> rows;
    const QString folded = grid_window::fold_case(keyword);
    int from = 0;
    // With row texts "ab\n" and "cd\n", m_starts is {0, 3, 6}. For "b", at is 1 and upper_bound
    // gives index 1, so row 0 matches. Its end is 2, and 1 + 1 ≤ 2 holds, so row 0 is listed and
    // the search goes on from 3, where nothing more is found.
    for (int at; (at = m_texts.indexOf(folded, from)) >= 0;) {
        const int row = int(std::upper_bound(m_starts.cbegin(), m_starts.cend(), at) - m_starts.cbegin()) - 1;
        const int end = m_starts.at(row + 1) - 1;  // where its separator is
        if (at + folded.size() <= end) {
            rows.append(row);
            from = m_starts.at(row + 1);
        } else {
            // A match running past the row's '\n' is not listed, and the search goes on one
            // character later.
            from = at + 1;
        }
    }
    shown->fillFrom(m_all, rows);
    return true;
}
