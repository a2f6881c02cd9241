#pragma once
// The customer price list: quoted selling prices per customer (table `customer_price`).
#include "masterdata/price_list.h"

namespace Ui { class customer_price; }

class customer_price : public price_list {
    Q_OBJECT
public:
    explicit customer_price(QWidget *parent = nullptr);
    ~customer_price() override;

private:
    Ui::customer_price *ui;
};
