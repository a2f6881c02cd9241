#include "purchasing/inventory.h"
#include "ui_inventory.h"

#include "csv/export.h"
#include "common/goods_list.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "common/oplog.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/sqlutil.h"
#include "grids/grid_window.h"
#include "grids/row_tracker.h"
#include "common/unsaved.h"
#include "purchasing/day_price.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

constexpr int kBatch = 100;

QString quantityText(double q)
{
    return plain_number(q, kNumberDecimals);
}

} // namespace

inventory::inventory(QWidget *parent) : QMainWindow(parent), ui(new Ui::inventory)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("盈亏录入/查询"));

    ui->comboBox->installEventFilter(this);
    ui->comboBox->setEditable(true);
    grid::fill_choices(ui->comboBox, goods_list::with_units(), true);

    grid::set_work_dates({ui->dateEdit, ui->dateEdit_2, ui->dateEdit_3});
    for (QLineEdit *e : {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3})
        e->setEnabled(false);

    grid::set_columns(ui->tableWidget,
                      {QStringLiteral("日期"), QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("单位"),
                       QStringLiteral("盈亏数量"), QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("备注"),
                       QStringLiteral("录入"), QStringLiteral("流水号"), QStringLiteral("选择")},
                      {100, 80, 200, 50, 80, 50, 80, 100, 80, 50, 50});
    ui->label_6->clear();
    m_rows = new row_tracker::RowTracker(ui->tableWidget, Id, {Quantity, Remarks});
    unsaved::guard_close(this, [this] { return has_unsaved_changes(); });

    log_operation(QStringLiteral("盈亏单"));
}

inventory::~inventory()
{
    delete ui;
}

// ---- entry -------------------------------------------------------------------

bool inventory::pick_goods(const QString &text)
{
    if (text.trimmed().isEmpty() || !text.contains(QLatin1Char('-')))
        return false;
    ui->lineEdit_4->setFocus();
    // A name that holds "-" or a text typed without a unit leaves the parts as they fall.
    const QStringList parts = text.split(QLatin1Char('-'));
    ui->lineEdit->setText(parts.value(0));
    ui->lineEdit_2->setText(parts.value(1));
    ui->lineEdit_3->setText(parts.value(2));
    return true;
}

bool inventory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->comboBox) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && pick_goods(ui->comboBox->currentText()))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // The completer's popup takes the focus for a moment; that is not leaving the field.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
                pick_goods(ui->comboBox->currentText());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool inventory::add_row()
{
    bool codeOk = false;
    const int code = ui->lineEdit->text().trimmed().toInt(&codeOk, 10);
    double quantity = 0;
    const bool quantityOk = read_number(ui->lineEdit_4->text(), &quantity) && quantity != 0;
    // Only a goods item of the list: a code typed by hand must exist. Its
    // day price is read in the same statement; a read that fails adds no row.
    const QString date = ui->dateEdit->date().toString(Qt::ISODate);
    QString error;
    bool known = false;
    QVariant price;
    if (codeOk && code != 0 && quantityOk) {
        price = day_price::of(date, code, &error, &known);
        if (!price.isValid()) {
            dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取商品失败，未添加：%1").arg(error));
            return false;
        }
    }
    if (!known || !quantityOk) {
        dlg::warning(this, QStringLiteral("录入提示"), QStringLiteral("录入格式错误！"));
        return false;
    }
    QTableWidget *t = ui->tableWidget;
    const int row = t->rowCount();
    {
        const QSignalBlocker blocker(t);
        t->insertRow(row);
    }
    setRow(row, date, code, ui->lineEdit_2->text(), ui->lineEdit_3->text(), quantity, price, QString(), g_user_name, 0,
           0);
    ui->comboBox->setEditText(QString());
    for (QLineEdit *e : {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4})
        e->clear();
    ui->comboBox->setFocus();
    ui->tableWidget->scrollToBottom();
    return true;
}

void inventory::setRow(int row, const QString &date, int code, const QString &name, const QString &unit,
                       double quantity, const QVariant &price, const QString &remarks, const QString &input, int id,
                       int version)
{
    QTableWidget *t = ui->tableWidget;
    const QSignalBlocker blocker(t);
    const double shownPrice = shown2(price.toDouble());
    t->setItem(row, Date, grid::fixed_item(date));
    t->setItem(row, Code, grid::fixed_item(QString::number(code)));
    t->setItem(row, Name, grid::fixed_item(name));
    t->setItem(row, Unit, grid::fixed_item(unit));
    auto *q = new QTableWidgetItem(quantityText(quantity));
    auto *r = new QTableWidgetItem(remarks);
    auto *i = grid::fixed_item(QString::number(id));
    if (id != 0)
        row_tracker::set_version(i, version);
    t->setItem(row, Quantity, q);
    t->setItem(row, Price, grid::fixed_item(fixed2(shownPrice)));
    t->setItem(row, Amount, grid::fixed_item(fixed2(quantity * shownPrice)));
    t->setItem(row, Remarks, r);
    t->setItem(row, Input, grid::fixed_item(input));
    t->setItem(row, Id, i);
    t->setItem(row, Tick, grid::toggle_item());
}

