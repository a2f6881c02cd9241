#pragma once
// The imports of the importing windows by name, so that a table of test
// cases can go through all of them: each name stands for the spec its window
// hands to the import (customer, goods, the two price lists, receivables),
// and the import's functions take the name in place of the spec.
#include "csv/import.h"

namespace csv {

enum class ImportVariant {
    Customer,       // customer::import_spec()
    Goods,          // goods::import_spec()
    CustomerPrice,  // customer_price::import_spec()
    SupplierPrice,  // purchar_price::import_spec()
    Ledger,         // receivable::import_spec()
};

// The spec the window of `variant` imports with.
ImportSpec import_target(ImportVariant variant);

// The lines of a file of `rows` good records of `variant`, codes from
// `firstCode` on (a price list's goods codes; its parties are 1 to 7), each
// ended by a line break; line `at` (1 = first) is `line` instead, when given.
QByteArray import_lines(ImportVariant variant, int rows, int firstCode = 1, int at = 0, const QByteArray &line = {});

bool import_values(ImportVariant variant, const QStringList &fields, sql::Row *values, QString *problem = nullptr);
ImportResult import_file(const QString &path, ImportVariant variant, const QStringList &header = {},
                         const RowsDone &progress = {});
bool import_csv(QWidget *parent, ImportVariant variant, const QStringList &header = {},
                const std::function<bool()> &allowed = {});

} // namespace csv
