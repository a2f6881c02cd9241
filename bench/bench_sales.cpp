// Fills a company the size of a long-running distributor (5,000 customers,
// 20,000 goods, a million delivery-note lines) and times the delivery-note
// window's main paths and the goods list on it. SQLite by default; PostgreSQL
// as well when TOVAN_PG_HOST/TOVAN_PG_PORT/TOVAN_PG_USER are set.
//
//   bench_sales [lines]        (default 1000000)
#include "admin/add_db.h"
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
#include "masterdata/goods.h"
#include "ui_sell.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kCustomers = 5000;
constexpr int kGoods = 20000;
constexpr int kLinesPerNote = 15;
const QDate kFirstDay(2023, 1, 1);
const QDate kLastDay(2025, 12, 31);

// Answers every message box with OK, silently.
class Silent : public dlg::Answerer {
public:
    QMessageBox::StandardButton message(QWidget *, dlg::Icon, const QString &, const QString &text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        last = text;
        return QMessageBox::Ok;
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    void printPreview(QWidget *, QPrinter *, const std::function<void(QPrinter *)> &) override {}
    bool openWithDesktop(const QString &) override { return false; }
    QString last;
};

void say(const char *format, const QString &a = QString())
{
    std::fprintf(stdout, format, qPrintable(a));
    std::fflush(stdout);
}

bool run(const QString &statement, const QVariantList &values = {})
{
    QString error;
    if (!sql::exec(statement, values, &error)) {
        say("statement failed: %s\n", error);
        return false;
    }
    return true;
}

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

bool generate(int lines)
{
    QRandomGenerator rnd(20260305);
    QElapsedTimer t;
    t.start();
    QVector<sql::Row> rows;
    const QStringList units{QStringLiteral("斤"), QStringLiteral("个"), QStringLiteral("箱"), QStringLiteral("袋")};
    for (int c = 1; c <= kCustomers; ++c)
        rows << sql::Row{c, QStringLiteral("客户%1").arg(c), QStringLiteral("简%1").arg(c), QStringLiteral("区%1").arg(c % 20)};
    if (!insertAll(QStringLiteral("customer"), {"customer_id", "customer_name", "short_name", "area"}, rows))
        return false;
    rows.clear();
    for (int g = 1; g <= kGoods; ++g)
        rows << sql::Row{g, QStringLiteral("商品%1").arg(g), units.at(g % units.size()), 1.0 + (g % 97) / 4.0,
                         0.8 + (g % 97) / 5.0};
    if (!insertAll(QStringLiteral("food_info"), {"food_id", "food_name", "unit", "customer_price", "purchar_price"}, rows))
        return false;
    rows.clear();
    for (int i = 0; i < kCustomers * 4; ++i)
        rows << sql::Row{1 + int(rnd.bounded(kCustomers)), 1 + int(rnd.bounded(kGoods)), 1.0 + rnd.bounded(4000) / 100.0};
    if (!insertAll(QStringLiteral("customer_price"), {"customer_id", "food_id", "price"}, rows))
        return false;
    say("master data: %s ms\n", QString::number(t.elapsed()));

    // Notes of 15 lines, spread evenly over three years; each customer buys from a
    // repertoire of 300 goods, so its recent goods repeat as in real life.
    const int days = kFirstDay.daysTo(kLastDay) + 1;
    const int notes = (lines + kLinesPerNote - 1) / kLinesPerNote;
    const QStringList columns{"sell_no", "date", "customer_id", "food_id", "quantity", "price", "remarks", "input"};
    QHash<QPair<int, int>, int> sequence;  // (day, customer) -> last sequence
    int written = 0;
    rows.clear();
    for (int n = 0; n < notes && written < lines; ++n) {
        const int day = int(qint64(n) * days / notes);
        const QDate date = kFirstDay.addDays(day);
        const int customer = 1 + int(rnd.bounded(kCustomers));
        const int seq = ++sequence[qMakePair(day, customer)];
        const QString number = QStringLiteral("shd%1-%2-%3").arg(date.toString("yyyyMMdd")).arg(customer).arg(seq);
        for (int l = 0; l < kLinesPerNote && written < lines; ++l, ++written) {
            const int goods = 1 + (customer * 37 + int(rnd.bounded(300)) * 61) % kGoods;
            rows << sql::Row{number, date.toString(Qt::ISODate), customer, goods, 1 + int(rnd.bounded(20)),
                             1.0 + rnd.bounded(3000) / 100.0, QString(), QStringLiteral("admin")};
        }
        if (rows.size() >= 50000) {
            if (!insertAll(QStringLiteral("sell"), columns, rows))
                return false;
            rows.clear();
            say("\r  lines written: %s", QString::number(written));
        }
    }
    if (!rows.isEmpty() && !insertAll(QStringLiteral("sell"), columns, rows))
        return false;
    run(QStringLiteral("analyze"));
    say("\r%s delivery-note lines written", QString::number(written));
    say(" in %s s\n", QString::number(t.elapsed() / 1000.0, 'f', 1));
    return true;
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
    Silent silent;
    dlg::set_answerer(&silent);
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
                c->setCompletionPrefix(QStringLiteral("商品%1").arg(goods));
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
    dlg::set_answerer(nullptr);
}

double median(QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

// Times the program's path and the bare statement behind it, `repeats` times
// each, in rounds that begin with `prepare` (untimed) and run the two in turn,
// first one then the other first; prints both medians and their ratio.
void compare(const QString &name, int repeats, const std::function<void()> &program,
             const std::function<void()> &bare, const std::function<void()> &prepare = {})
{
    QVector<double> p;
    QVector<double> b;
    const auto timed = [](const std::function<void()> &fn) {
        QElapsedTimer t;
        t.start();
        fn();
        return t.nsecsElapsed() / 1e6;
    };
    for (int i = 0; i < repeats; ++i) {
        if (prepare)
            prepare();
        if (i % 2 == 0) {
            p << timed(program);
            b << timed(bare);
        } else {
            b << timed(bare);
            p << timed(program);
        }
    }
    const double pm = median(p);
    const double bm = median(b);
    std::fprintf(stdout, "  program %8.2f ms   bare %8.2f ms   ratio %5.2f   %s\n", pm, bm, bm > 0 ? pm / bm : 0.0,
                 qPrintable(name));
    std::fflush(stdout);
}

// The bare statement: run with its values bound, every value of every row
// read; returns the number of rows.
int bareRows(const QString &statement, const QVariantList &values)
{
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(statement);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        say("bare statement failed: %s\n", q.lastError().text());
        return 0;
    }
    const int n = q.record().count();
    int rows = 0;
    int valid = 0;
    while (q.next()) {
        ++rows;
        for (int i = 0; i < n; ++i)
            valid += q.value(i).isValid();
    }
    return valid >= 0 ? rows : 0;
}

// The goods list: opening (first show included) and a series of keystrokes in
// its search box (each list painted), each next to its bare list statement.
void benchGoodsWindow()
{
    Silent silent;
    dlg::set_answerer(&silent);
    std::unique_ptr<goods> w;
    const gridlist::Filter all = goods::keyword_filter(QString());
    say("  goods list (20,000 goods), each next to its list statement:\n");
    compare(QStringLiteral("open the goods list, first show included"), 9,
            [&] {
                w.reset(new goods(nullptr));
                w->showMaximized();
                QApplication::processEvents();
            },
            [&] { bareRows(goods::list_statement(all), all.values); }, [&] { w.reset(); });
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("lineEdit_3"));
    // The search text before each key, and the key typed (none: Backspace).
    const QVector<QPair<QString, QString>> keys{
        {"", "1"},      {"1", "2"},       {"12", "3"},       {"123", "4"},       {"1234", ""},
        {"123", ""},    {"12", ""},       {"1", ""},         {"", "商"},         {"商", "品"},
        {"商品", "2"},  {"商品2", "0"},   {"商品20", "0"},   {"商品200", "0"},   {"商品2000", "%"},
    };
    for (const auto &k : keys) {
        const QString before = k.first;
        const QString key = k.second;
        const QString after = key.isEmpty() ? before.left(before.size() - 1) : before + key;
        const gridlist::Filter filter = goods::keyword_filter(after);
        const QString statement = goods::list_statement(filter);
        compare(QStringLiteral("key %1: \"%2\", %3 goods listed")
                    .arg(key.isEmpty() ? QStringLiteral("Backspace") : key, after)
                    .arg(bareRows(statement, filter.values)),
                11,
                [&] {
                    if (key.isEmpty())
                        box->backspace();
                    else
                        box->insert(key);
                    QApplication::processEvents();
                },
                [&] { bareRows(statement, filter.values); },
                [&] {
                    box->setText(before);
                    QApplication::processEvents();
                });
    }
    w.reset();
    dlg::set_answerer(nullptr);
}

bool benchBackend(bool postgres, int lines)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    DbConfig c;
    c.path = QDir(dir.path()).absoluteFilePath(QStringLiteral("data"));
    if (postgres) {
        c.driver = QStringLiteral("QPSQL");
        c.host = qEnvironmentVariable("TOVAN_PG_HOST", QStringLiteral("127.0.0.1"));
        c.port = qEnvironmentVariableIntValue("TOVAN_PG_PORT");
        c.user = qEnvironmentVariable("TOVAN_PG_USER", QStringLiteral("postgres"));
        c.password = qEnvironmentVariable("TOVAN_PG_PASSWORD");
        c.prefix = QStringLiteral("bench%1_").arg(QCoreApplication::applicationPid());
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
    bool ok = generate(lines);
    if (ok) {
        benchWindow();
        benchGoodsWindow();
    }
    for (const QString &name : QSqlDatabase::connectionNames())
        remove_connection(name);
    for (const QString &n : {QStringLiteral("bench"), QStringLiteral("kovra"), QStringLiteral("sqldb")})
        Backend::configured().drop(c, n, nullptr);
    QDir::setCurrent(QDir::tempPath());
    return ok;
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
