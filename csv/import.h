#pragma once
// The import of a comma-separated file into the database, all records or none.
#include "csv/format.h"
#include "core/sqlutil.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

namespace csv {

// What an import inserts into.
enum class ImportVariant {
    Customer,       // customer: code, name, short name, area
    Goods,          // food_info: code, name, unit, selling price, purchase price, category
    CustomerPrice,  // customer_price: fields 0 (party), 2 (goods), 5 (price), 6 (remarks)
    SupplierPrice,  // purchar_price: the same fields
    Ledger,         // receivable: begin, end, company (a customer), money, kind (a ledger kind) (+ the user)
};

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
