// The goods import of big files: its time and the memory it takes. For each
// size (megabytes of CSV, default 5, 50 and 200) it writes a goods file of
// that size (code, name, unit, two prices, category: about 45 bytes a line,
// as a distributor's export of its goods list), then imports it into a fresh
// company in a child process of its own, so that the child's peak resident
// memory is the import's and nothing else's. The child reports its memory
// once logged in (before the import), its peak from then on (the peak of
// making the company set aside), the rows imported and the time. On SQLite
// the peak holds the connection's page cache and mapped file pages (up to
// their configured sizes) besides the import's own. SQLite always;
// PostgreSQL as well when TOVAN_PG_HOST/TOVAN_PG_PORT/TOVAN_PG_USER are set.
//
//   bench_import [megabytes ...]
#include "app/startup.h"
#include "bench/generator.h"
#include "csv/import.h"
#include "masterdata/goods.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// Writes a goods file of about `megabytes` MB; the number of lines.
int writeGoods(const QString &path, int megabytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    const QStringList units{QStringLiteral("袋"), QStringLiteral("箱"), QStringLiteral("瓶"), QStringLiteral("斤")};
    const QStringList categories = benchdata::goods_categories();
    const qint64 target = qint64(megabytes) * 1000 * 1000;
    QByteArray block;
    int rows = 0;
    qint64 written = 0;
    while (written < target) {
        ++rows;
        block += QStringLiteral("%1,商品%1,%2,%3,%4,%5\n")
                     .arg(rows)
                     .arg(units.at(rows % units.size()))
                     .arg((rows % 9000) / 100.0 + 1, 0, 'f', 2)
                     .arg((rows % 7000) / 100.0 + 1, 0, 'f', 2)
                     .arg(categories.at(rows % categories.size()))
                     .toUtf8();
        if (block.size() > (1 << 20) || written + block.size() >= target) {
            written += block.size();
            f.write(block);
            block.clear();
        }
    }
    return rows;
}

// The child: imports `path` into a fresh company and prints
// "rows before-kB peak-kB milliseconds status".
int child(bool postgres, const QString &path)
{
    benchdata::BenchCompany company(postgres);
    if (!company.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(company.error()));
        return 1;
    }
    // The peak so far (making the company) is not the import's: start it anew.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = benchdata::status_kb("VmRSS");
    QElapsedTimer t;
    t.start();
    const csv::ImportResult r = csv::import_file(path, goods::import_spec());
    const qint64 ms = t.elapsed();
    std::printf("%d %lld %lld %lld %d\n", r.rows, before, benchdata::status_kb("VmHWM"), ms, int(r.status));
    if (r.status != csv::ImportResult::Imported)
        std::fprintf(stderr, "not imported (%d): %s\n", int(r.status), qPrintable(r.error));
    return r.status == csv::ImportResult::Imported ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    init_application(app);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return child(args.value(1) == QLatin1String("postgres"), args.value(2));

    QList<int> sizes;
    for (const QString &a : args)
        sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {5, 50, 200};
    QList<bool> engines{false};
    if (!qEnvironmentVariable("TOVAN_PG_PORT").isEmpty())
        engines << true;
    QTemporaryDir dir;
    bool ok = true;
    std::printf("%-10s %8s %10s %-11s %10s %10s %12s %8s\n", "file", "MB", "rows", "engine", "before MB",
                "peak MB", "peak/file", "seconds");
    for (int megabytes : sizes) {
        const QString path = dir.filePath(QStringLiteral("goods-%1.csv").arg(megabytes));
        const int lines = writeGoods(path, megabytes);
        const double fileMb = QFileInfo(path).size() / 1e6;
        for (bool postgres : engines) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite"), path});
            p.waitForFinished(-1);
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            if (p.exitCode() != 0 || f.size() < 5) {
                std::printf("%-10s %8.1f %10d %-11s failed\n", qPrintable(QFileInfo(path).fileName()), fileMb, lines,
                            postgres ? "PostgreSQL" : "SQLite");
                ok = false;
                continue;
            }
            const double beforeMb = f.at(1).toLongLong() / 1024.0;
            const double peakMb = f.at(2).toLongLong() / 1024.0;
            std::printf("%-10s %8.1f %10d %-11s %10.1f %10.1f %12.2f %8.1f\n",
                        qPrintable(QFileInfo(path).fileName()), fileMb, f.at(0).toInt(),
                        postgres ? "PostgreSQL" : "SQLite", beforeMb, peakMb, peakMb / fileMb,
                        f.at(3).toLongLong() / 1000.0);
            std::fflush(stdout);
        }
        QFile::remove(path);
    }
    return ok ? 0 : 1;
}
