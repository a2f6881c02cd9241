#include "purchasing/printdb2.h"

QString order_lines_query()
{
    return QStringLiteral("select t1.food_id,t2.food_name,t1.quantity,t1.quantity,t2.unit,t1.price,"
                          "t1.quantity*t1.price,t1.remarks from purchar t1 left join food_info t2 "
                          "on t1.food_id=t2.food_id where t1.purchar_no=? order by t1.id");
}

printdb2::printdb2(QWidget *parent, const print::Job &job)
    : PrintForm(parent, QStringLiteral("printdb2"), job, order_lines_query(), {job.number})
{
    makeLines(table_lines());
}

print::Sheet printdb2::sheet() const
{
    return tableSheet(QStringLiteral("采购清单"), QStringLiteral("供货单位:%1"), QStringLiteral("采购单位:%1"),
                      QStringLiteral("采购数"), QStringLiteral("采购员:"));
}
