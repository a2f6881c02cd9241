#pragma once
// The payables ledger: payable periods per supplier (or non-delivery
// customer) and ledger kind, bound to an invoice and a funds payment, with
// interest for late payment and audit.
#include "process/process.h"
#include "ledger/ledger_window.h"

namespace Ui { class payment; }

class payment : public LedgerWindow {
    Q_OBJECT
public:
    // `kind` is one of the kind words (货款, 投标, 履约, 往来).
    explicit payment(QWidget *parent = nullptr, const QString &kind = g_ledger_kind);
    ~payment() override;

    Ui::payment *form() const { return ui; }

    // The grid check under the name the ledger windows give it.
    bool check_grid() { return checkGrid(); }

protected:
    void partyChosen(const QString &company) override;

private slots:
    void on_pushButton_9_clicked();
    void on_lineEdit_3_returnPressed();
    void on_lineEdit_2_returnPressed();

private:
    Ui::payment *ui;
};
