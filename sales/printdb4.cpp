#include "sales/printdb4.h"

namespace {

using K = LineMap::Kind;

// code, name, delivered, unit, price, amount; amounts summed as shown, so
// the printed lines add up to the page total.
const LineMap kNoteLines{{{0, K::Text}, {1, K::Text}, {2, K::Money}, {4, K::Text}, {5, K::Money}, {6, K::Money}},
                         0,
                         6};

} // namespace

printdb4::printdb4(QWidget *parent, const print::Job &job)
    : PrintForm(parent, QStringLiteral("printdb4"), job,
                document_lines_query(party_side::customers, QStringLiteral("''")), {job.number})
{
    makeLines(kNoteLines);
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
