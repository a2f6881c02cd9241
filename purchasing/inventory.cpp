/*
 * A window for stock gain/loss rows held in a ListModel. The entry fields add unsaved rows priced
 * by day_price::of. 查询 reads stored rows into a separate model and copies them over only on
 * success. 保存 hands the new and changed rows to grid_window::save as one row_tracker::Write.
 * RowTracker watches Quantity and Remarks, the same two columns that updates write;
 * has_unsaved_changes guards both closing and listing. A quantity edited in the grid reaches
 * quantity_edited through the model's dataChanged signal, where it is rewritten and its Amount
 * worked out again.
 */
#include "purchasing/inventory.h"
#include "ui_inventory.h"

#include "csv/export.h"
#include "common/goods_list.h"
#include "grids/grid.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "common/oplog.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "sql/sql.h"
#include "grids/grid_window.h"
#include "grids/list_model.h"
#include "grids/row_tracker.h"
#include "common/unsaved.h"
#include "purchasing/day_price.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace {

// Handed to each save as the Write's batch size.
constexpr int kBatch = 100;

using grid_window::Cell;
// One entry per grid column, Date through Tick: only Quantity and Remarks can be edited, and Tick
// is the check box.
const QVector<Cell> kCells = {Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly, Cell::ReadOnly,
                              Cell::Editable, Cell::ReadOnly, Cell::ReadOnly, Cell::Editable,
                              Cell::ReadOnly, Cell::ReadOnly, Cell::Check};

// Where list_statement() gives the quantity and the day price of a row.
constexpr int kReadQuantity = 4;
// In list_statement's select, t1.quantity is the fifth column and the price expression the sixth;
// rows added by add_row are appended in the same shape.
constexpr int kReadPrice = 5;

// The grid's model: the amount made of each row's quantity and its price
// with two decimals; the quantity shown with up to four decimals, the price
// and the amount with two.
void shape(ListModel *m)
{
    m->setMade(inventory::Amount, [](ListModel::Read read) {
        return QVariant(read[kReadQuantity].toDouble() * shown2(read[kReadPrice].toDouble()));
    });
    m->setShown(inventory::Quantity, [](const QVariant &v) { return plain_number(v.toDouble(), kNumberDecimals); });
    const auto money = [](const QVariant &v) { return fixed2(v.toDouble()); };
    m->setShown(inventory::Price, money);
    m->setShown(inventory::Amount, money);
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
    // Code, name and unit are never typed; only pick_goods fills them.
    for (QLineEdit *e : {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3})
        e->setEnabled(false);

    m_model = new ListModel(kCells, Id, this);
    shape(m_model);
    ui->tableWidget->setModel(m_model);
    ui->tableWidget->setItemDelegate(new ListModelDelegate(ui->tableWidget));
    grid::set_columns(ui->tableWidget,
                      {QStringLiteral("日期"), QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("单位"),
                       QStringLiteral("盈亏数量"), QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("备注"),
                       QStringLiteral("录入"), QStringLiteral("流水号"), QStringLiteral("选择")},
                      {100, 80, 200, 50, 80, 50, 80, 100, 80, 50, 50});
    // A row's goods code and serial number show whole; on a small screen the
    // name and the remarks give up the width, so the 选择 boxes stay in sight.
    grid::keep_columns_in_view(ui->tableWidget, {{Name, 60}, {Remarks, 40}}, {Code, Id});
    ui->label_6->clear();
    // Edits to Quantity or Remarks of a stored row make that row unsaved.
    m_rows = new row_tracker::RowTracker(m_model, Id, {Quantity, Remarks});
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &, const QVector<int> &roles) {
                // Only topLeft is handled, so quantity_edited sees the first cell of a change; the
                // setData calls it makes come back through here too.
                if (roles.isEmpty() || roles.contains(Qt::EditRole))
                    quantity_edited(topLeft);
            });
    // Closing the window with unsaved rows asks first.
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
    // Returning before moving the focus leaves the cursor in the goods box when the text is not
    // yet a pick.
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
            // Enter is consumed only when a goods item was picked; otherwise it goes on to the
            // base handling.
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
    // A quantity of 0 is refused like a text that is no number.
    const bool quantityOk = read_number(ui->lineEdit_4->text(), &quantity) && quantity != 0;
    // Only a goods item of the list: a code typed by hand must exist. Its
    // day price is read in the same statement; a read that fails adds no row.
    const QString date = ui->dateEdit->date().toString(Qt::ISODate);
    QString error;
    bool known = false;
    QVariant price;
    // The price is read only when the code and the quantity are both good. Otherwise known stays
    // false, and the next check gives the format message without touching the database.
    if (codeOk && code != 0 && quantityOk) {
        price = day_price::of(date, code, &error, &known);
        // An invalid value means the read failed. A null price, from a goods item with neither
        // purchases that day nor a default price, still adds a row.
        if (!price.isValid()) {
            dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取商品失败，未添加：%1").arg(error));
            return false;
        }
    }
    if (!known || !quantityOk) {
        dlg::warning(this, QStringLiteral("录入提示"), QStringLiteral("录入格式错误！"));
        return false;
    }
    // Shaped as a listed row: date, code, name, unit, quantity, price, remark, user, id 0 and version.
    m_model->appendRow({date, code, ui->lineEdit_2->text(), ui->lineEdit_3->text(), quantity, price, QString(),
                        g_user_name, 0, 0});
    ui->comboBox->setEditText(QString());
    for (QLineEdit *e : {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4})
        e->clear();
    // Focus goes back to the goods box for the next entry.
    ui->comboBox->setFocus();
    ui->tableWidget->scrollToBottom();
    return true;
}

