#include "purchasing_fixtures.h"

#include "core/sqlutil.h"

namespace purchasing_fixtures {

void add_supplier(int id, const QString &name)
{
    QVERIFY(sql::exec(QStringLiteral("insert into supplier (supplier_id,supplier_name,short_name) values (?,?,?)"),
                      {id, name, name}));
}

void add_goods_item(int id, const QString &name, const QString &unit, const QVariant &purchasePrice,
                    const QVariant &category)
{
    QVERIFY(sql::exec(QStringLiteral("insert into food_info (food_id,food_name,unit,customer_price,purchar_price,category) "
                                     "values (?,?,?,?,?,?)"),
                      {id, name, unit, 9.0, purchasePrice.isValid() ? purchasePrice : QVariant(QVariant::Double),
                       category.isValid() ? category : QVariant(QVariant::String)}));
}

void add_supplier_quote(int supplierId, int goodsId, double price)
{
    QVERIFY(sql::exec(QStringLiteral("insert into purchar_price (supplier_id,food_id,price) values (?,?,?)"),
                      {supplierId, goodsId, price}));
}

int add_order_line(const QString &number, const QString &date, int supplierId, int goodsId, double quantity,
                   double price, const QString &remarks)
{
    sql::exec(QStringLiteral("insert into purchar (purchar_no,date,supplier_id,food_id,quantity,price,remarks,input) "
                             "values (?,?,?,?,?,?,?,?)"),
              {number, date, supplierId, goodsId, quantity, price, remarks, QStringLiteral("admin")});
    return sql::scalar(QStringLiteral("select max(id) from purchar")).toInt();
}

int add_delivery(const QString &number, const QString &date, int customerId, int goodsId, double quantity,
                 double price, const QVariant &extraQuantity, const QVariant &extraPrice)
{
    sql::exec(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price,remarks,input,ispay,"
                             "price_add) values (?,?,?,?,?,?,?,?,?,?)"),
              {number, date, customerId, goodsId, quantity, price, QStringLiteral("备注"), QStringLiteral("admin"),
               extraQuantity.isValid() ? extraQuantity : QVariant(QVariant::Double),
               extraPrice.isValid() ? extraPrice : QVariant(QVariant::Double)});
    return sql::scalar(QStringLiteral("select max(id) from sell")).toInt();
}

} // namespace purchasing_fixtures
