// Times the three report windows on the five-year company: each opening
// (first show included) against the statements it runs (its filter lists,
// the look at the kept goods list, its log row), and each 查询 clicked from
// an idle window up to its last event (the statement, the grid filled and
// painted) against the bare statement alone (executed and every value of
// every row fetched) on the same engine, for a month, a year and the five
// years, and prints the ratio of the medians and the verdict. Stock
// statistics is also set against the plain six-subquery statement, and the
// stock gain/loss window's opening and listing against their statements.
//
//   bench_reports                 generate the company on SQLite, and on
//                                 PostgreSQL when TOVAN_PG_* name a server
//   bench_reports FOLDER [WINDOW] use the installation bench_generate made
//                                 there (its company "fiveyear") instead;
//                                 only WINDOW (erp, profit, purchar_info,
//                                 inventory) when given
#include "app/startup.h"
#include "bench/generator.h"
#include "common/party_side.h"
#include "process/clock.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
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
#include <QPushButton>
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

// Opens a window (`make`, first show included) `repeats` times, each
// beside `bare` (the statements its opening runs), the one before closed
// first (untimed); the goods list the windows pick from is kept from an
// opening before them. The last one opened stays in `w`.
template <class W>
void benchOpening(const QString &name, std::unique_ptr<W> &w, const std::function<W *()> &make,
                  const std::function<void()> &bare)
{
    const auto open = [&] {
        w.reset(make());
        w->resize(1400, 800);
        w->show();
        benchdata::settle();
    };
    open();
    benchdata::compare(QStringLiteral("%1: open, first show included").arg(name), 5, open, bare, [&] { w.reset(); });
}

// The statements of a category or area list, as the filters read them.
QString groups(const QString &column, const QString &table)
{
    return QStringLiteral("select %1 from %2 group by %1 order by %1").arg(column, table);
}

// What a window's opening runs: its filter lists (`lists`), the look at the
// kept goods list, its log row (`word`).
std::function<void()> bareOpening(const QStringList &lists, const QString &word)
{
    return [lists, word] {
        for (const QString &list : lists)
            benchdata::bare_rows(list, {});
        benchdata::bare_look(QStringLiteral("food_info"));
        benchdata::bare_log(word);
    };
}

void benchWindow(const QString &name, const std::function<ReportWindow *()> &make, const std::function<void()> &bareOpening,
                 const QVector<Range> &ranges)
{
    say(QStringLiteral("  %1\n").arg(name));
    std::unique_ptr<ReportWindow> w;
    benchOpening(name, w, make, bareOpening);
    auto *run = w->findChild<QPushButton *>(QStringLiteral("pushButton"));
    for (const Range &r : ranges) {
        setRange(w.get(), r);
        const ReportWindow::Statement s = w->statement();
        benchdata::click(run);  // warm the caches for both
        const int rows = benchdata::bare_rows(s.text, s.values);
        benchdata::compare(QStringLiteral("%1 %2, %3 rows").arg(name, QString::fromUtf8(r.name)).arg(rows), r.repeats,
                           [&] { benchdata::click(run); }, [&] { benchdata::bare_rows(s.text, s.values); });
        if (w->model()->rowCount() != rows)
            say(QStringLiteral("    !! the grid holds %1 rows\n").arg(w->model()->rowCount()));
        if (auto *stock = qobject_cast<erp *>(w.get())) {
            // The same report as the plain statement of six subqueries gives
            // it, timed in turn with the program as any bare (the program's
            // times of the line above were taken at another moment).
            const ReportWindow::Statement joined = stock->joined_statement();
            benchdata::compare(
                QStringLiteral("%1 %2 beside the six-subquery statement").arg(name, QString::fromUtf8(r.name)),
                r.repeats, [&] { benchdata::click(run); },
                [&] { benchdata::bare_rows(joined.text, joined.values); });
        }
    }
}

// The stock gain/loss window lists into an editable grid: its listing beside
// its statement.
void benchGainLoss(const QVector<Range> &ranges)
{
    say(QStringLiteral("  盈亏录入 inventory\n"));
    std::unique_ptr<inventory> w;
    benchOpening<inventory>(QStringLiteral("盈亏录入 inventory"), w, [] { return new inventory(nullptr); },
                            bareOpening({}, QStringLiteral("盈亏单")));
    const QString statement = inventory::list_statement();
    for (const Range &r : ranges) {
        w->form()->dateEdit_2->setDate(r.from);
        w->form()->dateEdit_3->setDate(r.to);
        const QVariantList values{r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate)};
        benchdata::compare(QStringLiteral("盈亏录入 %1, %2 rows")
                               .arg(QString::fromUtf8(r.name))
                               .arg(benchdata::bare_rows(statement, values)),
                           r.repeats,
                           [&] {
                               w->list_rows();
                               benchdata::settle();
                           },
                           [&] { benchdata::bare_rows(statement, values); });
    }
}

void benchReports(const QString &only = QString())
{
    benchdata::SilentDialogs silent;
    clock_seam::set_fixed(QDateTime(QDate(2025, 12, 31), QTime(10, 0)));
    const QVector<Range> ranges{{"a month", QDate(2025, 12, 1), QDate(2025, 12, 31), 9},
                                {"a year", QDate(2025, 1, 1), QDate(2025, 12, 31), 5},
                                {"five years", QDate(2021, 1, 1), QDate(2025, 12, 31), 3}};
    // Each window's opening: its filter lists, the look at the kept goods list, its log row.
    const QString foodCategories = groups(QStringLiteral("category"), QStringLiteral("food_info"));
    if (only.isEmpty() || only == QLatin1String("erp"))
        benchWindow(QStringLiteral("商品统计 erp"), [] { return new erp(nullptr); },
                    bareOpening({foodCategories}, QStringLiteral("商品统计")), ranges);
    if (only.isEmpty() || only == QLatin1String("profit"))
        benchWindow(QStringLiteral("毛利统计 profit"), [] { return new profit(nullptr); },
                    bareOpening({party_side::customers.listQuery(), foodCategories,
                                 groups(QStringLiteral("area"), QStringLiteral("customer"))},
                                QStringLiteral("毛利统计")),
                    ranges);
    if (only.isEmpty() || only == QLatin1String("purchar_info"))
        benchWindow(QStringLiteral("采购明细 purchar_info"), [] { return new purchar_info(nullptr); },
                    bareOpening({party_side::suppliers.listQuery(), foodCategories,
                                 groups(QStringLiteral("category"), QStringLiteral("supplier"))},
                                QStringLiteral("采购明细统计")),
                    ranges);
    if (only.isEmpty() || only == QLatin1String("inventory"))
        benchGainLoss(ranges);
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
