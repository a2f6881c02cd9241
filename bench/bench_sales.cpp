// Fills a company the size of a long-running distributor (the generator's
// five-year company with 5,000 customers, 20,000 goods, a million
// delivery-note lines) and times the delivery-note windows' main paths and
// the goods list on it, each beside its bare statements. SQLite by default;
// PostgreSQL as well when TOVAN_PG_HOST/TOVAN_PG_PORT/TOVAN_PG_USER are set.
//
//   bench_sales [lines]        (default 1000000)
#include "bench/generator.h"
#include "common/idname.h"
#include "common/party_side.h"
#include "sql/connection.h"
#include "sql/dbconfig.h"
#include "process/process.h"
#include "app/startup.h"
#include "process/clock.h"
#include "process/dialogs.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "tests/support/sql_checks.h"
#include "db/databases.h"
#include "sql/backend.h"
#include "sales/note_titles.h"
#include "masterdata/customer_price.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "ui_sell_ispay.h"
#include "sales/sell_linshi.h"
#include "sales/sell_teshu.h"
#include "sales/sell_total.h"
#include "masterdata/goods.h"
#include "ui_sell.h"
#include "ui_sell_teshu.h"

#include <QApplication>
#include <QCompleter>
#include <QDateEdit>
#include <QTableWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using benchdata::compare;
using benchdata::explain;
using benchdata::say;

// Customer ids run from 1 to this count. The variant data takes every fifth one for titles and
// draws the busy day's customers from this range.
constexpr int kCustomers = 5000;
// Goods codes are wrapped with `% kGoods` and then raised by one, so every code picked below stays
// between 1 and 20,000.
constexpr int kGoods = 20000;

// The id-name texts the windows list for a customer and a goods item.
QString customerText(int id)
{
    // Reads the text the windows show for a customer: the `idname::sql` expression over id and
    // name from that customer's row. It is put into the customer box as if typed.
    return sql::scalar(QStringLiteral("select %1 from customer where customer_id=?")
                           .arg(idname::sql(QStringLiteral("customer_id"), QStringLiteral("customer_name"))),
                       {id})
        .toString();
}

// Same as `customerText` for a goods item, with the unit in the text. `pickGoods` receives it as
// though Return were pressed on that entry.
QString goodsText(int id)
{
    return sql::scalar(QStringLiteral("select %1 from food_info where food_id=?")
                           .arg(idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"),
                                            QStringLiteral("unit"))),
                       {id})
        .toString();
}

// The windows with their note-list statement in reach of the benchmark.
template <class W>
struct Exposed : W {
    using W::noteQuery;
};

// The lines of a note as the window reads them.
const QString kNoteLines = QStringLiteral(
    "select t1.food_id,t2.food_name,t2.unit,t1.quantity,t1.price,t1.remarks,coalesce(t1.ispay,0),"
    "coalesce(t1.price_add,0),t1.id,t1.ver from sell t1 left join food_info t2 on t1.food_id=t2.food_id "
    "where t1.sell_no=? order by t1.id");

// What a save of `lines` new lines must do, and the list shown after it:
// the lines written in one transaction, the month's notes read again.
void bareSave(const QString &number, int lines, const QString &list, const QVariantList &range)
{
    // Each bare line has the same date, customer 100, quantity 3 and price 2.5, and food_id 1 +
    // i*97. For 100 lines that runs 1, 98, … 9604, all inside the 20,000 goods.
    QVector<sql::Row> rows;
    for (int i = 0; i < lines; ++i)
        rows << sql::Row{number, QStringLiteral("2025-12-15"), 100, 1 + i * 97, 3.0, 2.5, QString(), QStringLiteral("admin")};
    // All lines go into one transaction in batches of 500, so a 100-line note is a single batch.
    // The result of `transact` is not checked.
    sql::transact([&](QString *error) {
        return sql::insert_rows(QStringLiteral("sell"),
                                {"sell_no", "date", "customer_id", "food_id", "quantity", "price", "remarks", "input"},
                                rows, 500, error);
    });
    // The month's notes are listed again, as the window does after its save, so both sides include
    // the refresh.
    benchdata::bare_rows(list, range);
}

