// Fills a company with a distributor's purchasing (20,000 goods, 1,000
// suppliers with their quotes, 300,000 purchase-order lines over three years,
// delivery notes with a busy day of 1,000 lines) and times the purchase-order
// windows' main paths on it, each beside the bare statement it runs. SQLite
// by default; PostgreSQL as well when TOVAN_PG_HOST/TOVAN_PG_PORT/TOVAN_PG_USER
// are set.
//
//   bench_purchasing [purchase lines]        (default 300000)
#include "admin/registration.h"
#include "app/startup.h"
#include "bench/generator.h"
#include "common/party_side.h"
#include "sql/backend.h"
#include "process/clock.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "tests/support/sql_checks.h"
#include "db/databases.h"
#include "purchasing/purchar.h"
#include "purchasing/purchar_linshi.h"
#include "sales/delivered.h"
#include "ui_purchar.h"
#include "ui_purchar_linshi.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using benchdata::compare;
using benchdata::explain;
using benchdata::say;

// The sale and busy-day counts are consumed together by one loop in generate: indices below
// kSaleLines are spread over the three years, and the kBusyDayLines indices after them all fall on
// kBusyDay.
constexpr int kSuppliers = 1000;
constexpr int kCustomers = 2000;
constexpr int kGoods = 20000;
constexpr int kLinesPerOrder = 20;
constexpr int kSaleLines = 100000;
constexpr int kBusyDayLines = 1000;
// kFirstDay to kLastDay is an inclusive range of 1,096 days (365 + 366 + 365), over which generate
// spreads the purchase orders evenly.
const QDate kFirstDay(2023, 1, 1);
const QDate kLastDay(2025, 12, 31);
// kBusyDay lies inside the December 2025 month that benchWindows lists, and it is also the day the
// clock is pinned to.
const QDate kBusyDay(2025, 12, 15);

// Answers every message box with OK (and every question with Yes), silently.
class Silent : public dlg::Answerer {
public:
    // Stores the text in last and answers Yes whenever Yes is among the offered buttons, otherwise
    // Ok; the default button argument is ignored.
    QMessageBox::StandardButton message(QWidget *, dlg::Icon, const QString &, const QString &text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) override
    {
        last = text;
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    }
    // The file dialogs return empty names, print preview draws nothing and opening with the
    // desktop reports failure, so none of these paths leaves the process.
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    void printPreview(QWidget *, QPrinter *, const std::function<void(QPrinter *)> &) override {}
    bool openWithDesktop(const QString &) override { return false; }
    // Text of the most recent message box; benchWindows prints it after the save benchmark.
    QString last;
};

// Inserts in batches of 500 inside one transaction; because of the short-circuit, commit is
// reached only when every batch went in, and either failure prints the error and returns false.
bool insertAll(const QString &table, const QStringList &columns, const QVector<sql::Row> &rows)
{
    sql::Transaction tx;
    QString error;
    if (!sql::insert_rows(table, columns, rows, 500, &error) || !tx.commit(&error)) {
        say("insert failed: %s\n", error);
        return false;
    }
    return true;
}

