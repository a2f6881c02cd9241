/*
 * Settings shared by the purchase-order windows: orderSpec fills a document-window spec on the
 * supplier side with seven note columns and nine line columns, and makePrintForm prints through
 * printdb2.
 */
#include "purchasing/purchase_order_window.h"

#include "purchasing/printdb2.h"

namespace {

DocumentWindow::Spec orderSpec(const QString &title)
{
    using LR = DocumentWindow::LineRole;
    using NR = DocumentWindow::NoteRole;
    DocumentWindow::Spec s;
    s.title = title;
    s.logWord = QStringLiteral("采购单");
    s.party = party_side::suppliers;
    s.highestPrice = true;
    s.quantityRequired = true;
    s.noteColumns = {{QStringLiteral("采购单号"), 150, NR::Number}, {QStringLiteral("日期"), 100, NR::Date},
                     {QStringLiteral("供应商"), 200, NR::Party},    {QStringLiteral("商品数量"), 80, NR::Count},
                     {QStringLiteral("金额"), 80, NR::Amount},      {QStringLiteral("经办"), 80, NR::Input},
                     {QStringLiteral("选择"), 50, NR::Check}};
    // These are the headers, widths and roles of the line grid, in display order.
    s.lineColumns = {{QStringLiteral("商品编码"), 80, LR::Code, {}},  {QStringLiteral("商品名称"), 200, LR::Name, {}},
                     {QStringLiteral("单位"), 50, LR::Unit, {}},      {QStringLiteral("采购数量"), 80, LR::Quantity, {}},
                     {QStringLiteral("单价"), 80, LR::Price, {}},     {QStringLiteral("金额"), 100, LR::Amount, {}},
                     {QStringLiteral("备注"), 80, LR::Remarks, {}},   {QStringLiteral("流水号"), 50, LR::Id, {}},
                     {QStringLiteral("选择"), 50, LR::Check, {}}};
    s.lineAmountSql = QStringLiteral("quantity*price");
    s.batch = 100;
    return s;
}

} // namespace

// A subclass chooses only the title; everything else comes from orderSpec.
PurchaseOrderWindow::PurchaseOrderWindow(const QString &title, QWidget *parent)
    : DocumentWindow(orderSpec(title), parent)
{
}

std::unique_ptr<PrintForm> PurchaseOrderWindow::makePrintForm(const print::Job &job)
{
    // The form is parented to this window and handed to the caller as sole owner through the
    // unique_ptr.
    return std::make_unique<printdb2>(this, job);
}
