/*
 * Shows one salesman's commission rows for a range of commission dates in a read-only grid, totals
 * them, and builds a printable report from the same model. The constructor fills the salesman
 * list, sets both dates to today and runs a first query. run_query takes its SQL and values from
 * statement(), fills m_model, and on success sets the column widths and headings; it then writes
 * the personal and team totals from totals_of. makeReport reads the same model and m_layout, so a
 * preview or print shows whatever the last query left in the grid.
 */
#include "ledger/commision.h"
#include "ui_commision.h"

#include "common/idname.h"
#include "common/numbers.h"
#include "sql/backend.h"
#include "process/clock.h"
#include "process/dialogs.h"
#include "sql/sql.h"
#include "grids/text_delegate.h"
#include "ledger/ledger_rules.h"
#include "ledger/receivable.h"

#include <QHeaderView>
#include <QItemDelegate>
#include <QSqlQuery>
#include <QSqlQueryModel>

namespace {

const char *const kProgressStyle =
    "QProgressBar::chunk{background-color:skyblue;border-radius:5px;width:8px;margin:0.5px}"
    "QProgressBar{text-align:center;background:white;border-radius:5px;color:transparent;}";

// Nine headings, in the order of the nine columns that statement() selects; run_query indexes its
// nine widths by this count, so the three must stay the same length.
const QStringList &headings()
{
    static const QStringList h{QStringLiteral("日期"),       QStringLiteral("客户"),       QStringLiteral("应收金额"),
                               QStringLiteral("折扣"),       QStringLiteral("回款金额"),   QStringLiteral("开票税率"),
                               QStringLiteral("个人提成点"), QStringLiteral("团队提成点"), QStringLiteral("提成金额")};
    return h;
}

} // namespace

commision::commision(QWidget *parent) : QMainWindow(parent), ui(new Ui::commision), m_model(new QSqlQueryModel(this))
{
    ui->setupUi(this);
    // Rows read before a failure still fill the combo; the warning follows once the loop ends.
    QString error;
    for (const sql::Row &r :
         sql::rows(QStringLiteral("select employee_name from employee order by id"), {}, sql::connection(), &error))
        ui->comboBox->addItem(r.value(0).toString());
    if (!error.isEmpty())
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("无法读取业务员列表：%1").arg(error));
    const QDate today = clock_seam::today();
    ui->dateEdit->setDate(today);
    ui->dateEdit_2->setDate(today);

    ui->tableView->setModel(m_model);
    ui->tableView->setItemDelegate(new TextDelegate(ui->tableView));
    ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableView->setAlternatingRowColors(true);
    ui->tableView->horizontalHeader()->setMinimumHeight(32);
    // The query runs before the layout is made because even_layout takes its column count from the
    // filled model: nine columns plus the serial one give ten, matching the ten widths set next.
    run_query();

    // The report: the serial column and the report's columns, each its own width.
    m_layout = ledger_report::even_layout(m_model->columnCount() + 1, 15);
    // The first width, 30, is the serial column's; the rest follow the model's columns in order.
    m_layout.columnWidths = {30, 80, 220, 70, 70, 70, 40, 40, 40, 65};

    setWindowTitle(QStringLiteral("业务员提成明细"));
    // Hidden until a preview or print hands it to ledger_report.
    ui->progressBar->hide();
    ui->progressBar->setValue(0);
    ui->progressBar->setStyleSheet(QLatin1String(kProgressStyle));
}

commision::~commision()
{
    delete ui;
}

QString commision::totalsText() const
{
    return ui->label_4->text();
}

