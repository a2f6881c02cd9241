/*
 * Shows the operation log in a read-only grid. The constructor sets five columns and starts both
 * range editors at the current clock time. The button loads the rows of table operator whose date
 * lies between the two editors, both ends included, in id order. A failed query empties the grid
 * and warns, so no stale rows stay on screen.
 */
#include "admin/rizhi.h"
#include "ui_rizhi.h"

#include "process/clock.h"
#include "process/dialogs.h"
#include "common/busy.h"
#include "grids/grid.h"
#include "sql/sql.h"

#include <QSqlQuery>

rizhi::rizhi(QWidget *parent) : QMainWindow(parent), ui(new Ui::rizhi)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("操作日志"));
    QTableWidget *t = ui->tableWidget;
    grid::set_columns(t, {QStringLiteral("操作ip"), QStringLiteral("日期"), QStringLiteral("操作员"),
                          QStringLiteral("操作单元"), QStringLiteral("流水号")},
                      {200, 200, 100, 200, 100});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QDateTime now = clock_seam::now();
    ui->dateTimeEdit->setDateTime(now);
    ui->dateTimeEdit_2->setDateTime(now);
}

rizhi::~rizhi()
{
    delete ui;
}

void rizhi::on_pushButton_clicked()
{
    BusyCursor busy;
    QTableWidget *t = ui->tableWidget;
    // Both bounds are bound as text in the same pattern, to the second. With both editors left at
    // their opening time, the range covers only that one second.
    const QString from = ui->dateTimeEdit->dateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString to = ui->dateTimeEdit_2->dateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QString error;
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select ip,date,user_name,operator,id from operator where date between ? and ? order by id"),
        {from, to}, sql::connection(), &error);
    if (!error.isEmpty()) {
        // No empty list that reads as "nothing logged".
        t->setRowCount(0);
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return;
    }
    // Emptied before filling, as on the failure path, so the grid holds only this query's rows.
    t->setRowCount(0);
    grid::fill(t, rows);
}
