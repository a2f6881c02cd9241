#include "ledger/ledger_model.h"

#include "common/numbers.h"
#include "sql/backend.h"
#include "settling/settling.h"
#include "db/schema.h"
#include "grids/row_tracker.h"

#include <QHash>
#include <QPointer>
#include <QSqlField>

#include <memory>

namespace {

bool isNumeric(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Whether writing `value` over `current` would change nothing.
bool sameValue(const QVariant &current, const QVariant &value)
{
    if (current.isNull() != value.isNull())
        return false;
    if (current.isNull())
        return true;
    if (isNumeric(current) && isNumeric(value))
        return current.toDouble() == value.toDouble();
    if (isNumeric(current) != isNumeric(value))
        return false;
    return current.toString() == value.toString();
}

// Statements of a write carry a round number of rows (the last ones padded
// with rows that match nothing), so the connection's kept statements serve
// writes of any size with a few texts: a power of two from 8 up to the most
// that `width` values a row allow in one statement.
constexpr int kMaxValues = 30000;  // under SQLite's 32,766 bound values
// An edit's update joins its rows to the table by id. Up to 64 rows a
// statement the server finds each by its key; with a hundred and more, on a
// table of some ten thousand rows, PostgreSQL's planner reads the whole table
// instead (2.3 ms where two statements of 64 take 0.4).
constexpr int kUpdateRows = 64;

int roundRows(int rows, int width)
{
    const int most = qMax(1, kMaxValues / qMax(1, width));
    int n = 8;
    while (n < rows && n * 2 <= most)
        n *= 2;
    return qMin(n, most);
}

// Pads `values` with empty rows up to a multiple of `batch`.
QVector<sql::Row> padded(QVector<sql::Row> values, int width, int batch)
{
    sql::Row none;
    for (int i = 0; i < width; ++i)
        none << QVariant();
    while (values.size() % batch != 0)
        values << none;
    return values;
}

} // namespace

LedgerModel::LedgerModel(const QString &table, QObject *parent)
    : QSqlTableModel(parent, sql::connection()), m_table(table)
{
    // No setTable: the columns come with the first load (QSqlTableModel would
    // ask the database for them, and for the primary key, at every window).
    setEditStrategy(QSqlTableModel::OnManualSubmit);

    // The row set changes only between these signals (rows fetched, appended,
    // reverted, a new select); the count is not kept while it changes. These
    // connections come before any view's, so a view never sees a stale count.
    const auto changing = [this] {
        ++m_reshaping;
        m_rowCount = -1;
    };
    const auto changed = [this] {
        m_reshaping = qMax(0, m_reshaping - 1);
        m_rowCount = -1;
    };
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    connect(this, &QAbstractItemModel::rowsAboutToBeMoved, this, changing);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, changing);
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, changing);
    connect(this, &QAbstractItemModel::rowsInserted, this, changed);
    connect(this, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(this, &QAbstractItemModel::rowsMoved, this, changed);
    connect(this, &QAbstractItemModel::modelReset, this, changed);
    connect(this, &QAbstractItemModel::layoutChanged, this, changed);
}

int LedgerModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_reshaping > 0)
        return QSqlTableModel::rowCount(parent);
    if (m_rowCount < 0)
        m_rowCount = QSqlTableModel::rowCount(parent);
    return m_rowCount;
}

void LedgerModel::setWhere(const sql::Where &where, int sortColumn)
{
    m_where = where;
    m_sortColumn = sortColumn;
}

QString LedgerModel::selectText() const
{
    // Before the first load the table's own order of columns (the window
    // addresses them by position); named afterwards, so a load never reads
    // another shape into the grid. Sorted by position.
    const QString columns = m_columns.isEmpty() ? QStringLiteral("*") : m_columns.join(QLatin1Char(','));
    const QString order = m_sortColumn >= 0 ? QString::number(m_sortColumn + 1) + QLatin1Char(',') : QString();
    return QStringLiteral("select %1 from %2%3 order by %4id").arg(columns, m_table, m_where.sql(), order);
}

QString LedgerModel::selectStatement() const
{
    // Not run: the rows come from select() below.
    return QStringLiteral("select %1 from %2 where 1=0").arg(m_columns.join(QLatin1Char(',')), m_table);
}

