/*
 * Delivery-note print form. It reads the note's lines with t1.remarks as the remark column and
 * lays them out as one ruled table.
 */
#include "sales/printdb1.h"

printdb1::printdb1(QWidget *parent, const print::Job &job)
    : PrintForm(parent, QStringLiteral("printdb1"), job,
                document_lines_query(party_side::customers, QStringLiteral("t1.remarks")), {job.number})
{
    makeLines(table_lines());
}

print::Sheet printdb1::sheet() const
{
    return tableSheet(QStringLiteral("送货清单"), QStringLiteral("购货单位:%1"), QStringLiteral("送货单位:%1"),
                      QStringLiteral("实收数"), QStringLiteral("送货员:"));
}
