#include "purchasing_fixtures.h"

#include "common/report_window.h"
#include "core/sqlutil.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace purchasing_fixtures {

static void run(const QString &statement, const QVariantList &values)
{
    QString error;
    if (!sql::exec(statement, values, &error))
        qFatal("fixture failed: %s", qPrintable(error));
}

void purchase(const QString &date, int supplier, int goods, double quantity, double price)
{
    run(QStringLiteral("insert into purchar (purchar_no,date,supplier_id,food_id,quantity,price,input) "
                       "values (?,?,?,?,?,?,'admin')"),
        {QStringLiteral("cgd%1-%2-1").arg(QString(date).remove('-')).arg(supplier), date, supplier, goods, quantity,
         price});
}

void sale(const QString &date, int customer, int goods, double quantity, double price, double extra)
{
    run(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price,input,ispay) "
                       "values (?,?,?,?,?,?,'admin',?)"),
        {QStringLiteral("shd%1-%2-1").arg(QString(date).remove('-')).arg(customer), date, customer, goods, quantity,
         price, extra});
}

int gain_loss(const QString &date, int goods, double quantity, const QString &remarks)
{
    run(QStringLiteral("insert into inventory (date,food_id,quantity,remarks,input) values (?,?,?,?,'admin')"),
        {date, goods, quantity, remarks});
    return sql::scalar(QStringLiteral("select max(id) from inventory")).toInt();
}

QStringList column(const ReportWindow *w, int column)
{
    QStringList out;
    for (int r = 0; r < w->model()->rowCount(); ++r)
        out << w->model()->text(r, column);
    return out;
}

QString row(const ReportWindow *w, int row)
{
    QStringList cells;
    for (int c = 0; c < w->model()->columnCount(); ++c)
        cells << w->model()->text(row, c);
    return cells.join('|');
}

void click_header(ReportWindow *w, int column)
{
    QHeaderView *h = w->view()->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

QStringList export_lines(ReportWindow *w, testenv::Answerer &answers, const QString &name)
{
    const QString path = QDir::current().absoluteFilePath(name);
    answers.saveNames << path;
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace purchasing_fixtures
