/*
 * Supplier master list: supplierSpec gives the supplier side, the "category" group column, six
 * headers, the texts, and the purchase orders that refer to a supplier.
 */
#include "masterdata/supplier.h"
#include "ui_supplier.h"

static PartySpec supplierSpec()
{
    return {party_side::suppliers,
            QStringLiteral("category"),
            {QStringLiteral("供应商编码"), QStringLiteral("供应商名称"), QStringLiteral("简称"), QStringLiteral("供应品类"),
             QStringLiteral("流水号"), QStringLiteral("选择")},
            QStringLiteral("供应商"),
            QStringLiteral("供应商资料"),
            QStringLiteral("采购单")};
}

supplier::supplier(QWidget *parent) : PartyWindow(supplierSpec(), parent), ui(new Ui::supplier)
{
    ui->setupUi(this);
    // The widget order must match PartyWindow::Widgets: code, name, group, search, grid.
    init({ui->lineEdit, ui->lineEdit_2, ui->comboBox, ui->lineEdit_3, ui->tableWidget});
}

supplier::~supplier()
{
    delete ui;
}
