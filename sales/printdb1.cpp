#include "sales/printdb1.h"

QString delivery_lines_query(const QString &lastColumn)
{
    return QStringLiteral("select t1.food_id,t2.food_name,t1.quantity,t1.quantity,t2.unit,t1.price,"
                          "t1.quantity*t1.price,%1 from sell t1 left join food_info t2 "
                          "on t1.food_id=t2.food_id where t1.sell_no=? order by t1.id")
        .arg(lastColumn);
}

printdb1::printdb1(QWidget *parent, const print::Job &job)
    : PrintForm(parent, QStringLiteral("printdb1"), job, delivery_lines_query(QStringLiteral("t1.remarks")),
                {job.number})
{
    makeLines(table_lines());
}

print::Sheet printdb1::sheet() const
{
    return tableSheet(QStringLiteral("送货清单"), QStringLiteral("购货单位:%1"), QStringLiteral("送货单位:%1"),
                      QStringLiteral("实收数"), QStringLiteral("送货员:"));
}
