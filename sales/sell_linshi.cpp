/*
 * Builds the temporary delivery-note window from a spec with one extra column, 已送数, stored in
 * ispay, and computes a line amount that counts it together with the quantity.
 */
#include "sales/sell_linshi.h"
#include "ui_sell_linshi.h"

namespace {

DocumentWindow::Spec linshiSpec()
{
    const ExtrasNoteWindow::Extra delivered{QStringLiteral("已送数"), 80, QStringLiteral("ispay"),
                                            QStringLiteral("已送金额"), 80,
                                            QStringLiteral("coalesce(ispay,0)*price")};
    return ExtrasNoteWindow::extrasSpec(QStringLiteral("临时送货单查询/录入/打印"), {delivered},
                                        QStringLiteral("(quantity+coalesce(ispay,0))*price"));
}

} // namespace

sell_linshi::sell_linshi(QWidget *parent) : ExtrasNoteWindow(linshiSpec(), parent), ui(new Ui::sell_linshi)
{
    ui->setupUi(this);
    setUpVariant(formWidgets(ui), ui->comboBox_6);
}

sell_linshi::~sell_linshi()
{
    delete ui;
}

double sell_linshi::lineAmount(double quantity, double price, const QVector<double> &extras) const
{
    // extras.value(0) gives 0 when there is no extra, so quantity 10, 已送数 2 and price 3 give (10 +
    // 2) × 3 = 36.
    return (quantity + extras.value(0)) * price;
}
