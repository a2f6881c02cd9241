/*
 * Holds the table and column names of the two sides as constants, and builds the statement that
 * lists a side's parties as id-name texts ordered by code.
 */
#include "common/party_side.h"

#include "common/idname.h"

namespace party_side {

// In the order of PartySide's members.
const PartySide customers{
    QStringLiteral("customer"),
    QStringLiteral("customer_id"),
    QStringLiteral("customer_name"),
    QStringLiteral("sell"),
    QStringLiteral("sell_no"),
    QStringLiteral("shd"),
    QStringLiteral("sell_ispay"),
    QStringLiteral("customer_price"),
    QStringLiteral("customer_price"),
};

const PartySide suppliers{
    QStringLiteral("supplier"),
    QStringLiteral("supplier_id"),
    QStringLiteral("supplier_name"),
    QStringLiteral("purchar"),
    QStringLiteral("purchar_no"),
    QStringLiteral("cgd"),
    QStringLiteral("purchar_ispay"),
    QStringLiteral("purchar_price"),
    QStringLiteral("purchar_price"),
};

} // namespace party_side

QString PartySide::listQuery() const
{
    // For customers this selects from customer, ordered by customer_id; idname::sql builds the
    // selected expression from the code and name columns.
    return QStringLiteral("select %1 from %2 order by %3").arg(idname::sql(idColumn, nameColumn), table, idColumn);
}
