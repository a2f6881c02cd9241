/*
 * Runs the goods window over table food_info. A ListModel is shown in a table view and filled from
 * a KeptList, which keeps the whole table as last read and filters it by keyword. A RowTracker
 * records which rows were edited or added, and edits pass a cell check. Save writes the tracked
 * rows in batches, and delete refuses goods that sell, purchar or inventory rows name. Search and
 * the price refresh ask first before unsaved edits are dropped. The unit and category boxes are
 * filled once at opening from the distinct values the first read found.
 */
#include "masterdata/goods.h"
#include "common/busy.h"
#include "ui_goods.h"

#include "process/process.h"
#include "csv/export.h"
#include "csv/import.h"
#include "process/dialogs.h"
#include "waits/waits.h"
#include "grids/grid.h"
#include "common/oplog.h"
#include "grids/row_tracker.h"
#include "common/unsaved.h"
#include "sql/sql.h"
#include "sql/backend.h"
#include "common/numbers.h"
#include "grids/grid_window.h"
#include "grids/list_model.h"
#include "masterdata/price_refresh.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

// The first seven names follow the order of list_statement's columns. Tick is the selection check
// box.
enum Column { Code, Name, Unit, SellPrice, BuyPrice, Category, RowId, Tick };

// Distinct units and categories ordered by one statement binding a row id each.
constexpr int kChoiceRows = 500;

using grid_window::Cell;
// One cell kind per Column, in the same order: code and row id are read-only, the two prices are
// money cells and Tick is a check box.
const QVector<Cell> kCells = {Cell::ReadOnly, Cell::Editable, Cell::Editable, Cell::Money,
                              Cell::Money,    Cell::Editable, Cell::ReadOnly, Cell::Check};

} // namespace

goods::goods(QWidget *parent) : QMainWindow(parent), ui(new Ui::goods)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("商品明细"));
    m_model = new ListModel(kCells, RowId, this);
    // Code and Name are the same two columns that keyword_filter searches in the database.
    m_all = std::make_unique<KeptList>(kCells, RowId, QStringLiteral("food_info"), QVector<int>{Code, Name});
    // Asks for distinct units and categories to be noted as rows are read. fill_choices reads them
    // back through the model's distinctRows.
    m_all->setDistinct({Unit, Category});
    ui->tableWidget->setModel(m_model);
    ui->tableWidget->setItemDelegate(new ListModelDelegate(ui->tableWidget));
    grid::set_columns(ui->tableWidget,
                           {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("单位"),
                            QStringLiteral("销售价格"), QStringLiteral("采购价格"), QStringLiteral("类别"),
                            QStringLiteral("流水号"), QStringLiteral("选择")},
                           {100, 200, 50, 100, 100, 100, 100, 30});
    // Only edits to the name, unit, two prices and category mark a row unsaved; the code and row
    // id cannot be edited.
    m_rows = new row_tracker::RowTracker(m_model, RowId, {Name, Unit, SellPrice, BuyPrice, Category});
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &, const QVector<int> &roles) {
                // An empty role list means every role changed. A change carrying only other roles,
                // such as a check state, skips the cell check.
                if (roles.isEmpty() || roles.contains(Qt::EditRole))
                    cellEdited(topLeft);
            });
    // Closing the window asks before discarding while hasUnsaved is true.
    unsaved::guard_close(this, [this] { return hasUnsaved(); });
    // (A list that cannot be read keeps the window from opening: see open_entry.)
    load_list(false);
    ui->lineEdit_3->setPlaceholderText(QStringLiteral("输入关键字搜索"));
    ui->comboBox->setEditable(true);
    ui->comboBox_2->setEditable(true);
    // This must run after load_list, because it reads the distinct rows that the load noted.
    fill_choices();
    // Installed so that eventFilter sees the unit box's key presses before the box handles them.
    ui->comboBox->installEventFilter(this);
    log_operation(QStringLiteral("商品资料"));
}