void inventory::quantity_edited(const QModelIndex &cell)
{
    if (cell.column() != Quantity)
        return;
    const int row = cell.row();
    const QString typed = m_model->text(row, Quantity);
    double value = 0;
    QString why;
    if (!read_number(typed, &value, &why)) {
        // The text stays as typed: saving refuses it until it is mended.
        dlg::warning(this, QStringLiteral("录入提示"), number_problem(row + 1, QStringLiteral("盈亏数量"), typed, why));
        return;
    }
    // Written again, the same text signals nothing.
    m_model->setData(cell, fixed2(value));
    // The amount uses the rounded quantity times the price text as it stands. Writing Amount comes
    // back through dataChanged but stops at the column check.
    m_model->setData(m_model->index(row, Amount), fixed2(shown2(value) * to_number(m_model->text(row, Price))));
}

void inventory::on_checkBox_stateChanged(int state)
{
    // Any non-zero state, partial included, ticks every row.
    m_model->setAllChecked(Tick, state != 0);
}

// ---- listing -------------------------------------------------------------------

bool inventory::has_unsaved_changes() const
{
    // False while m_rows does not exist yet.
    return m_rows && m_rows->hasUnsaved();
}

bool inventory::may_discard_changes()
{
    return unsaved::may_discard(this, [this] { return has_unsaved_changes(); });
}

void inventory::setTotal(double total)
{
    ui->label_6->setText(QStringLiteral("      合计盈亏金额：%1元").arg(fixed2(total)));
}

QString inventory::list_statement()
{
    // The left join keeps rows whose goods item has left food_info: name and unit are empty, and
    // the price comes from that day's purchases alone or is null. Ties on date and code keep entry
    // order through id.
    return QStringLiteral("select t1.date,t1.food_id,t4.food_name,t4.unit,t1.quantity,%1,t1.remarks,t1.input,t1.id,t1.ver "
                          "from inventory t1 left join food_info t4 on t4.food_id=t1.food_id "
                          "where t1.date between ? and ? order by t1.date,t1.food_id,t1.id")
        .arg(day_price::price_of(QStringLiteral("t1.date"), QStringLiteral("t1.food_id"),
                                 QStringLiteral("t4.purchar_price")));
}

