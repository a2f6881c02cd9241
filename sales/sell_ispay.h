#pragma once
// Receipt write-off: customers with their delivery notes of a date range, the
// notes of a clicked customer with their days unpaid, and marking ticked notes
// as received (核销) or taking the mark back (撤销).
#include "documents/writeoff_window.h"

namespace Ui { class sell_ispay; }

class sell_ispay : public WriteOffWindow {
    Q_OBJECT
public:
    explicit sell_ispay(QWidget *parent = nullptr);
    ~sell_ispay() override;

    Ui::sell_ispay *form() const { return ui; }

    void query_customers() { queryParties(); }
    void query_notes(int customerId) { queryDocuments(customerId); }
    bool write_off(bool revoke) { return writeOff(revoke); }

private:
    Ui::sell_ispay *ui;
};
