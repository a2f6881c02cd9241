#include "bench/generator.h"
#include <QThread>
#include <QFile>

#include "admin/add_db.h"
#include "core/backend.h"
#include "core/connection.h"
#include "core/dbconfig.h"
#include "core/globals.h"
#include "db/databases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

namespace benchdata {

namespace {

const char *const kCategories[] = {"粮油", "调味", "蔬菜", "水果", "肉禽", "水产",
                                   "冻品", "干货", "饮料", "酒水", "日化", "包材"};
constexpr int kCategoryCount = int(sizeof kCategories / sizeof kCategories[0]);

const char *const kGoodsWords[kCategoryCount][4] = {
    {"大米", "面粉", "菜籽油", "花生油"}, {"酱油", "食醋", "白糖", "食盐"},   {"白菜", "土豆", "番茄", "青椒"},
    {"苹果", "香蕉", "橙子", "葡萄"},     {"猪肉", "鸡腿", "牛腩", "鸭胸"},   {"鲈鱼", "虾仁", "带鱼", "鱿鱼"},
    {"水饺", "汤圆", "鸡块", "肉丸"},     {"木耳", "香菇", "红枣", "枸杞"},   {"矿泉水", "果汁", "可乐", "茶饮"},
    {"啤酒", "白酒", "黄酒", "红酒"},     {"洗洁精", "纸巾", "洗衣粉", "垃圾袋"}, {"餐盒", "保鲜膜", "一次性杯", "打包袋"}};
const char *const kUnits[] = {"袋", "箱", "斤", "瓶", "个", "包"};
const char *const kAreas[] = {"城东", "城西", "城南", "城北", "开发区", "高新区", "郊县", "外埠"};
const char *const kCustomerKinds[] = {"超市", "餐厅", "食堂", "酒店", "便利店", "学校", "医院", "饭庄"};
const char *const kTrades[] = {"贸易", "食品", "农产", "商行", "实业", "供应链"};
const char *const kUsers[] = {"admin", "张敏", "李娜", "王强"};
const char *const kGainLossRemarks[] = {"盘点", "损耗", "过期", "破损", "盘盈", ""};

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString money(double v)
{
    return QString::number(std::round(v * 100) / 100, 'f', 2);
}

} // namespace

QStringList goods_categories()
{
    QStringList out;
    for (const char *c : kCategories)
        out << text(c);
    return out;
}

Generator::Generator(const CompanySize &size, std::function<void(const QString &)> progress)
    : m_size(size), m_progress(std::move(progress)), m_rnd(size.seed)
{
}

void Generator::say(const QString &line) const
{
    if (m_progress)
        m_progress(line);
}

int Generator::skewed(int n, double power)
{
    const double u = m_rnd.generateDouble();
    return qMin(n - 1, int(n * std::pow(u, power)));
}

int Generator::goodsOf(int category, double power)
{
    // Goods g belongs to category (g-1) % kCategoryCount; its rank there is (g-1) / kCategoryCount.
    const int inCategory = (m_size.goods - 1 - category) / kCategoryCount + 1;
    return skewed(inCategory, power) * kCategoryCount + category + 1;
}

double Generator::inflation(const QDate &day) const
{
    return 1.0 + 0.03 * m_size.firstDay.daysTo(day) / 365.0;
}

QVector<int> Generator::perDay(int total) const
{
    const int days = int(m_size.firstDay.daysTo(m_size.lastDay)) + 1;
    QVector<double> weight(days);
    double sum = 0;
    for (int d = 0; d < days; ++d) {
        const QDate day = m_size.firstDay.addDays(d);
        double w = 1.0 + 0.8 * d / days;  // growing business
        if (day.dayOfWeek() == 7)
            w *= 0.35;
        else if (day.dayOfWeek() == 6)
            w *= 0.7;
        if (day.month() == 1)
            w *= 1.25;  // before the spring festival
        else if (day.month() == 2)
            w *= 0.8;
        weight[d] = w;
        sum += w;
    }
    QVector<int> out(days);
    double carried = 0;
    int given = 0;
    for (int d = 0; d < days; ++d) {
        carried += total * weight.at(d) / sum;
        const int n = d + 1 == days ? total - given : int(carried) - given;
        out[d] = qMax(0, n);
        given += out[d];
    }
    return out;
}

bool Generator::write(const QString &table, const QStringList &columns, QVector<sql::Row> &rows, bool flush,
                      QString *error)
{
    if (rows.isEmpty() || (!flush && rows.size() < kChunk))
        return true;
    QString why;
    if (!sql::transact([&](QString *e) { return sql::insert_rows(table, columns, rows, kBatch, e); }, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(table, why);
        return false;
    }
    rows.clear();
    return true;
}

bool Generator::run(QString *error)
{
    QElapsedTimer t;
    t.start();
    const std::pair<const char *, bool (Generator::*)(QString *)> steps[] = {
        {"master data", &Generator::masterData}, {"price lists", &Generator::priceLists},
        {"delivery notes", &Generator::deliveries}, {"purchase orders", &Generator::purchases},
        {"stock gains/losses", &Generator::gainsLosses}, {"statistics", &Generator::analyze}};
    for (const auto &[name, step] : steps) {
        QElapsedTimer s;
        s.start();
        if (!(this->*step)(error))
            return false;
        say(QStringLiteral("  %1: %2 s").arg(text(name), -20).arg(s.elapsed() / 1000.0, 0, 'f', 1));
    }
    say(QStringLiteral("  company written in %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1));
    return true;
}

bool Generator::masterData(QString *error)
{
    QVector<sql::Row> rows;
    // Goods: categories in turn, prices spread over two orders of magnitude.
    m_basePrice.resize(m_size.goods);
    for (int g = 1; g <= m_size.goods; ++g) {
        const int category = (g - 1) % kCategoryCount;
        const int rank = (g - 1) / kCategoryCount;
        const double base = std::round(100.0 * std::exp(m_rnd.generateDouble() * 5.0)) / 100.0;  // 1 .. 148
        m_basePrice[g - 1] = base;
        const QString name = text(kGoodsWords[category][rank % 4]) + QStringLiteral("%1号").arg(rank / 4 + 1);
        rows << sql::Row{g, name, text(kUnits[(g * 7) % 6]), money(base * 1.25).toDouble(),
                         // a few goods never got a default purchase price
                         g % 97 == 0 ? QVariant() : QVariant(base), text(kCategories[category])};
    }
    if (!write(QStringLiteral("food_info"),
               {"food_id", "food_name", "unit", "customer_price", "purchar_price", "category"}, rows, true, error))
        return false;

    for (int c = 1; c <= m_size.customers; ++c) {
        const QString name = text(kAreas[c % 8]) + text(kCustomerKinds[(c / 8) % 8]) + QStringLiteral("%1号").arg(c);
        rows << sql::Row{c, name, name.right(6), text(kAreas[c % 8]), text(kUsers[c % 4]), 30 + 15 * (c % 3)};
    }
    if (!write(QStringLiteral("customer"), {"customer_id", "customer_name", "short_name", "area", "salesman", "cycle"},
               rows, true, error))
        return false;

    m_supplierCategory.resize(m_size.suppliers);
    m_suppliersOf = QVector<QVector<int>>(kCategoryCount);
    for (int s = 1; s <= m_size.suppliers; ++s) {
        const int category = (s - 1) % kCategoryCount;
        m_supplierCategory[s - 1] = category;
        m_suppliersOf[category] << s;
        const QString name = text(kCategories[category]) + text(kTrades[s % 6]) + QStringLiteral("%1号").arg(s);
        rows << sql::Row{s, name, name.left(4), text(kCategories[category]), 30};
    }
    if (!write(QStringLiteral("supplier"), {"supplier_id", "supplier_name", "short_name", "category", "cycle"}, rows,
               true, error))
        return false;

    // Each customer buys from a repertoire of goods, the popular ones first.
    m_repertoires = QVector<QVector<int>>(m_size.customers);
    for (int c = 0; c < m_size.customers; ++c) {
        QSet<int> seen;
        QVector<int> &r = m_repertoires[c];
        const int wanted = qMin(m_size.repertoire, m_size.goods);
        for (int tries = 0; r.size() < wanted && tries < wanted * 20; ++tries) {
            const int g = 1 + skewed(m_size.goods, 2.5);
            if (!seen.contains(g)) {
                seen.insert(g);
                r << g;
            }
        }
    }
    return true;
}

bool Generator::priceLists(QString *error)
{
    QVector<sql::Row> rows;
    for (int c = 0; c < m_size.customers; ++c) {
        const QVector<int> &r = m_repertoires.at(c);
        for (int i = 0; i < qMin(m_size.customerQuotes, r.size()); ++i) {
            const int g = r.at(i);
            rows << sql::Row{c + 1, g, money(basePrice(g) * (1.12 + m_rnd.bounded(15) / 100.0)).toDouble(), QString()};
        }
        if (!write(QStringLiteral("customer_price"), {"customer_id", "food_id", "price", "remarks"}, rows, false, error))
            return false;
    }
    if (!write(QStringLiteral("customer_price"), {"customer_id", "food_id", "price", "remarks"}, rows, true, error))
        return false;
    for (int s = 1; s <= m_size.suppliers; ++s) {
        const int category = m_supplierCategory.at(s - 1);
        QSet<int> seen;
        for (int i = 0; i < m_size.supplierQuotes; ++i) {
            const int g = goodsOf(category, 1.5);
            if (g > m_size.goods || seen.contains(g))
                continue;
            seen.insert(g);
            rows << sql::Row{s, g, money(basePrice(g) * (0.9 + m_rnd.bounded(15) / 100.0)).toDouble(), QString()};
        }
        if (!write(QStringLiteral("purchar_price"), {"supplier_id", "food_id", "price", "remarks"}, rows, false, error))
            return false;
    }
    return write(QStringLiteral("purchar_price"), {"supplier_id", "food_id", "price", "remarks"}, rows, true, error);
}

bool Generator::deliveries(QString *error)
{
    const QStringList columns{"sell_no", "date", "customer_id", "food_id", "quantity", "price", "remarks", "input"};
    const QVector<int> lines = perDay(m_size.deliveryLines);
    QVector<sql::Row> rows;
    int written = 0;
    for (int d = 0; d < lines.size(); ++d) {
        const QDate day = m_size.firstDay.addDays(d);
        const QString date = day.toString(Qt::ISODate);
        const QString compact = day.toString(QStringLiteral("yyyyMMdd"));
        const double level = inflation(day);
        QHash<int, int> sequence;  // customer -> notes of the day
        for (int left = lines.at(d); left > 0;) {
            const int customer = 1 + skewed(m_size.customers, 2.2);
            const int seq = ++sequence[customer];
            const QString number = QStringLiteral("shd%1-%2-%3").arg(compact).arg(customer).arg(seq);
            const QVector<int> &repertoire = m_repertoires.at(customer - 1);
            const int n = qMin(left, 3 + int(m_rnd.bounded(25)));
            const QString input = text(kUsers[customer % 4]);
            for (int l = 0; l < n; ++l) {
                const int g = repertoire.at(skewed(repertoire.size(), 1.6));
                const double quantity = g % 6 == 2 ? 1 + m_rnd.bounded(400) / 10.0 : 1 + m_rnd.bounded(30);
                const double price = std::round(basePrice(g) * level * (1.15 + m_rnd.bounded(20) / 100.0) * 100) / 100;
                rows << sql::Row{number, date, customer, g, quantity, price,
                                 l == 0 && seq == 2 ? QStringLiteral("加送") : QString(), input};
            }
            left -= n;
            written += n;
        }
        if (rows.size() >= kChunk) {
            if (!write(QStringLiteral("sell"), columns, rows, true, error))
                return false;
            say(QStringLiteral("    delivery-note lines: %1").arg(written));
        }
    }
    return write(QStringLiteral("sell"), columns, rows, true, error);
}

bool Generator::purchases(QString *error)
{
    const QStringList columns{"purchar_no", "date", "supplier_id", "food_id", "quantity", "price", "remarks", "input"};
    const QVector<int> lines = perDay(m_size.purchaseLines);
    QVector<sql::Row> rows;
    for (int d = 0; d < lines.size(); ++d) {
        const QDate day = m_size.firstDay.addDays(d);
        const QString date = day.toString(Qt::ISODate);
        const QString compact = day.toString(QStringLiteral("yyyyMMdd"));
        const double level = inflation(day);
        QHash<int, int> sequence;
        for (int left = lines.at(d); left > 0;) {
            // A busy category, then one of its suppliers (the first ones get most orders).
            const int category = skewed(kCategoryCount, 1.4);
            const QVector<int> &suppliers = m_suppliersOf.at(category);
            if (suppliers.isEmpty())
                break;
            const int supplier = suppliers.at(skewed(suppliers.size(), 2.0));
            const int seq = ++sequence[supplier];
            const QString number = QStringLiteral("cgd%1-%2-%3").arg(compact).arg(supplier).arg(seq);
            const int n = qMin(left, 4 + int(m_rnd.bounded(12)));
            for (int l = 0; l < n; ++l) {
                const int g = goodsOf(category, 3.0);
                if (g > m_size.goods)
                    continue;
                const double quantity = 10 * (1 + m_rnd.bounded(20));
                const double price = std::round(basePrice(g) * level * (0.92 + m_rnd.bounded(13) / 100.0) * 100) / 100;
                // Now and then goods go back to the supplier.
                rows << sql::Row{number, date, supplier, g, m_rnd.bounded(200) == 0 ? -quantity / 2 : quantity, price,
                                 QString(), text(kUsers[supplier % 4])};
            }
            left -= n;
        }
        if (!write(QStringLiteral("purchar"), columns, rows, false, error))
            return false;
    }
    return write(QStringLiteral("purchar"), columns, rows, true, error);
}

bool Generator::gainsLosses(QString *error)
{
    const QStringList columns{"date", "food_id", "quantity", "remarks", "input"};
    const QVector<int> rowsPerDay = perDay(m_size.gainLossRows);
    QVector<sql::Row> rows;
    for (int d = 0; d < rowsPerDay.size(); ++d) {
        const QString date = m_size.firstDay.addDays(d).toString(Qt::ISODate);
        for (int i = 0; i < rowsPerDay.at(d); ++i) {
            const int g = 1 + skewed(m_size.goods, 3.0);
            const bool gain = m_rnd.bounded(5) == 0;
            const double quantity = (1 + m_rnd.bounded(10)) * (g % 6 == 2 ? 0.5 : 1.0);
            const int remark = gain ? 4 : int(m_rnd.bounded(6));
            rows << sql::Row{date, g, gain ? quantity : -quantity, text(kGainLossRemarks[remark]),
                             text(kUsers[d % 4])};
        }
        if (!write(QStringLiteral("inventory"), columns, rows, false, error))
            return false;
    }
    return write(QStringLiteral("inventory"), columns, rows, true, error);
}

bool Generator::analyze(QString *error)
{
    return sql::exec(QStringLiteral("analyze"), {}, error);
}

// ---- installations -----------------------------------------------------------

BenchCompany::BenchCompany(bool postgres, const QString &dbName) : m_postgres(postgres), m_dbName(dbName)
{
    m_dir.reset(new QTemporaryDir);
    QDir::setCurrent(m_dir->path());
    DbConfig c;
    c.path = QDir(m_dir->path()).absoluteFilePath(QStringLiteral("data"));
    if (postgres) {
        c.driver = QStringLiteral("QPSQL");
        c.host = qEnvironmentVariable("TOVAN_PG_HOST", QStringLiteral("127.0.0.1"));
        c.port = qEnvironmentVariableIntValue("TOVAN_PG_PORT");
        c.user = qEnvironmentVariable("TOVAN_PG_USER", QStringLiteral("postgres"));
        c.password = qEnvironmentVariable("TOVAN_PG_PASSWORD");
        c.prefix = QStringLiteral("bench%1_").arg(QCoreApplication::applicationPid());
    }
    db_config() = c;
    QString error;
    if (!databases::ensure_system_databases(&error)) {
        m_error = QStringLiteral("cannot make the databases: ") + error;
        return;
    }
    const CompanyRegistration r{QStringLiteral("基准测试公司"), dbName, QStringLiteral("联系人"), QStringLiteral("1"),
                                QStringLiteral("admin"), QStringLiteral("secret")};
    if (!register_company(r, &error)) {
        m_error = QStringLiteral("cannot register the company: ") + error;
        return;
    }
    remove_connection(QStringLiteral("conn2"));
    if (!open_company(dbName, &error))
        m_error = error;
    g_company_name = r.fullName;
}

BenchCompany::~BenchCompany()
{
    for (const QString &name : QSqlDatabase::connectionNames())
        remove_connection(name);
    for (const QString &n : {m_dbName, QStringLiteral("kovra"), QStringLiteral("sqldb")})
        Backend::configured().drop(db_config(), n, nullptr);
    QDir::setCurrent(QDir::tempPath());
}

QString BenchCompany::engine() const
{
    return m_postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

bool open_company(const QString &dbName, QString *error)
{
    g_db_name = dbName;
    open_connection(dbName);
    if (!QSqlDatabase::database().isOpen()) {
        if (error)
            *error = QStringLiteral("cannot open the company %1").arg(dbName);
        return false;
    }
    g_user_name = QStringLiteral("admin");
    return true;
}

RoundTrips::RoundTrips()
{
    if (Backend::of().driverName() != QLatin1String("QPSQL") || qEnvironmentVariable("TOVAN_PG_DIR").isEmpty())
        return;
    m_available = sql::exec(QStringLiteral("set log_statement='all'"));
}

int RoundTrips::count(const std::function<void()> &operation)
{
    if (!m_available) {
        operation();
        return -1;
    }
    const QString first = QStringLiteral("tovan_mark_%1").arg(++m_mark);
    const QString last = QStringLiteral("tovan_mark_%1").arg(++m_mark);
    sql::exec(QStringLiteral("select '%1'").arg(first));
    operation();
    sql::exec(QStringLiteral("select '%1'").arg(last));
    QThread::msleep(200);  // the server writes its log as it goes
    QFile log(qEnvironmentVariable("TOVAN_PG_DIR") + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = log.readAll().split('\n');
    int from = -1, to = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(first.toLatin1()))
            from = i;
        else if (lines.at(i).contains(last.toLatin1()))
            to = i;
    }
    if (from < 0 || to < from)
        return -1;
    int n = 0;
    for (int i = from + 1; i < to; ++i)
        if (lines.at(i).contains("LOG:  statement: ") || lines.at(i).contains("LOG:  execute "))
            ++n;
    return n;
}

} // namespace benchdata
