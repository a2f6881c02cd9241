/*
 * Supplier price list: purchasePriceSpec pairs the supplier side with nine headers in Column order
 * and a title. It feeds both the window and import_spec.
 */
#include "masterdata/purchar_price.h"
#include "ui_purchar_price.h"

#include "csv/import.h"

static PriceListSpec purchasePriceSpec()
{
    return {party_side::suppliers,
            {QStringLiteral("供应商编码"), QStringLiteral("供应商名称"), QStringLiteral("商品编码"), QStringLiteral("商品名称"),
             QStringLiteral("单位"), QStringLiteral("报价"), QStringLiteral("备注"), QStringLiteral("流水号"),
             QStringLiteral("选择")},
            QStringLiteral("供应商报价")};
}

purchar_price::purchar_price(QWidget *parent) : PriceListWindow(purchasePriceSpec(), parent), ui(new Ui::purchar_price)
{
    ui->setupUi(this);
    // The widget order must match PriceListWindow::Widgets: party, goods, price, search, grid.
    init({ui->comboBox, ui->comboBox_2, ui->lineEdit, ui->lineEdit_2, ui->tableWidget});
}

purchar_price::~purchar_price()
{
    delete ui;
}

csv::ImportSpec purchar_price::import_spec()
{
    return price_list_import(purchasePriceSpec());
}
