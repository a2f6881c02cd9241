#pragma once
// The import of a comma-separated file into the database, all records or
// none. Each importing window hands over what it imports as an ImportSpec:
// the table, and for every column the field it is read from and how.
#include "csv/format.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

namespace csv {

// How a field of a record becomes the value of its column.
enum class ImportField {
    Code,          // a whole number above 0; needed
    Name,          // trimmed, without "'" and "-"; needed
    Text,          // trimmed; needed
    OptionalText,  // trimmed; may be empty
    AsWritten,     // as written, carriage returns taken out; may be empty
    Number,        // read as typed numbers are read (the number reader); needed
    NumberOrZero,  // the same; an empty field is 0
    Date,          // read as the ledger's date cells read dates, stored as yyyy-MM-dd; needed
    User,          // no field: the name of the user logged in
};

// One column an import fills.
struct ImportColumn {
    QString name;        // in the table
    int field = -1;      // the record's field it is read from (0 = first)
    ImportField kind = ImportField::OptionalText;
    QString what = {};   // the field as the refusals name it
    // The values the column takes, when it takes listed ones only: a select
    // whose first column lists them. An empty value is refused as missing,
    // another one not listed with `notListed` ("%1" the value).
    QString choices = {};
    QString notListed = {};
};

// What a window imports: the table, its columns in the insert's order.
struct ImportSpec {
    QString table;
    QVector<ImportColumn> columns;
    int batch = 100;          // rows per insert statement
    bool uniqueCode = false;  // the first column is a code no two rows share, in the file or in the table
    QString title = QStringLiteral("导入提示");  // of the messages saying why nothing was imported
    bool needsRight = false;  // refused unless an `allowed` says yes
};

// The values one record inserts, in the spec's column order; false when the
// record is bad (any field holding a NUL character, a code that is not a whole
// number above 0, a needed field that is empty or missing, a number that is
// not one, a date that is not a date), and then `problem` (when given) says
// what is wrong with the first column at fault (for a number, the number
// reader's reason). Listed choices are not looked at here (import_file does).
bool import_values(const ImportSpec &spec, const QStringList &fields, sql::Row *values, QString *problem = nullptr);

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
        Unsettled,     // the commit's answer was lost and the server cannot tell yet: `error`
    } status = Imported;
    static constexpr int kNamedLines = 10;
    int rows = 0;             // rows inserted
    QVector<int> badLines;    // lines of the first kNamedLines bad records, in file order
    int badCount = 0;         // bad records in all
    QString problem;          // what is wrong with the first bad record
    int line = 0;             // the line a refusal names
    int otherLine = 0;        // the earlier line holding the same code
    QVariant code;            // the code repeated or existing
    QString error;            // database error when Failed
};

// Reads `path` and inserts every record in one transaction, or nothing when
// the file cannot be read or decoded, a quote never closes, it holds no
// record, a record is bad (import_values, a value not among its column's
// choices, or a record longer than kLongestRecord characters), a code is
// there twice or exists already (`uniqueCode`), or the database refuses a
// row. The file is read as it is needed, a block at a time, and the rows go
// to the database a batch at a time, so the memory an import takes does not
// grow with the file: it is read once to check every line, then again to
// insert (checking each batch's codes against the table, where the batches
// before it are too). `progress`, when given, hears of the rows inserted
// about every kProgressStep rows, the last time before the commit; when it
// returns false the import stops and nothing is imported (Cancelled, as
// when the user stopped it while it waited on the server).
// With `save`, an import whose outcome was not known is settled first, and
// one whose outcome cannot be learnt stays unsettled with `save`.
ImportResult import_file(const QString &path, const ImportSpec &spec, const QStringList &header = {},
                         const RowsDone &progress = {}, sql::Save *save = nullptr);

// The import of a window: open dialog ("打开文件", ".", "files(*.csv)"), then
// import_file with the busy cursor and, for many rows, a progress dialog that
// can cancel it (the action's one busy dialog: its waits on the server show
// it too), then "导入成功！" or a message titled `spec.title` saying why
// nothing was imported. `header` is the window's own export header (skipped
// when met). `allowed`, when given, is asked first and a refusal shows
// "无此权限"; a spec that `needsRight` is refused without one. Returns true
// when imported.
bool import_csv(QWidget *parent, const ImportSpec &spec, const QStringList &header = {},
                const std::function<bool()> &allowed = {});

} // namespace csv
