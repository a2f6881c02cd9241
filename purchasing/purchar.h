#pragma once
// The purchase-order window: query, enter, save and print purchase orders.
#include "purchasing/purchase_order_window.h"

namespace Ui { class purchar; }

class purchar : public PurchaseOrderWindow {
    Q_OBJECT
public:
    explicit purchar(QWidget *parent = nullptr);
    ~purchar() override;

    Ui::purchar *form() const { return ui; }

private:
    Ui::purchar *ui;
};
