#include "admin/company.h"
#include "ui_company.h"

#include "core/dialogs.h"
#include "common/grid.h"
#include "core/sqlutil.h"
#include "core/backend.h"

#include <QHeaderView>

company::company(QWidget *parent) : QMainWindow(parent), ui(new Ui::company)
{
    ui->setupUi(this);
    QTableWidget *t = ui->tableWidget;
    grid::set_columns(t, {QStringLiteral("流水号"), QStringLiteral("送货单抬头名称"), QStringLiteral("选择")},
                      {100, 500, 100});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    load();
    setWindowTitle(QStringLiteral("送货单抬头设置"));
}

company::~company()
{
    delete ui;
}

void company::load()
{
    QTableWidget *t = ui->tableWidget;
    const QVector<sql::Row> rows =
        sql::rows(QStringLiteral("select %1,name from company order by id").arg(Backend::of().textCast("id")));
    grid::fill(t, rows);
    grid::FillGuard guard(t);
    for (int r = 0; r < t->rowCount(); ++r)
        t->setItem(r, 2, grid::check_item());
}

void company::on_pushButton_clicked()
{
    const QString name = ui->lineEdit->text().trimmed();
    if (name.isEmpty())
        return;
    QString error;
    if (!sql::exec(QStringLiteral("insert into company (name) values (?)"), {name}, &error))
        dlg::critical(this, QStringLiteral("错误提示"), QStringLiteral("添加抬头失败：%1").arg(error));
    load();
}

void company::on_pushButton_2_clicked()
{
    QTableWidget *t = ui->tableWidget;
    int count = 0;
    for (int r = t->rowCount() - 1; r >= 0; --r) {
        if (!grid::is_checked(t, r, 2))
            continue;
        const int id = grid::text(t, r, 0).toInt();
        QString error;
        if (id != 0 && !sql::exec(QStringLiteral("delete from company where id=?"), {id}, &error)) {
            dlg::critical(this, QStringLiteral("错误提示"),
                          QStringLiteral("删除抬头[%1]失败：%2").arg(grid::text(t, r, 1), error));
            return;
        }
        t->removeRow(r);
        ++count;
    }
    if (count > 0)
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("删除成功！"));
    else
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("请先选择一项！"));
}
