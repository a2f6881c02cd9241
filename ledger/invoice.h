#pragma once
// The invoice register: input invoices from suppliers (进项) and output
// invoices to customers (销项), one row each, entered into a small form,
// saved together, audited by the day; no invoice is added or saved for a date
// and kind that holds an audited one.
#include "ledger/ledger_window.h"

#include <QPair>
#include <QSet>

namespace Ui { class invoice; }

class invoice : public LedgerWindow {
    Q_OBJECT
public:
    explicit invoice(QWidget *parent = nullptr);
    ~invoice() override;

    Ui::invoice *form() const { return ui; }

    // The grid check under the name the ledger windows give it.
    bool check_grid() { return checkGrid(); }

    // 确定: the day lock, then one unsaved row from the entry form.
    void enter() override;
    // Whether an audited invoice of this date ("yyyy-MM-dd") and kind is
    // stored; true also when that cannot be read (`error` says why).
    static bool day_locked(const QString &date, const QString &kind, QString *error = nullptr);

protected:
    void prepareRowChecks() override;
    bool checkRow(int row, QString *message) const override;
    sql::Where savedRowsWhere() const override;

private slots:
    void on_pushButton_9_clicked();
    void on_lineEdit_2_returnPressed();
    void on_lineEdit_3_returnPressed();
    void on_comboBox_2_currentTextChanged(const QString &kind);
    void on_comboBox_currentTextChanged(const QString &field);

private:
    Ui::invoice *ui;
    // Dates and kinds that hold an audited invoice, read once per row check.
    QSet<QPair<QString, QString>> m_locked;
    QString m_lockError;
};
