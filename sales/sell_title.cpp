/*
 * Edits the sell_title table in a grid. Rows load ordered by customer, sequence and id, and new
 * rows come from three entry fields. A RowTracker, given the id column and the three editable
 * columns, tells which rows are new or unsaved. save checks every unsaved row's codes, then hands
 * grid_window::save a builder of inserts and of updates that carry id and version, and reloads
 * afterwards. delete_ticked removes ticked rows by id and version, and closing is guarded while
 * rows are unsaved.
 */
#include "sales/sell_title.h"
#include "ui_sell_title.h"

#include "grids/grid.h"
#include "grids/grid_window.h"
#include "grids/row_tracker.h"
#include "common/unsaved.h"
#include "process/dialogs.h"
#include "sql/sql.h"

namespace {

// Grid column order, matching the headers set in the constructor and the leading columns of
// load_titles' select.
enum Column { Customer, Sequence, Title, RowId, Tick };

using grid_window::Cell;
// One cell kind per Column: the id is read-only and the last cell is a tick box.
const QVector<Cell> kCells = {Cell::Editable, Cell::Editable, Cell::Editable, Cell::ReadOnly, Cell::Check};

// A customer code or sequence number as typed: a whole number above 0.
bool readCode(const QString &text, int *value)
{
    bool ok = false;
    // The text is trimmed and read in base 10, so " 12 " gives 12, while "0", "-3", "1.5" and ""
    // are refused and leave *value untouched.
    const int n = text.trimmed().toInt(&ok, 10);
    if (ok && n > 0) {
        *value = n;
        return true;
    }
    return false;
}

QString codeProblem(int row, const QString &column, const QString &text)
{
    // row is the row number counted from 1, as shown to the clerk.
    return QStringLiteral("第%1行“%2”的内容“%3”不是大于0的整数，未保存！").arg(row).arg(column, text);
}

} // namespace

sell_title::sell_title(QWidget *parent) : QMainWindow(parent), ui(new Ui::sell_title)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("送货单标题"));
    grid::set_columns(ui->tableWidget,
                      {QStringLiteral("客户编号"), QStringLiteral("送货单序号"), QStringLiteral("标题"),
                       QStringLiteral("流水号"), QStringLiteral("选择")},
                      {80, 200, 50, 80, 80});
    m_rows = new row_tracker::RowTracker(ui->tableWidget, RowId, {Customer, Sequence, Title});
    unsaved::guard_close(this, [this] { return hasUnsaved(); });
    // (Titles that cannot be read keep the window from opening: see open_entry.)
    load_titles(false);
}

sell_title::~sell_title()
{
    delete ui;
}

bool sell_title::hasUnsaved() const
{
    // m_rows is checked because the close guard consults this method.
    return m_rows && m_rows->hasUnsaved();
}

bool sell_title::load_titles(bool say)
{
    QString error;
    const QVector<sql::Row> rows =
        sql::rows(QStringLiteral("select customer_id,order_id,title,id,ver from sell_title "
                                 "order by customer_id,order_id,id"),
                  {}, sql::connection(), &error);
    // The grid is filled whatever the outcome; the constructor's quiet load only gets false back.
    if (!error.isEmpty() && say)
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("读取送货单标题失败：%1").arg(error));
    grid_window::fill(ui->tableWidget, rows, kCells, RowId);
    return error.isEmpty();
}

bool sell_title::add_row()
{
    const QString title = QStringLiteral("输入提示");
    int customer = 0, sequence = 0;
    // Both codes are checked before the grid changes; the title may be empty.
    if (!readCode(ui->lineEdit->text(), &customer)) {
        dlg::warning(this, title, QStringLiteral("客户编号必须是大于0的整数！"));
        return false;
    }
    if (!readCode(ui->lineEdit_2->text(), &sequence)) {
        dlg::warning(this, title, QStringLiteral("送货单序号必须是大于0的整数！"));
        return false;
    }
    QTableWidget *t = ui->tableWidget;
    grid::FillGuard guard(t);
    const int row = t->rowCount();
    t->setRowCount(row + 1);
    grid_window::set_row(t, row, {customer, sequence, ui->lineEdit_3->text(), QStringLiteral("0")}, kCells);
    t->scrollToBottom();
    return true;
}

bool sell_title::save()
{
    QTableWidget *t = ui->tableWidget;
    // Every unsaved row's codes are checked before anything is written.
    for (int r : m_rows->unsavedRows()) {
        int code = 0;
        for (int column : {Customer, Sequence}) {
            if (!readCode(grid::text(t, r, column), &code)) {
                // When the header item is missing, the column name in the message is empty.
                const QTableWidgetItem *header = t->horizontalHeaderItem(column);
                t->setCurrentCell(r, column);
                dlg::warning(this, QStringLiteral("保存提示"),
                             codeProblem(r + 1, header ? header->text() : QString(), grid::text(t, r, column)));
                return false;
            }
        }
    }
    // The builder reads the unsaved rows when called: inserts carry the three values, and updates
    // lead with the row's id and version.
    const auto build = [this, t] {
        row_tracker::Write w;
        w.table = QStringLiteral("sell_title");
        w.insertColumns = QStringList{QStringLiteral("customer_id"), QStringLiteral("order_id"), QStringLiteral("title")};
        w.updateColumns = w.insertColumns;
        w.updateKinds = {ColumnKind::Int, ColumnKind::Int, ColumnKind::Text};
        for (int r : m_rows->unsavedRows()) {
            // The codes were checked: they are numbers.
            int customer = 0, sequence = 0;
            // The return values are ignored because the loop above already refused bad codes.
            readCode(grid::text(t, r, Customer), &customer);
            readCode(grid::text(t, r, Sequence), &sequence);
            const QString text = grid::text(t, r, Title);
            if (m_rows->isNew(r))
                w.inserts << sql::Row{customer, sequence, text};
            else
                w.updates << sql::Row{m_rows->id(r), m_rows->version(r), customer, sequence, text};
        }
        return w;
    };
    // Rows are named customer-sequence in messages, for example 12-3, and the titles are reloaded
    // after the save.
    return grid_window::save(
        this, *m_rows, build,
        [t](int r) { return grid::text(t, r, Customer) + QLatin1Char('-') + grid::text(t, r, Sequence); },
        [this] { load_titles(); });
}

void sell_title::delete_ticked()
{
    QTableWidget *t = ui->tableWidget;
    // Each ticked row is deleted by its id and version and is named as customer-sequence title,
    // for example "12-3 标题".
    grid_window::delete_ticked(this, t, Tick, [&](int row, QString *why) {
        return grid_window::delete_unless_used(QStringLiteral("sell_title"), grid_window::int_of(grid::text(t, row, RowId)),
                                               m_rows->version(row), QString(), {},
                                               grid::text(t, row, Customer) + QLatin1Char('-')
                                                + grid::text(t, row, Sequence) + QLatin1Char(' ')
                                                + grid::text(t, row, Title),
                                            QString(), why);
    });
}

void sell_title::on_pushButton_clicked()
{
    add_row();
}

void sell_title::on_pushButton_2_clicked()
{
    save();
}

void sell_title::on_pushButton_3_clicked()
{
    delete_ticked();
}