// Writes master data, quotes, at most lines purchase-order lines and the delivery notes; the fixed
// seed makes every run produce the same data.
bool generate(int lines)
{
    QRandomGenerator rnd(20251215);
    QElapsedTimer t;
    t.start();
    const QStringList units{QStringLiteral("斤"), QStringLiteral("个"), QStringLiteral("箱"), QStringLiteral("袋")};
    const QStringList categories{QStringLiteral("水果"), QStringLiteral("蔬菜"), QStringLiteral("肉类"),
                                 QStringLiteral("干货"), QStringLiteral("调料")};
    QVector<sql::Row> rows;
    // Supplier s gets category s % 5, so the five categories take turns.
    for (int s = 1; s <= kSuppliers; ++s)
        rows << sql::Row{s, QStringLiteral("供应商%1").arg(s), QStringLiteral("供%1").arg(s), categories.at(s % 5)};
    if (!insertAll(QStringLiteral("supplier"), {"supplier_id", "supplier_name", "short_name", "category"}, rows))
        return false;
    rows.clear();
    for (int c = 1; c <= kCustomers; ++c)
        rows << sql::Row{c, QStringLiteral("客户%1").arg(c), QStringLiteral("简%1").arg(c), QStringLiteral("区%1").arg(c % 20)};
    if (!insertAll(QStringLiteral("customer"), {"customer_id", "customer_name", "short_name", "area"}, rows))
        return false;
    rows.clear();
    // Prices and unit follow g % 97 and g % 4; for g = 100 that is 3, giving a customer price of
    // 1.75, a purchase price of 1.4 and the unit 个.
    for (int g = 1; g <= kGoods; ++g)
        rows << sql::Row{g, QStringLiteral("商品%1").arg(g), units.at(g % units.size()), 1.0 + (g % 97) / 4.0,
                         0.8 + (g % 97) / 5.0, categories.at(g % 5)};
    if (!insertAll(QStringLiteral("food_info"),
                   {"food_id", "food_name", "unit", "customer_price", "purchar_price", "category"}, rows))
        return false;
    // Each supplier quotes 60 goods, some of them twice (an old and a new quote).
    rows.clear();
    // Goods index 1 + (s*53 + i*331) % kGoods, e.g. supplier 1, i = 0 gives goods 54; the six i
    // values divisible by 10 get a second row, so each supplier has 66 rows and the table 66,000.
    for (int s = 1; s <= kSuppliers; ++s)
        for (int i = 0; i < 60; ++i) {
            const int goods = 1 + (s * 53 + i * 331) % kGoods;
            // bounded(2000) yields 0..1999, so quotes range from 0.50 to 20.49 in steps of 0.01.
            rows << sql::Row{s, goods, 0.5 + rnd.bounded(2000) / 100.0};
            if (i % 10 == 0)
                rows << sql::Row{s, goods, 0.5 + rnd.bounded(2000) / 100.0};
        }
    if (!insertAll(QStringLiteral("purchar_price"), {"supplier_id", "food_id", "price"}, rows))
        return false;
    say("master data and quotes: %s ms\n", QString::number(t.elapsed()));

    // Orders of 20 lines, spread evenly over three years; each supplier
    // delivers a repertoire of 200 goods.
    const int days = kFirstDay.daysTo(kLastDay) + 1;
    // Rounds up: 300,000 lines make 15,000 orders, while 300,001 make 15,001, the last holding one
    // line.
    const int orders = (lines + kLinesPerOrder - 1) / kLinesPerOrder;
    // Counts orders per (day, supplier), so a supplier's second order on the same day gets the
    // suffix -2 and every purchar_no stays distinct.
    QHash<QPair<int, int>, int> sequence;
    int written = 0;
    rows.clear();
    const QStringList columns{"purchar_no", "date", "supplier_id", "food_id", "quantity", "price", "remarks", "input"};
    for (int n = 0; n < orders && written < lines; ++n) {
        // Widened to qint64 so n * days cannot overflow; with 15,000 orders this puts about 13.7
        // orders on each day, in ascending date order.
        const int day = int(qint64(n) * days / orders);
        const QDate date = kFirstDay.addDays(day);
        const int supplier = 1 + int(rnd.bounded(kSuppliers));
        const int seq = ++sequence[qMakePair(day, supplier)];
        const QString number = QStringLiteral("cgd%1-%2-%3").arg(date.toString("yyyyMMdd")).arg(supplier).arg(seq);
        for (int l = 0; l < kLinesPerOrder && written < lines; ++l, ++written) {
            // k = bounded(200) picks one of 200 goods per supplier via (supplier*41 + k*67) %
            // kGoods; a goods item may repeat within one order.
            const int goods = 1 + (supplier * 41 + int(rnd.bounded(200)) * 67) % kGoods;
            rows << sql::Row{number, date.toString(Qt::ISODate), supplier, goods, 1 + int(rnd.bounded(50)),
                             0.5 + rnd.bounded(2000) / 100.0, QString(), QStringLiteral("admin")};
        }
        // Flushed only between orders, so each batch holds whole orders (50,000 rows are exactly
        // 2,500 orders) and memory stays bounded; each flush commits on its own.
        if (rows.size() >= 50000) {
            if (!insertAll(QStringLiteral("purchar"), columns, rows))
                return false;
            rows.clear();
        }
    }
    // Writes the rows left over after the last full batch.
    if (!rows.isEmpty() && !insertAll(QStringLiteral("purchar"), columns, rows))
        return false;
    // Delivery notes: a steady flow over the three years, and one busy day.
    rows.clear();
    for (int i = 0; i < kSaleLines + kBusyDayLines; ++i) {
        const bool busy = i >= kSaleLines;
        const QDate date = busy ? kBusyDay : kFirstDay.addDays(int(rnd.bounded(days)));
        const int customer = 1 + int(rnd.bounded(kCustomers));
        // The note number depends only on date and customer, so one customer's lines on one day
        // share a note.
        rows << sql::Row{QStringLiteral("shd%1-%2-1").arg(date.toString("yyyyMMdd")).arg(customer),
                         date.toString(Qt::ISODate), customer, 1 + int(rnd.bounded(kGoods)), 1 + int(rnd.bounded(30)),
                         1.0 + rnd.bounded(3000) / 100.0, QStringLiteral("admin")};
    }
    if (!insertAll(QStringLiteral("sell"), {"sell_no", "date", "customer_id", "food_id", "quantity", "price", "input"},
                   rows))
        return false;
    // Refreshes the planner's statistics before anything is timed.
    sql::exec(QStringLiteral("analyze"));
    say("%s purchase lines and ", QString::number(written));
    say("%s delivery lines written", QString::number(kSaleLines + kBusyDayLines));
    say(" in %s s\n", QString::number(t.elapsed() / 1000.0, 'f', 1));
    return true;
}

