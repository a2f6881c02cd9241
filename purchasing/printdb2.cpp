/*
 * Purchase-order print form: the constructor reads the lines of the job's order, by its number and
 * with their remarks, and sheet gives the captions of the printed table.
 */
#include "purchasing/printdb2.h"

printdb2::printdb2(QWidget *parent, const print::Job &job)
    : PrintForm(parent, QStringLiteral("printdb2"), job,
                document_lines_query(party_side::suppliers, QStringLiteral("t1.remarks")), {job.number})
{
    makeLines(table_lines());
}

print::Sheet printdb2::sheet() const
{
    return tableSheet(QStringLiteral("采购清单"), QStringLiteral("供货单位:%1"), QStringLiteral("采购单位:%1"),
                      QStringLiteral("采购数"), QStringLiteral("采购员:"));
}
