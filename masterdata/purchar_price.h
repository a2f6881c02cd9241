#pragma once
// The supplier price list: quoted purchase prices per supplier (table `purchar_price`).
#include "masterdata/price_list.h"

namespace Ui { class purchar_price; }

class purchar_price : public PriceListWindow {
    Q_OBJECT
public:
    explicit purchar_price(QWidget *parent = nullptr);
    ~purchar_price() override;

    // The list query under the name the window gives it.
    void load_list() { loadList(); }
    void add_row() { addRow(); }
    // What its import inserts (price_list_import).
    static csv::ImportSpec import_spec();

private:
    Ui::purchar_price *ui;
};
