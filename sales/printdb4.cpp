#include "sales/printdb4.h"
#include "sales/printdb1.h"

#include "core/globals.h"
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
    : PrintForm(parent, QStringLiteral("printdb4"), delivery_lines_query(QStringLiteral("''")), {g_print_no})
{
    makeLines(&noteLine);
}

print::Sheet printdb4::sheet() const
{
    print::Sheet s = jobSheet(QStringLiteral("送货清单"), QStringLiteral("购货单位:%1"), QStringLiteral("送货单位:%1"));
    s.columns = {{QStringLiteral("编号"), 50}, {QStringLiteral("品名（规格）"), 120}, {QStringLiteral("配送数"), 50},
                 {QStringLiteral("单位"), 30}, {QStringLiteral("单价"), 50},          {QStringLiteral("金额"), 58}};
    s.serial = false;
    s.halves = 2;
    s.halfGap = 5;
    s.signatures = {{300, QStringLiteral("送货人:")}, {430, QStringLiteral("验货人:")}, {560, QStringLiteral("司务长:")}};
    return s;
}
