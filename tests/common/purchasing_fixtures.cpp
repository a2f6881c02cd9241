/*
 * Inserts purchasing and sales fixture rows and reads, sorts and exports report windows for the
 * purchasing tests. Some inserts check with QVERIFY, which returns only from the helper, while
 * others end the process through qFatal; some read the new id back as the table's largest id. The
 * report helpers read cells through the window's model and drive its header and export button with
 * mouse clicks.
 */
#include "purchasing_fixtures.h"

#include "common/report_window.h"
#include "core/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace purchasing_fixtures {

void add_supplier(int id, const QString &name)
{
    QVERIFY(sql::exec(QStringLiteral("insert into supplier (supplier_id,supplier_name,short_name) values (?,?,?)"),
                      {id, name, name}));
}

void add_goods_item(int id, const QString &name, const QString &unit, const QVariant &purchasePrice,
                    const QVariant &category)
{
    // customer_price is fixed at 9.0; an invalid purchasePrice or category is stored as a typed
    // null.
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
    // The largest id in purchar is taken as this line's id.
    return sql::scalar(QStringLiteral("select max(id) from purchar")).toInt();
}

int add_delivery(const QString &number, const QString &date, int customerId, int goodsId, double quantity,
                 double price, const QVariant &extraQuantity, const QVariant &extraPrice)
{
    // extraQuantity is bound to ispay and extraPrice to price_add, each a null double when
    // invalid; remarks is a fixed text.
    sql::exec(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price,remarks,input,ispay,"
                             "price_add) values (?,?,?,?,?,?,?,?,?,?)"),
              {number, date, customerId, goodsId, quantity, price, QStringLiteral("备注"), QStringLiteral("admin"),
               extraQuantity.isValid() ? extraQuantity : QVariant(QVariant::Double),
               extraPrice.isValid() ? extraPrice : QVariant(QVariant::Double)});
    return sql::scalar(QStringLiteral("select max(id) from sell")).toInt();
}

static void run(const QString &statement, const QVariantList &values)
{
    QString error;
    if (!sql::exec(statement, values, &error))
        qFatal("fixture failed: %s", qPrintable(error));
}

void purchase(const QString &date, int supplier, int goods, double quantity, double price)
{
    // The number is "cgd", the date with its dashes removed, "-", the supplier code and "-1", so
    // one supplier's purchases on one date share a number.
    run(QStringLiteral("insert into purchar (purchar_no,date,supplier_id,food_id,quantity,price,input) "
                       "values (?,?,?,?,?,?,'admin')"),
        {QStringLiteral("cgd%1-%2-1").arg(QString(date).remove('-')).arg(supplier), date, supplier, goods, quantity,
         price});
}

void sale(const QString &date, int customer, int goods, double quantity, double price, double extra)
{
    // Numbers follow the same pattern with "shd" and the customer code; extra goes into ispay.
    run(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price,input,ispay) "
                       "values (?,?,?,?,?,?,'admin',?)"),
        {QStringLiteral("shd%1-%2-1").arg(QString(date).remove('-')).arg(customer), date, customer, goods, quantity,
         price, extra});
}

int gain_loss(const QString &date, int goods, double quantity, const QString &remarks)
{
    run(QStringLiteral("insert into inventory (date,food_id,quantity,remarks,input) values (?,?,?,?,'admin')"),
        {date, goods, quantity, remarks});
    return sql::scalar(QStringLiteral("select max(id) from inventory")).toInt();
}

QStringList column(const ReportWindow *w, int column)
{
    QStringList out;
    for (int r = 0; r < w->model()->rowCount(); ++r)
        out << w->model()->text(r, column);
    return out;
}

QString row(const ReportWindow *w, int row)
{
    QStringList cells;
    for (int c = 0; c < w->model()->columnCount(); ++c)
        cells << w->model()->text(row, c);
    // Every column's text is joined with '|', so three cells a, b and c give "a|b|c".
    return cells.join('|');
}

void click_header(ReportWindow *w, int column)
{
    QHeaderView *h = w->view()->horizontalHeader();
    // Clicks the middle of the section: sectionViewportPosition already allows for header
    // scrolling, and y is the header's vertical middle.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

QStringList export_lines(ReportWindow *w, testenv::Answerer &answers, const QString &name)
{
    const QString path = QDir::current().absoluteFilePath(name);
    // The path is queued in answers.saveNames before the click, so the save dialog the export
    // opens is answered with it.
    answers.saveNames << path;
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    QFile f(path);
    // A file that was never written yields the single line "<no file>".
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    // Decoded with the local 8-bit encoding; SkipEmptyParts drops blank lines, including the one
    // after a final newline.
    return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace purchasing_fixtures
