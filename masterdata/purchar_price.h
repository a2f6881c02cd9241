#pragma once
// The supplier price list: quoted purchase prices per supplier (table `purchar_price`).
#include "masterdata/price_list.h"

namespace Ui { class purchar_price; }

class purchar_price : public price_list {
    Q_OBJECT
public:
    explicit purchar_price(QWidget *parent = nullptr);
    ~purchar_price() override;

private:
    Ui::purchar_price *ui;
};
