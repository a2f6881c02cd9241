/*
 * Sets up the customer price list as a price-list window for the customer side. Its CSV import is
 * derived from the same spec that gives the grid its headers.
 */
#include "masterdata/customer_price.h"
#include "ui_customer_price.h"

#include "csv/import.h"

static PriceListSpec customerPriceSpec()
{
    return {party_side::customers,
            {QStringLiteral("客户编码"), QStringLiteral("客户名称"), QStringLiteral("商品编码"), QStringLiteral("商品名称"),
             QStringLiteral("单位"), QStringLiteral("报价"), QStringLiteral("备注"), QStringLiteral("流水号"),
             QStringLiteral("选择")},
            QStringLiteral("客户报价")};
}

customer_price::customer_price(QWidget *parent) : PriceListWindow(customerPriceSpec(), parent), ui(new Ui::customer_price)
{
    ui->setupUi(this);
    init({ui->comboBox, ui->comboBox_2, ui->lineEdit, ui->lineEdit_2, ui->tableWidget});
}

customer_price::~customer_price()
{
    delete ui;
}

csv::ImportSpec customer_price::import_spec()
{
    // Rebuilding the spec here keeps the import and the window on one set of headers.
    return price_list_import(customerPriceSpec());
}
