#include "ledger/ledger_model.h"

#include "core/backend.h"
#include "db/schema.h"

#include <QHash>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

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

} // namespace

LedgerModel::LedgerModel(const QString &table, QObject *parent)
    : QSqlTableModel(parent, QSqlDatabase::database()), m_table(table)
{
    setTable(table);
    setEditStrategy(QSqlTableModel::OnManualSubmit);
    const QSqlRecord rec = database().record(table);
    for (int c = 0; c < rec.count(); ++c)
        m_columns << rec.fieldName(c);
    m_idColumn = m_columns.indexOf(QStringLiteral("id"));
    m_versionColumn = m_columns.indexOf(schema::version_column());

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
    QString order = m_sortColumn >= 0 && m_sortColumn < m_columns.size() ? m_columns.at(m_sortColumn) + QLatin1Char(',')
                                                                         : QString();
    return QStringLiteral("select %1 from %2%3 order by %4id")
        .arg(m_columns.join(QLatin1Char(',')), m_table, m_where.sql(), order);
}

QString LedgerModel::selectStatement() const
{
    // Only QSqlTableModel::select runs it, to drop the cache of edits (which
    // nothing else clears); the rows come from the bound statement below.
    return QStringLiteral("select %1 from %2 where 1=0").arg(m_columns.join(QLatin1Char(',')), m_table);
}

bool LedgerModel::select()
{
    m_removed.clear();
    QSqlTableModel::select();
    QSqlQuery q(database());
    m_selectError.clear();
    const bool ok = sql::exec(q, selectText(), m_where.values(), &m_selectError);
    QSqlQueryModel::setQuery(q);
    if (ok)
        fetchAll();
    return ok;
}

void LedgerModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

QModelIndex LedgerModel::indexInQuery(const QModelIndex &item) const
{
    if (m_reshaping == 0 && rowCount() == QSqlQueryModel::rowCount())
        return QSqlQueryModel::indexInQuery(item);
    return QSqlTableModel::indexInQuery(item);
}

bool LedgerModel::isInserted(int row) const
{
    return row >= 0 && row < rowCount() && QSqlTableModel::data(index(row, m_idColumn), Qt::EditRole).isNull();
}

bool LedgerModel::isRemoved(int row) const
{
    if (row < 0 || row >= rowCount() || isInserted(row))
        return false;
    return m_removed.contains(QSqlTableModel::data(index(row, m_idColumn), Qt::EditRole).toLongLong());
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
        const QVariant v = QSqlTableModel::data(index(r, m_idColumn), Qt::EditRole);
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
            ids << QSqlTableModel::data(index(r, m_idColumn), Qt::EditRole).toLongLong();
    const bool ok = QSqlTableModel::removeRows(row, count, parent);
    if (ok)
        for (qint64 id : ids)
            m_removed.insert(id);
    return ok;
}

void LedgerModel::revertRow(int row)
{
    if (row >= 0 && row < rowCount() && !isInserted(row))
        m_removed.remove(QSqlTableModel::data(index(row, m_idColumn), Qt::EditRole).toLongLong());
    QSqlTableModel::revertRow(row);
}

QString LedgerModel::paramType(int column) const
{
    switch (record().field(column).type()) {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return QStringLiteral("int");
    case QVariant::Double:
        return QStringLiteral("money");
    default:
        return QStringLiteral("text");
    }
}

bool LedgerModel::checkVersions(const QVector<int> &rows, QVector<int> *conflicts, QString *error) const
{
    QHash<qint64, qint64> stored;
    QVariantList ids;
    for (int r : rows)
        ids << QSqlTableModel::data(index(r, m_idColumn), Qt::EditRole);
    const int batch = 500;
    for (int start = 0; start < ids.size(); start += batch) {
        const QVariantList part = ids.mid(start, batch);
        QString err;
        const QVector<sql::Row> found = sql::rows(
            QStringLiteral("select id,%1 from %2 where id in %3")
                .arg(schema::version_column(), m_table, sql::placeholders(part.size())),
            part, database(), &err);
        if (!err.isEmpty()) {
            *error = err;
            return false;
        }
        for (const sql::Row &f : found)
            stored.insert(f.value(0).toLongLong(), f.value(1).toLongLong());
    }
    for (int r : rows) {
        const qint64 id = QSqlTableModel::data(index(r, m_idColumn), Qt::EditRole).toLongLong();
        const qint64 loaded = QSqlTableModel::data(index(r, m_versionColumn), Qt::EditRole).toLongLong();
        if (!stored.contains(id) || stored.value(id) != loaded)
            conflicts->append(r);
    }
    return true;
}

