#pragma once
// Purchase details: every purchase-order line of a date range with
// supplier, goods, quantity, price and amount; the total purchase amount in
// one line under the grid.
#include "purchasing/report_window.h"

namespace Ui { class purchar_info; }

class purchar_info : public ReportWindow {
    Q_OBJECT
public:
    explicit purchar_info(QWidget *parent = nullptr);
    ~purchar_info() override;

    Ui::purchar_info *form() const { return ui; }

    Statement statement() const override;

    double total() const { return m_total; }

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    void begin_rows() override;
    void read_row(const QSqlQuery &q, QVariant *cells) override;
    QString totalsText() const override;

private:
    Ui::purchar_info *ui;
    double m_total = 0;
};