// Four selects joined by union all: settled personal, settled team, unsettled personal, unsettled
// team. Personal rows carry commision1 in column 6 and 0 in column 7, team rows the reverse;
// totals_of relies on that split.
commision::Statement commision::statement(const QString &salesman, const QDate &from, const QDate &to)
{
    const Backend &b = Backend::of();
    // 0.94 for customers with invoice = 1, otherwise 1. For example, income 1000, discount 100,
    // invoice 1 and rate 2 give (1000-100)*0.94*2/100 = 16.92.
    const QString factor = QStringLiteral("(case c.invoice when 1 then 0.94 else 1 end)");
    const QString joined = QStringLiteral("from receivable r join customer c on r.company=%1 ")
                               .arg(idname::sql(QStringLiteral("c.customer_id"), QStringLiteral("c.customer_name")));
    // Settled rows have a commission date inside [from, to] and take their income from info; the
    // commission is (income - discount) * factor * rate / 100, rounded by the backend.
    const auto settled = [&](const QString &salesmanColumn, const QString &rate, bool personal) {
        return QStringLiteral("select r.date_end,r.company,%1,%2,%3,%4,%5,%6,%7 %8join info f on r.info_id=f.id "
                              "where c.%9=? and r.date_commision between ? and ?")
            .arg(b.round2(QStringLiteral("r.money")), b.round2(QStringLiteral("r.discount")),
                 b.round2(QStringLiteral("coalesce(f.income,0)")), b.round2(factor),
                 personal ? QStringLiteral("c.commision1") : QStringLiteral("0"),
                 personal ? QStringLiteral("0") : QStringLiteral("c.commision2"),
                 b.round2(QStringLiteral("(f.income-r.discount)*%1*c.%2/100").arg(factor, rate)), joined,
                 salesmanColumn);
    };
    // Unsettled rows are those whose date_commision equals the marker from
    // receivable::unsettled_commission_date; their income and commission are written as 0.
    const auto unsettled = [&](const QString &salesmanColumn, bool personal) {
        return QStringLiteral("select r.date_end,r.company,%1,%2,0,%3,%4,%5,0 %6where c.%7=? and r.date_commision=?")
            .arg(b.round2(QStringLiteral("r.money")), b.round2(QStringLiteral("r.discount")), b.round2(factor),
                 personal ? QStringLiteral("c.commision1") : QStringLiteral("0"),
                 personal ? QStringLiteral("0") : QStringLiteral("c.commision2"), joined, salesmanColumn);
    };
    const QString begin = ledger::date_text(from), end = ledger::date_text(to);
    const QString none = receivable::unsettled_commission_date();
    Statement st;
    // Ordered by date, then customer, then personal rate and team rate descending, so for the same
    // date and customer a personal row comes before a team row.
    st.sql = QStringList{settled(QStringLiteral("salesman1"), QStringLiteral("commision1"), true),
                         settled(QStringLiteral("salesman2"), QStringLiteral("commision2"), false),
                         unsettled(QStringLiteral("salesman1"), true), unsettled(QStringLiteral("salesman2"), false)}
                 .join(QStringLiteral(" union all "))
             + QStringLiteral(" order by 1,2,7 desc,8 desc");
    // Ten values in placeholder order: each settled select takes salesman, begin, end and each
    // unsettled one salesman and the marker. Reordering the union means reordering these.
    st.values = {salesman, begin, end, salesman, begin, end, salesman, none, salesman, none};
    return st;
}

// A row counts as personal only if its personal rate (column 6) is above 0, so a personal row at
// rate 0 is added to team. Unsettled rows add 0 either way.
commision::Totals commision::totals_of(const QAbstractItemModel *model)
{
    Totals t;
    for (int r = 0; r < model->rowCount(); ++r) {
        const double amount = model->index(r, 8).data(Qt::DisplayRole).toDouble();
        if (model->index(r, 6).data(Qt::DisplayRole).toDouble() > 0)
            t.personal += amount;
        else
            t.team += amount;
    }
    return t;
}