bool LedgerModel::select()
{
    m_selectError.clear();
    bool ok = false;
    // The rows before are let go of once the new ones are shown, on the
    // worker that read them (a year's rows are thousands of values to free;
    // freed beside the read, they slowed it).
    QVector<QVariant> before;
    show([&](QVector<QVariant> &shown) {
        const int expected = shown.size();
        before.swap(shown);
        QSqlRecord record;
        QVector<QVariant> cells;
        cells.reserve(expected);  // a query run again reads as many rows, give or take
        ok = sql::read_all(selectText(), m_where.values(), &record, &cells, &m_selectError, database());
        if (ok) {
            m_record = record;
        } else if (m_record.isEmpty()) {
            // The columns at least, for an empty grid (read as any statement).
            QVector<QVariant> none;
            if (sql::read_all(QStringLiteral("select * from %1 where 1=0").arg(m_table), {}, &record, &none, nullptr,
                              database()))
                m_record = record;
        }
        m_record.clearValues();
        if (m_columns.isEmpty()) {
            for (int c = 0; c < m_record.count(); ++c)
                m_columns << m_record.fieldName(c);
            m_idColumn = m_columns.indexOf(QStringLiteral("id"));
            m_versionColumn = m_columns.indexOf(schema::version_column());
        }
        if (ok)
            shown.swap(cells);
    });
    sql::release_rows(std::move(before), database());
    return ok;
}

void LedgerModel::show(const std::function<void(QVector<QVariant> &cells)> &change)
{
    // One reset: every pending edit and the rows shown are let go (and with
    // them the query's share of the cells, so `change` alters them in place,
    // without a copy), then the cells as `change` leaves them are shown.
    beginResetModel();
    QSqlTableModel::clear();
    m_removed.clear();
    change(m_cells);
    // With no columns known (the first read failed) the model stays cleared:
    // no rows, no columns, nothing to fetch. (A query model handed a result
    // without columns says for ever that it can fetch more.)
    if (!m_record.isEmpty())
        QSqlQueryModel::setQuery(sql::loaded_query(m_record, m_cells));
    endResetModel();
    fetchAll();
}

void LedgerModel::fetchAll()
{
    sql::fetch_all(this);
}

QModelIndex LedgerModel::indexInQuery(const QModelIndex &item) const
{
    if (m_reshaping == 0 && rowCount() == QSqlQueryModel::rowCount())
        return QSqlQueryModel::indexInQuery(item);
    return QSqlTableModel::indexInQuery(item);
}

QVariant LedgerModel::stored(int row, int column) const
{
    return QSqlTableModel::data(index(row, column), Qt::EditRole);
}

bool LedgerModel::isInserted(int row) const
{
    return row >= 0 && row < rowCount() && stored(row, m_idColumn).isNull();
}

bool LedgerModel::isRemoved(int row) const
{
    if (row < 0 || row >= rowCount() || m_removed.isEmpty() || isInserted(row))
        return false;
    return m_removed.contains(stored(row, m_idColumn).toLongLong());
}

bool LedgerModel::isRowDirty(int row) const
{
    if (isInserted(row) || isRemoved(row))
        return true;
    for (int c = 0; c < columnCount(); ++c)
        if (isDirty(index(row, c)))
            return true;
    return false;
}

bool LedgerModel::hasChangesBesides(int row) const
{
    if (!isDirty())
        return false;
    for (int r = 0; r < rowCount(); ++r)
        if (r != row && isRowDirty(r))
            return true;
    return false;
}

int LedgerModel::rowOfId(const QVariant &id) const
{
    if (id.isNull())
        return -1;
    const qint64 wanted = id.toLongLong();
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant v = stored(r, m_idColumn);
        if (!v.isNull() && v.toLongLong() == wanted)
            return r;
    }
    return -1;
}

bool LedgerModel::setCell(int row, int column, const QVariant &value)
{
    return setData(index(row, column), value, Qt::EditRole);
}

QString LedgerModel::text(int row, int column) const
{
    const QVariant v = data(index(row, column), Qt::EditRole);
    if (v.isNull())
        return QString();
    if (v.userType() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

double LedgerModel::number(int row, int column) const
{
    const QVariant v = data(index(row, column), Qt::EditRole);
    if (v.isNull())
        return 0;
    if (isNumeric(v))
        return v.toDouble();
    return to_number(v.toString());
}

double LedgerModel::total(int column) const
{
    double sum = 0;
    const int width = m_record.count();
    if (!isDirty() && column >= 0 && column < width) {
        // Nothing pending: the rows are the values as read.
        for (int i = column; i < m_cells.size(); i += width) {
            const QVariant &v = m_cells.at(i);
            if (!v.isNull())
                sum += isNumeric(v) ? v.toDouble() : to_number(v.toString());
        }
        return sum;
    }
    for (int r = 0; r < rowCount(); ++r)
        if (!isRemoved(r))
            sum += number(r, column);
    return sum;
}

QString LedgerModel::exportText(int row, int column) const
{
    const int width = m_record.count();
    if (!isDirty() && row >= 0 && column >= 0 && column < width && (row + 1) * width <= m_cells.size())
        return m_cells.at(row * width + column).toString();
    return data(index(row, column), Qt::DisplayRole).toString();
}

bool LedgerModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::EditRole && index.isValid() && sameValue(data(index, Qt::EditRole), value))
        return true;
    const bool ok = QSqlTableModel::setData(index, value, role);
    if (ok && role == Qt::EditRole)
        emit cellEdited(index.row(), index.column());
    return ok;
}

