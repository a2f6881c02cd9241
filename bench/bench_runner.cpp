// Times what handing a statement to the connection's worker costs: the same
// statements through the program's runner (sent and read by the worker while
// the GUI thread waits, as every statement of a window is) and through a
// plain query on the GUI thread (prepared once, as the runner keeps its
// statements), one row, 1,000 rows and 20,000 rows, every value of every row
// read on both sides. Each figure is the median of a statement's time over
// rounds that run the two sides in turn, the difference a statement (µs)
// and the ratio beside it, then the yardstick's verdict.
//
//   bench_runner      on SQLite, and on PostgreSQL when TOVAN_PG_* name a server
//   BENCH_ROUNDS=N    rounds of each (default 25)
#include "app/startup.h"
#include "bench/generator.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
#include "settling/settling.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 20000;

// Gives the table of the pair: id, code, name, price, remarks.
bool makeRows(QString *error)
{
    if (!sql::exec(QStringLiteral("create table handover (id integer primary key, code integer, name text, "
                                  "price real, remarks text)"),
                   {}, error))
        return false;
    QVector<sql::Row> rows;
    rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i)
        rows << sql::Row{i, 100000 + i, QStringLiteral("商品%1").arg(i), 1.25 * (i % 400), QStringLiteral("备注%1").arg(i % 97)};
    return sql::transact([&](QString *e) {
        return sql::insert_rows(QStringLiteral("handover"),
                                {QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"),
                                 QStringLiteral("price"), QStringLiteral("remarks")},
                                rows, 500, e);
    }, error) && sql::exec(QStringLiteral("analyze"), {}, error);
}

// Every value of the current row, as both sides read them.
int readValues(const QSqlQuery &q, int width)
{
    int valid = 0;
    for (int i = 0; i < width; ++i)
        valid += q.value(i).isValid();
    return valid;
}

// One statement of the pair, `perRound` times a round; its time a statement (µs).
struct Pair {
    QString name;
    QString statement;
    std::function<QVariantList(int i)> values;
    int perRound;
};

void timePair(const Pair &p, const QString &how, const std::function<int(const QString &, const QVariantList &)> &program)
{
    const int rounds = qMax(3, qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 25);
    // The plain side: prepared once, on the GUI thread.
    QSqlQuery plain(sql::connection());
    plain.setForwardOnly(true);
    if (!plain.prepare(p.statement)) {
        std::fprintf(stdout, "cannot prepare: %s\n", qPrintable(plain.lastError().text()));
        return;
    }
    const auto bare = [&](const QVariantList &values) {
        for (int i = 0; i < values.size(); ++i)
            plain.bindValue(i, values.at(i));
        if (!plain.exec())
            return -1;
        const int width = plain.record().count();
        int rows = 0;
        while (plain.next()) {
            readValues(plain, width);
            ++rows;
        }
        return rows;
    };
    const auto round = [&](const std::function<int(const QVariantList &)> &one, int *rows) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < p.perRound; ++i)
            *rows = one(p.values(i));
        return t.nsecsElapsed() / 1e3 / p.perRound;
    };
    QVector<double> programUs, bareUs;
    int programRows = 0, bareRows = 0;
    const auto viaRunner = [&](const QVariantList &v) { return program(p.statement, v); };
    for (int r = 0; r < rounds + 2; ++r) {
        benchdata::settle();
        double a, b;
        if (r % 2 == 0) {
            a = round(viaRunner, &programRows);
            b = round(bare, &bareRows);
        } else {
            b = round(bare, &bareRows);
            a = round(viaRunner, &programRows);
        }
        if (r >= 2) {  // (the first two warm both sides up)
            programUs << a;
            bareUs << b;
        }
    }
    if (programRows != bareRows)
        std::fprintf(stdout, "rows differ: %d through the runner, %d plain\n", programRows, bareRows);
    const double a = benchdata::median(programUs);
    const double b = benchdata::median(bareUs);
    std::fprintf(stdout, "  runner %10.1f us   plain %10.1f us   +%8.1f us a statement   %s, %s\n", a, b, a - b,
                 qPrintable(p.name), qPrintable(how));
    benchdata::print_comparison(QStringLiteral("the runner's %1, %2").arg(how, p.name), a / 1000, b / 1000);
}

void benchHandOver()
{
    QString error;
    if (!makeRows(&error)) {
        std::fprintf(stdout, "cannot make the rows: %s\n", qPrintable(error));
        return;
    }
    const QVector<Pair> pairs{
        {QStringLiteral("one row"), QStringLiteral("select id,code,name,price,remarks from handover where id=?"),
         [](int i) { return QVariantList{1 + (i * 7919) % kRows}; }, 200},
        {QStringLiteral("1,000 rows"),
         QStringLiteral("select id,code,name,price,remarks from handover where id between ? and ?"),
         [](int i) {
             const int from = 1 + (i * 1000) % (kRows - 1000);
             return QVariantList{from, from + 999};
         },
         10},
        {QStringLiteral("20,000 rows"),
         QStringLiteral("select id,code,name,price,remarks from handover where id between ? and ?"),
         [](int) { return QVariantList{1, kRows}; }, 1},
    };
    // Rows handed on to the GUI thread as they come (sql::read), and rows the
    // worker keeps for the caller's own containers (sql::fill).
    using Reader = void (*)(const QString &, const QVariantList &, const std::function<void(const QSqlQuery &)> &);
    const auto counting = [](Reader reader) {
        return [reader](const QString &statement, const QVariantList &values) {
            int rows = 0;
            int width = -1;
            reader(statement, values, [&](const QSqlQuery &q) {
                if (width < 0)
                    width = q.record().count();
                readValues(q, width);
                ++rows;
            });
            return rows;
        };
    };
    const auto handedOn = counting([](const QString &s, const QVariantList &v, const std::function<void(const QSqlQuery &)> &row) {
        sql::read(s, v, row);
    });
    const auto filled = counting([](const QString &s, const QVariantList &v, const std::function<void(const QSqlQuery &)> &row) {
        sql::fill(s, v, row);
    });
    for (const Pair &p : pairs) {
        timePair(p, QStringLiteral("rows handed on"), handedOn);
        timePair(p, QStringLiteral("rows filled by the worker"), filled);
    }
}

bool onEngine(bool postgres)
{
    benchdata::BenchCompany company(postgres, QStringLiteral("handover"));
    if (!company.ok()) {
        std::fprintf(stdout, "%s\n", qPrintable(company.error()));
        return false;
    }
    std::fprintf(stdout, "== the runner beside a plain query, %s ==\n", qPrintable(company.engine()));
    benchHandOver();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    init_application(app);
    bool ok = onEngine(false);
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        ok = onEngine(true) && ok;
    return ok ? 0 : 1;
}
