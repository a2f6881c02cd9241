#include "sales/sell_ispay.h"
#include "ui_sell_ispay.h"

#include "core/globals.h"
#include "core/clock.h"
#include "common/csv.h"
#include "core/dialogs.h"
#include "common/grid.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "core/sqlutil.h"
#include "core/backend.h"

#include <QCheckBox>

namespace {

constexpr int kBatch = 300;

// A note's value: extra quantities and extra unit prices count, empty extras as 0.
QString noteValue(const QString &alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return Backend::of().round2(QStringLiteral("(%1quantity+coalesce(%1ispay,0))*%1price+%1quantity*coalesce(%1price_add,0)").arg(a));
}

const char *const kPaid = "(select sell_no,max(date) as date,max(input) as input from sell_ispay group by sell_no)";

} // namespace

sell_ispay::sell_ispay(QWidget *parent) : QMainWindow(parent), ui(new Ui::sell_ispay)
{
    ui->setupUi(this);
    ui->comboBox->setEditable(true);
    QStringList customers;
    for (const sql::Row &r : sql::rows(QStringLiteral("select %1 from customer order by customer_id")
                                           .arg(idname::sql(QStringLiteral("customer_id"), QStringLiteral("customer_name")))))
        customers << r.value(0).toString();
    ui->comboBox->addItem(QString());
    ui->comboBox->addItems(customers);
    grid::set_contains_completer(ui->comboBox, customers);

    grid::set_columns(ui->tableWidget_2, {QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("送货单数量"),
                                  QStringLiteral("金额")},
              {100, 250, 100, 100});
    ui->tableWidget_2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid::set_columns(ui->tableWidget, {QStringLiteral("送货单号"), QStringLiteral("日期"), QStringLiteral("品种数量"),
                                QStringLiteral("金额"), QStringLiteral("未回款天数"), QStringLiteral("经办人"),
                                QStringLiteral("选择")},
              {150, 150, 100, 100, 100, 100, 100});
    const QDate start = default_work_date();
    for (QDateEdit *d : {ui->dateEdit, ui->dateEdit_2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(start);
    }
    setWindowTitle(QStringLiteral("应收账款"));
}

sell_ispay::~sell_ispay()
{
    delete ui;
}

QString sell_ispay::statusCondition(const QString &alias) const
{
    const QString status = ui->comboBox_2->currentText().trimmed();
    if (status.isEmpty())
        return QString();
    return status == QStringLiteral("已收款") ? QStringLiteral(" and coalesce(%1.sell_no,'')<>''").arg(alias)
                                              : QStringLiteral(" and coalesce(%1.sell_no,'')=''").arg(alias);
}

void sell_ispay::query_customers()
{
    ui->tableWidget->setRowCount(0);
    m_selectAll = nullptr;
    m_customerId = -1;
    QVariantList values{ui->dateEdit->date().toString(Qt::ISODate), ui->dateEdit_2->date().toString(Qt::ISODate)};
    QString customer;
    if (!ui->comboBox->currentText().trimmed().isEmpty()) {
        customer = QStringLiteral(" and t1.customer_id=?");
        values << idname::code_of(ui->comboBox->currentText().trimmed());
    }
    const QString statement =
        QStringLiteral("select t1.customer_id,max(t1.customer_name),count(t2.sell_no),sum(t2.money) from customer t1 "
                       "left join (select sell_no,max(customer_id) as customer_id,sum(%1) as money from sell "
                       "where date between ? and ? group by sell_no) t2 on t1.customer_id=t2.customer_id "
                       "left join %2 t3 on t2.sell_no=t3.sell_no where 1=1%3%4 group by t1.customer_id order by 1")
            .arg(noteValue(QString()), QLatin1String(kPaid), customer, statusCondition(QStringLiteral("t3")));
    const QVector<sql::Row> rows = sql::rows(statement, values);
    QTableWidget *t = ui->tableWidget_2;
    grid::FillGuard guard(t);
    t->setRowCount(0);
    t->setRowCount(rows.size() + 1);
    double total = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const sql::Row &row = rows.at(r);
        for (int c = 0; c < 3; ++c)
            t->setItem(r, c, grid::fixed_item(grid::value_text(row.value(c))));
        t->setItem(r, 3, grid::fixed_item(fixed2(row.value(3).toDouble())));
        total += shown2(row.value(3).toDouble());
    }
    t->setItem(rows.size(), 0, grid::fixed_item(QString()));
    t->setItem(rows.size(), 1, grid::fixed_item(QString()));
    t->setItem(rows.size(), 2, grid::fixed_item(QStringLiteral("合计：")));
    t->setItem(rows.size(), 3, grid::fixed_item(fixed2(total)));
}