// Drives one `sell` window through its paths in order: open, list, click, recency, completer,
// pick, save. Each step relies on state the earlier ones leave, such as the note grid filled by
// the listing and the customer typed before `new_note`.
void benchWindow()
{
    // Keeps the last message the silenced dialogs would have shown, so it can be printed after the
    // save.
    benchdata::SilentDialogs silent;
    // The clock is fixed inside December 2025, so the month listed holds today and the dates saved
    // match the bare save's 2025-12-15.
    clock_seam::set_fixed(QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
    std::unique_ptr<Exposed<sell>> w;
    // The later steps dereference `w`, so they depend on the last window opened here still being
    // held in it.
    benchdata::compare_document_openings(
        party_side::customers,
        [&] {
            w.reset(new Exposed<sell>);
            w->show();
            // Processing events inside the timed part brings the first paint into the opening's
            // time.
            QCoreApplication::processEvents();
        },
        [&] { w.reset(); }, QStringLiteral("送货单"));
    {
        // The customers read as it opens, the goods kept.
        std::unique_ptr<customer_price> prices;
        // Compares opening a customer price list with its bare work: the customer list statement
        // plus the look at the goods table.
        compare(
            QStringLiteral("open a price list, first show included"), 5,
            [&] {
                prices.reset(new customer_price(nullptr));
                prices->show();
                QCoreApplication::processEvents();
            },
            [] {
                benchdata::bare_rows(party_side::customers.listQuery(), {});
                benchdata::bare_look(QStringLiteral("food_info"));
            },
            [&] { prices.reset(); });
    }
    Ui::sell *ui = w->form();
    // The date filter is set before `noteQuery`, so the statement is built from the same month
    // that `month` binds.
    ui->dateEdit->setDate(QDate(2025, 12, 1));
    ui->dateEdit_2->setDate(QDate(2025, 12, 31));
    const QString list = w->noteQuery(false);
    const QVariantList month{QStringLiteral("2025-12-01"), QStringLiteral("2025-12-31")};
    compare(QStringLiteral("list a month of notes, all customers"), 5,
            [&] {
                w->query_notes();
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(list, month); });
    // The grid's last row is left out of the count, as the other loops over `tableWidget_2` also
    // leave it out.
    say("      (%s notes listed)\n", QString::number(benchdata::row_count(ui->tableWidget_2) - 1));
    // After each round, `row` moves on by 211 modulo the note count, so each click loads another
    // note. With 1,000 notes the sequence is 0, 211, 422, 633, 844, 55.
    int row = 0;
    compare(QStringLiteral("click a note"), 9,
            [&] {
                // The bare side reads the lines of the note whose number is in column 0 of the
                // same row.
                w->loadNote(row);
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(kNoteLines, {benchdata::cell_text(ui->tableWidget_2, row, 0)}); },
            [&] { row = (row + 211) % (benchdata::row_count(ui->tableWidget_2) - 1); });
    // One fixed customer, so the timed side and the bare side group the same lines.
    const int customer = 1234;
    // `g_fast_set` is switched to "是" only around the recency comparison and set back to "否" after
    // the plan is printed.
    g_fast_set = QStringLiteral("是");
    // For each goods item the customer has bought, it gets the id of the latest line.
    const QString recency = QStringLiteral("select food_id,max(id) as id from sell where customer_id=? group by food_id");
    compare(QStringLiteral("goods by recency of one customer (20,000 goods)"), 5,
            [&] {
                w->load_goods_by_recency(customer);
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(recency, {customer}); });
    // Prints the engine's plan for the same grouping, with the customer written into the text
    // instead of bound.
    explain(QStringLiteral("select food_id,max(id) as id from sell where customer_id=%1 group by food_id").arg(customer));
    g_fast_set = QStringLiteral("否");
    // A customer is typed, a new note started and the lists refilled, so the goods box's completer
    // holds the goods texts used below.
    ui->comboBox_2->setEditText(customerText(customer));
    w->new_note();
    w->refillLists();
    // In memory, no statement behind it: its bare looks through the same
    // texts for those holding the typed text, whatever the case. Each round
    // types another text (one typed before is found at once, kept).
    int typed = 0;
    // Each between-rounds step sets a new prefix from `typed`: 0 gives "7号", 1 gives "44号", 2
    // gives "81号". No round repeats a text the completer has already filtered.
    QString prefix;
    QStringList goodsTexts;
    {
        // The completer's texts are copied once, before timing, so the bare side searches exactly
        // what the completer filters.
        const QAbstractItemModel *texts = ui->comboBox_3->completer()->model();
        for (int r = 0; r < texts->rowCount(); ++r)
            goodsTexts << texts->index(r, 0).data().toString();
    }
    int found = 0;
    compare(QStringLiteral("completer: filter 20,000 goods as typed"), 9,
            [&] {
                QCompleter *c = ui->comboBox_3->completer();
                c->setCompletionPrefix(prefix);
                // Asking for the count makes the completer actually filter on the new prefix.
                // Setting the prefix alone might not do the work inside the timed part.
                c->completionCount();
            },
            [&] {
                // The bare side counts the texts that contain the prefix, ignoring case, which
                // stands in for the completer's filtering.
                found = 0;
                for (const QString &t : qAsConst(goodsTexts))
                    found += t.contains(prefix, Qt::CaseInsensitive);
            },
            [&] { prefix = QStringLiteral("%1号").arg(7 + 37 * typed++); });
    say("      (%s goods for the last text)\n", QString::number(found));
    // After each round the next code is (goods*7 + 13) % kGoods + 1. That gives 1 → 21 → 161 →
    // 1141, so each pick proposes a price for another item.
    int goods = 1;
    // The customer's highest price for the item in `customer_price`, or else the item's own
    // `customer_price`. It is bound with customer, goods, goods.
    const QString proposal = QStringLiteral("select coalesce((select max(price) from customer_price where customer_id=? "
                                            "and food_id=?),t1.customer_price) from food_info t1 where t1.food_id=?");
    compare(QStringLiteral("pick goods with Return (fields and price)"), 9,
            [&] {
                w->pickGoods(goodsText(goods));
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(proposal, {customer, goods, goods}); },
            [&] { goods = (goods * 7 + 13) % kGoods + 1; });
    // Before each timed save, `party` grows by 17 (117, 134, …) to pick a fresh customer. The
    // note's 100 goods are 1 + (party*31 + i*97) % kGoods; for 117 and i = 0 that is 3628.
    int party = 100;
    // Numbers the bare notes shdbare-1, shdbare-2, …, so no bare save reuses a note number.
    int bareNote = 0;
    compare(QStringLiteral("save a 100-line note (with the list refresh)"), 5,
            [&] {
                // The window's save includes its list refresh, which the bare side matches with
                // `bareSave`'s listing.
                w->save();
                benchdata::settle();
            },
            [&] { bareSave(QStringLiteral("shdbare-%1").arg(++bareNote), 100, list, month); },
            [&] {
                // Between rounds a full 100-line note is built untimed: customer and date set, a
                // new note, then each goods item picked with quantity 3 and added. Only the save
                // itself is timed.
                party += 17;
                ui->comboBox_2->setEditText(customerText(party));
                ui->dateEdit_3->setDate(QDate(2025, 12, 15));
                w->new_note();
                for (int i = 0; i < 100; ++i) {
                    w->pickGoods(goodsText(1 + (party * 31 + i * 97) % kGoods));
                    ui->lineEdit_3->setText(QStringLiteral("3"));
                    w->add_line();
                }
            });
    say("      last message: %s\n", silent.last);

    // Round trips to the server (PostgreSQL): each statement the server
    // receives, prepared statements reused per connection.
    benchdata::RoundTrips trips;
    // Counting is done only where `RoundTrips` reports it can count.
    if (trips.available()) {
        ui->dateEdit->setDate(QDate(2025, 12, 1));
        ui->dateEdit_2->setDate(QDate(2025, 12, 31));
        w->query_notes();
        w->loadNote(1);  // a first click prepares the statements
        // Counts the statements of a second click, after the first click has prepared them.
        say("  round trips: click a note %s", QString::number(trips.count([&] { w->loadNote(2); })));
        // A first proposal for goods 77 comes before counting the one for 78, so the counted call
        // is not a first use.
        w->proposePrice(1234, 77);
        say(", a price proposal %s", QString::number(trips.count([&] { w->proposePrice(1234, 78); })));
        party += 17;
        ui->comboBox_2->setEditText(customerText(party));
        w->new_note();
        for (int i = 0; i < 100; ++i) {
            w->pickGoods(goodsText(1 + (party * 31 + i * 97) % kGoods));
            ui->lineEdit_3->setText(QStringLiteral("3"));
            w->add_line();
        }
        // The save's count includes the list refresh after it. The refresh is counted alone next,
        // and the difference printed is the save's own trips.
        const int save = trips.count([&] { w->save(); });
        const int refresh = trips.count([&] { w->query_notes(); });
        say(", saving a fresh 100-line note %s", QString::number(save - refresh));
        say(" (%s more for the list refresh after it)\n", QString::number(refresh));
    }
    // The window is destroyed here, before the write-off and goods benchmarks open their own
    // windows.
    w.reset();
}

// Runs one statement and prints the error on failure. `generateVariantData` stops at the first
// false, except for `analyze`, whose result it ignores.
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
    // Commits only when every batch of 500 went in. A failed insert or commit prints the error and
    // returns false.
    if (!sql::insert_rows(table, columns, rows, 500, &error) || !tx.commit(&error)) {
        say("insert failed: %s\n", error);
        return false;
    }
    return true;
}

