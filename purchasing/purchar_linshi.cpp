#include "purchasing/purchar_linshi.h"
#include "ui_purchar_linshi.h"

#include "common/choice.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "process/dialogs.h"

#include <QSignalBlocker>

namespace {

// Set by init_application, which every program runs before its first window;
// until then a read fails with a reason instead of calling nothing.
DeliveryReads &delivery_reads()
{
    static DeliveryReads reads{
        [](const QDate &, int, const QString &, QString *error) {
            if (error)
                *error = QStringLiteral("送货数据的读取未设置");
            return QVector<sql::Row>();
        },
        [](const QDate &, QString *error) {
            if (error)
                *error = QStringLiteral("送货数据的读取未设置");
            return QStringList();
        }};
    return reads;
}

} // namespace

void set_delivery_reads(const DeliveryReads &reads)
{
    delivery_reads() = reads;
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
    // No category to choose when they cannot be read: an import takes every one.
    return grid::fill_day_categories(
        this, ui->comboBox_6, [&](QString *error) { return delivery_reads().categories(date, error); }, say);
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
        delivery_reads().goods(ui->dateEdit_4->date(), idname::code_of(supplier), ui->comboBox_6->currentText(), &error);
    if (!error.isEmpty()) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("导入失败：%1").arg(error));
        return false;
    }
    QVector<sql::Row> lines;
    lines.reserve(rows.size());
    for (const sql::Row &r : rows)
        lines << newLine(value_text(r.value(0)), value_text(r.value(1)), value_text(r.value(2)), r.value(3).toDouble(),
                         r.value(4).toDouble(), QString());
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
