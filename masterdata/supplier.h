#pragma once
// The supplier window: the supplier master list (table `supplier`).
#include "masterdata/party_window.h"

namespace Ui { class supplier; }

class supplier : public PartyWindow {
    Q_OBJECT
public:
    explicit supplier(QWidget *parent = nullptr);
    ~supplier() override;

    // The list query under the name the window gives it.
    void load_list() { loadList(); }

private:
    Ui::supplier *ui;
};
