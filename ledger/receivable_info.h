#pragma once
// Receivables tracking: outstanding balances and overdue customers, receivable
// details with their invoice and receipt amounts, and a month's sums per customer.
#include "ledger/tracking_window.h"

namespace Ui { class receivable_info; }

class receivable_info : public TrackingWindow {
    Q_OBJECT
public:
    explicit receivable_info(QWidget *parent = nullptr);
    ~receivable_info() override;

    Ui::receivable_info *form() const { return ui; }

private:
    Ui::receivable_info *ui;
};
