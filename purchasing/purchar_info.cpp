/*
 * Purchase-details report window: it lists the purchase-order lines of the chosen dates, filtered
 * by supplier, goods, goods category and supplier category. statement builds the query and its
 * values. begin_rows clears the total that read_row adds each row's amount to, and totalsText
 * shows that total under the grid.
 */
#include "common/goods_list.h"
#include "grids/grid.h"
#include "purchasing/purchar_info.h"
#include "ui_purchar_info.h"

#include "common/idname.h"
#include "common/numbers.h"
#include "common/party_side.h"

#include <QSqlQuery>

purchar_info::purchar_info(QWidget *parent)
    : ReportWindow({QStringLiteral("采购明细"), QStringLiteral("采购明细统计"),
                    {{QStringLiteral("日期"), 100, ReportModel::Kind::Date, 0},
                     {QStringLiteral("供应商名称"), 200, ReportModel::Kind::Text, 0},
                     {QStringLiteral("商品编码"), 100, ReportModel::Kind::Number, 0},
                     {QStringLiteral("商品名称"), 200, ReportModel::Kind::Text, 0},
                     {QStringLiteral("单位"), 50, ReportModel::Kind::Text, 0},
                     {QStringLiteral("采购数量"), 80, ReportModel::Kind::Number, 2},
                     {QStringLiteral("采购单价"), 80, ReportModel::Kind::Number, 2},
                     {QStringLiteral("金额"), 80, ReportModel::Kind::Number, 2}}},
                   parent),
      ui(new Ui::purchar_info)
{
    ui->setupUi(this);
    // comboBox picks the supplier, comboBox_2 the goods, comboBox_3 the goods category and
    // comboBox_4 the supplier category, as statement reads them.
    fillFilter(ui->comboBox, party_side::suppliers.listQuery(), true);
    grid::fill_choices(ui->comboBox_2, goods_list::names(), true);
    fillFilter(ui->comboBox_3, QStringLiteral("select category from food_info group by category order by category"),
                false);
    fillFilter(ui->comboBox_4, QStringLiteral("select category from supplier group by category order by category"),
                false);
    setUpWindow(ui->dateEdit, ui->dateEdit_2, ui->tableWidget, ui->label_5);
}

purchar_info::~purchar_info()
{
    delete ui;
}

ReportWindow::Statement purchar_info::statement() const
{
    sql::Where where;
    where.add(QStringLiteral("t1.date between ? and ?"), {fromText(), toText()});
    codeFilter(where, QStringLiteral("t1.supplier_id"), ui->comboBox);
    codeFilter(where, QStringLiteral("t1.food_id"), ui->comboBox_2);
    textFilter(where, QStringLiteral("t4.category"), ui->comboBox_3);
    // Both category boxes filter a column named category, but of different tables: t4 is the goods
    // table, t5 the supplier table.
    textFilter(where, QStringLiteral("t5.category"), ui->comboBox_4);
    const QString text =
        QStringLiteral("select t1.date,%1,t1.food_id,t4.food_name,t4.unit,t1.quantity,t1.price from purchar t1 "
                       "left join food_info t4 on t4.food_id=t1.food_id "
                       "left join supplier t5 on t5.supplier_id=t1.supplier_id%2 "
                       "order by t1.food_id,t1.supplier_id,t1.date")
            .arg(idname::sql(QStringLiteral("t1.supplier_id"), QStringLiteral("t5.supplier_name")), where.sql());
    // The text holds only one WHERE clause, so its values alone are bound.
    return {text, where.values()};
}

void purchar_info::begin_rows()
{
    // The total is reset before each run so that a rerun does not add to the previous total.
    m_total = 0;
}

void purchar_info::read_row(const QSqlQuery &q, QVariant *cells)
{
    for (int c = 0; c < 5; ++c)
        cells[c] = q.value(c);
    // The amount is the product of the shown quantity and price.
    const double quantity = shown2(q.value(5).toDouble());
    const double price = shown2(q.value(6).toDouble());
    // The amount is taken from the already rounded quantity and price and rounded again: 2.50 at
    // 3.20 gives 8.00.
    const double amount = shown2(quantity * price);
    cells[5] = quantity;
    cells[6] = price;
    cells[7] = amount;
    // Summing the rounded amounts keeps the total equal to the sum of the amount column as shown.
    m_total += amount;
}

QString purchar_info::totalsText() const
{
    return QStringLiteral("      采购金额%1元").arg(fixed2(m_total));
}

void purchar_info::on_pushButton_clicked()
{
    runReport();
}

void purchar_info::on_pushButton_2_clicked()
{
    exportGrid();
}
