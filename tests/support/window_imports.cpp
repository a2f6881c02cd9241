/*
 * Maps each ImportVariant to the ImportSpec its window uses and forwards the csv import functions
 * through that spec, so a test can name an import instead of building its spec. It also builds the
 * text of sample CSV files for a variant. The forwarding overloads add only the lookup, so they
 * behave exactly as the spec-taking overloads do.
 */
#include "window_imports.h"

#include "ledger/receivable.h"
#include "masterdata/customer.h"
#include "masterdata/customer_price.h"
#include "masterdata/goods.h"
#include "masterdata/purchar_price.h"

namespace csv {

ImportSpec import_target(ImportVariant variant)
{
    switch (variant) {
    case ImportVariant::Customer:
        return customer::import_spec();
    case ImportVariant::Goods:
        return goods::import_spec();
    case ImportVariant::CustomerPrice:
        return customer_price::import_spec();
    case ImportVariant::SupplierPrice:
        return purchar_price::import_spec();
    case ImportVariant::Ledger:
        return receivable::import_spec();
    }
    // Reached only when `variant` holds a value outside the enumerators; it then yields a
    // default-constructed ImportSpec.
    return {};
}

QByteArray import_lines(ImportVariant variant, int rows, int firstCode, int at, const QByteArray &line)
{
    QByteArray bytes;
    for (int i = 1; i <= rows; ++i) {
        // Codes run from firstCode to firstCode + rows - 1; for example, rows 3 and firstCode 10
        // give 10, 11 and 12.
        const int code = firstCode + i - 1;
        QString text;
        switch (variant) {
        case ImportVariant::Customer:
            text = QStringLiteral("%1,客户%1,简称%1,华东").arg(code);
            break;
        case ImportVariant::Goods:
            text = QStringLiteral("%1,商品%1,袋,12.5,10,食品").arg(code);
            break;
        default:
            // CustomerPrice, SupplierPrice and Ledger share this line. The party code 1 + code % 7
            // cycles through 1 to 7 (code 1 gives party 2, code 7 gives party 1), and the code
            // itself goes second as the goods code.
            text = QStringLiteral("%1,客户,%2,商品,袋,8.8,备注").arg(1 + code % 7).arg(code);
            break;
        }
        // With the default at = 0, or any `at` above `rows`, no line is replaced, because i starts
        // at 1. A replaced line gets the same line break.
        bytes += (i == at ? line : text.toUtf8()) + '\n';
    }
    return bytes;
}

bool import_values(ImportVariant variant, const QStringList &fields, sql::Row *values, QString *problem)
{
    return import_values(import_target(variant), fields, values, problem);
}

ImportResult import_file(const QString &path, ImportVariant variant, const QStringList &header,
                         const RowsDone &progress)
{
    return import_file(path, import_target(variant), header, progress);
}

bool import_csv(QWidget *parent, ImportVariant variant, const QStringList &header,
                const std::function<bool()> &allowed)
{
    return import_csv(parent, import_target(variant), header, allowed);
}

} // namespace csv
