// How the heavy reads grow with the company: the ledger 查询 and the three
// reports (商品统计, 毛利统计, 采购明细) over a year and over the five years,
// each clicked as the user clicks it beside its bare statement, on companies
// that bench_generate made at several scales:
//
//   bench_generate --scale 0.2 small; bench_generate big ...   (once)
//   bench_growth small normal big       one folder per scale, any backend
//
// Each folder runs in a child process of its own (its own connection and
// caches); the last table sets the bare and program times side by side, with
// the program's growth over the folder before it next to the growth of the
// grid's rows.
#include "app/startup.h"
#include "bench/generator.h"
#include "process/clock.h"
#include "sql/dbconfig.h"
#include "process/process.h"
#include "sql/sql.h"
#include "tests/support/sql_checks.h"
#include "ledger/ledger_model.h"
#include "ledger/receivable.h"
#include "purchasing/erp.h"
#include "purchasing/profit.h"
#include "purchasing/purchar_info.h"
#include "ui_receivable.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using benchdata::say;

// Fixed as the clock in child, so the ranges below cover 2025 alone and 2021 through 2025.
const QDate kToday(2025, 12, 31);

struct Range {
    const char *name;
    QDate from;
    int repeats;
};
// The one-year path is timed three times and the five-year path once.
const Range kRanges[] = {{"a year", QDate(2025, 1, 1), 3}, {"five years", QDate(2021, 1, 1), 1}};

// One path's result as the child hands it to the parent: "@path|rows|program|bare".
void report(const QString &path, int rows, const benchdata::Comparison &c)
{
    // The parent reads only lines starting with '@' and splits them on '|', so a path may not
    // contain '|'. Flushing lets the parent read each result while the child still runs.
    std::printf("@%s|%d|%.2f|%.2f\n", qPrintable(path), rows, c.program, c.bare);
    std::fflush(stdout);
}

void ledgerQueries()
{
    receivable w(nullptr, QStringLiteral("货款"));
    w.resize(1400, 800);
    w.show();
    benchdata::settle();
    for (const Range &r : kRanges) {
        w.form()->dateEdit_2->setDate(r.from);
        w.form()->dateEdit_3->setDate(kToday);
        // This first click fills the grid, giving the row count, and warms the caches before
        // compare times its clicks.
        benchdata::click(w.form()->pushButton_7);
        const int rows = w.model()->rowCount();
        const QString path = QStringLiteral("ledger 查询 %1").arg(QString::fromUtf8(r.name));
        report(path, rows,
               benchdata::compare(QStringLiteral("%1, %2 rows").arg(path).arg(rows), r.repeats,
                                  [&] { benchdata::click(w.form()->pushButton_7); },
                                  [&] { benchdata::bare_rows(benchdata::ledger_statement(&w), w.model()->where().values()); }));
    }
}

void reportWindow(const QString &name, ReportWindow *w)
{
    w->resize(1400, 800);
    w->show();
    benchdata::settle();
    auto *run = w->findChild<QPushButton *>(QStringLiteral("pushButton"));
    QList<QDateEdit *> dates = w->findChildren<QDateEdit *>();
    // Sorting by object name puts "dateEdit" before "dateEdit_2", since it is its prefix, so at(0)
    // is the start and at(1) the end of the range.
    std::sort(dates.begin(), dates.end(), [](QDateEdit *a, QDateEdit *b) { return a->objectName() < b->objectName(); });
    for (const Range &r : kRanges) {
        dates.at(0)->setDate(r.from);  // dateEdit
        dates.at(1)->setDate(kToday);  // dateEdit_2
        // Taken after the dates are set, so the bare statement uses this range's values.
        const ReportWindow::Statement s = w->statement();
        benchdata::click(run);  // the caches warmed for both
        const int rows = w->model()->rowCount();
        const QString path = QStringLiteral("%1 %2").arg(name, QString::fromUtf8(r.name));
        report(path, rows,
               benchdata::compare(QStringLiteral("%1, %2 rows").arg(path).arg(rows), r.repeats,
                                  [&] { benchdata::click(run); }, [&] { benchdata::bare_rows(s.text, s.values); }));
    }
}

