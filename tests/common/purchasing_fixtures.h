#pragma once
// Fixture rows for the purchasing tests: suppliers, goods with purchase
// prices and categories, supplier quotes and purchase-order lines.
#include "sales_fixtures.h"

#include <QString>
#include <QVariant>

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

} // namespace purchasing_fixtures
