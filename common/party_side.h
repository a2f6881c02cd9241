#pragma once
// The two sides a document is about: customers (delivery notes, receipts,
// receivables) and suppliers (purchase orders, payments, payables). The names
// of each side's tables and columns, for the code that serves both sides.
#include <QString>

struct PartySide {
    QString table;               // the parties: customer, supplier
    QString idColumn;            // their code, also the party column of the side's documents and quotes
    QString nameColumn;          // customer_name, supplier_name
    QString documentTable;       // the document lines: sell, purchar
    QString numberColumn;        // their document number: sell_no, purchar_no
    QString numberPrefix;        // a document number's first letters: shd, cgd
    QString paidTable;           // the documents written off: sell_ispay, purchar_ispay
    QString priceTable;          // the parties' quotes: customer_price, purchar_price
    QString defaultPriceColumn;  // the goods' own price of the side (in food_info)

    // The statement of the parties as id-name texts, in code order.
    QString listQuery() const;
};

namespace party_side {

extern const PartySide customers;
extern const PartySide suppliers;

} // namespace party_side