// What the temporary and urgent windows add to the company: titles for a
// fifth of the customers (sequences 1 to 3, some pairs twice), extras on a
// tenth of the lines, and a busy day of 1,000 lines.
const QDate kBusyDay(2025, 12, 20);

// Adds the rows the temporary and urgent windows read. A fixed seed means each run draws the same
// customers and goods for the busy day.
bool generateVariantData()
{
    QElapsedTimer t;
    t.start();
    QRandomGenerator rnd(20251220);
    QVector<sql::Row> rows;
    // Customers 1, 6, 11, … 4996 each get sequences 1 to 3, which is 3,000 titles. Customers 1,
    // 51, … 4951 (c % 50 == 1) get a second title for each sequence, 300 more.
    for (int c = 1; c <= kCustomers; c += 5)
        for (int s = 1; s <= 3; ++s) {
            rows << sql::Row{c, s, QStringLiteral("班次%1").arg(s)};
            if (c % 50 == 1)
                rows << sql::Row{c, s, QStringLiteral("重复%1").arg(s)};
        }
    if (!insertAll(QStringLiteral("sell_title"), {"customer_id", "order_id", "title"}, rows))
        return false;
    // Lines with id%20 = 0 get ispay 1 and those with id%20 = 10 get price_add 0.5. Together that
    // is a tenth of the lines, and never both on one line.
    if (!run(QStringLiteral("update sell set ispay=1 where id%20=0")) || !run(QStringLiteral("update sell set price_add=0.5 where id%20=10")))
        return false;
    rows.clear();
    const QStringList columns{"sell_no", "date", "customer_id", "food_id", "quantity", "price", "remarks", "input"};
    // 100 notes of 10 lines each make the day's 1,000 lines. The last part of each number is 50 +
    // n, 50 to 149, so numbers stay distinct even when a customer is drawn twice.
    for (int n = 0; n < 100; ++n) {
        const int customer = 1 + int(rnd.bounded(kCustomers));
        const QString number = QStringLiteral("shd%1-%2-%3").arg(kBusyDay.toString("yyyyMMdd")).arg(customer).arg(50 + n);
        // food_id is 1 + k*7 for k below 600, so 1 to 4194. Quantity is 1 to 20.
        for (int l = 0; l < 10; ++l)
            rows << sql::Row{number, kBusyDay.toString(Qt::ISODate), customer, 1 + int(rnd.bounded(600)) * 7,
                             1 + int(rnd.bounded(20)), 2.5, QStringLiteral("早送"), QStringLiteral("admin")};
    }
    if (!insertAll(QStringLiteral("sell"), columns, rows))
        return false;
    // Refreshes the planner's statistics over the rows just added before any of them is read.
    run(QStringLiteral("analyze"));
    say("titles, extras and a busy day: %s ms\n", QString::number(t.elapsed()));
    return true;
}

