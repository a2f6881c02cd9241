/*
 * Gross-profit report window: it lists the sales lines of the chosen dates, filtered by customer,
 * goods, goods category and customer area, each with the cost price of its day and its margin.
 * statement builds the query and its bound values. begin_rows clears the income and cost totals
 * that read_row adds to row by row, so it must run before the rows of each run. totalsText shows
 * those totals under the grid.
 */
#include "common/goods_list.h"
#include "grids/grid.h"
#include "purchasing/profit.h"
#include "ui_profit.h"

#include "common/idname.h"
#include "common/numbers.h"
#include "common/party_side.h"
#include "purchasing/day_price.h"

#include <QSqlQuery>

profit::profit(QWidget *parent)
    : ReportWindow({QStringLiteral("毛利查询"), QStringLiteral("毛利统计"),
                    {{QStringLiteral("日期"), 100, ReportModel::Kind::Date, 0},
                     {QStringLiteral("客户名称"), 200, ReportModel::Kind::Text, 0},
                     {QStringLiteral("商品编码"), 100, ReportModel::Kind::Number, 0},
                     {QStringLiteral("商品名称"), 200, ReportModel::Kind::Text, 0},
                     {QStringLiteral("单位"), 50, ReportModel::Kind::Text, 0},
                     {QStringLiteral("销售数量"), 80, ReportModel::Kind::Number, 2},
                     {QStringLiteral("销售单价"), 80, ReportModel::Kind::Number, 2},
                     {QStringLiteral("成本单价"), 80, ReportModel::Kind::Number, 2},
                     {QStringLiteral("毛利率"), 80, ReportModel::Kind::Number, 2}}},
                   parent),
      ui(new Ui::profit)
{
    ui->setupUi(this);
    // The four combo boxes feed statement: comboBox the customer, comboBox_2 the goods, comboBox_3
    // the goods category and comboBox_4 the customer area.
    fillFilter(ui->comboBox, party_side::customers.listQuery(), true);
    grid::fill_choices(ui->comboBox_2, goods_list::names(), true);
    fillFilter(ui->comboBox_3, QStringLiteral("select category from food_info group by category order by category"),
                false);
    fillFilter(ui->comboBox_4, QStringLiteral("select area from customer group by area order by area"), false);
    setUpWindow(ui->dateEdit, ui->dateEdit_2, ui->tableWidget, ui->label_5);
}

profit::~profit()
{
    delete ui;
}

ReportWindow::Statement profit::statement() const
{
    const QString start = fromText();
    const QString end = toText();
    // The day averages of the report's range only, of the chosen goods only.
    sql::Where purchases;
    // Only date and goods limit the averages subquery; the customer, category and area filters go
    // into the outer query alone.
    purchases.add(QStringLiteral("date between ? and ?"), {start, end});
    codeFilter(purchases, QStringLiteral("food_id"), ui->comboBox_2);
    sql::Where where;
    where.add(QStringLiteral("t1.date between ? and ?"), {start, end});
    codeFilter(where, QStringLiteral("t1.customer_id"), ui->comboBox);
    codeFilter(where, QStringLiteral("t1.food_id"), ui->comboBox_2);
    textFilter(where, QStringLiteral("t4.category"), ui->comboBox_3);
    textFilter(where, QStringLiteral("t5.area"), ui->comboBox_4);
    // The range's lines come goods by goods from the goods index, which
    // carries every column read here (db/schema), so no row is looked up.
    const QString text =
        QStringLiteral("select t1.date,%1,t1.food_id,t4.food_name,t4.unit,t1.quantity,t1.price,%2 from sell t1 "
                       "left join %3 t3 on t3.date=t1.date and t3.food_id=t1.food_id "
                       "left join food_info t4 on t4.food_id=t1.food_id "
                       "left join customer t5 on t5.customer_id=t1.customer_id%4 "
                       "order by t1.food_id,t1.customer_id,t1.date")
            .arg(idname::sql(QStringLiteral("t1.customer_id"), QStringLiteral("t5.customer_name")),
                 day_price::price(QStringLiteral("t3"), QStringLiteral("t4")),
                 day_price::averages(purchases.sql(QString()).trimmed()), where.sql());
    // The averages subquery stands before the WHERE clause in the text, so its bound values must
    // come first: with no filter chosen the values are start, end, start, end.
    return {text, purchases.values() + where.values()};
}

void profit::begin_rows()
{
    m_income = 0;
    m_cost = 0;
}

void profit::read_row(const QSqlQuery &q, QVariant *cells)
{
    for (int c = 0; c < 5; ++c)
        cells[c] = q.value(c);
    // Every figure as shown: two decimals.
    const double quantity = shown2(q.value(5).toDouble());
    const double sale = shown2(q.value(6).toDouble());
    const double cost = shown2(q.value(7).toDouble());
    cells[5] = quantity;
    cells[6] = sale;
    cells[7] = cost;
    // The margin is taken on the rounded prices, and is 0 for a zero sale price rather than a
    // division by zero: a sale of 10.00 at a cost of 8.00 gives 0.20.
    cells[8] = sale != 0 ? shown2((sale - cost) / sale) : 0.0;
    // Each line's amounts are rounded before summing: quantity 3 at sale 10.00 and cost 8.00 adds
    // 30.00 to income and 24.00 to cost.
    m_income += shown2(sale * quantity);
    m_cost += shown2(cost * quantity);
}

QString profit::totalsText() const
{
    // The total ratio comes from the summed amounts, not from an average of row ratios: income
    // 30.00 and cost 24.00 give a profit of 6.00 and a ratio of 0.20; zero income gives 0.
    const double ratio = m_income != 0 ? (m_income - m_cost) / m_income : 0.0;
    return QStringLiteral("      收入%1元，成本%2元，毛利%3元，毛利率%4")
        .arg(fixed2(m_income), fixed2(m_cost), fixed2(m_income - m_cost), fixed2(ratio));
}

void profit::on_pushButton_clicked()
{
    runReport();
}

void profit::on_pushButton_2_clicked()
{
    exportGrid();
}
