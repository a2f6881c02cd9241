#include "sales/printdb4.h"

#include "app/globals.h"
#include "common/grid.h"
#include "common/numbers.h"

static print::Line noteLine(const sql::Row &r)
{
    print::Line line;
    const QString code = grid::value_text(r.value(0));
    line.printable = !code.isEmpty();
    line.amount = r.value(6).toDouble();  // summed as read
    line.cells = QStringList{code, r.value(1).toString(), fixed2(r.value(2).toDouble()), r.value(4).toString(),
                             fixed2(r.value(5).toDouble()), fixed2(line.amount)};
    return line;
}

printdb4::printdb4(QWidget *parent)
    : PrintForm(parent, QStringLiteral("printdb4"),
                QStringLiteral("select t1.food_id,t2.food_name,t1.quantity,t1.quantity,t2.unit,t1.price,"
                               "t1.quantity*t1.price,'' from sell t1 left join food_info t2 "
                               "on t1.food_id=t2.food_id where t1.sell_no=? order by t1.id"),
                {g_print_no})
{
    makeLines(&noteLine);
}

print::Sheet printdb4::sheet() const
{
    print::Sheet s;
    s.title = QStringLiteral("送货清单");
    s.partyLabel = QStringLiteral("购货单位:%1");
    s.issuerLabel = QStringLiteral("送货单位:%1");
    s.columns = {{QStringLiteral("编号"), 50}, {QStringLiteral("品名（规格）"), 120}, {QStringLiteral("配送数"), 50},
                 {QStringLiteral("单位"), 30}, {QStringLiteral("单价"), 50},          {QStringLiteral("金额"), 58}};
    s.serial = false;
    s.halves = 2;
    s.halfGap = 5;
    s.signatures = {{300, QStringLiteral("送货人:")}, {430, QStringLiteral("验货人:")}, {560, QStringLiteral("司务长:")}};
    s.rows = m_rowsPerPage;
    s.extent = m_extent;
    return s;
}