bool inventory::list_rows()
{
    // Giving up unsaved rows is asked before any read, so refusing leaves everything as it was.
    if (!may_discard_changes())
        return false;
    const QString from = ui->dateEdit_2->date().toString(Qt::ISODate);
    const QString to = ui->dateEdit_3->date().toString(Qt::ISODate);
    // Read aside: a listing that fails leaves the grid, its unsaved rows and its total as they were.
    ListModel read(kCells, Id);
    // The same shape, so that Amount is worked out before the total is summed.
    shape(&read);
    QString error;
    if (!read.fill(list_statement(), {from, to}, &error)) {
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
        return false;
    }
    double total = 0;
    for (int r = 0; r < read.rowCount(); ++r)
        total += shown2(read.value(r, Amount).toDouble());
    m_model->fillFrom(read);
    setTotal(total);
    return true;
}

// ---- save and delete -------------------------------------------------------------

bool inventory::save_changes()
{
    // Moves the focus out of the grid, so an open cell editor loses it before the unsaved rows are
    // gathered.
    ui->comboBox->setFocus();
    const ListModel *t = m_model;
    const QVector<int> rows = m_rows->unsavedRows();
    // One quantity that is no number stops the save before any write is built.
    if (!row_tracker::check_numbers(this, ui->tableWidget, rows, {Quantity}, QStringLiteral("录入提示")))
        return false;
    // grid_window::save calls this to build the Write, so the unsaved rows are read again at that
    // moment.
    const auto build = [this, t] {
        row_tracker::Write w;
        w.table = QStringLiteral("inventory");
        // Inserts carry five values in this order; updates carry the id and the version first,
        // then the two columns below, each with its kind.
        w.insertColumns = QStringList{QStringLiteral("date"), QStringLiteral("food_id"), QStringLiteral("quantity"),
                                      QStringLiteral("remarks"), QStringLiteral("input")};
        w.updateColumns = QStringList{QStringLiteral("quantity"), QStringLiteral("remarks")};
        w.updateKinds = {ColumnKind::Money, ColumnKind::Text};
        w.batch = kBatch;
        for (int r : m_rows->unsavedRows()) {
            // The quantities were checked: they are numbers.
            const double quantity = to_number(t->text(r, Quantity));
            const QString remarks = t->text(r, Remarks);
            if (m_rows->isNew(r))
                w.inserts << sql::Row{t->text(r, Date), grid_window::int_of(t->text(r, Code)), quantity, remarks,
                                      t->text(r, Input)};
            else
                w.updates << sql::Row{m_rows->id(r), m_rows->version(r), quantity, remarks};
        }
        return w;
    };
    return grid_window::save(this, *m_rows, build, [this](int r) { return rowLabel(r); },
                             [this] { m_model->removeRows(0, m_model->rowCount()); }, true);
}

QString inventory::rowLabel(int row) const
{
    const ListModel *t = m_model;
    // For example, a date, then "12-rice".
    return t->text(row, Date) + QLatin1Char(' ') + t->text(row, Code) + QLatin1Char('-') + t->text(row, Name);
}

void inventory::delete_ticked()
{
    grid_window::delete_ticked(this, m_model, Tick, [this](int row, QString *why) {
        // Each ticked row is deleted by its id and the version the tracker holds for it.
        return grid_window::delete_unless_used(QStringLiteral("inventory"), grid_window::int_of(m_model->text(row, Id)),
                                               m_rows->version(row), QString(), {}, rowLabel(row), QString(), why);
    });
}

// ---- slots ---------------------------------------------------------------------

void inventory::on_pushButton_5_clicked() { add_row(); }
// Enter in the quantity field adds the row, just as the 添加 button does.
void inventory::on_lineEdit_4_returnPressed() { add_row(); }
void inventory::on_pushButton_clicked() { save_changes(); }
void inventory::on_pushButton_2_clicked() { delete_ticked(); }
void inventory::on_pushButton_4_clicked() { list_rows(); }

void inventory::on_pushButton_3_clicked()
{
    // Exports all the grid's columns.
    csv::export_csv(this, m_model, csv::ExportVariant::AllColumns);
}