goods::~goods()
{
    delete ui;
}

grid_window::Filter goods::keyword_filter(const QString &keyword)
{
    // The code is cast to text for the backend in use, and a null name becomes an empty string, so
    // both can take part in a text match.
    return grid_window::keyword_filter(
        {Backend::of().textCast(QStringLiteral("food_id")), QStringLiteral("coalesce(food_name,'')")}, keyword);
}

QString goods::list_statement(const grid_window::Filter &filter)
{
    // `where 1=1` gives the appended filter text a condition to follow. Goods without a category
    // sort first, then by code.
    return QStringLiteral("select food_id,food_name,unit,customer_price,purchar_price,category,id,ver"
                          " from food_info where 1=1%1 order by category nulls first,food_id")
        .arg(filter.sql);
}

QString goods::choices_statement(int units, int categories)
{
    // Tag 0 marks unit rows and tag 1 category rows, so `order by 1,2` lists all units before all
    // categories, each sorted with null first. For example, 3 unit ids and 2 category ids bind 5
    // values, units first.
    return QStringLiteral("select 0,unit from food_info where id in %1 union all"
                          " select 1,category from food_info where id in %2 order by 1,2 nulls first")
        .arg(sql::placeholders(units), sql::placeholders(categories));
}

bool goods::load_list(bool say)
{
    BusyCursor busy;
    // The code digits followed by the name, as keyword_filter joins them.
    QString error;
    // The statement carries no keyword condition, so it reads the whole table; m_keyword is passed
    // separately for the kept list to apply.
    if (m_all->show(m_model, list_statement(keyword_filter(QString())), m_keyword, &error))
        return true;
    // With `say` false, as in the constructor, a failure is only returned.
    if (say)
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
    return false;
}

void goods::fill_choices()
{
    // Every goods item is listed when the window opens: the distinct units
    // and categories come from the list (found as it was read), and the
    // database only orders one row of each, in one statement, instead of
    // grouping the whole table twice.
    QVariantList units;
    QVariantList categories;
    // One row id stands for each distinct unit, and below, one for each distinct category.
    for (int r : m_model->distinctRows(Unit))
        units << m_model->value(r, RowId);
    for (int r : m_model->distinctRows(Category))
        categories << m_model->value(r, RowId);
    QStringList unitItems;
    QStringList categoryItems;
    // Above 500 bound ids, grouped queries are used instead. For example, 420 units and 90
    // categories make 510, so both boxes come from `group by`.
    if (units.size() + categories.size() > kChoiceRows) {
        // Too many to bind: the database groups them after all.
        unitItems = grid::texts_of(QStringLiteral("select max(unit) from food_info group by unit order by 1 nulls first"));
        categoryItems = grid::texts_of(
            QStringLiteral("select max(category) from food_info group by category order by 1 nulls first"));
    } else if (!units.isEmpty()) {
        const QVector<sql::Row> rows = sql::rows(choices_statement(units.size(), categories.size()), units + categories);
        for (const sql::Row &r : rows)
            (r.value(0).toInt() == 0 ? unitItems : categoryItems) << value_text(r.value(1));
    }
    ui->comboBox->addItems(unitItems);
    ui->comboBox_2->addItems(categoryItems);
}

bool goods::hasUnsaved() const
{
    // The null check covers calls made before the tracker is created.
    return m_rows && m_rows->hasUnsaved();
}

void goods::set_keyword(const QString &text)
{
    // The keyword is stored before loading, so load_list filters by it.
    m_keyword = text;
    load_list();
}

void goods::on_lineEdit_3_textChanged(const QString &text)
{
    // When the unsaved edits are kept, the field is put back to the shown keyword. The blocker
    // stops that setText from running this slot again.
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); })) {
        const QSignalBlocker quiet(ui->lineEdit_3);
        ui->lineEdit_3->setText(m_keyword);
        return;
    }
    set_keyword(text);
}

