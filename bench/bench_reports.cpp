// Times the three report windows on the five-year company: each 查询 end to
// end (the statement, the grid filled and its first rows painted) against
// the bare statement alone (executed and every value of every row fetched)
// on the same engine, for a month, a year and the five years, and prints
// the ratio (each time the best of several runs). Stock statistics is also
// set against the plain six-subquery statement, and the stock gain/loss
// window's listing is timed.
//
//   bench_reports                 generate the company on SQLite, and on
//                                 PostgreSQL when TOVAN_PG_* name a server
//   bench_reports FOLDER [WINDOW] use the installation bench_generate made
//                                 there (its company "fiveyear") instead;
//                                 only WINDOW (erp, profit, purchar_info,
//                                 inventory) when given
//   BENCH_SPLIT=1                 also prints each run's report and paint times
#include "app/startup.h"
#include "bench/generator.h"
#include "core/clock.h"
#include "core/dbconfig.h"
#include "core/sqlutil.h"
#include "purchasing/erp.h"
#include "purchasing/inventory.h"
#include "ui_inventory.h"
#include "purchasing/profit.h"
#include "purchasing/purchar_info.h"
#include "ui_erp.h"
#include "ui_profit.h"
#include "ui_purchar_info.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

void say(const QString &text)
{
    std::fputs(qPrintable(text), stdout);
    std::fflush(stdout);
}

// The best of several runs: what the work costs when nothing else on the
// machine gets in the way.
double best(const QVector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// The bare statement: executed, every value of every row fetched. Returns ms.
double bare(const ReportWindow::Statement &s, int *rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!q.prepare(s.text))
        return -1;
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    if (!q.exec())
        return -1;
    const int columns = q.record().count();
    int n = 0;
    qint64 touched = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            touched += q.value(c).isNull() ? 0 : 1;
        ++n;
    }
    if (rows)
        *rows = n;
    return t.nsecsElapsed() / 1e6 + (touched < 0 ? 1 : 0);
}

// The window's 查询 as the user sees it: statement, grid filled, first rows painted.
double program(ReportWindow *w)
{
    QElapsedTimer t;
    t.start();
    w->runReport();
    const qint64 a = t.nsecsElapsed();
    w->view()->viewport()->repaint();
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))  // the two parts of each run
        std::printf("      [report %.1f ms, paint %.1f ms]\n", a / 1e6, (t.nsecsElapsed() - a) / 1e6);
    return t.nsecsElapsed() / 1e6;
}

struct Range {
    const char *name;
    QDate from;
    QDate to;
    int repeats;
};

void setRange(ReportWindow *w, const Range &r)
{
    QList<QDateEdit *> dates = w->findChildren<QDateEdit *>();
    std::sort(dates.begin(), dates.end(), [](QDateEdit *a, QDateEdit *b) { return a->objectName() < b->objectName(); });
    dates.at(0)->setDate(r.from);  // dateEdit
    dates.at(1)->setDate(r.to);    // dateEdit_2
}

void benchWindow(const QString &name, const std::function<ReportWindow *()> &make, const QVector<Range> &ranges,
                 QVector<double> *ratios)
{
    QElapsedTimer open;
    open.start();
    std::unique_ptr<ReportWindow> w(make());
    w->resize(1400, 800);
    w->show();
    QCoreApplication::processEvents();
    say(QStringLiteral("  %1 (window opened in %2 ms)\n").arg(name).arg(open.elapsed()));
    for (const Range &r : ranges) {
        setRange(w.get(), r);
        const ReportWindow::Statement s = w->statement();
        int rows = 0;
        program(w.get());  // warm the caches for both
        QVector<double> p, b;
        for (int i = 0; i < r.repeats; ++i) {
            b << bare(s, &rows);
            p << program(w.get());
        }
        const double ratio = best(p) / best(b);
        *ratios << ratio;
        benchdata::print_comparison(QStringLiteral("%1 %2, %3 rows").arg(name, QString::fromUtf8(r.name)).arg(rows),
                                    best(p), best(b));
        if (w->model()->rowCount() != rows)
            say(QStringLiteral("    !! the grid holds %1 rows\n").arg(w->model()->rowCount()));
        if (auto *stock = qobject_cast<erp *>(w.get())) {
            QVector<double> j;
            for (int i = 0; i < r.repeats; ++i)
                j << bare(stock->joined_statement(), nullptr);
            say(QStringLiteral("    %1 six-subquery statement, bare: %2 ms (window %3 of it)\n")
                    .arg(QString(), -21)
                    .arg(best(j), 9, 'f', 1)
                    .arg(best(p) / best(j), 0, 'f', 2));
        }
    }
}

