#include "purchasing/purchar_linshi.h"
#include "ui_purchar_linshi.h"

#include "common/choice.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "core/dialogs.h"

#include <QSignalBlocker>

QVector<sql::Row> delivered_goods(const QDate &date, int supplierId, const QString &category, QString *error)
{
    // The supplier's quotes are reduced to one per goods item before the
    // join, so several quotes never multiply the delivered quantity.
    sql::Where where;
    where.add(QStringLiteral("t1.date=?"), {date.toString(Qt::ISODate)});
    where.addIf(!category.trimmed().isEmpty(), QStringLiteral("t2.category=?"), {category.trimmed()});
    return sql::rows(QStringLiteral("select t1.food_id,max(t2.food_name),max(t2.unit),sum(t1.quantity),"
                                    "coalesce(max(t3.price),max(t2.purchar_price)) "
                                    "from sell t1 left join food_info t2 on t1.food_id=t2.food_id "
                                    "left join (select food_id,min(price) as price from purchar_price "
                                    "where supplier_id=? group by food_id) t3 on t1.food_id=t3.food_id"
                                    "%1 group by t1.food_id order by t1.food_id")
                         .arg(where.sql()),
                     QVariantList{supplierId} + where.values(), QSqlDatabase::database(), error);
}

QStringList delivered_categories(const QDate &date, QString *error)
{
    return sql::column(QStringLiteral("select t2.category from sell t1 join food_info t2 on t1.food_id=t2.food_id "
                                      "where t1.date=? and coalesce(t2.category,'')<>'' "
                                      "group by t2.category order by t2.category"),
                       {date.toString(Qt::ISODate)}, QSqlDatabase::database(), error);
}

purchar_linshi::purchar_linshi(QWidget *parent)
    : PurchaseOrderWindow(QStringLiteral("临时采购单查询/录入/打印"), parent), ui(new Ui::purchar_linshi)
{
    ui->setupUi(this);
    setUpWindow(formWidgets(ui));
    {
        const QSignalBlocker quiet(ui->dateEdit_4);
        grid::set_work_dates({ui->dateEdit_4});
    }
    // (Categories that cannot be read keep the window from opening: see open_entry.)
    fillCategories(ui->dateEdit_4->date(), false);
}

purchar_linshi::~purchar_linshi()
{
    delete ui;
}

bool purchar_linshi::fillCategories(const QDate &date, bool say)
{
    QString error;
    const QStringList categories = delivered_categories(date, &error);
    ui->comboBox_6->clear();
    ui->comboBox_6->addItem(QString());
    ui->comboBox_6->addItems(categories);
    ui->comboBox_6->setCurrentIndex(0);
    if (error.isEmpty())
        return true;
    // No category to choose then: an import takes every one, said first.
    if (say)
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取当天送货的商品类别失败：%1").arg(error));
    return false;
}

bool purchar_linshi::importDeliveries()
{
    // The prices are the supplier's of the 新增 box: none chosen means the
    // default purchase prices; a typed supplier must be one of the list.
    const QString supplier = ui->comboBox_2->currentText();
    if (!supplier.trimmed().isEmpty()
        && !choice::require_listed(this, ui->comboBox_2, QStringLiteral("录入提示")))
        return false;
    QString error;
    const QVector<sql::Row> rows =
        delivered_goods(ui->dateEdit_4->date(), idname::code_of(supplier), ui->comboBox_6->currentText(), &error);
    if (!error.isEmpty()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("导入失败：%1").arg(error));
        return false;
    }
    QVector<QStringList> lines;
    lines.reserve(rows.size());
    for (const sql::Row &r : rows)
        lines << newLineTexts(grid::value_text(r.value(0)), grid::value_text(r.value(1)), grid::value_text(r.value(2)),
                              r.value(3).toDouble(), r.value(4).toDouble(), QString());
    return replaceLines(lines);
}

void purchar_linshi::on_pushButton_9_clicked()
{
    importDeliveries();
}

void purchar_linshi::on_dateEdit_4_dateChanged(const QDate &date)
{
    fillCategories(date, true);
}
