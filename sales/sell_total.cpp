/*
 * Runs daily order statistics and stores them as the date's baseline. In one transaction under a
 * per-date serialization key, run_order_statistics reads each goods item that has a sell line or a
 * sell_total row on the day, with its summed line quantity and its stored baseline. It builds a
 * detail text per item from the lines, then deletes and reinserts the baseline of the goods shown,
 * in batches. The window runs it for the chosen date and category, fills a read-only grid with
 * previous, current and difference, and exports that grid to CSV.
 */
#include "sales/sell_total.h"
#include "ui_sell_total.h"

#include "common/busy.h"
#include "csv/export.h"
#include "grids/grid.h"
#include "common/numbers.h"
#include "common/unsaved.h"
#include "sql/backend.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sales/delivered.h"

#include <QHash>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Batching bounds the parameters per statement: at most 300 codes per delete and 300 rows per
// insert.
constexpr int kBatch = 300;  // baseline rows per statement

} // namespace

QString order_detail(const QString &key, double quantity, const QString &remarks)
{
    // The 'g' format with 15 digits drops trailing zeros, so key 8, quantity 2.5 and remarks 少辣
    // give 8【2.5】少辣，.
    return key + QStringLiteral("【") + QString::number(quantity, 'g', 15) + QStringLiteral("】") + remarks
        + QStringLiteral("，");
}

OrderStatistics run_order_statistics(const QDate &date, const QString &category, bool byShortName, sql::Save *save)
{
    OrderStatistics out;
    const QString day = date.toString(Qt::ISODate);
    // The category condition is added only when a category is given, and its value follows the
    // four day values.
    sql::Where where;
    where.addIf(!category.isEmpty(), QStringLiteral("t4.category=?"), {category});
    // Goods with a line or a baseline on the day; the baseline read per goods
    // item, so a repeated baseline row never multiplies the goods row.
    const QString statement =
        QStringLiteral("select t1.food_id,t4.food_name,t4.unit,coalesce(t3.quantity,0),coalesce(t2.quantity,0) from "
                       "(select food_id from sell where date=? union select food_id from sell_total where date=?) t1 "
                       "left join (select food_id,sum(quantity) as quantity from sell where date=? group by food_id) t2 "
                       "on t1.food_id=t2.food_id "
                       "left join (select food_id,max(quantity) as quantity from sell_total where date=? group by food_id) t3 "
                       "on t1.food_id=t3.food_id "
                       "left join food_info t4 on t1.food_id=t4.food_id%1 order by t1.food_id")
            .arg(where.sql());
    // Returning false from this body ends the transaction without storing anything.
    const bool ok = sql::transact([&](QString *error) {
        // Read and store as one step: another workstation's run of the day
        // waits, so the baseline stored is the one these figures compare with.
        if (!Backend::of().serializeKey(QStringLiteral("sell_total:%1").arg(day), error, sql::connection()))
            return false;
        // There are four day values, one each for the two parts of the union and the two grouped
        // subqueries, followed by the category value.
        const QVector<sql::Row> goods =
            sql::rows(statement, QVariantList{day, day, day, day} + where.values(), sql::connection(), error);
        // Failure shows in error, which is checked after each read.
        if (!error->isEmpty())
            return false;
        // Lines come in goods order and then by id, so each item's details list its lines in the
        // order they were entered.
        const QVector<sql::Row> lines =
            sql::rows(QStringLiteral("select t.food_id,t.customer_id,c.short_name,t.quantity,t.remarks from sell t "
                                     "left join customer c on c.customer_id=t.customer_id where t.date=? "
                                     "order by t.food_id,t.id"),
                      {day}, sql::connection(), error);
        if (!error->isEmpty())
            return false;
        QHash<int, QString> details;
        for (const sql::Row &l : lines) {
            const QString shortName = l.value(2).toString();
            // The short name is used only when asked for and present; otherwise the customer
            // code's text is used.
            const QString key = byShortName && !shortName.isEmpty() ? shortName : value_text(l.value(1));
            // Details build up per goods code; an item with only a baseline keeps an empty text.
            details[l.value(0).toInt()] += order_detail(key, l.value(3).toDouble(), l.value(4).toString());
        }
        out.rows.reserve(goods.size());
        QVariantList codes;
        QVector<sql::Row> baseline;
        for (const sql::Row &g : goods) {
            GoodsTotal t;
            t.code = g.value(0).toInt();
            t.name = g.value(1).toString();
            t.unit = g.value(2).toString();
            t.previous = g.value(3).toDouble();
            t.current = g.value(4).toDouble();
            t.details = details.value(t.code);
            out.rows << t;
            codes << t.code;
            // The baseline is stored as shown2 of the current quantity, the same form the grid's
            // difference is taken in.
            baseline << sql::Row{day, t.code, shown2(t.current)};
        }
        // read is set before the writes, so a failed write leaves the rows for the caller with
        // stored false.
        out.read = true;
        // The goods shown get the day's new baseline; the others keep theirs.
        for (int from = 0; from < codes.size(); from += kBatch) {
            const QVariantList part = codes.mid(from, kBatch);
            if (!sql::exec(QStringLiteral("delete from sell_total where date=? and food_id in %1")
                               .arg(sql::placeholders(part.size())),
                           QVariantList{day} + part, error))
                return false;
        }
        // Only goods shown, after the category filter, get new rows.
        return sql::insert_rows(QStringLiteral("sell_total"),
                                {QStringLiteral("date"), QStringLiteral("food_id"), QStringLiteral("quantity")},
                                baseline, kBatch, error);
    }, &out.error, sql::connection(), save);
    // stored is the transaction's result, so a failed commit after a good read shows rows with
    // stored false.
    out.stored = ok;
    if (!out.read)
        out.rows.clear();
    return out;
}