bool LedgerModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    QVector<qint64> ids;
    for (int r = row; r < row + count; ++r)
        if (!isInserted(r))
            ids << stored(r, m_idColumn).toLongLong();
    const bool ok = QSqlTableModel::removeRows(row, count, parent);
    if (ok)
        for (qint64 id : ids)
            m_removed.insert(id);
    return ok;
}

void LedgerModel::revertRow(int row)
{
    if (row >= 0 && row < rowCount() && !isInserted(row))
        m_removed.remove(stored(row, m_idColumn).toLongLong());
    QSqlTableModel::revertRow(row);
}

ColumnKind LedgerModel::paramKind(int column) const
{
    switch (m_record.field(column).type()) {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return ColumnKind::Int;
    case QVariant::Double:
        return ColumnKind::Money;
    default:
        return ColumnKind::Text;
    }
}

QVector<int> LedgerModel::changedColumns(int row) const
{
    QVector<int> columns;
    for (int c = 0; c < columnCount(); ++c)
        if (c != m_idColumn && c != m_versionColumn && isDirty(index(row, c)))
            columns << c;
    return columns;
}

bool LedgerModel::writeUpdates(const QVector<int> &rows, QString *error, bool *stale)
{
    // Consecutive rows with the same changed columns share their statements.
    int start = 0;
    while (start < rows.size()) {
        const QVector<int> columns = changedColumns(rows.at(start));
        int end = start + 1;
        while (end < rows.size() && changedColumns(rows.at(end)) == columns)
            ++end;
        QStringList names;
        QVector<ColumnKind> kinds;
        for (int c : columns) {
            names << m_columns.at(c);
            kinds << paramKind(c);
        }
        QVector<sql::Row> values;
        for (int k = start; k < end; ++k) {
            const int r = rows.at(k);
            sql::Row row{stored(r, m_idColumn), stored(r, m_versionColumn)};
            for (int c : columns)
                row << stored(r, c);
            values << row;
        }
        const int width = columns.size() + 2;
        const int batch = roundRows(qMin(values.size(), kUpdateRows), width);
        int matched = 0;
        if (!sql::update_rows_by_version(m_table, QStringLiteral("id"), schema::version_column(), names, kinds,
                                         padded(values, width, batch), batch, &matched, error, database()))
            return false;
        if (matched != end - start) {
            *stale = true;
            return false;
        }
        start = end;
    }
    return true;
}

bool LedgerModel::writeDeletes(const QVector<int> &rows, QString *error, bool *stale)
{
    if (rows.isEmpty())
        return true;
    QVector<sql::Row> idVersions;
    for (int r : rows)
        idVersions << sql::Row{stored(r, m_idColumn), stored(r, m_versionColumn)};
    const int batch = roundRows(qMin(idVersions.size(), kBatch), 2);
    int matched = 0;
    if (!sql::delete_rows_by_version(m_table, QStringLiteral("id"), schema::version_column(),
                                     padded(idVersions, 2, batch), batch, &matched, error, database()))
        return false;
    if (matched != rows.size()) {
        *stale = true;
        return false;
    }
    return true;
}

bool LedgerModel::writeInserts(const QVector<int> &rows, QString *error, QVariantList *madeIds)
{
    // The cells that were set; the database supplies the others. Consecutive
    // rows with the same cells set go in the same statements.
    const auto setColumns = [&](int r) {
        QVector<int> cols;
        for (int c = 0; c < columnCount(); ++c)
            if (c != m_idColumn && c != m_versionColumn && !stored(r, c).isNull())
                cols << c;
        return cols;
    };
    int start = 0;
    while (start < rows.size()) {
        const QVector<int> columns = setColumns(rows.at(start));
        int end = start + 1;
        while (end < rows.size() && setColumns(rows.at(end)) == columns)
            ++end;
        QStringList names;
        for (int c : columns)
            names << m_columns.at(c);
        QVector<sql::Row> values;
        for (int k = start; k < end; ++k) {
            sql::Row row;
            for (int c : columns)
                row << stored(rows.at(k), c);
            values << row;
        }
        if (columns.isEmpty()) {
            for (int k = start; k < end; ++k)
                *madeIds << QVariant();
        } else if (!sql::insert_rows(m_table, names, values, kBatch, error, database(), madeIds)) {
            return false;
        }
        start = end;
    }
    return true;
}

