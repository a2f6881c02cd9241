#pragma once
// The customer window: the customer master list (table `customer`).
#include "masterdata/party_window.h"

namespace Ui { class customer; }

class customer : public PartyWindow {
    Q_OBJECT
public:
    explicit customer(QWidget *parent = nullptr);
    ~customer() override;

    // The list query under the name the window gives it.
    void load_list() { loadList(); }

private slots:
    void on_pushButton_5_clicked();

private:
    Ui::customer *ui;
};
