#pragma once
// Stock statistics: per goods item the opening quantity before the start
// day, the period's purchases, sales and gains/losses, and the closing
// quantity, all derived from purchases, delivery-note lines and stock
// gain/loss rows (extras of delivery notes do not count).
#include "purchasing/report_window.h"

namespace Ui { class erp; }

class erp : public ReportWindow {
    Q_OBJECT
public:
    explicit erp(QWidget *parent = nullptr);
    ~erp() override;

    Ui::erp *form() const { return ui; }

    // One pass over each movement table with conditional sums.
    Statement statement() const override;
    // The same figures with one grouped subquery per table and period (six
    // in all): the plain form, kept to check the one above against.
    Statement joined_statement() const;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    void read_row(const QSqlQuery &q, QVariant *cells) override;

private:
    sql::Where filters() const;

    Ui::erp *ui;
};