// Requires generate to have filled the open connection; installs Silent and a fixed clock, then
// times each window path beside its bare SQL. The order matters: the list must be loaded before
// orders are clicked, since clicking reads its rows, and the answerer is cleared at the end.
void benchWindows()
{
    Silent silent;
    dlg::set_answerer(&silent);
    clock_seam::set_fixed(QDateTime(kBusyDay, QTime(10, 0)));
    const QString monthFrom = QStringLiteral("2025-12-01"), monthTo = QStringLiteral("2025-12-31");
    std::unique_ptr<purchar> w;
    // w is dereferenced right after this call, so it must still hold a window when the call
    // returns.
    benchdata::compare_document_openings(
        party_side::suppliers,
        [&] {
            w.reset(new purchar(nullptr));
            w->show();
            benchdata::settle();
        },
        [&] { w.reset(); }, QStringLiteral("采购单"));
    Ui::purchar *ui = w->form();
    ui->dateEdit->setDate(QDate::fromString(monthFrom, Qt::ISODate));
    ui->dateEdit_2->setDate(QDate::fromString(monthTo, Qt::ISODate));

    // Bare form of the month list: lines grouped by order number, rounded line amounts summed, the
    // supplier joined for its name; concat and round2 supply the SQL that the configured backend
    // understands.
    const QString list = QStringLiteral(
        "select t1.no,t1.date,%1,t1.num,t1.money,t1.input from (select purchar_no as no,max(date) as date,"
        "max(supplier_id) as party,count(*) as num,sum(%2) as money,max(input) as input from purchar "
        "where date between ? and ? group by purchar_no) t1 left join supplier t2 on t1.party=t2.supplier_id "
        "order by t1.no")
                             .arg(Backend::concat({QStringLiteral("cast(t1.party as text)"), QStringLiteral("'-'"),
                                                   QStringLiteral("t2.supplier_name")}),
                                  Backend::of().round2(QStringLiteral("quantity*price")));
    compare(QStringLiteral("list a month of orders, all suppliers"), 5,
            [&] {
                w->queryOrders();
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(list, {monthFrom, monthTo}); });
    say("      (%s orders listed)\n", QString::number(benchdata::row_count(ui->tableWidget_2) - 1));

    // Each repetition moves the clicked order 37 rows on, wrapping at the list's row count minus
    // one: 0, 37, 74 and so on.
    int row = 0;
    compare(QStringLiteral("click an order"), 9,
            [&] {
                w->loadNote(row);
                benchdata::settle();
            },
            [&] {
                benchdata::bare_rows(
                    QStringLiteral("select t1.food_id,t2.food_name,t2.unit,t1.quantity,t1.price,t1.remarks,t1.id,t1.ver,t1.supplier_id "
                                   "from purchar t1 left join food_info t2 on t1.food_id=t2.food_id "
                                   "where t1.purchar_no=? order by t1.id"),
                    {benchdata::cell_text(ui->tableWidget_2, row, 0)});
            },
            [&] { row = (row + 37) % (benchdata::row_count(ui->tableWidget_2) - 1); });

    // The same supplier is used for the new order here and for the delivery import further down.
    const int supplier = 321;
    ui->comboBox_2->setEditText(QStringLiteral("%1-供应商%1").arg(supplier));
    w->newOrder();
    int goods = 1;
    // Builds the goods text with the unit chosen by goods % 4, as generate did; for goods 6 that
    // gives "6-商品6-箱".
    auto goodsText = [&] { return QStringLiteral("%1-商品%1-%2").arg(goods).arg(QStringList{"斤", "个", "箱", "袋"}.at(goods % 4)); };
    // Proposed price: this supplier's highest quote for the goods, falling back to the goods' own
    // purchase price when no quote exists.
    const QString proposal = QStringLiteral("select coalesce((select max(price) from purchar_price where supplier_id=? "
                                            "and food_id=?),t1.purchar_price) from food_info t1 where t1.food_id=?");
    compare(QStringLiteral("pick goods with Return (fields and price)"), 9,
            [&] {
                w->pickGoods(goodsText());
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(proposal, {supplier, goods, goods}); },
            [&] { goods = (goods * 7 + 13) % kGoods + 1; });

    // Raised by 17 on each repetition, so every saved order goes to a different supplier.
    int party = 100;
    // What the save must do, and the list shown after it: 300 lines written
    // in one transaction (batches of 100), the month's orders read again.
    int bareOrder = 0;
    // Each call writes a fresh order number cgdbare-N with goods 1..300, quantity 3 and price 2.5,
    // then runs the month list again as the window does after saving.
    const auto bareSave = [&] {
        QVector<sql::Row> lines;
        ++bareOrder;
        for (int i = 0; i < 300; ++i)
            lines << sql::Row{QStringLiteral("cgdbare-%1").arg(bareOrder), kBusyDay.toString(Qt::ISODate), party, 1 + i,
                              3.0, 2.5, QString(), QStringLiteral("admin")};
        sql::transact([&](QString *error) {
            return sql::insert_rows(QStringLiteral("purchar"),
                                    {"purchar_no", "date", "supplier_id", "food_id", "quantity", "price", "remarks",
                                     "input"},
                                    lines, 100, error);
        });
        benchdata::bare_rows(list, {monthFrom, monthTo});
    };
    // The last lambda refills the window before a save: a new order for the next supplier with 300
    // goods, each given quantity 3.
    compare(QStringLiteral("save a 300-line order (with the list refresh)"), 5,
            [&] {
                w->save();
                benchdata::settle();
            },
            bareSave,
            [&] {
                party += 17;
                ui->comboBox_2->setEditText(QStringLiteral("%1-供应商%1").arg(party));
                ui->dateEdit_3->setDate(kBusyDay);
                w->newOrder();
                for (int i = 0; i < 300; ++i) {
                    // (party*31 + i*97) % kGoods + 1 gives 300 distinct goods, because 97 is
                    // coprime to 20,000 and i varies by less than 20,000.
                    goods = 1 + (party * 31 + i * 97) % kGoods;
                    w->pickGoods(goodsText());
                    ui->lineEdit_3->setText(QStringLiteral("3"));
                    w->addLine();
                }
            });
    // Shows what the window reported for its last save.
    say("      last message: %s\n", silent.last);
    w.reset();

    // Date and supplier are set before show, so the window opens already aimed at the busy day and
    // supplier 321.
    std::unique_ptr<purchar_linshi> t(new purchar_linshi(nullptr));
    t->form()->dateEdit_4->setDate(kBusyDay);
    t->form()->comboBox_2->setEditText(QStringLiteral("%1-供应商%1").arg(supplier));
    t->show();
    benchdata::settle();
    compare(QStringLiteral("import a busy day's deliveries (1,000 lines)"), 5,
            [&] {
                t->importDeliveries();
                benchdata::settle();
            },
            [&] { delivered_goods(kBusyDay, supplier, QString()); });
    say("      (%s goods lines)\n", QString::number(benchdata::row_count(t->form()->tableWidget)));
    // Prints the plan of the per-day goods totals over sell, the kind of lookup the busy-day
    // import relies on.
    explain(QStringLiteral("select t1.food_id,sum(t1.quantity) from sell t1 where t1.date='%1' group by t1.food_id")
                .arg(kBusyDay.toString(Qt::ISODate)));
    // Restricts the second import to goods in the 水果 category.
    t->form()->comboBox_6->setCurrentText(QStringLiteral("水果"));
    compare(QStringLiteral("import with a category"), 5,
            [&] {
                t->importDeliveries();
                benchdata::settle();
            },
            [&] { delivered_goods(kBusyDay, supplier, QStringLiteral("水果")); });
    t.reset();

    say("\n memory over 100 visits (BENCH_OPENS) of each order window: a month listed, its biggest order clicked\n");
    const QDate first(2025, 12, 1), last(2025, 12, 31);
    // Both order windows get the same December range for their memory runs.
    benchdata::document_window_memory(QStringLiteral("purchar"), [] { return new purchar(nullptr); }, first, last);
    benchdata::document_window_memory(QStringLiteral("purchar_linshi"), [] { return new purchar_linshi(nullptr); },
                                      first, last);
    dlg::set_answerer(nullptr);
}

