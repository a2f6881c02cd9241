#pragma once
// The comma-separated export of a window's grid or model: the lines it
// writes, the file written whole in the locale's encoding, and the export as
// the windows run it (save dialog, busy cursor, progress).
#include "csv/format.h"

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QProgressBar;
class QTableWidget;
class QWidget;

namespace csv {

// A model that gives the texts of its cells for an export more cheaply than
// through data() (a table model over thousands of rows, whose data() looks
// each cell up again): the export reads them so.
class ExportTexts {
public:
    virtual ~ExportTexts() = default;
    // What data(index(row, column), Qt::DisplayRole).toString() gives.
    virtual QString exportText(int row, int column) const = 0;
};

// Which rows and columns an export writes.
enum class ExportVariant {
    Base,           // every row, every column but the last (the "选择" tick column)
    AllColumns,     // every row, every column
    AllButLastRow,  // every row but the last (a total row), every column
};

// A grid is exported through its model, a table widget's as any other: the
// header from the horizontal header, the cells in display role (a check box
// has no text), every row fetched first.

// The header labels an export of this grid writes on its first line.
QStringList header_fields(const QAbstractItemModel *model, ExportVariant variant);
QStringList header_fields(const QTableWidget *grid, ExportVariant variant);

// The lines an export writes (header first), without line ends; the window's
// progress bar (may be null) follows the rows; `progress`, when given, hears
// of the rows done now and then and may stop the work (the lines are then incomplete).
QStringList model_lines(const QAbstractItemModel *model, ExportVariant variant, QProgressBar *bar = nullptr,
                        const RowsDone &progress = {});
QStringList grid_lines(const QTableWidget *grid, ExportVariant variant, const RowsDone &progress = {});
// `allColumns` false leaves out the last column (ExportVariant::Base).
QStringList model_lines(const QAbstractItemModel *model, bool allColumns, QProgressBar *bar = nullptr,
                        const RowsDone &progress = {});
// The first `columns` columns of the model (all when negative), every row.
QStringList model_column_lines(const QAbstractItemModel *model, int columns, QProgressBar *bar = nullptr,
                               const RowsDone &progress = {});

// Writes `lines` (each ended by "\n") in the locale's encoding, whole or not
// at all (write_whole_file). False when the file cannot be written, and then
// `error` (when given) says why.
bool write_lines(const QString &path, const QStringList &lines, QString *error = nullptr);

// The export of a window: save dialog ("excel file", "files(*.csv)"), then the
// file, with the busy cursor, and a progress dialog for many rows. Cancelling
// either does nothing; a file that cannot be written, even part-way, gives a
// warning and leaves an earlier file of that name as it was.
// Returns true when a file was written.
bool export_csv(QWidget *parent, const QAbstractItemModel *model, ExportVariant variant, QProgressBar *bar = nullptr);
bool export_csv(QWidget *parent, const QTableWidget *grid, ExportVariant variant);
bool export_csv(QWidget *parent, const QAbstractItemModel *model, bool allColumns, QProgressBar *bar);
// The export of a window's model (the ledgers and tracking reports): its
// first `columns` columns (all when negative), every row; the progress bar
// is hidden again when the export ends.
bool export_model_csv(QWidget *parent, const QAbstractItemModel *model, int columns, QProgressBar *bar);

} // namespace csv
