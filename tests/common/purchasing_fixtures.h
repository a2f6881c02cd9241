#pragma once
// Fixture rows of the purchasing, stock and report tests: suppliers, goods
// with purchase prices and categories, supplier quotes, purchase-order and
// delivery-note lines, stock gain/loss rows, and small helpers over report windows.
#include "masterdata_fixtures.h"
#include "sales_fixtures.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class ReportWindow;

namespace purchasing_fixtures {

void add_supplier(int id, const QString &name);
// A goods item with its default purchase price (a null QVariant: none) and category.
void add_goods_item(int id, const QString &name, const QString &unit, const QVariant &purchasePrice,
                    const QVariant &category = QVariant());
void add_supplier_quote(int supplierId, int goodsId, double price);
// One stored order line; returns its id.
int add_order_line(const QString &number, const QString &date, int supplierId, int goodsId, double quantity,
                   double price, const QString &remarks = QString());
// One stored delivery-note line with its extras (a null QVariant: left empty); returns its id.
int add_delivery(const QString &number, const QString &date, int customerId, int goodsId, double quantity,
                 double price, const QVariant &extraQuantity = QVariant(), const QVariant &extraPrice = QVariant());

// One purchase-order line.
void purchase(const QString &date, int supplier, int goods, double quantity, double price);
// One delivery-note line; `extra` is the extra quantity of the temporary and urgent notes.
void sale(const QString &date, int customer, int goods, double quantity, double price, double extra = 0);
// One stock gain (quantity above 0) or loss (below 0); returns its id.
int gain_loss(const QString &date, int goods, double quantity, const QString &remarks = QString());

// The texts of one column of a report's grid, top to bottom, as shown.
QStringList column(const ReportWindow *w, int column);
// One row of a report's grid as shown, cells joined by "|".
QString row(const ReportWindow *w, int row);
// Clicks the header of `column` of a report's grid.
void click_header(ReportWindow *w, int column);
// Exports the grid with the 导出 button into `name` in the working
// directory; returns the file's lines (locale encoding).
QStringList export_lines(ReportWindow *w, testenv::Answerer &answers, const QString &name);

} // namespace purchasing_fixtures