QVector<int> LedgerModel::staleRows(const QVector<int> &rows, QString *error) const
{
    QVector<sql::Row> idVersions;
    QHash<qint64, int> rowOf;
    for (int r : rows) {
        idVersions << sql::Row{stored(r, m_idColumn), stored(r, m_versionColumn)};
        rowOf.insert(stored(r, m_idColumn).toLongLong(), r);
    }
    QVariantList changed;
    QVector<int> out;
    if (!sql::changed_rows(m_table, QStringLiteral("id"), schema::version_column(), idVersions, 500, &changed, error,
                           database()))
        return out;
    for (const QVariant &id : changed)
        out << rowOf.value(id.toLongLong());
    std::sort(out.begin(), out.end());
    return out;
}

LedgerModel::WriteResult LedgerModel::failedWrite(const QVector<int> &rows, bool stale, QString error) const
{
    // Rows changed elsewhere are named; any other failure says why.
    WriteResult result;
    if (stale) {
        error.clear();
        result.conflicts = staleRows(rows, &error);
    }
    if (result.conflicts.isEmpty())
        result.error = error.isEmpty() ? QStringLiteral("数据库语句执行失败") : error;
    return result;
}

QVector<QVariant> LedgerModel::rowValues(int row) const
{
    QVector<QVariant> values;
    values.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values << stored(row, c);
    return values;
}

sql::Save LedgerModel::saveOf(const QString &what, const std::function<void(bool)> &settled)
{
    sql::Save save;
    save.owner = this;
    save.what = what.isEmpty() ? QStringLiteral("账目的修改") : what;
    save.settled = settled;
    return save;
}

void LedgerModel::settleStored(const QVector<WrittenRow> &written)
{
    fetchAll();
    // The pending edits as they are now, each with what the write left in
    // its row (the row as loaded for one it did not write).
    struct Pending {
        QVariant id;  // null: a row appended since
        QVector<QVariant> values;
        QVector<int> edited;  // columns to set again
        bool removed = false;
    };
    QHash<int, int> writtenAt;
    for (int i = 0; i < written.size(); ++i)
        if (written.at(i).at.isValid())
            writtenAt.insert(written.at(i).at.row(), i);
    QVector<Pending> pending;
    for (int r = 0; r < rowCount(); ++r) {
        if (!isRowDirty(r))
            continue;
        Pending p;
        p.values = rowValues(r);
        p.removed = isRemoved(r);
        const auto w = writtenAt.constFind(r);
        if (w != writtenAt.constEnd()) {
            const WrittenRow &row = written.at(*w);
            p.id = row.id;
            p.removed = p.removed && !row.removed;
            for (int c = 0; c < columnCount(); ++c)
                if (c != m_idColumn && c != m_versionColumn && p.values.at(c) != row.values.value(c))
                    p.edited << c;
        } else {
            p.id = isInserted(r) ? QVariant() : stored(r, m_idColumn);
            for (int c = 0; c < columnCount(); ++c)
                if (c != m_idColumn && c != m_versionColumn
                    && (p.id.isNull() ? !p.values.at(c).isNull() : isDirty(index(r, c))))
                    p.edited << c;
        }
        pending << p;
    }
    // Read again, the rows written included where the filter leaves them out.
    QVariantList ids;
    for (const WrittenRow &row : written)
        if (!row.removed && !row.id.isNull())
            ids << row.id;
    const sql::Where filter = m_where;
    if (!ids.isEmpty() && !m_where.isEmpty()) {
        sql::Where wider;
        wider.add(QStringLiteral("((%1) or id in %2)").arg(m_where.sql(QString()).trimmed(), sql::placeholders(ids.size())),
                  m_where.values() + ids);
        m_where = wider;
    }
    select();
    m_where = filter;
    // The edits made since, pending on the rows as stored.
    for (const Pending &p : qAsConst(pending)) {
        int row = -1;
        if (p.id.isNull()) {
            row = rowCount();
            insertRow(row);
        } else {
            row = rowOfId(p.id);
            if (row < 0)
                continue;  // deleted
        }
        for (int c : p.edited)
            setCell(row, c, p.values.at(c));
        if (p.removed)
            removeRows(row, 1);
    }
}

