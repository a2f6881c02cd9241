/*
 * Sets up the customer window as a party window over the customer table, grouped by area. It also
 * describes how a CSV file is imported into that table, reading the same header shape that the
 * window's export writes.
 */
#include "masterdata/customer.h"
#include "ui_customer.h"

#include "csv/export.h"
#include "csv/import.h"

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
    // init must come after setupUi, since it receives the widgets that setupUi creates.
    init({ui->lineEdit, ui->lineEdit_2, ui->comboBox, ui->lineEdit_3, ui->tableWidget});
}

customer::~customer()
{
    delete ui;
}

csv::ImportSpec customer::import_spec()
{
    using F = csv::ImportField;
    csv::ImportSpec s;
    s.table = QStringLiteral("customer");
    // Each entry maps a table column to a CSV field index, with a field kind and the expected
    // header text. The area is stored exactly as written.
    s.columns = {{QStringLiteral("customer_id"), 0, F::Code, QStringLiteral("客户编码")},
                 {QStringLiteral("customer_name"), 1, F::Name, QStringLiteral("客户名称")},
                 {QStringLiteral("short_name"), 2, F::OptionalText, QStringLiteral("简称")},
                 {QStringLiteral("area"), 3, F::AsWritten, QStringLiteral("所属区域")}};
    s.batch = 100;
    s.uniqueCode = true;
    return s;
}

void customer::on_pushButton_5_clicked()
{
    // The expected headers come from the grid's Base export variant, the same variant the party
    // window's export writes.
    csv::import_csv(this, import_spec(), csv::header_fields(grid(), csv::ExportVariant::Base));
}