// Works on any note window through its children's object names and its `noteQuery`, so the
// temporary and urgent windows share one run.
template <class W>
void benchNoteList(const QString &name)
{
    std::unique_ptr<Exposed<W>> w(new Exposed<W>);
    QDateEdit *from = w->template findChild<QDateEdit *>(QStringLiteral("dateEdit"));
    QDateEdit *to = w->template findChild<QDateEdit *>(QStringLiteral("dateEdit_2"));
    QTableView *notes = w->template findChild<QTableView *>(QStringLiteral("tableWidget_2"));
    from->setDate(QDate(2025, 12, 1));
    to->setDate(QDate(2025, 12, 31));
    const QString statement = w->noteQuery(false);
    const QVariantList month{QStringLiteral("2025-12-01"), QStringLiteral("2025-12-31")};
    // The listing fills the grid first, and the title keys are then taken from it. The customer id
    // is column 2's text before the first '-', and the sequence comes from the note number in
    // column 0.
    w->query_notes();
    QVector<note_titles::Key> keys;
    for (int r = 0; r + 1 < benchdata::row_count(notes); ++r)
        keys << note_titles::Key(benchdata::cell_text(notes, r, 2).section('-', 0, 0).toInt(),
                                 note_titles::sequence_of(benchdata::cell_text(notes, r, 0)));
    // The bare side is the list statement plus the title lookup for the same keys, which together
    // make up what a listing with titles costs.
    compare(QStringLiteral("%1: list a month of notes with titles").arg(name), 5,
            [&] {
                w->query_notes();
                benchdata::settle();
            },
            [&] {
                benchdata::bare_rows(statement, month);
                note_titles::find(keys);
            });
    int titled = 0;
    // Counts listed notes whose column 2 text ends in ')'.
    for (int r = 0; r + 1 < benchdata::row_count(notes); ++r)
        titled += benchdata::cell_text(notes, r, 2).endsWith(QLatin1Char(')'));
    say("      (%s notes listed", QString::number(benchdata::row_count(notes) - 1));
    say(", %s with a title)\n", QString::number(titled));
    int row = 0;
    compare(QStringLiteral("%1: click a note").arg(name), 9,
            [&] {
                w->loadNote(row);
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(kNoteLines, {benchdata::cell_text(notes, row, 0)}); },
            [&] { row = (row + 211) % (benchdata::row_count(notes) - 1); });
}

