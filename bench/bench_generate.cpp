// Writes the five-year company into an installation a person can log into:
//
//   bench_generate [--scale FACTOR] FOLDER [lines]
//
// FOLDER gets the registry, the template and the company "fiveyear"
// (五年贸易有限公司, user admin, password admin). With a database.ini in FOLDER
// its server is used (PostgreSQL); without one, SQLite files in FOLDER/data.
// --scale multiplies every table (customers, suppliers, goods, the notes,
// orders and ledgers; 0.2 or 5, say) over the same five years. `lines` sets
// the delivery-note lines alone (default 1,000,000 times the scale; the
// ledgers are written too). Start the program in FOLDER afterwards.
#include "admin/registration.h"
#include "app/startup.h"
#include "bench/generator.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double scale = 1.0;
    if (args.size() >= 2 && args.first() == QLatin1String("--scale")) {
        bool ok = false;
        scale = args.at(1).toDouble(&ok);
        if (!ok || scale <= 0)
            args.clear();
        else
            args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_generate [--scale FACTOR] FOLDER [delivery-note lines]\n");
        return 2;
    }
    const QString folder = args.first();
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot use the folder %s\n", qPrintable(folder));
        return 1;
    }
    init_application(app);
    QString error;
    if (!init_databases(&error)) {
        std::fprintf(stderr, "cannot make the databases: %s\n", qPrintable(error));
        return 1;
    }
    const CompanyRegistration r{QStringLiteral("五年贸易有限公司"), QStringLiteral("fiveyear"), QStringLiteral("联系人"),
                                QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("admin")};
    if (!register_company(r, &error)) {
        std::fprintf(stderr, "cannot register the company: %s\n", qPrintable(error));
        return 1;
    }
    remove_connection(QStringLiteral("conn2"));
    if (!benchdata::open_company(r.shortName, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    benchdata::CompanySize size = benchdata::CompanySize().scaled(scale);
    if (args.size() > 1)
        size.deliveryLines = args.at(1).toInt();
    std::printf("%s: writing the five-year company (scale %g) into %s\n", qPrintable(db_config().driver), scale,
                qPrintable(QDir::currentPath()));
    benchdata::Generator generator(size, [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    if (!generator.run(&error)) {
        std::fprintf(stderr, "generation failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("done: start the program in %s and log into 五年贸易有限公司 as admin / admin\n",
                qPrintable(QDir::currentPath()));
    return 0;
}
