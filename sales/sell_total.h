#pragma once
// Daily order statistics: for one delivery date, every goods item's ordered
// quantity over all delivery-note lines of the date beside the quantity the
// previous run for that date stored, with who ordered how much; every run
// stores its own totals as the next run's baseline.
#include "sql/sql.h"
#include "settling/settling.h"

#include <QDate>
#include <QMainWindow>
#include <QString>
#include <QVector>

namespace Ui { class sell_total; }

// One goods row of the statistics.
struct GoodsTotal {
    int code = 0;
    QString name;
    QString unit;
    double previous = 0;  // stored by the previous run for the date
    double current = 0;   // the date's quantity now
    QString details;      // key【quantity】remarks， per ordering line
};

// The statistics of `date`: one row per goods item with a line or a stored
// baseline on that date, by goods code; with a `category`, only goods of that
// category. The details name each line's customer by its short name when
// `byShortName` (the code when it has none), else by its code.
struct OrderStatistics {
    QVector<GoodsTotal> rows;
    bool read = false;    // the statistics were read (rows are valid)
    bool stored = false;  // and stored as the date's new baseline
    QString error;        // why not
};
// Reads the statistics and replaces the baseline of the goods shown (only
// theirs: the other goods of the date keep theirs) in one transaction; a run
// whose reading fails stores nothing. Two workstations running it for one
// date take turns. With `save`, a commit whose outcome cannot be learnt
// stays unsettled with it.
OrderStatistics run_order_statistics(const QDate &date, const QString &category, bool byShortName,
                                     sql::Save *save = nullptr);

// The text of a detail line: key【quantity】remarks，, the quantity without
// trailing zeros (12.00 gives 12, 2.50 gives 2.5).
QString order_detail(const QString &key, double quantity, const QString &remarks);

class sell_total : public QMainWindow {
    Q_OBJECT
public:
    explicit sell_total(QWidget *parent = nullptr);
    ~sell_total() override;

    Ui::sell_total *form() const { return ui; }

    // 统计: runs the statistics of the chosen date and category into the grid.
    bool runStatistics();
    // Refills the category list with the categories delivered on `date`;
    // categories that cannot be read leave it empty, said when `say`, and false.
    bool fillCategories(const QDate &date, bool say = true);

private slots:
    void on_pushButton_clicked();    // 统计
    void on_pushButton_2_clicked();  // 导出
    void on_dateEdit_dateChanged(const QDate &date);
    void on_comboBox_currentTextChanged(const QString &text);

private:
    Ui::sell_total *ui;
};
