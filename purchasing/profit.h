#pragma once
// Gross profit: every delivery-note line of a date range with its sale
// price, the cost price of its goods on its day (the day's average purchase
// price) and its margin ratio; the totals of income, cost, gross profit and
// margin ratio in one line under the grid.
#include "purchasing/report_window.h"

namespace Ui { class profit; }

class profit : public ReportWindow {
    Q_OBJECT
public:
    explicit profit(QWidget *parent = nullptr);
    ~profit() override;

    Ui::profit *form() const { return ui; }

    Statement statement() const override;

    double income() const { return m_income; }
    double cost() const { return m_cost; }

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    void begin_rows() override;
    void read_row(const QSqlQuery &q, QVariant *cells) override;
    QString totalsText() const override;

private:
    Ui::profit *ui;
    double m_income = 0;
    double m_cost = 0;
};
