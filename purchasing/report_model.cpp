/*
 * Table model for report grids that stores each column on its own: numbers as doubles, texts as
 * indexes into a per-column pool of distinct texts, and dates as day numbers. Rows are loaded by
 * begin_fill, then one append per row, then end_fill. They go into spare stores that replace the
 * shown ones at once under a model reset, and drop_fill abandons a load. Sorting only permutes
 * m_order, the map from view rows to fetched rows, and never moves data; value, text and data read
 * through that map.
 */
#include "purchasing/report_model.h"

#include "common/numbers.h"

#include <QHashFunctions>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

// Day numbers of the proleptic Gregorian calendar (0 = 1970-01-01).
int daysFromCivil(int y, int m, int d);
// A date column's code for a text that is no date: below every day of the years 0 to 9999.
constexpr int kTextCode = INT_MIN;

int daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so February and its leap day end the year; era is a 400-year
    // cycle, floored for negative years.
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example: 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080, and
    // 4*146097+135080-719468 gives 0.
    return era * 146097 + doe - 719468;
}

// This is the inverse of daysFromCivil, written as 'yyyy-MM-dd' with the year padded to four
// digits; 0 gives 1970-01-01.
QString civilFromDays(int z)
{
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp + (mp < 10 ? 3 : -9);
    // Months were counted from March, so January and February belong to the next year.
    const int y = yoe + era * 400 + (m <= 2);
    QString s(10, QLatin1Char('0'));
    QChar *c = s.data();
    c[0] = QLatin1Char(char('0' + y / 1000 % 10));
    c[1] = QLatin1Char(char('0' + y / 100 % 10));
    c[2] = QLatin1Char(char('0' + y / 10 % 10));
    c[3] = QLatin1Char(char('0' + y % 10));
    c[4] = QLatin1Char('-');
    c[5] = QLatin1Char(char('0' + m / 10));
    c[6] = QLatin1Char(char('0' + m % 10));
    c[7] = QLatin1Char('-');
    c[8] = QLatin1Char(char('0' + d / 10));
    c[9] = QLatin1Char(char('0' + d % 10));
    return s;
}

// The first day a date column holds (0000-01-01).
const int kFirstDay = daysFromCivil(0, 1, 1);

// The day of a 'yyyy-MM-dd' text, false for any other text.
bool parseDay(QStringView s, int *day)
{
    // Length and dashes are checked first, then the eight digits, so '2024-1-02' or '2024/01/02'
    // stay texts.
    if (s.size() != 10 || s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-'))
        return false;
    const QChar *c = s.data();
    int v[8];
    const int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    for (int i = 0; i < 8; ++i) {
        const ushort u = c[at[i]].unicode();
        if (u < '0' || u > '9')
            return false;
        v[i] = u - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    // Only real calendar days: 2026-02-30 stays a text.
    static const int monthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February allows 29 here, and the next line keeps it only in leap years: 2000-02-29 is a day,
    // 1900-02-29 a text.
    if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1])
        return false;
    if (m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)))
        return false;
    *day = daysFromCivil(y, m, d);
    return true;
}

// The number a value holds, read directly for the types the drivers give
// (0 for a null value).
double numberOf(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Double:
        return *static_cast<const double *>(v.constData());
    case QMetaType::Int:
        return *static_cast<const int *>(v.constData());
    case QMetaType::LongLong:
        return double(*static_cast<const qlonglong *>(v.constData()));
    default:
        return v.toDouble();
    }
}

// The text of a value as fetched: a view of the value's own characters
// when it holds a text, else of `buffer` holding its conversion.
QStringView textOf(const QVariant &v, QString *buffer)
{
    // The view is valid only while v, or buffer for a converted value, lives unchanged; append
    // interns it before the next cell reuses the buffer.
    if (v.userType() == QMetaType::QString)
        return *static_cast<const QString *>(v.constData());
    // A null value gives an empty view, which interns as the empty text.
    if (v.isNull())
        return QStringView();
    *buffer = v.toString();
    return *buffer;
}

} // namespace