bool commision::run_query()
{
    // Disabled and relabelled for the length of the query; both are restored below whether it
    // succeeds or fails.
    ui->pushButton->setEnabled(false);
    ui->pushButton->setText(QStringLiteral("查询中..."));
    // Painted now, without running the event loop: that would end the
    // action this belongs to (a window opening, its 取消 forgotten).
    ui->pushButton->repaint();

    const Statement st = statement(ui->comboBox->currentText(), ui->dateEdit->date(), ui->dateEdit_2->date());
    QString error;
    // Widths and headings are set only on success; the totals below are still computed from the
    // model as fill_model left it.
    const bool ok = sql::fill_model(m_model, st.sql, st.values, &error);
    if (ok) {
        const int widths[] = {100, 200, 100, 100, 100, 100, 100, 100, 100};
        for (int c = 0; c < headings().size(); ++c)
            ui->tableView->setColumnWidth(c, widths[c]);
        // The headings told to the view once, not once each (it measures them all again at every change).
        {
            // With the model's signals blocked, setHeaderData emits nothing per column; the single
            // headerDataChanged below covers columns 0 to 8.
            const QSignalBlocker quiet(m_model);
            for (int c = 0; c < headings().size(); ++c)
                m_model->setHeaderData(c, Qt::Horizontal, headings().at(c));
        }
        emit m_model->headerDataChanged(Qt::Horizontal, 0, headings().size() - 1);
    }
    const Totals t = totals_of(m_model);
    ui->label_4->setText(QStringLiteral("个人提成金额%1元，团队提成金额%2元，总提成金额%3元")
                             .arg(fixed2(t.personal), fixed2(t.team), fixed2(t.personal + t.team)));

    ui->pushButton->setText(QStringLiteral("查询"));
    ui->pushButton->setEnabled(true);
    // The rows laid out now rather than at the view's next timer, after the
    // grid's first paint: that would paint it all again.
    ui->tableView->doItemsLayout();
    // The warning comes after the button is restored and the rows are laid out, so the dialog
    // opens over a settled window.
    if (!ok)
        dlg::warning(this, QStringLiteral("错误提示"), QStringLiteral("查询失败：%1").arg(error));
    return ok;
}

// The report maps all nine model columns; columns 2 to 8 (amounts, discount, income, rate and both
// commission points) are printed with two decimals.
print::Report commision::makeReport()
{
    ledger_report::Content content;
    content.title = QStringLiteral("业务提成报表");
    content.headings = QStringList{QStringLiteral("日期"),     QStringLiteral("客户名称"), QStringLiteral("应收金额"),
                                   QStringLiteral("折扣"),     QStringLiteral("回款金额"), QStringLiteral("税率"),
                                   QStringLiteral("个人"),     QStringLiteral("团队"),     QStringLiteral("提成金额")};
    content.columns = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    content.twoDecimals = {2, 3, 4, 5, 6, 7, 8};
    print::Report r = ledger_report::make(m_model, m_layout, content);
    r.subtitle = QStringLiteral("业务员：%1").arg(ui->comboBox->currentText());
    // The subtitle sits 200 to the right of the page's left edge and 3 below its top, in a box of
    // title height.
    r.subtitleRect = QRect(m_layout.pageLeft + 200, m_layout.pageTop + 3, m_layout.pageWidth, m_layout.titleHeight);
    const Totals t = totals_of(m_model);
    r.footerLeft = QStringLiteral("个人提成%1元，团队提成%2元，合计%3元")
                       .arg(fixed2(t.personal), fixed2(t.team), fixed2(t.personal + t.team));
    // Only the end date of the range is printed.
    r.footerRight = QStringLiteral("统计日期：") + ledger::date_text(ui->dateEdit_2->date());
    return r;
}

void commision::previewReport()
{
    ledger_report::preview(this, makeReport(), ui->progressBar);
}

int commision::printReport()
{
    // Returns whatever print_direct returns, unchanged.
    return ledger_report::print_direct(this, makeReport(), ui->progressBar);
}

void commision::on_pushButton_clicked()
{
    run_query();
}

void commision::on_pushButton_2_clicked()
{
    previewReport();
}

void commision::on_pushButton_3_clicked()
{
    printReport();
}
