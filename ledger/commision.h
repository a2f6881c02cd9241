#pragma once
// The commission report of one salesman: the personal commission (customers
// that name him as salesman1, at their rate commision1) and the group
// commission (customers that name him as salesman2, at commision2) of the
// settled periods whose commission date falls in a range, followed in one
// sorted list by every unsettled period of his customers; with the totals
// and the ruled report of the ledgers.
#include "ledger/ledger_report.h"

#include <QDate>
#include <QMainWindow>
#include <QVariantList>

class QAbstractItemModel;
class QSqlQueryModel;

namespace Ui { class commision; }

class commision : public QMainWindow {
    Q_OBJECT
public:
    explicit commision(QWidget *parent = nullptr);
    ~commision() override;

    Ui::commision *form() const { return ui; }
    QSqlQueryModel *model() const { return m_model; }
    const ledger_report::Layout &report_layout() const { return m_layout; }
    QString totalsText() const;

    struct Statement {
        QString sql;
        QVariantList values;
    };
    // The report's statement for a salesman and a range of commission dates.
    static Statement statement(const QString &salesman, const QDate &from, const QDate &to);

    struct Totals {
        double personal = 0;
        double team = 0;
    };
    // Column 8 of every row: personal where column 6 (the personal rate) is
    // above 0, team otherwise.
    static Totals totals_of(const QAbstractItemModel *model);

    // 查询. A statement that fails leaves the grid empty and says what failed.
    bool run_query();
    print::Report makeReport();
    void previewReport();
    int printReport();

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    Ui::commision *ui;
    QSqlQueryModel *m_model;
    ledger_report::Layout m_layout;
};