ReportModel::ReportModel(const QVector<Column> &columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns), m_store(columns.size())
{
    // Each column's store keeps its kind, which append, value and applySort switch on.
    for (int c = 0; c < columns.size(); ++c)
        m_store[c].kind = columns.at(c).kind;
}

int ReportModel::Store::intern(QStringView text)
{
    // Rows ordered by goods repeat a text many times in a row, so the last index is tried before
    // hashing.
    if (last >= 0 && view(last) == text)
        return last;
    // This keeps the table at most half full and its size a power of two, so the mask works and
    // the probe loop always meets an empty slot.
    if (table.empty() || 2 * (distinct() + 1) > int(table.size()))
        growTable();
    const uint h = qHash(text);
    const size_t mask = table.size() - 1;
    // This is linear probing: a slot holds a text's index plus one, and 0 marks an empty slot.
    for (size_t at = h & mask;; at = (at + 1) & mask) {
        const int slot = table[at];
        if (slot == 0) {
            chars.insert(chars.end(), text.begin(), text.end());
            starts.push_back(int(chars.size()));
            hashes.push_back(h);
            table[at] = distinct();
            break;
        }
        // The stored hash is compared first, and the characters only on a match.
        if (hashes[slot - 1] == h && view(slot - 1) == text) {
            last = slot - 1;
            return last;
        }
    }
    last = distinct() - 1;
    return last;
}

const QString &ReportModel::Store::text(int i) const
{
    // shown lags behind when texts were added since the last call, so it grows here.
    if (shown.size() < hashes.size())
        shown.resize(hashes.size());
    QString &t = shown[i];
    // Texts are built on first use and cached in shown; the empty text is never built and comes
    // back as a null string.
    if (t.isNull() && starts[i] != starts[i + 1])
        t = view(i).toString();
    return t;
}

void ReportModel::Store::growTable()
{
    // The table has at least 64 slots and then doubles, so every size is a power of two; entries
    // are placed again from their stored hashes without hashing any text.
    std::vector<int> grown(std::max<size_t>(64, 2 * table.size()), 0);
    const size_t mask = grown.size() - 1;
    for (int i = 0; i < distinct(); ++i) {
        size_t at = hashes[i] & mask;
        while (grown[at] != 0)
            at = (at + 1) & mask;
        grown[at] = i + 1;
    }
    table.swap(grown);
}

void ReportModel::begin_fill()
{
    // The stores being shown stay untouched until end_fill, so the view keeps reading them during
    // a load.
    m_fill.assign(m_store.size(), Store());
    for (size_t c = 0; c < m_store.size(); ++c) {
        // About as many rows and texts as shown now: the room taken at once.
        const Store &shown = m_store[c];
        Store &s = m_fill[c];
        s.kind = shown.kind;
        s.numbers.reserve(shown.numbers.size());
        s.codes.reserve(shown.codes.size());
        s.chars.reserve(shown.chars.size());
        s.starts.reserve(shown.starts.size());
        s.hashes.reserve(shown.hashes.size());
        // A zeroed table of the current size skips the growth steps up to that size; an empty one
        // grows on the first intern.
        s.table.assign(shown.table.size(), 0);
    }
    m_fillRows = 0;
}

// cells must hold one value per column, in column order.
void ReportModel::append(const QVariant *cells)
{
    Store *s = m_fill.data();
    QString buffer;
    for (int c = 0, n = int(m_fill.size()); c < n; ++c) {
        switch (s[c].kind) {
        case Kind::Number:
            s[c].numbers.push_back(numberOf(cells[c]));
            break;
        case Kind::Text:
            s[c].codes.push_back(s[c].intern(textOf(cells[c], &buffer)));
            break;
        case Kind::Date: {
            const QStringView t = textOf(cells[c], &buffer);
            int day;
            // Real days are stored as day numbers, anything else as kTextCode plus its text index:
            // '2024-01-02' stores 19724, and the first text that is no date stores INT_MIN.
            s[c].codes.push_back(parseDay(t, &day) ? day : kTextCode + s[c].intern(t));
            break;
        }
        }
    }
    ++m_fillRows;
}