bool LedgerModel::writeUpdates(const QVector<int> &rows, QString *error, QVector<int> *conflicts)
{
    const Backend &backend = Backend::of(database());
    // Consecutive rows with the same changed columns share their statements.
    int start = 0;
    while (start < rows.size()) {
        QVector<int> columns;
        for (int c = 0; c < columnCount(); ++c)
            if (c != m_idColumn && c != m_versionColumn && isDirty(index(rows.at(start), c)))
                columns << c;
        int end = start + 1;
        while (end < rows.size() && end - start < kBatch) {
            QVector<int> next;
            for (int c = 0; c < columnCount(); ++c)
                if (c != m_idColumn && c != m_versionColumn && isDirty(index(rows.at(end), c)))
                    next << c;
            if (next != columns)
                break;
            ++end;
        }
        QStringList sets, tuple{backend.typedParam(QStringLiteral("int")), backend.typedParam(QStringLiteral("int"))};
        for (int i = 0; i < columns.size(); ++i) {
            sets << QStringLiteral("%1=v.column%2").arg(m_columns.at(columns.at(i))).arg(i + 3);
            tuple << backend.typedParam(paramType(columns.at(i)));
        }
        const QString one = QLatin1Char('(') + tuple.join(QLatin1Char(',')) + QLatin1Char(')');
        QStringList tuples;
        QVariantList values;
        for (int k = start; k < end; ++k) {
            const int r = rows.at(k);
            tuples << one;
            values << QSqlTableModel::data(index(r, m_idColumn), Qt::EditRole)
                   << QSqlTableModel::data(index(r, m_versionColumn), Qt::EditRole);
            for (int c : columns)
                values << QSqlTableModel::data(index(r, c), Qt::EditRole);
        }
        QSqlQuery q(database());
        if (!sql::exec(q,
                       QStringLiteral("update %1 set %2 from (values %3) as v where %1.id=v.column1 and %1.%4=v.column2")
                           .arg(m_table, sets.join(QLatin1Char(',')), tuples.join(QLatin1Char(',')),
                                schema::version_column()),
                       values, error))
            return false;
        if (q.numRowsAffected() != end - start) {
            for (int k = start; k < end; ++k)
                conflicts->append(rows.at(k));
            return false;
        }
        start = end;
    }
    return true;
}

bool LedgerModel::writeDeletes(const QVector<int> &rows, QString *error, QVector<int> *conflicts)
{
    for (int start = 0; start < rows.size(); start += kBatch) {
        const int end = qMin(rows.size(), start + kBatch);
        QStringList conditions;
        QVariantList values;
        for (int k = start; k < end; ++k) {
            conditions << QStringLiteral("(id=? and %1=?)").arg(schema::version_column());
            values << QSqlTableModel::data(index(rows.at(k), m_idColumn), Qt::EditRole)
                   << QSqlTableModel::data(index(rows.at(k), m_versionColumn), Qt::EditRole);
        }
        QSqlQuery q(database());
        if (!sql::exec(q, QStringLiteral("delete from %1 where %2").arg(m_table, conditions.join(QStringLiteral(" or "))),
                       values, error))
            return false;
        if (q.numRowsAffected() != end - start) {
            for (int k = start; k < end; ++k)
                conflicts->append(rows.at(k));
            return false;
        }
    }
    return true;
}

bool LedgerModel::writeInserts(const QVector<int> &rows, QString *error)
{
    // The cells that were set; the database supplies the others. Consecutive
    // rows with the same cells set go in the same statements.
    const auto setColumns = [&](int r) {
        QVector<int> cols;
        for (int c = 0; c < columnCount(); ++c)
            if (c != m_idColumn && c != m_versionColumn && !QSqlTableModel::data(index(r, c), Qt::EditRole).isNull())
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
                row << QSqlTableModel::data(index(rows.at(k), c), Qt::EditRole);
            values << row;
        }
        if (!columns.isEmpty() && !sql::insert_rows(m_table, names, values, kBatch, error, database()))
            return false;
        start = end;
    }
    return true;
}

LedgerModel::WriteResult LedgerModel::writeChanges(const sql::Where *reload)
{
    WriteResult result;
    fetchAll();
    QVector<int> inserts, updates, deletes;
    for (int r = 0; r < rowCount(); ++r) {
        if (isInserted(r)) {
            inserts << r;
        } else if (isRemoved(r)) {
            deletes << r;
        } else {
            for (int c = 0; c < columnCount(); ++c) {
                if (c != m_idColumn && c != m_versionColumn && isDirty(index(r, c))) {
                    updates << r;
                    break;
                }
            }
        }
    }
    if (!inserts.isEmpty() || !updates.isEmpty() || !deletes.isEmpty()) {
        QString error;
        QVector<int> conflicts;
        bool ok;
        {
            const QSqlDatabase db = database();
            sql::Transaction tx(db);
            ok = tx.ok();
            if (!ok)
                error = tx.error();
            ok = ok && Backend::of(db).serializeKey(m_table, &error, db);
            ok = ok && checkVersions(updates + deletes, &conflicts, &error) && conflicts.isEmpty();
            ok = ok && writeUpdates(updates, &error, &conflicts) && writeDeletes(deletes, &error, &conflicts)
                 && writeInserts(inserts, &error);
            ok = ok && tx.commit(&error);
        }
        if (!ok) {
            std::sort(conflicts.begin(), conflicts.end());
            result.conflicts = conflicts;
            result.error = conflicts.isEmpty() && error.isEmpty() ? QStringLiteral("数据库语句执行失败") : error;
            return result;
        }
    }
    if (reload)
        m_where = *reload;
    select();
    result.ok = true;
    return result;
}
