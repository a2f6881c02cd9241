#pragma once
// The table model under the ledger grids: a QSqlTableModel with manual
// submit whose filter takes bound values and whose writes never go over a row
// that was changed or deleted elsewhere since it was loaded.
//
// Every row of the tables it serves carries a row version (column `ver`,
// after the identity) that the database raises on each update. All changes go
// in one transaction: multi-row updates and deletes that repeat the version
// each row was loaded with (the SQL helpers' versioned writers), and multi-row
// inserts of the cells that were set (the database supplies the others). When
// a row was changed or deleted elsewhere, nothing is written, the rows are
// named, and every pending edit stays in the model.
//
// A load reads its rows through the connection's kept statements into memory
// (one round trip on a server), and the columns come with the rows: the model
// asks the database nothing else.
#include "sql/sql.h"
#include "settling/settling.h"
#include "csv/export.h"

#include <QPersistentModelIndex>
#include <QSet>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStringList>
#include <QVector>

#include <functional>

class LedgerModel : public QSqlTableModel, public csv::ExportTexts {
    Q_OBJECT
public:
    LedgerModel(const QString &table, QObject *parent = nullptr);

    // The conditions of the next select (values bound); sorted by `sortColumn`, then by id.
    void setWhere(const sql::Where &where, int sortColumn);
    const sql::Where &where() const { return m_where; }

    // Loads every row of the filter at once (pending edits are dropped).
    bool select() override;
    // Why the last select failed (empty when it did not).
    QString selectError() const { return m_selectError; }
    void fetchAll();

    int idColumn() const { return m_idColumn; }
    int versionColumn() const { return m_versionColumn; }
    // The table column shown in model column `column` (empty before the first load).
    QString columnName(int column) const { return m_record.fieldName(column); }

    // A row appended in the grid and not stored yet.
    bool isInserted(int row) const;
    // A stored row marked for deletion.
    bool isRemoved(int row) const;
    // Whether row `row` has a pending change of any kind.
    bool isRowDirty(int row) const;
    // Whether a row other than `row` has a pending change.
    bool hasChangesBesides(int row) const;
    // The row showing the stored row `id`, -1 when none.
    int rowOfId(const QVariant &id) const;

    // Sets a cell unless it already holds the value (an unchanged value
    // leaves the row clean).
    bool setCell(int row, int column, const QVariant &value);
    // The cell's text (edit role), empty for NULL.
    QString text(int row, int column) const;
    // The cell as a number: a stored number as it is, a text through the number reader (0 when none).
    double number(int row, int column) const;
    // The sum of `column` as numbers over the rows not marked for deletion.
    double total(int column) const;

    struct WriteResult {
        bool ok = false;
        QString error;          // what failed (empty for conflicts)
        QVector<int> conflicts; // rows changed or deleted elsewhere (0-based)
        // The clerk chose not to store new rows like rows just found stored
        // (they were told): nothing was written.
        bool declined = false;
        // Written, but the rows could not be read again: why (the grid is empty).
        QString reloadError;
    };
    // Writes every pending change in one transaction. On success the model
    // is loaded again, with `reload` as its new filter when given; on failure
    // nothing is written and the pending edits stay. `what` names the
    // changes in the clerk's words, should the outcome not be known at once:
    // once it is, stored, the model is loaded again with the edits made
    // since still pending.
    WriteResult writeChanges(const sql::Where *reload = nullptr, const QString &what = QString());
    // Writes `value` into `column` of the stored `rows` (while no edit is
    // pending) in one transaction, each row by its version, all or none; on
    // success the grid shows the rows as written, without reading them again.
    // Should the outcome not be known at once, the rows hold the value as a
    // pending edit until it is: then, stored, they are loaded again; not
    // stored, they show what they held.
    WriteResult writeColumn(const QVector<int> &rows, int column, const QVariant &value,
                            const QString &what = QString());

    // The rows, counted once per change of the row set. (QSqlTableModel
    // counts its pending inserts on every call, walking every pending edit;
    // the grid loops and every index() ask for the count, so a grid with
    // thousands of edits, an audit of a year's rows, took seconds.)
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // A cell's text for an export: while no edit is pending, straight from
    // the rows as loaded.
    QString exportText(int row, int column) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    void revertRow(int row) override;

    // Rows of one multi-row statement of a save at most (updates and deletes
    // round the count up to a power of two, padded with rows that match nothing).
    static constexpr int kBatch = 100;

signals:
    // A cell was given a new value through the edit role.
    void cellEdited(int row, int column);

protected:
    QString selectStatement() const override;
    // The query's row of a grid row: the same row while no appended row is
    // pending (QSqlTableModel counts the pending inserts above the row on
    // every cell read, walking the pending edits).
    QModelIndex indexInQuery(const QModelIndex &item) const override;

private:
    // What one write of pending changes wrote into each row: its id (made
    // for an inserted row), the row's values, whether it was deleted.
    struct WrittenRow {
        QPersistentModelIndex at;
        QVariant id;
        QVector<QVariant> values;
        bool removed = false;
    };
    QVector<QVariant> rowValues(int row) const;
    // The write of `written` turned out stored: the model is loaded again
    // (those rows included) and the edits made since are pending on it.
    void settleStored(const QVector<WrittenRow> &written);
    sql::Save saveOf(const QString &what, const std::function<void(bool)> &settled);
    QString selectText() const;
    // Drops every edit and shows the stored rows (the cells, rows of the
    // loaded shape one after another) as `change` leaves them, in one reset.
    void show(const std::function<void(QVector<QVariant> &cells)> &change);
    QVariant stored(int row, int column) const;
    QVector<int> changedColumns(int row) const;
    bool writeUpdates(const QVector<int> &rows, QString *error, bool *stale);
    bool writeDeletes(const QVector<int> &rows, QString *error, bool *stale);
    bool writeInserts(const QVector<int> &rows, QString *error, QVariantList *madeIds);
    // After a write found a row changed elsewhere (and was rolled back): which of `rows` it was.
    QVector<int> staleRows(const QVector<int> &rows, QString *error) const;
    // The result of a write of `rows` that failed (`stale`: a row was changed elsewhere).
    WriteResult failedWrite(const QVector<int> &rows, bool stale, QString error) const;
    ColumnKind paramKind(int column) const;

    QString m_table;
    QSqlRecord m_record;          // the columns, from the first load
    QStringList m_columns;
    QVector<QVariant> m_cells;    // the stored rows as loaded (or written in place), one after another
    int m_idColumn = -1;
    int m_versionColumn = -1;
    sql::Where m_where;
    int m_sortColumn = 0;
    QSet<qint64> m_removed;  // ids of stored rows marked for deletion
    QString m_selectError;
    mutable int m_rowCount = -1;  // -1: count again
    int m_reshaping = 0;          // row-set changes begun and not ended
};
