#pragma once
// The customer window: the customer master list (table `customer`).
#include "masterdata/party_window.h"

namespace Ui { class customer; }

class customer : public party_window {
    Q_OBJECT
public:
    explicit customer(QWidget *parent = nullptr);
    ~customer() override;

private slots:
    void on_pushButton_5_clicked();

private:
    Ui::customer *ui;
};
