#pragma once
// Payables tracking: outstanding balances and overdue suppliers, payable
// details with their invoice and payment amounts, and a month's sums per supplier.
#include "ledger/tracking_window.h"

namespace Ui { class payment_info; }

class payment_info : public TrackingWindow {
    Q_OBJECT
public:
    explicit payment_info(QWidget *parent = nullptr);
    ~payment_info() override;

    Ui::payment_info *form() const { return ui; }

private:
    Ui::payment_info *ui;
};
