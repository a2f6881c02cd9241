#pragma once
// The receivables ledger: receivable periods per customer and ledger kind,
// bound to an invoice and a funds receipt, with interest for late receipt,
// audit, commission dates and the payable generated from a discount.
#include "process/process.h"
#include "ledger/ledger_window.h"

namespace Ui { class receivable; }
namespace csv { struct ImportSpec; }

class receivable : public LedgerWindow {
    Q_OBJECT
public:
    // `kind` is one of the kind words (货款, 投标, 履约, 往来).
    explicit receivable(QWidget *parent = nullptr, const QString &kind = g_ledger_kind);
    ~receivable() override;

    Ui::receivable *form() const { return ui; }

    // The grid check under the name the ledger windows give it.
    bool check_grid() { return checkGrid(); }

    // 业务提成: today's date as commission date of every row whose receipt is
    // bound and whose commission is not settled.
    void stamp_commission_dates();
    // 撤销提成: the current row's commission date back to "not settled".
    void reset_commission_date();
    // 生成-其他应付（往来）: the current row's discount as a payable of kind
    // "公司往来" owed to the company named in its remarks.
    void generate_payable();

    // 导入: receivable periods from a comma-separated file (right "应收导入"),
    // all of them or none. True when they went in.
    bool import_periods();
    // What that import inserts: begin and end date, company (a customer's
    // id-name text), amount, kind (a ledger kind) and the user importing.
    static csv::ImportSpec import_spec();

    static QString unsettled_commission_date() { return QStringLiteral("2001-01-01"); }

protected:
    void partyChosen(const QString &company) override;

private slots:
    void on_pushButton_9_clicked();
    void on_pushButton_12_clicked();
    void on_pushButton_10_clicked();
    void on_pushButton_13_clicked();
    void on_lineEdit_3_returnPressed();
    void on_lineEdit_2_returnPressed();
    void yfwl();

private:
    Ui::receivable *ui;
};
