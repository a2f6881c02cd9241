#include "sales/sell.h"
#include "ui_sell.h"

#include "sales/printdb1.h"
#include "sales/printdb4.h"

namespace {

DocumentWindow::Spec sellSpec()
{
    using LR = DocumentWindow::LineRole;
    using NK = DocumentWindow::NoteKind;
    DocumentWindow::Spec s;
    s.title = QStringLiteral("送货单查询/录入/打印");
    s.logWord = QStringLiteral("送货单");
    s.numbering = {QStringLiteral("shd"), QStringLiteral("sell"), QStringLiteral("sell_no"), QStringLiteral("customer_id")};
    s.partyTable = QStringLiteral("customer");
    s.partyIdColumn = QStringLiteral("customer_id");
    s.partyNameColumn = QStringLiteral("customer_name");
    s.priceTable = QStringLiteral("customer_price");
    s.defaultPriceColumn = QStringLiteral("customer_price");
    s.highestPrice = true;
    s.quantityRequired = true;
    s.noteColumns = {{QStringLiteral("送货单号"), 150, NK::Text}, {QStringLiteral("日期"), 100, NK::Text},
                     {QStringLiteral("客户"), 200, NK::Text},     {QStringLiteral("商品数量"), 80, NK::Text},
                     {QStringLiteral("金额"), 80, NK::Money},     {QStringLiteral("经办"), 80, NK::Text},
                     {QStringLiteral("选择"), 50, NK::Check}};
    s.lineColumns = {{QStringLiteral("商品编码"), 80, LR::Code, {}},  {QStringLiteral("商品名称"), 200, LR::Name, {}},
                     {QStringLiteral("单位"), 50, LR::Unit, {}},      {QStringLiteral("送货数量"), 80, LR::Quantity, {}},
                     {QStringLiteral("单价"), 80, LR::Price, {}},     {QStringLiteral("金额"), 100, LR::Amount, {}},
                     {QStringLiteral("备注"), 80, LR::Remarks, {}},   {QStringLiteral("流水号"), 50, LR::Id, {}},
                     {QStringLiteral("选择"), 50, LR::Check, {}}};
    s.lineAmountSql = QStringLiteral("quantity*price");
    s.batch = 100;
    return s;
}

} // namespace

sell::sell(QWidget *parent) : DocumentWindow(sellSpec(), parent), ui(new Ui::sell)
{
    ui->setupUi(this);
    Widgets w;
    w.notes = ui->tableWidget_2;
    w.lines = ui->tableWidget;
    w.queryParty = ui->comboBox;
    w.newParty = ui->comboBox_2;
    w.goods = ui->comboBox_3;
    w.printers = ui->comboBox_5;
    w.formats = ui->comboBox_4;
    w.from = ui->dateEdit;
    w.to = ui->dateEdit_2;
    w.newDate = ui->dateEdit_3;
    w.code = ui->lineEdit_5;
    w.name = ui->lineEdit;
    w.unit = ui->lineEdit_2;
    w.price = ui->lineEdit_6;
    w.quantity = ui->lineEdit_3;
    w.remarks = ui->lineEdit_4;
    setUpWindow(w);
}

sell::~sell()
{
    delete ui;
}

std::unique_ptr<PrintForm> sell::makePrintForm(const QString &format)
{
    if (format == QStringLiteral("部队"))
        return std::make_unique<printdb4>(this);
    return std::make_unique<printdb1>(this);
}
