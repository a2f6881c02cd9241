#pragma once
// Comma-separated export of a window's grid or model, and the per-window
// import into the database.
#include <QString>
#include <QStringList>
#include <QVector>

class QAbstractItemModel;
class QProgressBar;
class QTableWidget;
class QWidget;

namespace csv {

// Which rows and columns an export writes.
enum class ExportVariant {
    Base,           // every row, every column but the last (the "选择" tick column)
    AllColumns,     // every row, every column
    AllButLastRow,  // every row but the last (a total row), every column
};

// A field as written: quoted as RFC 4180 does when it holds ",", a quote or a
// line break, unchanged otherwise.
QString quote_field(const QString &text);
// One line of fields joined by "," (no line end).
QString join_line(const QStringList &fields);
// Splits one line into fields, reading quoted fields written by quote_field.
QStringList split_line(const QString &line);

// The lines an export writes for a grid (header first), without line ends.
QStringList grid_lines(const QTableWidget *grid, ExportVariant variant);
// The lines an export writes for a model: header from the model's horizontal
// header, cells in display role; `allColumns` false leaves out the last column.
QStringList model_lines(const QAbstractItemModel *model, bool allColumns, QProgressBar *bar = nullptr);

// Writes `lines` (each ended by "\n") in the locale's encoding. False when the
// file cannot be written.
bool write_lines(const QString &path, const QStringList &lines);

// The export of a window: save dialog ("excel file", "files(*.csv)"), then the
// file. Cancelling does nothing; a file that cannot be written gives a warning.
// Returns true when a file was written.
bool export_csv(QWidget *parent, const QTableWidget *grid, ExportVariant variant);
// The model variants, with the window's progress bar (may be null).
bool export_csv(QWidget *parent, const QAbstractItemModel *model, bool allColumns, QProgressBar *bar);

} // namespace csv