// The stock gain/loss window lists into an editable grid: its listing times.
void benchGainLoss(const QVector<Range> &ranges)
{
    QElapsedTimer open;
    open.start();
    std::unique_ptr<inventory> w(new inventory(nullptr));
    w->resize(1400, 800);
    w->show();
    QCoreApplication::processEvents();
    say(QStringLiteral("  盈亏录入 inventory (window opened in %1 ms)\n").arg(open.elapsed()));
    for (const Range &r : ranges) {
        w->form()->dateEdit_2->setDate(r.from);
        w->form()->dateEdit_3->setDate(r.to);
        QVector<double> ms;
        for (int i = 0; i < r.repeats; ++i) {
            QElapsedTimer t;
            t.start();
            w->list_rows();
            w->form()->tableWidget->viewport()->repaint();
            ms << t.nsecsElapsed() / 1e6;
        }
        say(QStringLiteral("    %1 %2 rows   listed in %3 ms\n")
                .arg(QString::fromUtf8(r.name), -12)
                .arg(w->form()->tableWidget->rowCount(), 8)
                .arg(best(ms), 9, 'f', 1));
    }
}

void benchReports(const QString &only = QString())
{
    benchdata::SilentDialogs silent;
    clock_seam::set_fixed(QDateTime(QDate(2025, 12, 31), QTime(10, 0)));
    const QVector<Range> ranges{{"a month", QDate(2025, 12, 1), QDate(2025, 12, 31), 9},
                                {"a year", QDate(2025, 1, 1), QDate(2025, 12, 31), 5},
                                {"five years", QDate(2021, 1, 1), QDate(2025, 12, 31), 3}};
    QVector<double> ratios;
    if (only.isEmpty() || only == QLatin1String("erp"))
        benchWindow(QStringLiteral("商品统计 erp"), [] { return new erp(nullptr); }, ranges, &ratios);
    if (only.isEmpty() || only == QLatin1String("profit"))
        benchWindow(QStringLiteral("毛利统计 profit"), [] { return new profit(nullptr); }, ranges, &ratios);
    if (only.isEmpty() || only == QLatin1String("purchar_info"))
        benchWindow(QStringLiteral("采购明细 purchar_info"), [] { return new purchar_info(nullptr); }, ranges, &ratios);
    if (only.isEmpty() || only == QLatin1String("inventory"))
        benchGainLoss(ranges);
    if (!ratios.isEmpty())
        say(QStringLiteral("  worst ratio %1\n").arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2));
    if (!silent.last.isEmpty())
        say(QStringLiteral("  last message: %1\n").arg(silent.last));
}

bool generated(bool postgres)
{
    return benchdata::bench_generated_company(postgres, benchdata::CompanySize(), false, [] { benchReports(); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    init_application(app);
    if (argc > 1) {
        QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
        QString error;
        if (!init_databases(&error) || !benchdata::open_company(QStringLiteral("fiveyear"), &error)) {
            say(error + QLatin1Char('\n'));
            return 1;
        }
        say(QStringLiteral("== %1 in %2 ==\n").arg(db_config().driver, QDir::currentPath()));
        benchReports(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        return 0;
    }
    bool ok = generated(false);
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        ok = generated(true) && ok;
    return ok ? 0 : 1;
}
