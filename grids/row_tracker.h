#pragma once
// What every grid that writes its rows back shares: which rows were changed
// since the grid was filled, the row version each loaded row was read with
// (kept out of sight on the row's key cell), the check of its number cells,
// and the save that writes only new and changed rows and never over a row
// that was changed or deleted elsewhere since it was read.
#include "sql/sql.h"
#include "settling/settling.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace row_tracker {

// Where a grid keeps, on the key cell of each loaded row, the row version it
// was read with and the mark of a row edited since. A table widget keeps them
// on the key cell's item; a model over a big list (ListModel) answers them,
// and the row id as a number too (IdRole; a grid that does not answer it has
// the id read from the key cell's text).
enum Role { VersionRole = Qt::UserRole + 1, ChangedRole = Qt::UserRole + 2, IdRole = Qt::UserRole + 3 };

// A model that keeps count of its rows that are new (key 0) or marked as
// changed, as ListModel does.
class UnsavedCount {
public:
    virtual ~UnsavedCount() = default;
    virtual int unsavedRowCount() const = 0;
};

// The version a loaded row was read with, kept on the item of its key cell.
void set_version(QTableWidgetItem *keyItem, const QVariant &version);
QVariant version_of(const QTableWidgetItem *keyItem);

// Follows the edits of one grid, a table widget or a model. The key column
// holds the row id, "0" (or nothing) for a row not saved yet; an edit of one
// of the edited columns marks its row as changed. Fills mark nothing (a table
// widget's fill suspends its signals, a model's is a reset), and a refill
// forgets the marks with the rows that held them. Whether anything is unsaved
// is asked at every search keystroke: a model that keeps count of its unsaved
// rows (UnsavedCount) answers it without a visit to every row.
class RowTracker : public QObject {
    Q_OBJECT
public:
    RowTracker(QTableWidget *t, int keyColumn, const QVector<int> &editedColumns);
    RowTracker(QAbstractItemModel *model, int keyColumn, const QVector<int> &editedColumns);

    QAbstractItemModel *model() const { return m_model; }
    int keyColumn() const { return m_key; }

    QVariant id(int row) const;      // the key text; 0 for a new row
    bool isNew(int row) const;
    bool isChanged(int row) const;   // a saved row edited since it was filled
    QVariant version(int row) const;
    QVector<int> newRows() const;
    QVector<int> changedRows() const;
    // New and changed rows, top to bottom.
    QVector<int> unsavedRows() const;
    bool hasUnsaved() const;
    // The grid row showing the row `id`, -1 when none does.
    int rowOfId(const QVariant &id) const;

    // The texts of a row's edited columns.
    QStringList editedTexts(int row) const;
    // Row `row` holds, after all, what a save wrote into the row `id` with
    // `version`: it counts as stored, and as edited only when `editedSince`.
    void settleRow(int row, const QVariant &id, const QVariant &version, bool editedSince);

private:
    void itemChanged(QTableWidgetItem *item);
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);
    void mark(int row);

    QTableWidget *m_t = nullptr;  // when it follows a table widget
    QAbstractItemModel *m_model;
    int m_key;
    QVector<int> m_edited;
};

// Checks the cells of `columns` in `rows` of a grid (a table widget or a view
// over a model): each must hold a number that read_number reads. At the first
// that does not, warns under `title` with number_problem (row, column header,
// text, why), makes that cell current and returns false.
bool check_numbers(QWidget *parent, QAbstractItemView *view, const QVector<int> &rows, const QVector<int> &columns,
                   const QString &title = QStringLiteral("保存提示"));

// What one save of a grid writes into `table`.
struct Write {
    QString table;
    QStringList insertColumns;
    QVector<sql::Row> inserts;
    QStringList updateColumns;
    QVector<ColumnKind> updateKinds;  // the kind of each update column
    QVector<sql::Row> updates;    // id, version read, then the new values
    int batch = 100;
};

enum class Outcome { Written, Stale, Failed };

// Inside the caller's transaction: the inserts, then the updates of rows that
// still carry the version read. Stale when some row was changed or deleted
// elsewhere meanwhile: the caller must roll back, nothing of it may stay.
// `madeIds`, when given, gets the id of each inserted row, in order.
Outcome write(const Write &w, QString *error, const QSqlDatabase &db = sql::connection(),
              QVariantList *madeIds = nullptr);

// The grid rows one save writes (its new rows, then its changed ones, as in
// its Write) and what it writes into them, for the time when its outcome was
// not known and is learnt later: stored, each row still shown takes the id
// and version the database gave it, and counts as edited only where its
// texts were edited since.
class WrittenRows {
public:
    WrittenRows(RowTracker &tracker, const QVector<int> &newRows, const QVector<int> &changedRows);
    // Where the save puts the ids of the new rows, in order.
    QVariantList *madeIds() { return &m_made; }
    // The outcome is known: the grid shows what is stored. True when a row
    // the save wrote is still shown.
    bool settle(bool stored);

private:
    struct Row {
        QPersistentModelIndex key;
        QVariant id;       // 0 for a new row (its id is made)
        QVariant version;  // read with the row
        QStringList texts;
    };
    QPointer<RowTracker> m_tracker;
    QVector<Row> m_rows;
    QVariantList m_made;
};

// `write` in a transaction of its own: all or nothing. On Stale, `staleIds`
// gets the ids of the rows changed or deleted elsewhere (read after the
// rollback); on Failed, `error` says why. With `save`, the window's rows
// (`written`) are kept with it for a commit whose outcome cannot be learnt
// at once; a save the clerk chose not to make (save->declined) writes
// nothing (Failed, `error` empty).
Outcome save(const Write &w, QVariantList *staleIds, QString *error, sql::Save *save = nullptr,
             WrittenRows *written = nullptr);

// Deletes the rows of `idVersions` (id, version read) in one transaction,
// all or none: Stale, with `staleIds` filled, when one of them was changed or
// deleted elsewhere since it was read.
Outcome remove(const QString &table, const QVector<sql::Row> &idVersions, int batch, QVariantList *staleIds,
               QString *error);

// The rows among `idVersions` whose row is gone or carries another version.
bool find_stale(const QString &table, const QVector<sql::Row> &idVersions, int batch, QVariantList *staleIds,
                QString *error);

// The grid rows of `ids`, one per line: "第3行（10-苹果）", `label` giving
// the text in brackets (nothing when it gives an empty text).
QString name_rows(const RowTracker &tracker, const QVariantList &ids, const std::function<QString(int row)> &label);

// The warning of a save refused because of rows changed elsewhere.
QString stale_save_text(const QString &rows);
// The warning of a delete refused for the same reason.
QString stale_delete_text(const QString &rows);

} // namespace row_tracker
