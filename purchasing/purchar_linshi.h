#pragma once
// The temporary purchase-order window: the purchase-order window with an
// import box that fills the lines grid with the goods delivered to customers
// on a chosen day, one line per goods item with the day's delivered quantity
// and the chosen supplier's purchase price.
#include "purchasing/purchase_order_window.h"

#include "sql/sql.h"

#include <QDate>
#include <QStringList>

#include <functional>

namespace Ui { class purchar_linshi; }

// What the import reads: the goods delivered on a day (code, name, unit,
// quantity, the supplier's price; `category` empty for every category) and
// the day's categories, each with `error` filled when it cannot be read.
// They are sales' queries (sales/delivered.h), which purchasing does not
// include: init_application (app/startup) hands them over at start.
struct DeliveryReads {
    std::function<QVector<sql::Row>(const QDate &date, int supplierId, const QString &category, QString *error)> goods;
    std::function<QStringList(const QDate &date, QString *error)> categories;
};
void set_delivery_reads(const DeliveryReads &reads);

class purchar_linshi : public PurchaseOrderWindow {
    Q_OBJECT
public:
    explicit purchar_linshi(QWidget *parent = nullptr);
    ~purchar_linshi() override;

    Ui::purchar_linshi *form() const { return ui; }

    // Refills the category list of the import box for `date`; categories
    // that cannot be read leave it empty, said when `say`, and false.
    bool fillCategories(const QDate &date, bool say = true);
    // Puts the goods delivered on the import date into the lines grid in
    // place of its lines, priced for the supplier of the 新增 box (none:
    // the default purchase prices). False when nothing was changed.
    bool importDeliveries();

private slots:
    void on_pushButton_9_clicked();
    void on_dateEdit_4_dateChanged(const QDate &date);

private:
    Ui::purchar_linshi *ui;
};
