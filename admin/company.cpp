/*
 * Lists the letterheads stored in table company in a grid with serial, name and tick-box columns,
 * adds a typed name, and deletes the ticked rows. load fills the grid. The constructor calls it,
 * and so does every add attempt, so the grid shows what is stored even when an insert fails.
 * Deleting goes through grid_window::delete_ticked with a lambda that gives each row's id, row
 * version and name to grid_window::delete_unless_used.
 */
#include "admin/company.h"
#include "ui_company.h"

#include "process/dialogs.h"
#include "grids/grid.h"
#include "grids/grid_window.h"
#include "sql/sql.h"
#include "sql/backend.h"

#include <QHeaderView>

company::company(QWidget *parent) : QMainWindow(parent), ui(new Ui::company)
{
    ui->setupUi(this);
    QTableWidget *t = ui->tableWidget;
    grid::set_columns(t, {QStringLiteral("流水号"), QStringLiteral("送货单抬头名称"), QStringLiteral("选择")},
                      {100, 500, 100});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // (A list that cannot be read keeps the window from opening: see open_entry.)
    QString error;
    load(&error);
    setWindowTitle(QStringLiteral("送货单抬头设置"));
}

company::~company()
{
    delete ui;
}

bool company::load(QString *error)
{
    using C = grid_window::Cell;
    // The backend casts id to text, so the serial column shows it as text; the third selected
    // column is the version.
    const QVector<sql::Row> rows =
        sql::rows(QStringLiteral("select %1,name,ver from company order by id").arg(Backend::of().textCast("id")), {},
                  sql::connection(), error);
    if (!error->isEmpty())
        return false;
    // The row version rides along on the id cell, for the delete.
    grid_window::fill(ui->tableWidget, rows, {C::ReadOnly, C::ReadOnly, C::Check}, 0);
    return true;
}

void company::on_pushButton_clicked()
{
    const QString name = ui->lineEdit->text().trimmed();
    // A blank name adds nothing and shows no message.
    if (name.isEmpty())
        return;
    QString error;
    if (!sql::exec(QStringLiteral("insert into company (name) values (?)"), {name}, &error))
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("添加抬头失败：%1").arg(error));
    // load reports failure by a non-empty error, so a leftover insert message would make a good
    // reload look failed.
    error.clear();
    if (!load(&error))
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("抬头列表读取失败：%1").arg(error));
}

void company::on_pushButton_2_clicked()
{
    QTableWidget *t = ui->tableWidget;
    // Column 2 holds the tick box; the id is the text of column 0, and the name of column 1 is
    // passed along with it.
    grid_window::delete_ticked(this, t, 2, [t](int row, QString *why) {
        return grid_window::delete_unless_used(QStringLiteral("company"), grid::text(t, row, 0).toInt(),
                                               row_tracker::version_of(t->item(row, 0)), QString(), {}, grid::text(t, row, 1),
                                               QString(), why);
    });
}
