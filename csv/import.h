#pragma once
// Comma-separated export of a window's grid or model, and the per-window
// import into the database.
#include "core/sqlutil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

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

// Progress of an export or import: `done` of `total` rows; returning false
// stops the work (an export then writes nothing, an import imports nothing).
using RowsDone = std::function<bool(int done, int total)>;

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

// ---- Import ----------------------------------------------------------------

// What an import inserts into.
enum class ImportVariant {
    Customer,       // customer: code, name, short name, area
    Goods,          // food_info: code, name, unit, selling price, purchase price, category
    CustomerPrice,  // customer_price: fields 0 (party), 2 (goods), 5 (price), 6 (remarks)
    SupplierPrice,  // purchar_price: the same fields
    Ledger,         // receivable: begin, end, company (a customer), money, kind (a ledger kind) (+ the user)
};

// One record of a file: the line it starts on (1 = first) and its fields.
struct Record {
    int line = 0;
    QStringList fields;
};

// The text of an import file, whatever it was written in: without a UTF-8
// byte-order mark; UTF-8 when the bytes are valid UTF-8; else in the locale's
// encoding when they are valid there, else as GB18030 (files made on Chinese
// Windows). Bytes that are mostly valid UTF-8 but hold a few bad ones are a
// damaged UTF-8 file, not GB18030: then, and for bytes that are text in none
// of these, the text is empty and `badLine` (when given) gets the line of the
// first bad byte (1 = first); otherwise `badLine` gets 0.
QString decode(const QByteArray &bytes, int *badLine = nullptr);

// The records of a text. Lines end in "\n" or "\r\n"; a quoted field may span
// lines; blank lines are skipped, and so are lines of blank fields only
// (",,,": the empty rows spreadsheets write) and any line whose fields equal
// `header`; a final line without a line break is a record too. A quote that
// never closes is read as a plain character and `openQuoteLine` (when given)
// gets the line it opened on (0 when every quote closes).
QVector<Record> records(const QString &text, const QStringList &header = {}, int *openQuoteLine = nullptr);

// Table, columns and batch size of a variant's insert; `codeColumn` is the
// first column when its values must be unique in the table (customer and
// goods codes), empty otherwise.
struct ImportTarget {
    QString table;
    QStringList columns;
    int batch;
    QString codeColumn;
};
ImportTarget import_target(ImportVariant variant);

// The values one record inserts, in the target's column order; false when the
// record is bad (a code that is not a whole number above 0, a field the
// record needs that is empty or missing, a price or amount that is not a
// number, a ledger date that is not a date), and then `problem` (when given)
// says what is wrong (for a number, the number reader's reason).
bool import_values(ImportVariant variant, const QStringList &fields, sql::Row *values, QString *problem = nullptr);

struct ImportResult {
    enum Status {
        Imported,
        Unreadable,    // the file cannot be read
        BadEncoding,   // `line` holds the first byte that is no text (a damaged UTF-8 file)
        OpenQuote,     // the quote opened on `line` never closes
        NoRecords,     // nothing to import
        BadRecords,    // `badLines` are bad; `problem` says what is wrong with the first
        RepeatedCode,  // the code of `line` is the code of `otherLine` already
        ExistingCode,  // the code of `line` exists in the table
        Failed,        // the database refused: `error`
        Cancelled,     // the progress was told to stop
    } status = Imported;
    int rows = 0;             // rows inserted
    QVector<int> badLines;    // lines of the bad records, in file order
    QString problem;          // what is wrong with the first bad record
    int line = 0;             // the line a refusal names
    int otherLine = 0;        // the earlier line holding the same code
    QVariant code;            // the code repeated or existing
    QString error;            // database error when Failed
};

// Reads `path` and inserts every record in one transaction, or nothing when
// the file cannot be read or decoded, a quote never closes, it holds no
// record, a record is bad, a code is there twice or exists already (customers
// and goods), or the database refuses a row. A ledger record is bad also
// when its company is no customer's id-name text or its kind no ledger kind.
// `progress`, when given, hears of the rows inserted every kProgressStep rows
// and once more before the commit; when it returns false the import stops
// and nothing is imported.
ImportResult import_file(const QString &path, ImportVariant variant, const QStringList &header = {},
                         const RowsDone &progress = {});

// The import of a window: open dialog ("打开文件", ".", "files(*.csv)"), then
// import_file with the busy cursor and, for many rows, a progress dialog that
// can cancel it, then "导入成功！" or a message saying why nothing was imported
// (titled "错误提示" for the ledger, "导入提示" for the others).
// `header` is the window's own export header (skipped when met). `allowed`,
// when given, is asked first and a refusal shows "无此权限"; the Ledger
// variant requires it (without one it is refused). Returns true when imported.
bool import_csv(QWidget *parent, ImportVariant variant, const QStringList &header = {},
                const std::function<bool()> &allowed = {});

} // namespace csv