void inventory::on_tableWidget_itemChanged(QTableWidgetItem *item)
{
    if (!item || item->column() != Quantity)
        return;
    double value = 0;
    QString why;
    if (!read_number(item->text(), &value, &why)) {
        // The text stays as typed: saving refuses it until it is mended.
        dlg::warning(this, QStringLiteral("录入提示"),
                     number_problem(item->row() + 1, QStringLiteral("盈亏数量"), item->text(), why));
        return;
    }
    QTableWidget *t = ui->tableWidget;
    const QSignalBlocker blocker(t);
    item->setText(fixed2(value));
    if (QTableWidgetItem *amount = t->item(item->row(), Amount))
        amount->setText(fixed2(shown2(value) * to_number(grid::text(t, item->row(), Price))));
}

void inventory::on_checkBox_stateChanged(int state)
{
    grid::set_checked(ui->tableWidget, Tick, state != 0);
}

// ---- listing -------------------------------------------------------------------

bool inventory::has_unsaved_changes() const
{
    return m_rows && m_rows->hasUnsaved();
}

bool inventory::may_discard_changes()
{
    return unsaved::may_discard(this, has_unsaved_changes());
}

void inventory::setTotal(double total)
{
    ui->label_6->setText(QStringLiteral("      合计盈亏金额：%1元").arg(fixed2(total)));
}

QString inventory::list_statement()
{
    return QStringLiteral("select t1.date,t1.food_id,t4.food_name,t4.unit,t1.quantity,%1,t1.remarks,t1.input,t1.id,t1.ver "
                          "from inventory t1 left join food_info t4 on t4.food_id=t1.food_id "
                          "where t1.date between ? and ? order by t1.date,t1.food_id,t1.id")
        .arg(day_price::price_of(QStringLiteral("t1.date"), QStringLiteral("t1.food_id"),
                                 QStringLiteral("t4.purchar_price")));
}

bool inventory::list_rows()
{
    if (!may_discard_changes())
        return false;
    const QString from = ui->dateEdit_2->date().toString(Qt::ISODate);
    const QString to = ui->dateEdit_3->date().toString(Qt::ISODate);
    QString error;
    const QVector<sql::Row> rows = sql::rows(list_statement(), {from, to}, sql::connection(), &error);
    if (!error.isEmpty()) {
        // The grid, its unsaved rows and its total stay as they were.
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return false;
    }
    QTableWidget *t = ui->tableWidget;
    t->setRowCount(0);
    double total = 0;
    {
        grid::FillGuard guard(t);
        t->setRowCount(rows.size());
        const grid::CellBatch cells(t, 0, rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const sql::Row &r = rows.at(i);
            const double quantity = r.value(4).toDouble();
            setRow(i, r.value(0).toString(), r.value(1).toInt(), r.value(2).toString(), r.value(3).toString(), quantity,
                   r.value(5), r.value(6).toString(), r.value(7).toString(), r.value(8).toInt(), r.value(9).toInt());
            total += shown2(quantity * shown2(r.value(5).toDouble()));
        }
    }
    setTotal(total);
    return true;
}

// ---- save and delete -------------------------------------------------------------

bool inventory::save_changes()
{
    ui->comboBox->setFocus();
    const QTableWidget *t = ui->tableWidget;
    const QVector<int> rows = m_rows->unsavedRows();
    if (!row_tracker::check_numbers(this, ui->tableWidget, rows, {Quantity}, QStringLiteral("录入提示")))
        return false;
    row_tracker::Write w;
    w.table = QStringLiteral("inventory");
    w.insertColumns = QStringList{QStringLiteral("date"), QStringLiteral("food_id"), QStringLiteral("quantity"),
                                  QStringLiteral("remarks"), QStringLiteral("input")};
    w.updateColumns = QStringList{QStringLiteral("quantity"), QStringLiteral("remarks")};
    w.updateKinds = {ColumnKind::Money, ColumnKind::Text};
    w.batch = kBatch;
    for (int r : rows) {
        // The quantities were checked: they are numbers.
        const double quantity = to_number(grid::text(t, r, Quantity));
        const QString remarks = grid::text(t, r, Remarks);
        if (m_rows->isNew(r))
            w.inserts << sql::Row{grid::text(t, r, Date), grid::text(t, r, Code).toInt(), quantity, remarks,
                                  grid::text(t, r, Input)};
        else
            w.updates << sql::Row{m_rows->id(r), m_rows->version(r), quantity, remarks};
    }
    return grid_window::save(this, *m_rows, w, [this](int r) { return rowLabel(r); },
                             [this] { ui->tableWidget->setRowCount(0); });
}

QString inventory::rowLabel(int row) const
{
    const QTableWidget *t = ui->tableWidget;
    return grid::text(t, row, Date) + QLatin1Char(' ') + grid::text(t, row, Code) + QLatin1Char('-')
        + grid::text(t, row, Name);
}

void inventory::delete_ticked()
{
    QTableWidget *t = ui->tableWidget;
    grid_window::delete_ticked(this, t, Tick, [this, t](int row, QString *why) {
        return grid_window::delete_unless_used(QStringLiteral("inventory"), grid::text(t, row, Id).toInt(),
                                               m_rows->version(row), QString(), {}, rowLabel(row), QString(), why);
    });
}

// ---- slots ---------------------------------------------------------------------

void inventory::on_pushButton_5_clicked() { add_row(); }
void inventory::on_lineEdit_4_returnPressed() { add_row(); }
void inventory::on_pushButton_clicked() { save_changes(); }
void inventory::on_pushButton_2_clicked() { delete_ticked(); }
void inventory::on_pushButton_4_clicked() { list_rows(); }

void inventory::on_pushButton_3_clicked()
{
    csv::export_csv(this, ui->tableWidget, csv::ExportVariant::AllColumns);
}