void benchVariants()
{
    benchdata::SilentDialogs silent;
    clock_seam::set_fixed(QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
    benchNoteList<sell_linshi>(QStringLiteral("temporary"));
    benchNoteList<sell_teshu>(QStringLiteral("urgent"));

    // An adjustment over the month of the customer with the most lines in it.
    const QDate first(2025, 12, 1), last(2025, 12, 31);
    // The customer with the most lines between the first and last day of December, found by
    // grouping and taking the top count.
    const int customer = sql::scalar(QStringLiteral("select customer_id from sell where date between ? and ? "
                                                    "group by customer_id order by count(*) desc limit 1"),
                                     {first.toString(Qt::ISODate), last.toString(Qt::ISODate)})
                             .toInt();
    say("      (%s lines of the customer in the month)\n",
        sql::scalar(QStringLiteral("select count(*) from sell where customer_id=? and date between ? and ?"),
                    {customer, first.toString(Qt::ISODate), last.toString(Qt::ISODate)})
            .toString());
    // Within a round the two sides change the extras by opposite amounts: +0.1 from the window and
    // −0.1 bare while `undo` is false. Each round therefore leaves the lines as they were, and
    // `undo` flips for the next round.
    bool undo = false;
    compare(QStringLiteral("adjust a customer's month (the update)"), 6,
            [&] { adjust_extras(Adjustment::Quantity, undo ? -0.1 : 0.1, customer, first, last, nullptr, nullptr); },
            [&] {
                // The bare update adds quantity times the amount to `ispay`, rounded to 4 places,
                // only on lines without `price_add`. `asDecimal` gives the placeholder the
                // engine's decimal form.
                sql::exec(QStringLiteral("update sell set ispay=round(coalesce(ispay,0)+quantity*%1,4) where "
                                         "customer_id=? and date between ? and ? and coalesce(price_add,0)=0")
                              .arg(Backend::of().asDecimal(QStringLiteral("?"))),
                          {undo ? 0.1 : -0.1, customer, first.toString(Qt::ISODate), last.toString(Qt::ISODate)});
            },
            [&] { undo = !undo; });
    {
        // The urgent window is set up for the same customer and month in both its list filter and
        // its adjustment fields, with the adjustment by quantity.
        std::unique_ptr<Exposed<sell_teshu>> w(new Exposed<sell_teshu>);
        Ui::sell_teshu *ui = w->form();
        ui->dateEdit->setDate(first);
        ui->dateEdit_2->setDate(last);
        ui->comboBox->setCurrentText(customerText(customer));
        ui->comboBox_7->setCurrentText(customerText(customer));
        ui->dateEdit_4->setDate(first);
        ui->dateEdit_5->setDate(last);
        ui->comboBox_8->setCurrentText(QStringLiteral("数量"));
        w->show();
        // Built after the filters are set; it binds first day, last day and customer, as the bare
        // listing below passes them.
        const QString list = w->noteQuery(true);
        // The update, and the customer's month of notes listed again.
        compare(QStringLiteral("adjust in the window (with the list refresh)"), 6,
                [&] {
                    w->adjust(undo);
                    benchdata::settle();
                },
                [&] {
                    sql::exec(QStringLiteral("update sell set ispay=round(coalesce(ispay,0)+quantity*%1,4) where "
                                             "customer_id=? and date between ? and ? and coalesce(price_add,0)=0")
                                  .arg(Backend::of().asDecimal(QStringLiteral("?"))),
                              {undo ? 0.1 : -0.1, customer, first.toString(Qt::ISODate), last.toString(Qt::ISODate)});
                    benchdata::bare_rows(list, {first.toString(Qt::ISODate), last.toString(Qt::ISODate), customer});
                },
                [&] { undo = !undo; });
        say("      last message: %s\n", silent.last);
    }

    // The order statistics of the busy day, stored as its baseline.
    OrderStatistics stats;
    const QString day = kBusyDay.toString(Qt::ISODate);
    compare(QStringLiteral("order statistics of a busy day (its baseline stored)"), 5,
            [&] { stats = run_order_statistics(kBusyDay, QString(), false); },
            [&] {
                // The two reads and the day's baseline written anew, in one transaction.
                sql::transact([&](QString *error) {
                    // Each goods item sold that day or already in `sell_total` for it, with its
                    // stored baseline and the quantity sold.
                    const QVector<sql::Row> goods = sql::rows(
                        QStringLiteral(
                            "select t1.food_id,t4.food_name,t4.unit,coalesce(t3.quantity,0),coalesce(t2.quantity,0) from "
                            "(select food_id from sell where date=? union select food_id from sell_total where date=?) t1 "
                            "left join (select food_id,sum(quantity) as quantity from sell where date=? group by food_id) t2 "
                            "on t1.food_id=t2.food_id "
                            "left join (select food_id,max(quantity) as quantity from sell_total where date=? group by "
                            "food_id) t3 on t1.food_id=t3.food_id left join food_info t4 on t1.food_id=t4.food_id "
                            "order by t1.food_id"),
                        {day, day, day, day});
                    sql::rows(QStringLiteral("select t.food_id,t.customer_id,c.short_name,t.quantity,t.remarks from sell t "
                                             "left join customer c on c.customer_id=t.customer_id where t.date=? "
                                             "order by t.food_id,t.id"),
                              {day});
                    // The new baseline is the sold quantity (column 4) for each item. The item
                    // codes are gathered so their old rows can be deleted first.
                    QVector<sql::Row> baseline;
                    QVariantList codes;
                    for (const sql::Row &g : goods) {
                        baseline << sql::Row{day, g.value(0), g.value(4)};
                        codes << g.value(0);
                    }
                    // Old baseline rows are deleted 300 codes at a time. For 650 items that is
                    // parts of 300, 300 and 50. The transaction stops at the first failure.
                    for (int from = 0; from < codes.size(); from += 300) {
                        const QVariantList part = codes.mid(from, 300);
                        if (!sql::exec(QStringLiteral("delete from sell_total where date=? and food_id in %1")
                                           .arg(sql::placeholders(part.size())),
                                       QVariantList{day} + part, error))
                            return false;
                    }
                    // The fresh baseline goes in, in batches of 300, inside the same transaction
                    // as the deletes.
                    return sql::insert_rows(QStringLiteral("sell_total"), {"date", "food_id", "quantity"}, baseline,
                                            300, error);
                });
            });
    // Prints the busy day's line count and the number of goods in the statistics.
    say("      (%s lines", sql::scalar(QStringLiteral("select count(*) from sell where date=?"), {day}).toString());
    say(", %s goods)\n", QString::number(stats.rows.size()));
}


// The receipt write-off's party list over a year, beside its bare statement.
void benchWriteOff()
{
    benchdata::SilentDialogs silent;
    sell_ispay w;
    w.form()->dateEdit->setDate(QDate(2025, 1, 1));
    w.form()->dateEdit_2->setDate(QDate(2025, 12, 31));
    QVariantList values;
    // Read after the dates are set, so the statement and its values cover the same year the window
    // lists.
    const QString statement = w.partyStatement(&values);
    w.show();
    compare(QStringLiteral("receipt write-off: a year's customers listed"), 5,
            [&] {
                w.query_customers();
                benchdata::settle();
            },
            [&] { benchdata::bare_rows(statement, values); });
    // The grid's last row is left out of the customer count.
    say("      (%s customers)\n", QString::number(benchdata::row_count(w.form()->tableWidget_2) - 1));
}

// The goods list: opening (first show included) beside its statements, and a
// series of keystrokes in its search box (each list painted) beside the look
// at the goods table and the same search through the goods' texts in memory.
void benchGoodsWindow()
{
    benchdata::SilentDialogs silent;
    std::unique_ptr<goods> w;
    // An empty keyword gives the filter that lists every goods item. Its statement is the bare
    // listing for the opening.
    const grid_window::Filter all = goods::keyword_filter(QString());
    const QString list = goods::list_statement(all);
    // The unit and category boxes: one row of each unit and category, as the list gives them.
    QVariantList units, categories;
    QStringList searched;  // the texts a keyword is looked for in: the code digits and the name, folded
    {
        // NULL is a value of its own, apart from an empty text.
        const auto first = [](QSet<QString> *seen, const QVariant &v) {
            // A null maps to a key starting with a newline, so it is kept apart from an empty
            // text.
            const QString key = v.isNull() ? QStringLiteral("\nNULL") : v.toString();
            const bool fresh = !seen->contains(key);
            seen->insert(key);
            return fresh;
        };
        QSet<QString> seenUnits, seenCategories;
        QSqlQuery q;
        q.setForwardOnly(true);
        // One pass over the full list collects what the bare sides need. For each distinct unit
        // (column 2) and category (column 5), it keeps column 6 of the first row that carries it,
        // and it stores each row's folded code and name.
        q.exec(list);
        while (q.next()) {
            if (first(&seenUnits, q.value(2)))
                units << q.value(6);
            if (first(&seenCategories, q.value(5)))
                categories << q.value(6);
            searched << grid_window::fold_case(q.value(0).toString() + q.value(1).toString());
        }
    }
    say("  goods list (20,000 goods):\n");
    // The bare opening is the list, the choices statement with one value per unit and category
    // collected above, and the log row.
    compare(QStringLiteral("open the goods list, first show included"), 9,
            [&] {
                w.reset(new goods(nullptr));
                w->showMaximized();
                QApplication::processEvents();
            },
            [&] {
                benchdata::bare_rows(list, all.values);
                benchdata::bare_rows(goods::choices_statement(units.size(), categories.size()), units + categories);
                benchdata::bare_log(QStringLiteral("商品资料"));
            },
            [&] { w.reset(); });
    // The search box of the last window opened, which stays in `w` for the keystrokes.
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
        // The text after the key. For example, "1234" with Backspace gives "123", and "商品200" with
        // "0" gives "商品2000".
        const QString after = key.isEmpty() ? before.left(before.size() - 1) : before + key;
        const grid_window::Filter filter = goods::keyword_filter(after);
        const QString statement = goods::list_statement(filter);
        const QString folded = grid_window::fold_case(after);
        // The label's row count runs the bare statement once before timing, which also warms it.
        compare(QStringLiteral("key %1: \"%2\", %3 goods listed")
                    .arg(key.isEmpty() ? QStringLiteral("Backspace") : key, after)
                    .arg(benchdata::bare_rows(statement, filter.values)),
                11,
                [&] {
                    // The key goes into the box like typing, and events are processed so the
                    // filtered list is painted inside the timed part.
                    if (key.isEmpty())
                        box->backspace();
                    else
                        box->insert(key);
                    QApplication::processEvents();
                },
                [&] {
                    // The bare side looks at the goods table, then finds the rows whose folded
                    // texts contain the folded search text.
                    benchdata::bare_look(QStringLiteral("food_info"));
                    QVector<int> rows;
                    for (int r = 0; r < searched.size(); ++r)
                        if (searched.at(r).contains(folded))
                            rows << r;
                },
                [&] {
                    // Untimed reset to the text before the key, with its own listing processed, so
                    // each round types the same key from the same text.
                    box->setText(before);
                    QApplication::processEvents();
                });
    }
    w.reset();
}

