#pragma once
// The temporary purchase-order window: the purchase-order window with an
// import box that fills the lines grid with the goods delivered to customers
// on a chosen day, one line per goods item with the day's delivered quantity
// and the chosen supplier's purchase price.
#include "purchasing/purchase_order_window.h"

#include "core/sqlutil.h"

#include <QDate>

namespace Ui { class purchar_linshi; }

// One line per goods code delivered on `date` (over all customers and notes,
// extras left out): code, name, unit, the delivered quantity summed once, and
// the supplier's lowest quote for the goods, else the goods' default purchase
// price (null when neither exists). `category`, when not empty, keeps only
// goods of that category. Ordered by goods code.
QVector<sql::Row> delivered_goods(const QDate &date, int supplierId, const QString &category,
                                  QString *error = nullptr);
// The goods categories delivered on `date`, in order, empty ones left out;
// empty with `error` filled when they cannot be read.
QStringList delivered_categories(const QDate &date, QString *error = nullptr);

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