int child(const QString &folder)
{
    // init_databases reads database.ini from the current directory, so the folder must be current
    // first.
    QDir::setCurrent(folder);
    QString error;
    if (!init_databases(&error) || !benchdata::open_company(QStringLiteral("fiveyear"), &error)) {
        say("%s\n", error);
        return 1;
    }
    benchdata::SilentDialogs silent;
    clock_seam::set_fixed(QDateTime(kToday, QTime(10, 0)));
    g_user_name = QStringLiteral("admin");
    // The parent shows this count in the table's first row; its two zero times are never used.
    std::printf("@lines|%d|0|0\n", sql::scalar(QStringLiteral("select count(*) from sell")).toInt());
    std::printf("== %s in %s ==\n", qPrintable(db_config().driver), qPrintable(QDir::currentPath()));
    std::fflush(stdout);
    ledgerQueries();
    std::unique_ptr<ReportWindow> w(new erp(nullptr));
    reportWindow(QStringLiteral("商品统计"), w.get());
    // reset deletes the previous report window before the next one is timed.
    w.reset(new profit(nullptr));
    reportWindow(QStringLiteral("毛利统计"), w.get());
    w.reset(new purchar_info(nullptr));
    reportWindow(QStringLiteral("采购明细"), w.get());
    if (!silent.last.isEmpty())
        say("  last message: %s\n", silent.last);
    return 0;
}

// A path missing from a folder's results comes back as all zeros, which the table prints as "no
// rows (failed?)".
struct Result {
    int rows = 0;
    double program = 0;
    double bare = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // "--one FOLDER" is how main starts itself as the child for one folder.
    if (args.size() == 2 && args.first() == QLatin1String("--one")) {
        init_application(app);
        return child(args.at(1));
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_growth FOLDER...   (companies of bench_generate --scale, smallest first)\n");
        return 2;
    }
    // Per folder: the delivery-note lines and each path's result.
    QVector<QMap<QString, Result>> results;
    QStringList paths;
    for (const QString &folder : args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each folder gets its own process, so connections and caches never carry over; stderr
        // goes straight through and stdout is parsed below.
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QDir(folder).absolutePath()});
        QMap<QString, Result> mine;
        QByteArray pending;
        // Runs until the child has ended and its output is drained. The one-second wait keeps the
        // state check polling, and pending keeps a partial line between reads.
        while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
            p.waitForReadyRead(1000);
            pending += p.readAllStandardOutput();
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                if (!line.startsWith(QLatin1Char('@'))) {
                    std::printf("%s\n", qPrintable(line));
                    std::fflush(stdout);
                    continue;
                }
                const QStringList f = line.mid(1).split(QLatin1Char('|'));
                // Lines without exactly four fields are dropped.
                if (f.size() != 4)
                    continue;
                mine.insert(f.at(0), {f.at(1).toInt(), f.at(2).toDouble(), f.at(3).toDouble()});
                // Paths keep the order they first appear in; "lines" gets its own row above the
                // table.
                if (f.at(0) != QLatin1String("lines") && !paths.contains(f.at(0)))
                    paths << f.at(0);
            }
        }
        if (p.exitCode() != 0)
            std::printf("%s: the run failed\n", qPrintable(folder));
        // Added even after a failed run, so each column stays with its folder.
        results << mine;
    }
    std::printf("\ngrowth (program / bare ms; x: the program's growth over the folder before, beside the rows')\n");
    std::printf("  %-26s", "delivery-note lines");
    for (const auto &r : results)
        std::printf("  %32d", r.value(QStringLiteral("lines")).rows);
    std::printf("\n");
    for (const QString &path : paths) {
        std::printf("  %s", qPrintable(path));
        // Pads to 26 bytes of the local encoding; a longer path gets no padding.
        for (int i = QString(path).toLocal8Bit().size(); i < 26; ++i)
            std::printf(" ");
        for (int i = 0; i < results.size(); ++i) {
            const Result r = results.at(i).value(path);
            QString cell = QStringLiteral("%1 / %2").arg(r.program, 0, 'f', 1).arg(r.bare, 0, 'f', 1);
            if (r.rows == 0)
                cell = QStringLiteral("no rows (failed?)");
            else if (i > 0) {
                const Result before = results.at(i - 1).value(path);
                // Growth appears only when the folder before had rows and a positive time: a
                // program time of 120.0 after 40.0, with rows going from 10000 to 50000, prints
                // "(x3.0 | rows x5.0)".
                if (before.program > 0 && before.rows > 0)
                    cell += QStringLiteral(" (x%1 | rows x%2)")
                                .arg(r.program / before.program, 0, 'f', 1)
                                .arg(double(r.rows) / before.rows, 0, 'f', 1);
            }
            std::printf("  %32s", qPrintable(cell));
        }
        std::printf("\n");
    }
    return 0;
}