// The memory each note window keeps over 100 visits (BENCH_OPENS).
void benchNoteMemory()
{
    benchdata::SilentDialogs silent;
    say("\n memory over 100 visits (BENCH_OPENS) of each note window: a month listed, its biggest note clicked\n");
    const QDate first(2025, 12, 1), last(2025, 12, 31);
    // Each note window is measured over the same December range.
    benchdata::document_window_memory(QStringLiteral("sell"), [] { return new sell(nullptr); }, first, last);
    benchdata::document_window_memory(QStringLiteral("sell_linshi"), [] { return new sell_linshi(nullptr); }, first, last);
    benchdata::document_window_memory(QStringLiteral("sell_teshu"), [] { return new sell_teshu(nullptr); }, first, last);
}

bool benchBackend(bool postgres, int lines)
{
    benchdata::CompanySize size;
    size.customers = kCustomers;
    size.goods = kGoods;
    size.deliveryLines = lines;
    // Runs the benchmarks in this order on one generated company. The variant benchmarks run only
    // when their added data went in.
    return benchdata::bench_generated_company(postgres, size, true, [] {
        benchWindow();
        benchWriteOff();
        benchGoodsWindow();
        if (generateVariantData())
            benchVariants();
        benchNoteMemory();
    });
}

} // namespace

int main(int argc, char **argv)
{
    // The platform defaults to offscreen, so the windows can be shown without a display; a
    // platform already set is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    init_application(app);
    // `toInt` gives 0 for an argument that is not a number, so such an argument asks for no lines.
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    bool ok = benchBackend(false, lines);
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        ok = benchBackend(true, lines) && ok;
    return ok ? 0 : 1;
}
