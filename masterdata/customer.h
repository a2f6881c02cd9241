#pragma once
// The customer window: the customer master list (table `customer`).
#include "masterdata/party_window.h"

namespace Ui { class customer; }
namespace csv { struct ImportSpec; }

class customer : public PartyWindow {
    Q_OBJECT
public:
    explicit customer(QWidget *parent = nullptr);
    ~customer() override;

    // The list query under the name the window gives it.
    void load_list() { loadList(); }
    // What its import inserts: code, name, short name and area of each customer.
    static csv::ImportSpec import_spec();

private slots:
    void on_pushButton_5_clicked();

private:
    Ui::customer *ui;
};