// Runs one backend end to end inside a temporary working directory: configure, create the system
// databases, register a company, open its connection, fill it and time the windows. Connections
// are removed and the three databases dropped whether or not generation succeeded.
bool benchBackend(bool postgres, int lines)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    DbConfig c;
    c.path = QDir(dir.path()).absoluteFilePath(QStringLiteral("data"));
    if (postgres) {
        c.driver = QStringLiteral("QPSQL");
        c.host = qEnvironmentVariable("TOVAN_PG_HOST", QStringLiteral("127.0.0.1"));
        // qEnvironmentVariableIntValue yields 0 when the variable is unset or not a number.
        c.port = qEnvironmentVariableIntValue("TOVAN_PG_PORT");
        c.user = qEnvironmentVariable("TOVAN_PG_USER", QStringLiteral("postgres"));
        c.password = qEnvironmentVariable("TOVAN_PG_PASSWORD");
        // The prefix carries the process id, so concurrent runs get different prefixes.
        c.prefix = QStringLiteral("benchp%1_").arg(QCoreApplication::applicationPid());
    }
    db_config() = c;
    say("\n== %s ==\n", postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    QString error;
    if (!databases::ensure_system_databases(&error)) {
        say("cannot make the databases: %s\n", error);
        return false;
    }
    const CompanyRegistration r{QStringLiteral("基准测试公司"), QStringLiteral("bench"), QStringLiteral("联系人"),
                                QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("secret")};
    if (!register_company(r, &error)) {
        say("cannot register the company: %s\n", error);
        return false;
    }
    remove_connection(QStringLiteral("conn2"));
    g_db_name = QStringLiteral("bench");
    open_connection(QStringLiteral("bench"));
    g_user_name = QStringLiteral("admin");
    g_company_name = r.fullName;
    // The windows are timed only on complete data; cleanup below runs either way.
    const bool ok = generate(lines);
    if (ok)
        benchWindows();
    for (const QString &name : QSqlDatabase::connectionNames())
        remove_connection(name);
    for (const QString &n : {QStringLiteral("bench"), QStringLiteral("kovra"), QStringLiteral("sqldb")})
        Backend::configured().drop(c, n, nullptr);
    // Leaves the temporary directory before QTemporaryDir removes it on return.
    QDir::setCurrent(QDir::tempPath());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the bench runs without a display, while keeping any
    // platform the caller chose.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    init_application(app);
    // A non-numeric argument converts to 0, which writes no purchase lines.
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300000;
    bool ok = benchBackend(false, lines);
    // Only TOVAN_PG_PORT switches PostgreSQL on; host and user have defaults. The call comes
    // before && ok, so PostgreSQL still runs after an SQLite failure.
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        ok = benchBackend(true, lines) && ok;
    // Exits with 1 if either backend failed.
    return ok ? 0 : 1;
}