void sell_ispay::query_notes(int customerId)
{
    m_customerId = customerId;
    const QString statement =
        QStringLiteral("select t1.sell_no,max(t1.date),count(t1.sell_no),sum(%1),"
                       "(case when max(t2.input) is null then %2 else 0 end),coalesce(max(t2.input),'') "
                       "from sell t1 left join %3 t2 on t1.sell_no=t2.sell_no "
                       "where t1.customer_id=? and t1.date between ? and ?%4 group by t1.sell_no order by t1.sell_no")
            .arg(noteValue(QStringLiteral("t1")),
                 Backend::of().dayDiff(QStringLiteral("max(t1.date)"), Backend::of().textCast(QStringLiteral("?"))),
                 QLatin1String(kPaid), statusCondition(QStringLiteral("t2")));
    const QVector<sql::Row> rows =
        sql::rows(statement, {clock_seam::today().toString(Qt::ISODate), customerId,
                              ui->dateEdit->date().toString(Qt::ISODate), ui->dateEdit_2->date().toString(Qt::ISODate)});
    QTableWidget *t = ui->tableWidget;
    grid::FillGuard guard(t);
    t->setRowCount(0);
    t->setRowCount(rows.size() + 1);
    for (int r = 0; r < rows.size(); ++r) {
        const sql::Row &row = rows.at(r);
        for (int c = 0; c < 6; ++c)
            t->setItem(r, c, grid::fixed_item(c == 3 ? fixed2(row.value(c).toDouble()) : grid::value_text(row.value(c))));
        t->setItem(r, 6, grid::toggle_item());
    }
    for (int c = 0; c < 6; ++c)
        t->setItem(rows.size(), c, grid::fixed_item(QString()));
    m_selectAll = new QCheckBox(QStringLiteral("全选"));
    connect(m_selectAll, &QCheckBox::clicked, this, &sell_ispay::select_all_toggled);
    t->setCellWidget(rows.size(), 6, m_selectAll);
}

void sell_ispay::select_all_toggled()
{
    if (m_selectAll)
        grid::set_checked(ui->tableWidget, 6, m_selectAll->isChecked(), ui->tableWidget->rowCount() - 1);
}

QStringList sell_ispay::tickedNotes() const
{
    QStringList notes;
    for (int r = 0; r + 1 < ui->tableWidget->rowCount(); ++r)
        if (grid::is_checked(ui->tableWidget, r, 6))
            notes << grid::text(ui->tableWidget, r, 0);
    return notes;
}

bool sell_ispay::write_off(bool revoke)
{
    const QStringList notes = tickedNotes();
    if (notes.isEmpty()) {
        dlg::information(this, QStringLiteral("操作提示"), QStringLiteral("请先选择一项！"));
        return false;
    }
    QString error;
    const bool ok = sql::transact([&](QString *err) {
        if (revoke) {
            QVariantList numbers;
            for (const QString &n : notes)
                numbers << n;
            return sql::delete_rows_in(QStringLiteral("sell_ispay"), QStringLiteral("sell_no"), numbers, kBatch, err);
        }
        const QString today = clock_seam::today().toString(Qt::ISODate);
        QVector<sql::Row> rows;
        for (const QString &n : notes)
            rows << sql::Row{n, today, g_user_name};
        return sql::insert_rows(QStringLiteral("sell_ispay"),
                                {QStringLiteral("sell_no"), QStringLiteral("date"), QStringLiteral("input")}, rows, kBatch,
                                err);
    }, &error);
    if (!ok) {
        dlg::warning(this, QStringLiteral("操作提示"),
                     (revoke ? QStringLiteral("撤销失败：%1") : QStringLiteral("核销失败：%1")).arg(error));
        return false;
    }
    if (m_customerId >= 0)
        query_notes(m_customerId);
    dlg::information(this, QStringLiteral("操作提示"), revoke ? QStringLiteral("撤销成功！") : QStringLiteral("核销成功！"));
    return true;
}

void sell_ispay::on_pushButton_clicked() { write_off(false); }
void sell_ispay::on_pushButton_2_clicked() { write_off(true); }
void sell_ispay::on_pushButton_3_clicked() { query_customers(); }

void sell_ispay::on_pushButton_4_clicked()
{
    csv::export_csv(this, ui->tableWidget, csv::ExportVariant::AllButLastRow);
}

void sell_ispay::on_tableWidget_2_clicked(const QModelIndex &index)
{
    if (index.isValid())
        query_notes(grid::text(ui->tableWidget_2, index.row(), 0).toInt());
}