sell_total::sell_total(QWidget *parent) : QMainWindow(parent), ui(new Ui::sell_total)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("订单统计"));
    grid::set_columns(ui->tableWidget,
                      {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("单位"),
                       QStringLiteral("上一次数量"), QStringLiteral("本次数量"), QStringLiteral("差数"),
                       QStringLiteral("明细")},
                      {80, 200, 50, 80, 80, 100, 600});
    // The grid only displays results and cannot be edited.
    ui->tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    {
        // Signals are blocked while the date is set, so dateChanged does not refill the
        // categories, with warnings, before the quiet fill below.
        const QSignalBlocker quiet(ui->dateEdit);
        grid::set_work_dates({ui->dateEdit});
    }
    // Closed while its last run's outcome is not known, it asks as every
    // window that saves does.
    unsaved::guard_close(this);
    // (Categories that cannot be read keep the window from opening: see open_entry.)
    fillCategories(ui->dateEdit->date(), false);
}

sell_total::~sell_total()
{
    delete ui;
}

bool sell_total::fillCategories(const QDate &date, bool say)
{
    return grid::fill_day_categories(
        this, ui->comboBox, [&](QString *error) { return delivered_categories(date, error); }, say);
}

bool sell_total::runStatistics()
{
    BusyCursor busy;
    // The grid is cleared first so a failed read leaves it empty.
    ui->tableWidget->setRowCount(0);
    sql::Save save;
    save.owner = this;
    save.what = QStringLiteral("%1的订单统计数量").arg(ui->dateEdit->date().toString(Qt::ISODate));
    const OrderStatistics s = run_order_statistics(ui->dateEdit->date(), ui->comboBox->currentText(),
                                                   g_order_set != QStringLiteral("客户编号"), &save);
    if (!s.read) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("统计失败，未保存任何数据：%1").arg(s.error));
        return false;
    }
    QVector<sql::Row> rows;
    rows.reserve(s.rows.size());
    // The difference is taken between the shown2 values, matching how the baseline is stored.
    for (const GoodsTotal &t : s.rows)
        rows << sql::Row{t.code, t.name, t.unit, fixed2(t.previous), fixed2(t.current),
                         fixed2(shown2(t.current) - shown2(t.previous)), t.details};
    grid::fill_fixed(ui->tableWidget, rows);
    // The rows stay shown even when storing failed; the warning says the next run still compares
    // with the old baseline.
    if (!s.stored) {
        dlg::warning(this, QStringLiteral("错误提示"),
                     sql::save_failure_text(QStringLiteral("本次数量未能保存，下次统计仍与上一次数量比较："), s.error));
        return false;
    }
    return true;
}

void sell_total::on_pushButton_clicked()
{
    runStatistics();
}

void sell_total::on_pushButton_2_clicked()
{
    csv::export_csv(this, ui->tableWidget, csv::ExportVariant::AllColumns);
}

void sell_total::on_dateEdit_dateChanged(const QDate &date)
{
    // A new date refills the categories and warns when they cannot be read.
    fillCategories(date, true);
}

void sell_total::on_comboBox_currentTextChanged(const QString &)
{
    // A category takes effect at the next 统计.
}
