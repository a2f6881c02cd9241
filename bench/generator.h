#pragma once
// A company of several years for the benchmarks: customers, suppliers and
// goods with their price lists, delivery notes, purchase orders and stock
// gains/losses, spread over the years with a realistic skew (a few busy
// customers and goods, a growing business, quiet weekends); and its ledgers:
// the ledger kinds, invoices, funds records, receivable and payable periods.
// Everything is written through the project's own database layer
// (sql::insert_rows in big transactions) into the default connection, on
// SQLite or PostgreSQL.
//
// Each kind of data is one step of Generator; a later table gets a step of
// its own and a line in run().
#include "process/dialogs.h"
#include "sql/sql.h"

#include <QDate>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class DocumentWindow;
class LedgerWindow;
struct PartySide;
class QAbstractButton;
class QTemporaryDir;

class QAbstractItemView;

namespace benchdata {

struct CompanySize {
    int customers = 300;
    int suppliers = 100;
    int goods = 20000;
    int deliveryLines = 1000000;
    int purchaseLines = 300000;
    int gainLossRows = 20000;
    QDate firstDay = QDate(2021, 1, 1);
    QDate lastDay = QDate(2025, 12, 31);
    int repertoire = 300;       // goods a customer buys from
    int customerQuotes = 40;    // customer price-list rows per customer
    int supplierQuotes = 200;   // supplier price-list rows per supplier
    // The ledgers. The busiest customers (up to creditCustomers of them) buy on
    // account; the others pay on delivery and have no receivables.
    int creditCustomers = 300;
    int receivableRows = 15000;
    int payableRows = 5000;
    int fundsRows = 30000;
    quint32 seed = 20260305;

    // The same company with every table `factor` times as many rows (the
    // parties and goods too; the years and per-party sizes stay), at least
    // one of each.
    CompanySize scaled(double factor) const;
};

// The category words of goods (and of the suppliers that sell them).
QStringList goods_categories();

class Generator {
public:
    explicit Generator(const CompanySize &size, std::function<void(const QString &)> progress = {});

    // Every step in order, then the planner's statistics. False (with the
    // reason) when a write fails; what was written before stays.
    bool run(QString *error);

    bool masterData(QString *error);
    bool priceLists(QString *error);
    bool deliveries(QString *error);
    bool purchases(QString *error);
    bool gainsLosses(QString *error);
    // The ledgers: kinds first, then invoices and funds records, then the
    // periods that are bound to them (the periods are planned once, by the
    // first of these steps that needs them).
    bool ledgerKinds(QString *error);
    bool invoices(QString *error);
    bool funds(QString *error);
    bool receivables(QString *error);
    bool payables(QString *error);
    bool analyze(QString *error);

    const CompanySize &size() const { return m_size; }

    // The text a ledger row names its party by ("id-name").
    QString customerText(int customer) const;
    QString supplierText(int supplier) const;

    // One ledger period as planned, with what it is bound to.
    struct Period {
        QDate begin;
        QDate end;
        int party = 0;          // customer or supplier code
        bool customer = true;   // false: supplier (payables name suppliers mostly)
        int kind = 0;           // position in the ledger kinds
        double money = 0;
        double discount = 0;
        QString remarks;
        QString enteredBy;
        QString auditor;        // empty: not audited
        QDate receipt;          // invalid: nothing received (paid) yet
        double received = 0;
        QDate commission;       // invalid: not settled
        double interest = 0;
        bool invoiced = false;
        int invoiceId = 0;
        int infoId = 0;
    };
    const QVector<Period> &receivablePeriods() const { return m_receivables; }
    const QVector<Period> &payablePeriods() const { return m_payables; }

private:
    // Rows go out in transactions of this many rows, statements of kBatch rows.
    static constexpr int kChunk = 50000;
    static constexpr int kBatch = 500;

    // A skewed pick of 0..n-1: low indexes are much more frequent (the
    // busiest customers and goods); `power` above 1 sharpens the skew.
    int skewed(int n, double power);
    // Rows per day for `total` rows: a business that grows over the years,
    // quiet on weekends, busier before the spring festival.
    QVector<int> perDay(int total) const;
    // Goods of category `category` by a skewed rank within it.
    int goodsOf(int category, double power);
    double basePrice(int goods) const { return m_basePrice.at(goods - 1); }
    // The price level of a day: a few per cent a year of inflation.
    double inflation(const QDate &day) const;

    bool write(const QString &table, const QStringList &columns, QVector<sql::Row> &rows, bool flush,
               QString *error);
    // Writes `rows` in their order into a table with an identity `id` and
    // gives back the ids they got, in the same order.
    bool writeWithIds(const QString &table, const QStringList &columns, QVector<sql::Row> rows, QVector<int> *ids,
                      QString *error);
    void say(const QString &text) const;

    // The share of index i among n under skewed(n, power).
    static double skewShare(int i, int n, double power);
    // The months of the company's years: their first days.
    QVector<QDate> months() const;
    void planLedgers();
    void planReceivables();
    void planPayables();
    // A party's payment behaviour: the day the money for a period ending on
    // `end` comes in (or goes out), invalid when not yet (or never).
    QDate settlementDay(const QDate &end, int cycle, bool slow);