void goods::on_pushButton_clicked()
{
    add();
}

void goods::on_lineEdit_returnPressed()
{
    // Return in the code field only moves focus to the name field, and only once a code is typed;
    // adding starts from the name field.
    if (!ui->lineEdit->text().trimmed().isEmpty())
        ui->lineEdit_2->setFocus();
}

void goods::on_lineEdit_2_returnPressed()
{
    if (!ui->lineEdit_2->text().trimmed().isEmpty())
        add();
}

void goods::add()
{
    const QString name = ui->lineEdit_2->text().trimmed();
    const QString unit = ui->comboBox->currentText().trimmed();
    const QString category = ui->comboBox_2->currentText().trimmed();
    grid_window::NewEntry entry;
    entry.table = QStringLiteral("food_info");
    entry.codeColumn = QStringLiteral("food_id");
    // An entry counts as filled only when both a unit and a category are typed.
    entry.filled = !unit.isEmpty() && !category.isEmpty();
    entry.codeNotNumber = QStringLiteral("产品编码只能为数字！");
    // A name is unique together with its unit.
    entry.uniqueExpression = Backend::concat({QStringLiteral("food_name"), QStringLiteral("unit")});
    // Compared with food_name and unit concatenated by the backend, so the pair is tested with a
    // single value.
    entry.uniqueValue = name + unit;
    entry.uniqueTaken = QStringLiteral("产品名称与单位重复！");
    entry.columns = QStringList{QStringLiteral("food_name"), QStringLiteral("unit"), QStringLiteral("customer_price"),
                                QStringLiteral("purchar_price"), QStringLiteral("category")};
    // New goods start with both prices at 0.
    entry.values = {name, unit, 0.0, 0.0, category};
    // add_entry receives the current unsaved state and a callback that sets the keyword through
    // set_keyword, which reloads the list.
    grid_window::add_entry(this, {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3, [this](const QString &k) { set_keyword(k); }},
                        entry, hasUnsaved());
}

