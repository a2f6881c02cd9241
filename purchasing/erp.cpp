/*
 * A stock report per goods item. The constructor fills the category and goods filters and hands
 * the date edits and grid to ReportWindow, whose runReport and exportGrid the two buttons call.
 * statement() overrides ReportWindow's query and joins food_info to one grouped subquery per
 * movement table. joined_statement() yields the same eight columns from six subqueries. read_row
 * copies each result row into the grid's cells. In both, purchases and gains/losses add to stock
 * and sales subtract from it.
 */
#include "common/goods_list.h"
#include "grids/grid.h"
#include "purchasing/erp.h"
#include "ui_erp.h"

#include "common/idname.h"
#include "sql/backend.h"

#include <QSqlQuery>

namespace {

// Per movement table t2..t4: `total` up to the last day that counts, and
// `period` from the start day on; the opening is what came before.
const char *const kQuantities =
    "coalesce(t2.total-t2.period,0)-coalesce(t3.total-t3.period,0)+coalesce(t4.total-t4.period,0),"
    "coalesce(t2.period,0),coalesce(t3.period,0),coalesce(t4.period,0),"
    "coalesce(t2.total,0)-coalesce(t3.total,0)+coalesce(t4.total,0)";

} // namespace

erp::erp(QWidget *parent)
    : ReportWindow({QStringLiteral("商品统计"), QStringLiteral("商品统计"),
                    {{QStringLiteral("商品编码"), 80, ReportModel::Kind::Number, 0},
                     {QStringLiteral("商品名称"), 200, ReportModel::Kind::Text, 0},
                     {QStringLiteral("单位"), 50, ReportModel::Kind::Text, 0},
                     {QStringLiteral("期初数量"), 80, ReportModel::Kind::Number, 4},
                     {QStringLiteral("本期采购"), 80, ReportModel::Kind::Number, 4},
                     {QStringLiteral("本期销售"), 80, ReportModel::Kind::Number, 4},
                     {QStringLiteral("本期盈亏"), 80, ReportModel::Kind::Number, 4},
                     {QStringLiteral("期末数量"), 80, ReportModel::Kind::Number, 4}}},
                   parent),
      ui(new Ui::erp)
{
    ui->setupUi(this);
    // Each category once, in order, as the choices of the category filter.
    fillFilter(ui->comboBox, QStringLiteral("select category from food_info group by category order by category"),
                false);
    grid::fill_choices(ui->comboBox_2, goods_list::names(), true);
    // From here on the report reads its range from these two date edits and shows its rows in this
    // grid.
    setUpWindow(ui->dateEdit, ui->dateEdit_2, ui->tableWidget, nullptr);
}

erp::~erp()
{
    delete ui;
}

// Both statements use these conditions on the outer food_info alias t1, so a goods item with no
// movement still shows as a row of zeros.
sql::Where erp::filters() const
{
    sql::Where where;
    textFilter(where, QStringLiteral("t1.category"), ui->comboBox);
    codeFilter(where, QStringLiteral("t1.food_id"), ui->comboBox_2);
    return where;
}