void ReportModel::end_fill()
{
    beginResetModel();
    // After the swap m_fill holds the old stores, which drop_fill then frees.
    m_store.swap(m_fill);
    m_rows = m_fillRows;
    m_order.resize(m_rows);
    // Rows start in fetch order, and a sort chosen earlier is applied again to the new rows.
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sortColumn >= 0)
        applySort();
    endResetModel();
    drop_fill();
}

void ReportModel::drop_fill()
{
    // (Whole blocks of numbers and characters: let go of at once.)
    std::vector<Store>().swap(m_fill);
    m_fillRows = 0;
}

void ReportModel::clear()
{
    // This is an empty load: zero rows, while the column kinds and the chosen sort stay.
    begin_fill();
    end_fill();
}

QVariant ReportModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return QVariant();
    // row is a view row; m_order turns it into the fetched row that the stores are indexed by.
    const int r = m_order[row];
    const Store &s = m_store[column];
    switch (s.kind) {
    case Kind::Number:
        return s.numbers[r];
    case Kind::Text:
        return s.text(s.codes[r]);
    case Kind::Date: {
        const int code = s.codes[r];
        // Day numbers start at kFirstDay; lower codes are kTextCode plus a text index.
        return code >= kFirstDay ? civilFromDays(code) : s.text(code - kTextCode);
    }
    }
    return QVariant();
}

QString ReportModel::text(int row, int column) const
{
    const QVariant v = value(row, column);
    // Only numbers are formatted, with their column's decimals; dates and texts come back as their
    // text.
    if (v.type() == QVariant::Double)
        return plain_number(v.toDouble(), m_columns.at(column).decimals);
    return v.toString();
}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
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
    // EditRole gives the raw value, with numbers as doubles, while DisplayRole gives the formatted
    // text.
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
    const Store &s = m_store[m_sortColumn];
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    const auto sortBy = [&](const auto &key) {
        if (ascending)
            std::stable_sort(m_order.begin(), m_order.end(), [&key](int a, int b) { return key(a) < key(b); });
        else
            std::stable_sort(m_order.begin(), m_order.end(), [&key](int a, int b) { return key(b) < key(a); });
    };
    if (s.kind == Kind::Number) {
        const double *v = s.numbers.data();
        sortBy([v](int r) { return v[r]; });
        return;
    }
    // Texts: rank the distinct values once, then order the rows by rank.
    std::vector<int> byText(s.distinct());
    std::iota(byText.begin(), byText.end(), 0);
    // QStringView::compare is case sensitive here and orders by character codes, not by locale.
    std::sort(byText.begin(), byText.end(), [&s](int a, int b) { return s.view(a).compare(s.view(b)) < 0; });
    std::vector<int> rank(byText.size());
    for (int i = 0; i < int(byText.size()); ++i)
        rank[byText[i]] = i;
    const int *code = s.codes.data();
    const int *rk = rank.data();
    if (s.kind == Kind::Text) {
        sortBy([code, rk](int r) { return rk[code[r]]; });
        return;
    }
    // Dates: texts that are no date first (by text), then the days.
    const qint64 textBase = qint64(INT_MIN) - qint64(rank.size());
    sortBy([code, rk, textBase](int r) {
        const int c = code[r];
        return c >= kFirstDay ? qint64(c) : textBase + rk[c - kTextCode];
    });
}

void ReportModel::sort(int column, Qt::SortOrder order)
{
    // A column past the last means no sort, and rows return to fetch order.
    m_sortColumn = column < m_columns.size() ? column : -1;
    m_sortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as a view's current cell, are noted by the fetched row they show,
    // so they follow their rows through the sort.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> fetchedRows;
    fetchedRows.reserve(before.size());
    for (const QModelIndex &i : before)
        fetchedRows.push_back(i.row() >= 0 && i.row() < m_rows ? m_order[i.row()] : -1);
    applySort();
    if (!before.isEmpty()) {
        // viewRow inverts m_order: for each fetched row, the view row now showing it.
        std::vector<int> viewRow(m_rows);
        for (int r = 0; r < m_rows; ++r)
            viewRow[m_order[r]] = r;
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i) {
            const int f = fetchedRows[i];
            after << (f < 0 ? QModelIndex() : index(viewRow[f], before.at(i).column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
