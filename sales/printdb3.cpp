#include "sales/printdb3.h"

#include "sql/backend.h"
#include "process/process.h"

QString extras_lines_query()
{
    // The extra quantity ispay is added to the quantity. coalesce turns a null ispay into 0,
    // because null would otherwise make the whole sum null.
    const QString quantity = QStringLiteral("t1.quantity+coalesce(t1.ispay,0)");
    // Example: quantity 10, ispay 2, price 3, price_add 0.5 print as quantity 12, price 3.5,
    // amount 12×3 + 0.5×10 = 41. The extra price applies only to the base quantity.
    return QStringLiteral("select t1.food_id,t2.food_name,%1,%1,t2.unit,t1.price+coalesce(t1.price_add,0),%2,'' "
                          "from sell t1 left join food_info t2 on t1.food_id=t2.food_id where t1.sell_no=? "
                          "order by t1.id")
        .arg(quantity, Backend::of().round2(QStringLiteral("(%1)*t1.price+coalesce(t1.price_add,0)*t1.quantity")
                                                .arg(quantity)));
}

void use_letterhead(print::Job &job, const QString &letterhead)
{
    if (!letterhead.trimmed().isEmpty())
        g_company_name = letterhead;
    job.company = g_company_name;
}

printdb3::printdb3(QWidget *parent, const print::Job &job)
    : PrintForm(parent, QStringLiteral("printdb3"), job, extras_lines_query(), {job.number})
{
    makeLines(table_lines());
}

print::Sheet printdb3::sheet() const
{
    return tableSheet(QStringLiteral("送货清单"), QStringLiteral("购货单位:%1"), QStringLiteral("送货单位:%1"),
                      QStringLiteral("实收数"), QStringLiteral("送货员:"));
}
