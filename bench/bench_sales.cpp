// Fills a company the size of a long-running distributor (the generator's
// five-year company with 5,000 customers: 20,000 goods, a million
// delivery-note lines) and times the delivery-note window's main paths on it. SQLite by default; PostgreSQL as well when
// TOVAN_PG_HOST/TOVAN_PG_PORT/TOVAN_PG_USER are set.
//
//   bench_sales [lines]        (default 1000000)
#include "bench/generator.h"
#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/globals.h"
#include "app/startup.h"
#include "core/clock.h"
#include "core/dialogs.h"
#include "core/sqlutil.h"
#include "db/databases.h"
#include "core/backend.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kCustomers = 5000;
constexpr int kGoods = 20000;

void say(const char *format, const QString &a = QString())
{
    std::fprintf(stdout, format, qPrintable(a));
    std::fflush(stdout);
}

// Runs `fn` `repeats` times (after `prepare`, untimed) and prints median and worst.
void measure(const QString &name, int repeats, const std::function<void()> &fn,
             const std::function<void()> &prepare = {})
{
    QVector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        fn();
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    std::fprintf(stdout, "  %-52s median %8.2f ms   worst %8.2f ms\n", qPrintable(name), ms.at(ms.size() / 2), ms.last());
    std::fflush(stdout);
}

// The plan of a statement (PostgreSQL cannot prepare an explain: the benchmark's
// own constants go into its text).
void explain(const QString &statement)
{
    const QString prefix = Backend::of().explainPrefix();
    QSqlQuery q;
    if (!q.exec(prefix + statement))
        return;
    while (q.next())
        say("      %s\n", q.value(q.record().count() - 1).toString());
}

void benchWindow()
{
    benchdata::SilentDialogs silent;
    clock_seam::set_fixed(QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
    std::unique_ptr<sell> w;
    measure(QStringLiteral("open the window (5,000 customers, 20,000 goods)"), 3, [&] { w.reset(new sell(nullptr)); });
    Ui::sell *ui = w->form();
    ui->dateEdit->setDate(QDate(2025, 12, 1));
    ui->dateEdit_2->setDate(QDate(2025, 12, 31));
    measure(QStringLiteral("list a month of notes, all customers"), 5, [&] { w->query_notes(); });
    say("      (%s notes listed)\n", QString::number(ui->tableWidget_2->rowCount() - 1));
    int row = 0;
    measure(QStringLiteral("click a note"), 9, [&] { w->loadNote(row); },
            [&] { row = (row + 211) % (ui->tableWidget_2->rowCount() - 1); });
    const int customer = 1234;
    g_fast_set = QStringLiteral("是");
    measure(QStringLiteral("goods by recency of one customer (20,000 goods)"), 5,
            [&] { w->load_goods_by_recency(customer); });
    explain(QStringLiteral("select food_id,max(id) as id from sell where customer_id=%1 group by food_id").arg(customer));
    g_fast_set = QStringLiteral("否");
    ui->comboBox_2->setEditText(QStringLiteral("%1-客户%1").arg(customer));
    w->new_note();
    w->refillLists();
    int goods = 1;
    measure(QStringLiteral("completer: filter 20,000 goods as typed"), 9,
            [&] {
                QCompleter *c = ui->comboBox_3->completer();
                c->setCompletionPrefix(QStringLiteral("%1号").arg(goods % 400));
                c->completionCount();
            },
            [&] { goods = (goods * 7 + 13) % kGoods + 1; });
    measure(QStringLiteral("pick goods with Return (fields and price)"), 9,
            [&] { w->pickGoods(QStringLiteral("%1-商品%1-斤").arg(goods)); },
            [&] { goods = (goods * 7 + 13) % kGoods + 1; });
    int party = 100;
    measure(QStringLiteral("save a 100-line note (with the list refresh)"), 5, [&] { w->save(); },
            [&] {
                party += 17;
                ui->comboBox_2->setEditText(QStringLiteral("%1-客户%1").arg(party));
                ui->dateEdit_3->setDate(QDate(2025, 12, 15));
                w->new_note();
                for (int i = 0; i < 100; ++i) {
                    w->pickGoods(QStringLiteral("%1-商品%1-斤").arg(1 + (party * 31 + i * 97) % kGoods));
                    ui->lineEdit_3->setText(QStringLiteral("3"));
                    w->add_line();
                }
            });
    say("      last message: %s\n", silent.last);
    w.reset();
}

bool benchBackend(bool postgres, int lines)
{
    benchdata::BenchCompany company(postgres);
    say("\n== %s ==\n", company.engine());
    if (!company.ok()) {
        say("%s\n", company.error());
        return false;
    }
    benchdata::CompanySize size;
    size.customers = kCustomers;
    size.goods = kGoods;
    size.deliveryLines = lines;
    benchdata::Generator generator(size, [](const QString &line) { say("%s\n", line); });
    QString error;
    if (!generator.run(&error)) {
        say("generation failed: %s\n", error);
        return false;
    }
    benchWindow();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    init_application(app);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    bool ok = benchBackend(false, lines);
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        ok = benchBackend(true, lines) && ok;
    return ok ? 0 : 1;
}