bool goods::eventFilter(QObject *watched, QEvent *event)
{
    // Return or Enter in the unit box neither adds the text to its items nor does anything else.
    if (watched == ui->comboBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void goods::cellEdited(const QModelIndex &cell)
{
    // Only name, unit and category cells are checked here; save checks the two price cells as
    // numbers.
    grid_window::check_cell(this, cell, {Name, Unit, Category});
}

void goods::on_checkBox_stateChanged(int state)
{
    // Any nonzero state, including partly checked, ticks every row's Tick cell.
    m_model->setAllChecked(Tick, state != 0);
}

void goods::on_pushButton_3_clicked()
{
    save();
}

void goods::save()
{
    // Moving focus away from the grid ends any cell edit still in progress before the rows are
    // read.
    ui->lineEdit->setFocus();
    const ListModel *t = m_model;
    const QVector<int> rows = m_rows->unsavedRows();
    // Rows whose prices are not numbers stop the save before anything is written.
    if (!row_tracker::check_numbers(this, ui->tableWidget, rows, {SellPrice, BuyPrice}))
        return;
    // The write is built inside grid_window::save when it calls this function, which reads
    // unsavedRows again rather than using the `rows` checked above.
    const auto build = [this, t] {
        row_tracker::Write w;
        w.table = QStringLiteral("food_info");
        w.insertColumns = QStringList{"food_id", "food_name", "unit", "customer_price", "purchar_price", "category"};
        w.updateColumns = QStringList{"food_name", "unit", "customer_price", "purchar_price", "category"};
        w.updateKinds = {ColumnKind::Text, ColumnKind::Text, ColumnKind::Money, ColumnKind::Money, ColumnKind::Text};
        // Rows are written 300 at a time.
        w.batch = 300;
        for (int r : m_rows->unsavedRows()) {
            const sql::Row values{t->text(r, Name), t->text(r, Unit), to_number(t->text(r, SellPrice)),
                                  to_number(t->text(r, BuyPrice)), t->text(r, Category)};
            if (m_rows->isNew(r))
                w.inserts << (sql::Row{grid_window::int_of(t->text(r, Code))} + values);
            else
                w.updates << (sql::Row{m_rows->id(r), m_rows->version(r)} + values);
        }
        return w;
    };
    // Rows are named by code and name joined with a dash, such as `1001-` followed by the name,
    // and the list is reloaded afterwards.
    grid_window::save(this, *m_rows, build, [t](int r) { return t->text(r, Code) + QLatin1Char('-') + t->text(r, Name); },
                      [this] { load_list(); });
}

void goods::on_pushButton_2_clicked()
{
    const ListModel *t = m_model;
    grid_window::delete_ticked(this, m_model, Tick, [&](int row, QString *why) {
        const int code = grid_window::int_of(t->text(row, Code));
        // The same code is bound three times, once for each table's count; any nonzero total
        // refuses the delete with the given reason.
        return grid_window::delete_unless_used(
            QStringLiteral("food_info"), grid_window::int_of(t->text(row, RowId)), m_rows->version(row),
            QStringLiteral("select (select count(*) from sell where food_id=?)"
                           "+(select count(*) from purchar where food_id=?)"
                           "+(select count(*) from inventory where food_id=?)"),
            {code, code, code}, t->text(row, Code) + QLatin1Char(' ') + t->text(row, Name),
            QStringLiteral("已用于送货单、采购单或盈亏单"), why);
    });
}

void goods::on_pushButton_4_clicked()
{
    // The export takes every column of the model.
    csv::export_csv(this, m_model, csv::ExportVariant::AllColumns);
}

csv::ImportSpec goods::import_spec()
{
    using F = csv::ImportField;
    csv::ImportSpec s;
    s.table = QStringLiteral("food_info");
    s.columns = {{QStringLiteral("food_id"), 0, F::Code, QStringLiteral("商品编码")},
                 {QStringLiteral("food_name"), 1, F::Name, QStringLiteral("商品名称")},
                 {QStringLiteral("unit"), 2, F::Text, QStringLiteral("单位")},
                 {QStringLiteral("customer_price"), 3, F::Number, QStringLiteral("销售价格")},
                 {QStringLiteral("purchar_price"), 4, F::Number, QStringLiteral("采购价格")},
                 {QStringLiteral("category"), 5, F::AsWritten, QStringLiteral("类别")}};
    // Batches of 300, the same size that save uses.
    s.batch = 300;
    s.uniqueCode = true;
    return s;
}

void goods::on_pushButton_5_clicked()
{
    // Headers are those of the AllColumns export, the variant that on_pushButton_4_clicked writes.
    csv::import_csv(this, import_spec(), csv::header_fields(m_model, csv::ExportVariant::AllColumns));
}

void goods::on_pushButton_6_clicked()
{
    const QString title = QStringLiteral("操作提示");
    // The default button is No, so pressing Return does not start the refresh.
    if (dlg::warning(this, title, QStringLiteral("适合价格变动频繁，根据采购价定销售价的商品！"),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The refreshed prices are shown by reloading the list.
    if (!unsaved::may_discard(this, [this] { return hasUnsaved(); }))
        return;
    QString error;
    bool refreshed = false;
    {
        BusyCursor busy;
        // The busy cursor ends with this block, before any message box appears.
        refreshed = refresh_goods_prices(g_price_add, &error);
    }
    if (!refreshed) {
        // On failure the list is not reloaded.
        dlg::warning(this, title, QStringLiteral("刷新失败，价格没有改动！\n%1").arg(error));
        return;
    }
    // Said before the list is read again: a list that cannot be read then says so after it.
    dlg::information(this, title, QStringLiteral("刷新成功！"));
    const sql::action::FollowsStoredWrite stored;
    load_list();
}
