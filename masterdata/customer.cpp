#include "masterdata/customer.h"
#include "ui_customer.h"

#include "csv/csv.h"

static PartySpec customerSpec()
{
    return {party_side::customers,
            QStringLiteral("area"),
            {QStringLiteral("客户编码"), QStringLiteral("客户名称"), QStringLiteral("简称"), QStringLiteral("所属区域"),
             QStringLiteral("流水号"), QStringLiteral("选择")},
            QStringLiteral("客户档案"),
            QStringLiteral("客户资料"),
            QStringLiteral("送货单")};
}

customer::customer(QWidget *parent) : PartyWindow(customerSpec(), parent), ui(new Ui::customer)
{
    ui->setupUi(this);
    init({ui->lineEdit, ui->lineEdit_2, ui->comboBox, ui->lineEdit_3, ui->tableWidget});
}

customer::~customer()
{
    delete ui;
}

void customer::on_pushButton_5_clicked()
{
    csv::import_csv(this, csv::ImportVariant::Customer, csv::header_fields(grid(), csv::ExportVariant::Base));
}
