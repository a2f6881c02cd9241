#include "sales/printdb1.h"

#include "core/globals.h"
#include "common/numbers.h"
#include "common/grid.h"

static print::Line noteLine(const sql::Row &r)
{
    print::Line line;
    const QString code = grid::value_text(r.value(0));
    line.printable = !code.isEmpty();
    const double amount = r.value(6).toDouble();
    line.cells = QStringList{code,
                             r.value(1).toString(),
                             fixed2(r.value(2).toDouble()),
                             fixed2(r.value(3).toDouble()),
                             r.value(4).toString(),
                             fixed2(r.value(5).toDouble()),
                             fixed2(amount),
                             r.value(7).toString()};
    line.amount = shown2(amount);  // each line counts as printed, with two decimals
    return line;
}

QString delivery_lines_query(const QString &lastColumn)
{
    return QStringLiteral("select t1.food_id,t2.food_name,t1.quantity,t1.quantity,t2.unit,t1.price,"
                          "t1.quantity*t1.price,%1 from sell t1 left join food_info t2 "
                          "on t1.food_id=t2.food_id where t1.sell_no=? order by t1.id")
        .arg(lastColumn);
}

printdb1::printdb1(QWidget *parent)
    : PrintForm(parent, QStringLiteral("printdb1"), delivery_lines_query(QStringLiteral("t1.remarks")), {g_print_no})
{
    makeLines(&noteLine);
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
