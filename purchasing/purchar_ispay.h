#pragma once
// Payables write-off: suppliers with their purchase orders of a date range,
// the orders of a clicked supplier with their days unpaid, and marking ticked
// orders as paid (核销) or taking the mark back (撤销).
#include "documents/writeoff_window.h"

namespace Ui { class purchar_ispay; }

class purchar_ispay : public WriteOffWindow {
    Q_OBJECT
public:
    explicit purchar_ispay(QWidget *parent = nullptr);
    ~purchar_ispay() override;

    Ui::purchar_ispay *form() const { return ui; }

    void query_suppliers() { queryParties(); }
    void query_orders(int supplierId) { queryDocuments(supplierId); }
    bool write_off(bool revoke) { return writeOff(revoke); }

private:
    Ui::purchar_ispay *ui;
};