LedgerModel::WriteResult LedgerModel::writeChanges(const sql::Where *reload, const QString &what)
{
    WriteResult result;
    // A write before whose outcome was not known is settled before the rows
    // are read (stored, the model shows it so, the edits since pending).
    if (!sql::settle_before_saving(nullptr, &result.error, nullptr, database()))
        return result;
    fetchAll();
    QVector<int> inserts, updates, deletes;
    for (int r = 0; r < rowCount(); ++r) {
        if (isInserted(r))
            inserts << r;
        else if (isRemoved(r))
            deletes << r;
        else if (!changedColumns(r).isEmpty())
            updates << r;
    }
    if (!inserts.isEmpty() || !updates.isEmpty() || !deletes.isEmpty()) {
        // What each row gets, kept should the outcome not be known at once.
        auto written = std::make_shared<QVector<WrittenRow>>();
        for (const QVector<int> *rows : {&inserts, &updates, &deletes})
            for (int r : *rows)
                written->push_back({QPersistentModelIndex(index(r, 0)), rows == &inserts ? QVariant() : stored(r, m_idColumn),
                                    rowValues(r), rows == &deletes});
        QPointer<LedgerModel> self(this);
        sql::Save save = saveOf(what, [self, written](bool stored) {
            if (self && stored)
                self->settleStored(*written);
        });
        // New rows alone are like the same rows typed into another window.
        if (updates.isEmpty() && deletes.isEmpty()) {
            QVector<sql::Row> rows;
            for (int r : inserts) {
                sql::Row row;
                for (int c = 0; c < columnCount(); ++c)
                    if (c != m_idColumn && c != m_versionColumn)
                        row << stored(r, c);
                rows << row;
            }
            save.likeness = sql::likeness_of(m_table, rows);
        }
        QString error;
        bool stale = false;
        QVariantList made;
        const bool ok = sql::transact(
            [&](QString *e) {
                made.clear();
                return writeUpdates(updates, e, &stale) && writeDeletes(deletes, e, &stale)
                       && writeInserts(inserts, e, &made);
            },
            &error, database(), &save);
        for (int i = 0; i < inserts.size(); ++i)
            (*written)[i].id = made.value(i);
        if (save.declined) {
            result.declined = true;
            return result;
        }
        if (!ok)
            return failedWrite(updates + deletes, stale, error);
    }
    if (reload)
        m_where = *reload;
    if (!select())
        result.reloadError = m_selectError;
    result.ok = true;
    return result;
}

LedgerModel::WriteResult LedgerModel::writeColumn(const QVector<int> &rows, int column, const QVariant &value,
                                                  const QString &what)
{
    WriteResult result;
    if (rows.isEmpty()) {
        result.ok = true;
        return result;
    }
    const int width = m_record.count();
    QVector<sql::Row> values;
    auto written = std::make_shared<QVector<WrittenRow>>();
    for (int r : rows) {
        values << sql::Row{m_cells.at(r * width + m_idColumn), m_cells.at(r * width + m_versionColumn), value};
        QVector<QVariant> after = rowValues(r);
        after[column] = value;
        written->push_back({QPersistentModelIndex(index(r, 0)), m_cells.at(r * width + m_idColumn), after, false});
    }
    // Should its outcome not be known at once, the rows hold the value as a
    // pending edit (the caller sets it); once known, they show what is stored.
    QPointer<LedgerModel> self(this);
    sql::Save save = saveOf(what, [self, written, column, value](bool stored) {
        if (!self)
            return;
        if (stored) {
            self->settleStored(*written);
            return;
        }
        for (const WrittenRow &row : *written)
            if (row.at.isValid() && self->stored(row.at.row(), column) == value)
                self->revertRow(row.at.row());
    });
    const int batch = roundRows(values.size(), 3);
    bool stale = false;
    QString error;
    const bool ok = sql::transact(
        [&](QString *e) {
            int matched = 0;
            if (!sql::update_rows_by_version(m_table, QStringLiteral("id"), schema::version_column(),
                                             {m_columns.at(column)}, {paramKind(column)}, padded(values, 3, batch),
                                             batch, &matched, e, database()))
                return false;
            stale = matched != values.size();
            return !stale;
        },
        &error, database(), &save);
    if (!ok)
        return failedWrite(rows, stale, error);
    // As the database now holds them: the value, and each version raised by one.
    show([&](QVector<QVariant> &cells) {
        for (int r : rows) {
            cells[r * width + column] = value;
            cells[r * width + m_versionColumn] = cells.at(r * width + m_versionColumn).toLongLong() + 1;
        }
    });
    result.ok = true;
    return result;
}
