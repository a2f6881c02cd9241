#pragma once
// The tracking window: what is still owed on one side of the ledger, party by
// party, with the invoices and funds records its rows are bound to. One set of
// filter controls serves three read-only reports on one grid — the summary
// (one line per party: balance, cycle, days unpaid, normal or overdue), the
// details (one line per ledger row) and the month (one line per party with
// the sums of its rows ending in the month of the statistics date) — and a
// totals line sums the report's money columns. A side (customers with their
// receivables and receipts, suppliers with their payables and payments) says
// what differs; each report is one statement with every value bound.
#include "sql/sql.h"

#include <QDate>
#include <QMainWindow>
#include <QPair>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QTableView;

class TrackingWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class Report { Summary, Details, Month };

    // How one report shows: its headings, the widths of its first columns,
    // and the totals line with the columns it sums (in place of %1, %2, …).
    struct Shape {
        QStringList headings;
        QVector<int> widths;
        QString totals;
        QVector<int> sums;
    };
    // What differs between the customer side and the supplier side.
    struct Side {
        QString partyTable;       // customer / supplier
        QString codeColumn;       // customer_id / supplier_id
        QString nameColumn;       // customer_name / supplier_name
        QString ledgerTable;      // receivable / payment
        QString fundsColumn;      // income / pay: what a bound funds record settles
        bool receipts = false;    // the customer side: areas, accountants, discounts, remarks, receipt dates,
                                  // the latest receipt and the settled filter
        QString categoryAll;      // the category item meaning every category
        Shape summary, details, month;
    };
    // The form's filter controls (null where a side has none).
    struct Widgets {
        QTableView *view = nullptr;
        QLabel *totals = nullptr;
        QProgressBar *progress = nullptr;
        QComboBox *kind = nullptr;        // the ledger kind every report is limited to
        QComboBox *cooperate = nullptr;   // 全部 / 合作 / 暂未合作
        QComboBox *overdue = nullptr;     // 全部 / 正常 / 逾期 (summary)
        QComboBox *positive = nullptr;    // 全部 / 大于零
        QComboBox *positiveOf = nullptr;  // 应收金额 / 回款金额 (details)
        QComboBox *area = nullptr;        // 全部 / A … E
        QComboBox *category = nullptr;    // the party's category
        QComboBox *party = nullptr;       // one party by its id-name text (empty: all)
        QDateEdit *date = nullptr;        // the statistics date
        QComboBox *accountant = nullptr;  // the reconciling employee
        QComboBox *settled = nullptr;     // 全部 / 是 / 否 (details)
    };
    // A report's statement with its values in order.
    struct Statement {
        QString sql;
        QVariantList values;
    };

    ~TrackingWindow() override;

    QSqlQueryModel *model() const { return m_model; }
    QString totalsText() const;
    Report shown() const { return m_shown; }

    // The statement of a report for the choices as they stand.
    Statement statement(Report report) const;
    // Runs a report: every row fetched, headings, widths, totals. A statement
    // that fails leaves the grid empty and says what failed. False then.
    bool run(Report report);
    bool summary() { return run(Report::Summary); }
    bool details() { return run(Report::Details); }
    bool month() { return run(Report::Month); }
    // 导出: every column and row of the report shown.
    bool exportRows();

    // First and last day of the month holding `date`.
    static QPair<QDate, QDate> monthOf(const QDate &date);

protected:
    TrackingWindow(const Side &side, QWidget *parent);
    void bindWidgets(const Widgets &w) { m_w = w; }
    // Fills the lists, shows the summary for today and the first kind.
    void setUpTracking();
    const Side &side() const { return m_side; }

protected slots:
    void on_pushButton_clicked();    // 汇总查询
    void on_pushButton_2_clicked();  // 导出
    void on_pushButton_3_clicked();  // 明细
    void on_pushButton_4_clicked();  // 当月明细

private:
    const Shape &shape(Report report) const;
    // The conditions of the filter controls that apply to a report.
    sql::Where filters(Report report) const;
    // Whether a combo box names a choice (not its "all" item `all`).
    static bool chosen(const QComboBox *box, const QString &all);
    void showTotals(Report report, const QVector<QVariant> &cells, int width);

    Side m_side;
    Widgets m_w;
    QSqlQueryModel *m_model = nullptr;
    Report m_shown = Report::Summary;
};

// A query model that reports every cell centred (no grid installs it).
class customersqlquery : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