    CompanySize m_size;
    std::function<void(const QString &)> m_progress;
    QRandomGenerator m_rnd;
    QVector<double> m_basePrice;               // per goods
    QVector<QVector<int>> m_repertoires;       // per customer
    QVector<int> m_supplierCategory;           // per supplier
    QVector<QVector<int>> m_suppliersOf;       // per category
    QStringList m_customerNames;               // per customer
    QStringList m_supplierNames;               // per supplier
    QVector<int> m_customerCategory;           // per customer: index of its category
    bool m_planned = false;
    QVector<Period> m_receivables;
    QVector<Period> m_payables;
};

// A throw-away installation (registry, template and one registered
// company, logged in) in a temporary folder or on the PostgreSQL server
// named by TOVAN_PG_HOST/TOVAN_PG_PORT/TOVAN_PG_USER/TOVAN_PG_PASSWORD.
// Everything it made is dropped when it goes.
class BenchCompany {
public:
    BenchCompany(bool postgres, const QString &dbName = QStringLiteral("bench"));
    ~BenchCompany();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString engine() const;

private:
    bool m_postgres;
    QString m_dbName;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_error;
};

// Makes a throw-away company of `size` (the generator's lines printed,
// with `progress` its indented progress lines too) and runs `bench` on it;
// false when the company or its data could not be made.
bool bench_generated_company(bool postgres, const CompanySize &size, bool progress,
                             const std::function<void()> &bench);

// Answers every message box with OK and every file dialog with nothing,
// silently, keeping the last text (installed while it lives).
class SilentDialogs : public dlg::Answerer {
public:
    SilentDialogs() { dlg::set_answerer(this); }
    ~SilentDialogs() override { dlg::set_answerer(nullptr); }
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

// Opens a registered company `dbName` of the configuration in force (for
// a company made by bench_generate) and sets the login values.
bool open_company(const QString &dbName, QString *error);

// The median of timings (ms).
double median(QVector<double> ms);

// Prints `format` with `a` in place of its %s, at once.
void say(const char *format, const QString &a = QString());

// Prints the plan of a statement (PostgreSQL cannot prepare an explain: the
// benchmark's own constants go into its text).
void explain(const QString &statement);

// The yardstick of a path: its program time at most 1.5 times its bare
// statement's, or, when the bare statement takes under 30 ms, at most one
// 60-Hz frame (16.7 ms) above it (a window must also paint).
bool meets_yardstick(double program, double bare);

// Prints a path's median beside its bare statement's, their ratio and whether
// the path meets the yardstick. The program's last line lists the paths that
// do not (with their engine), or says that every path does.
void print_comparison(const QString &name, double program, double bare);

// Processes every pending event: the windows idle (painted) again.
void settle();

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unread.
qint64 status_kb(const char *name);

// The text of a grid's cell and its rows (a table widget or a view over a model).
QString cell_text(const QAbstractItemView *grid, int row, int column);
int row_count(const QAbstractItemView *grid);

// A click on `button` as the user makes it, returning once every event it
// caused (the grid's paint among them) has been processed.
void click(QAbstractButton *button);

// The memory a window keeps after it is gone: made by `make`, shown and
// painted, given `use` (the work of one visit, a list row clicked, say),
// closed and deleted; five times unmeasured, then BENCH_OPENS times (100
// by default). Prints the resident memory and the heap in use before and
// after those (KB), under `name`.
void memory_over_opens(const QString &name, const std::function<QWidget *()> &make,
                       const std::function<void(QWidget *)> &use = {});
// memory_over_opens of a note or order window, each visit listing the
// documents dated `from` to `to` and clicking the one with the most lines
// (its lines shown in the grid).
void document_window_memory(const QString &name, const std::function<DocumentWindow *()> &make, const QDate &from,
                            const QDate &to);

// Times a program path and the bare statements behind it, `repeats` times
// each, in rounds that begin with `prepare` and settle() (untimed: the path
// starts from an idle window) and run the two in turn,
// first one then the other first; prints both medians, their ratio and the
// verdict (print_comparison).
struct Comparison {
    double program = 0;  // median, ms
    double bare = 0;     // median, ms
};
Comparison compare(const QString &name, int repeats, const std::function<void()> &program,
                   const std::function<void()> &bare, const std::function<void()> &prepare = {});

// A bare statement: run with its values bound, every value of every row
// read; returns the number of rows (0 when it failed, with a line printed).
int bare_rows(const QString &statement, const QVariantList &values);

// A bare statement that writes (an insert, an update): run with its values bound.
void bare_exec(const QString &statement, const QVariantList &values = {});
// The look at a table that a list kept of it takes before it is used
// (TableLook): the rows, the highest id and the sum of the versions.
void bare_look(const QString &table);
// The row of the operation log a window writes as it opens (`word`: what it logs).
void bare_log(const QString &word);
// A change of one row of `table` as another workstation makes it: the lists
// kept of the table are read again at their next use.
void touch_table(const QString &table);

// A document window that lists the parties of `side` and the goods from the
// lists kept since its first opening (made here, untimed): its opening
// (`open`, first show included; `close` closes the one before, untimed)
// beside the looks at the two tables and its log row (`word`); then, both
// tables changed elsewhere before each, beside the looks, the two lists read
// and the log row.
void compare_document_openings(const PartySide &side, const std::function<void()> &open,
                               const std::function<void()> &close, const QString &word);

// The statement a ledger window's model loads its rows with (values:
// the model's where().values()).
QString ledger_statement(const LedgerWindow *w);

// Counts the round trips to a PostgreSQL server that an operation on the
// default connection makes: every message the server answers is logged (in
// the file that the test server of scripts/pg-server.sh writes beside its
// data folder), and the lines between two marks are counted. -1 where it
// cannot count (SQLite, or no readable log file).
class RoundTrips {
public:
    RoundTrips();
    bool available() const { return m_available; }
    int count(const std::function<void()> &operation);

private:
    bool m_available = false;
    int m_mark = 0;
    QString m_log;
};

} // namespace benchdata
