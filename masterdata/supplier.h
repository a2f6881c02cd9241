#pragma once
// The supplier window: the supplier master list (table `supplier`).
#include "masterdata/party_window.h"

namespace Ui { class supplier; }

class supplier : public party_window {
    Q_OBJECT
public:
    explicit supplier(QWidget *parent = nullptr);
    ~supplier() override;

private:
    Ui::supplier *ui;
};
