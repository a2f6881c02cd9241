#include "sales/printdb1.h"

namespace {

using K = LineMap::Kind;

// code, name, ordered, received, unit, price, amount, remarks; each line
// counts in the page total as printed, with two decimals.
const LineMap kNoteLines{{{0, K::Text}, {1, K::Text}, {2, K::Money}, {3, K::Money}, {4, K::Text}, {5, K::Money},
                          {6, K::Money}, {7, K::Text}},
                         0,
                         6,
                         true};

} // namespace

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
    makeLines(kNoteLines);
}

print::Sheet printdb1::sheet() const
{
    print::Sheet s = jobSheet(QStringLiteral("送货清单"), QStringLiteral("购货单位:%1"), QStringLiteral("送货单位:%1"));
    s.columns = {{QStringLiteral("序号"), 30},  {QStringLiteral("编号"), 80},  {QStringLiteral("品名（规格）"), 220},
                 {QStringLiteral("预定数"), 60}, {QStringLiteral("实收数"), 60}, {QStringLiteral("单位"), 50},
                 {QStringLiteral("单价"), 60},   {QStringLiteral("金额"), 80},   {QStringLiteral("备注"), 80}};
    s.serial = true;
    s.halves = 1;
    s.signatures = {{400, QStringLiteral("送货员:")}, {600, QStringLiteral("收货员:")}};
    return s;
}
