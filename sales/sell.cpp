/*
 * The plain delivery-note window: a DocumentWindow over customers' notes in table sell, without
 * extras columns. It is built from a fixed spec and set up on its designer form. Each note prints
 * on the two-table 部队 form or the one-table form.
 */
#include "sales/sell.h"
#include "ui_sell.h"

#include "sales/printdb1.h"
#include "sales/printdb4.h"

namespace {

DocumentWindow::Spec sellSpec()
{
    using LR = DocumentWindow::LineRole;
    using NR = DocumentWindow::NoteRole;
    DocumentWindow::Spec s;
    s.title = QStringLiteral("送货单查询/录入/打印");
    s.logWord = QStringLiteral("送货单");
    s.party = party_side::customers;
    s.highestPrice = true;
    // Unlike the temporary and urgent windows, a line here must have its quantity.
    s.quantityRequired = true;
    s.noteColumns = {{QStringLiteral("送货单号"), 150, NR::Number}, {QStringLiteral("日期"), 100, NR::Date},
                     {QStringLiteral("客户"), 200, NR::Party},      {QStringLiteral("商品数量"), 80, NR::Count},
                     {QStringLiteral("金额"), 80, NR::Amount},      {QStringLiteral("经办"), 80, NR::Input},
                     {QStringLiteral("选择"), 50, NR::Check}};
    s.lineColumns = {{QStringLiteral("商品编码"), 80, LR::Code, {}},  {QStringLiteral("商品名称"), 200, LR::Name, {}},
                     {QStringLiteral("单位"), 50, LR::Unit, {}},      {QStringLiteral("送货数量"), 80, LR::Quantity, {}},
                     {QStringLiteral("单价"), 80, LR::Price, {}},     {QStringLiteral("金额"), 100, LR::Amount, {}},
                     {QStringLiteral("备注"), 80, LR::Remarks, {}},   {QStringLiteral("流水号"), 50, LR::Id, {}},
                     {QStringLiteral("选择"), 50, LR::Check, {}}};
    // A line's amount is quantity times price, since there are no extra quantity or extra price
    // columns to add.
    s.lineAmountSql = QStringLiteral("quantity*price");
    s.batch = 100;
    return s;
}

} // namespace

sell::sell(QWidget *parent) : DocumentWindow(sellSpec(), parent), ui(new Ui::sell)
{
    // setupUi creates the form's widgets, so it must run before formWidgets(ui) hands them to
    // setUpWindow.
    ui->setupUi(this);
    setUpWindow(formWidgets(ui));
}

sell::~sell()
{
    // ui was allocated with new in the constructor and is owned by this window.
    delete ui;
}

std::unique_ptr<PrintForm> sell::makePrintForm(const print::Job &job)
{
    // Only the format named 部队 gets printdb4's two side-by-side tables; every other format prints
    // with printdb1.
    if (job.format->name == QStringLiteral("部队"))
        return std::make_unique<printdb4>(this, job);
    return std::make_unique<printdb1>(this, job);
}
