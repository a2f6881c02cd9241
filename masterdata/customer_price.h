#pragma once
// The customer price list: quoted selling prices per customer (table `customer_price`).
#include "masterdata/price_list.h"

namespace Ui { class customer_price; }

class customer_price : public PriceListWindow {
    Q_OBJECT
public:
    explicit customer_price(QWidget *parent = nullptr);
    ~customer_price() override;

    // The list query under the name the window gives it.
    void load_list() { loadList(); }
    void add_row() { addRow(); }
    // What its import inserts (price_list_import).
    static csv::ImportSpec import_spec();

private:
    Ui::customer_price *ui;
};