ReportWindow::Statement erp::statement() const
{
    // Worked case: with start on day 10 and end on day 20, last is day 20, the period covers days
    // 10 to 20 and the opening covers up to day 9. With start on day 10 and end on day 5, last is
    // day 9: nothing reaches the period, so the closing equals the opening. qMax compares the two
    // texts, and for same-width ISO dates that order is the calendar's.
    const QString start = fromText();
    // Rows after both the day before the start and the end count nowhere;
    // up to that day, a row from the start day on is in the period (none
    // is when the start lies after the end).
    const QString last = qMax(toText(), ui->dateEdit->date().addDays(-1).toString(Qt::ISODate));
    // Only the goods filter goes into the subqueries, bound on the movement table's own food_id;
    // the category filter applies once, in the outer query.
    sql::Where goods;
    codeFilter(goods, QStringLiteral("food_id"), ui->comboBox_2);
    // One pass per table, summed as floating-point numbers: PostgreSQL adds
    // those several times faster than decimals, and the figures are shown
    // with four decimals.
    const QString quantity = QStringLiteral("cast(quantity as %1)").arg(Backend::of().floatType());
    // The values must follow the order in which the placeholders appear in the statement's text.
    QVariantList values;
    QStringList parts;
    for (const char *table : {"purchar", "sell", "inventory"}) {
        // %3 appears twice and both are replaced, so the total and the period sum the same cast
        // quantity.
        parts << QStringLiteral("(select food_id,sum(%3) as total,sum(case when date>=? then %3 else 0 end) as period "
                                "from %1 where date<=?%2 group by food_id)")
                     .arg(QLatin1String(table), goods.sql(QStringLiteral("and")), quantity);
        // Per table, start binds the period's date>=? (it comes first in the text), last binds
        // date<=?, and then come the goods values.
        values << start << last << goods.values();
    }
    // The outer filter's placeholders follow all three joined subqueries in the text, so its
    // values come last.
    const sql::Where where = filters();
    values << where.values();
    // t2 is purchar, t3 sell and t4 inventory. Example: purchases 10 in all with 4 in the period,
    // sales 3 with 1 in the period, no gains: opening (10-4)-(3-1)=4, closing 10-3=7, which is
    // 4+4-1+0.
    return {QStringLiteral("select t1.food_id,t1.food_name,t1.unit,%1 from food_info t1 "
                           "left join %2 t2 on t2.food_id=t1.food_id left join %3 t3 on t3.food_id=t1.food_id "
                           "left join %4 t4 on t4.food_id=t1.food_id%5 order by t1.food_id")
                .arg(QLatin1String(kQuantities), parts.at(0), parts.at(1), parts.at(2), where.sql()),
            values};
}

ReportWindow::Statement erp::joined_statement() const
{
    const QString start = fromText();
    const QString end = toText();
    const sql::Where where = filters();
    // Three starts for the opening subqueries' date<?, then a start and end pair for each of the
    // three between ranges, in text order.
    QVariantList values{start, start, start, start, end, start, end, start, end};
    values << where.values();
    return {QStringLiteral(
                "select t1.food_id,t1.food_name,t1.unit,"
                "coalesce(t2.quantity,0)-coalesce(t3.quantity,0)+coalesce(t4.quantity,0),"
                "coalesce(t5.quantity,0),coalesce(t6.quantity,0),coalesce(t7.quantity,0),"
                "coalesce(t2.quantity,0)-coalesce(t3.quantity,0)+coalesce(t4.quantity,0)"
                "+coalesce(t5.quantity,0)-coalesce(t6.quantity,0)+coalesce(t7.quantity,0) from food_info t1 "
                "left join (select food_id,sum(quantity) as quantity from purchar where date<? group by food_id) t2 "
                "on t1.food_id=t2.food_id "
                "left join (select food_id,sum(quantity) as quantity from sell where date<? group by food_id) t3 "
                "on t1.food_id=t3.food_id "
                "left join (select food_id,sum(quantity) as quantity from inventory where date<? group by food_id) t4 "
                "on t1.food_id=t4.food_id "
                "left join (select food_id,sum(quantity) as quantity from purchar where date between ? and ? "
                "group by food_id) t5 on t1.food_id=t5.food_id "
                "left join (select food_id,sum(quantity) as quantity from sell where date between ? and ? "
                "group by food_id) t6 on t1.food_id=t6.food_id "
                "left join (select food_id,sum(quantity) as quantity from inventory where date between ? and ? "
                "group by food_id) t7 on t1.food_id=t7.food_id%1 order by t1.food_id")
                .arg(where.sql()),
            values};
}

void erp::read_row(const QSqlQuery &q, QVariant *cells)
{
    // The eight select columns map to the eight grid columns in the constructor's order.
    for (int c = 0; c < 8; ++c)
        cells[c] = q.value(c);
}

void erp::on_pushButton_clicked()
{
    runReport();
}

void erp::on_pushButton_2_clicked()
{
    exportGrid();
}
