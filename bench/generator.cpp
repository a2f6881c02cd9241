/*
 * Fills a fresh company database with a seeded, synthetic business and provides the helpers the
 * benchmarks use to time program paths against bare statements. Generator::run calls its steps in
 * a fixed order, and later steps read what earlier ones leave behind: master data sets base
 * prices, names, repertoires and supplier lists. In the ledger steps, planLedgers builds the
 * receivable and payable periods once; invoices and funds write their rows and store the new ids
 * back into those periods, which receivables and payables then write. BenchCompany sets up a
 * temporary installation and opens it. compare and print_comparison time and judge each path, with
 * every path over the yardstick listed at exit. RoundTrips counts PostgreSQL messages in the
 * server log.
 */
#include "bench/generator.h"
#include "tests/support/sql_checks.h"

#include <cstdlib>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "admin/registration.h"
#include "sql/backend.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "process/process.h"
#include "common/goods_list.h"
#include "common/idname.h"
#include "common/oplog.h"
#include "common/party_side.h"
#include "common/table_look.h"
#include "db/databases.h"
#include "documents/document_window.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_rules.h"
#include "ledger/ledger_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <tuple>

namespace benchdata {

namespace {

// The order matters: goods g and supplier s belong to category (g-1) % 12 and (s-1) % 12 by index
// here, and the same names fill category_supplier.
const char *const kCategories[] = {"粮油", "调味", "蔬菜", "水果", "肉禽", "水产",
                                   "冻品", "干货", "饮料", "酒水", "日化", "包材"};
// Twelve here; every category index in this file is taken modulo this count.
constexpr int kCategoryCount = int(sizeof kCategories / sizeof kCategories[0]);

// One row of four words per category, in the same order as kCategories; masterData picks word rank
// % 4, so the fifth goods of a category reuses the first word with a higher number.
const char *const kGoodsWords[kCategoryCount][4] = {
    {"大米", "面粉", "菜籽油", "花生油"}, {"酱油", "食醋", "白糖", "食盐"},   {"白菜", "土豆", "番茄", "青椒"},
    {"苹果", "香蕉", "橙子", "葡萄"},     {"猪肉", "鸡腿", "牛腩", "鸭胸"},   {"鲈鱼", "虾仁", "带鱼", "鱿鱼"},
    {"水饺", "汤圆", "鸡块", "肉丸"},     {"木耳", "香菇", "红枣", "枸杞"},   {"矿泉水", "果汁", "可乐", "茶饮"},
    {"啤酒", "白酒", "黄酒", "红酒"},     {"洗洁精", "纸巾", "洗衣粉", "垃圾袋"}, {"餐盒", "保鲜膜", "一次性杯", "打包袋"}};
// Picked by (g * 7) % 6; goods with g % 6 == 2 always get index 2, the unit that deliveries sell
// by weight.
const char *const kUnits[] = {"袋", "箱", "斤", "瓶", "个", "包"};
// Indexed by c % 8, both in customer names and in the area column.
const char *const kAreas[] = {"城东", "城西", "城南", "城北", "开发区", "高新区", "郊县", "外埠"};
// Indexed by (c / 8) % 8, so together with the area every run of 64 customers gets distinct name
// prefixes.
const char *const kCustomerKinds[] = {"超市", "餐厅", "食堂", "酒店", "便利店", "学校", "医院", "饭庄"};
// Indexed by s % 6 in supplier names.
const char *const kTrades[] = {"贸易", "食品", "农产", "商行", "实业", "供应链"};
// Used as the entering user of documents and as the customer's salesman column, by id or day
// modulo four.
const char *const kUsers[] = {"admin", "张敏", "李娜", "王强"};
// Index 4 is the one every stock gain takes; losses draw any of the six.
const char *const kGainLossRemarks[] = {"盘点", "损耗", "过期", "破损", "盘盈", ""};

// The ledgers' people and lists. Salesmen 0-2 are one team (led by 王强),
// 3-5 the other (led by 赵磊); the accountants reconcile and enter the ledgers.
const char *const kSalesmen[] = {"张敏", "李娜", "王强", "刘洋", "陈静", "赵磊"};
// The leader of salesman i is entry i / 3, matching the two teams described above.
const char *const kTeamLeaders[] = {"王强", "赵磊"};
// Parties alternate between the two by the parity of their id.
const char *const kAccountants[] = {"孙丽", "周婷"};
// The user name that audits ledger periods, checks invoices and enters the rebate payables.
const char *const kAuditor = "admin";
// Index 0 is the delivery customers; planPayables takes current-account customers only from the
// other categories.
const char *const kCustomerCategories[] = {"配送客户", "批发客户", "团购客户", "零售客户"};
// The ledger kinds in id order: the ledger windows take the first four by
// position (货款, 投标, 履约, 往来); payables made from a receivable's discount
// carry the fifth.
const char *const kLedgerKinds[] = {"货款", "投标", "履约", "往来", "公司往来"};
// These values index kLedgerKinds, kReceiptSummaries and kPaymentSummaries, so all three arrays
// must keep this order.
enum LedgerKind { Goods = 0, Bid = 1, Performance = 2, Current = 3, CompanyCurrent = 4 };
// A receipt's funds summary, indexed by the period's kind.
const char *const kReceiptSummaries[] = {"货款回款", "退投标保证金", "退履约保证金", "往来款收回", "往来款"};
// A payment's funds summary, indexed by the period's kind.
const char *const kPaymentSummaries[] = {"支付货款", "退投标保证金", "退履约保证金", "往来款支付", "往来款支付"};
// One of these goes on about one goods period in twenty that has no rebate.
const char *const kReceivableRemarks[] = {"已对账", "含退货", "对账无误", "分批送货"};

QString text(const char *utf8);

// A customer on account that stopped buying some time before the end.
bool stoppedCustomer(int customer)
{
    // One customer in twenty: 7, 27, 47 and so on. It shortens their goods periods and, within the
    // credit customers, clears their cooperate flag.
    return customer % 20 == 7;
}

bool invoicedCustomer(int customer)
{
    // Remainders 0 and 1 out of 5, so customers 5, 6, 10, 11 … take invoices: two in five.
    return customer % 5 < 2;
}

QVariant orNull(const QString &value)
{
    // An empty text becomes a null string variant, so the column receives SQL NULL rather than an
    // empty string.
    return value.isEmpty() ? QVariant(QVariant::String) : QVariant(value);
}

QString text(const char *utf8)
{
    // All the literal arrays above are UTF-8 source text.
    return QString::fromUtf8(utf8);
}

QString money(double v)
{
    // Rounds to cents before formatting so the text always has two decimals; for example 3.14159
    // becomes 314.159, rounds to 314, and gives "3.14". Callers that need a number convert the
    // text back.
    return QString::number(std::round(v * 100) / 100, 'f', 2);
}

} // namespace

// The category names in generator order, the same order goods and suppliers are assigned to them.
QStringList goods_categories()
{
    QStringList out;
    for (const char *c : kCategories)
        out << text(c);
    return out;
}

// Every random draw of the run comes from m_rnd, seeded from the size; the progress callback may
// be empty.
Generator::Generator(const CompanySize &size, std::function<void(const QString &)> progress)
    : m_size(size), m_progress(std::move(progress)), m_rnd(size.seed)
{
}

void Generator::say(const QString &line) const
{
    // Progress lines are dropped when no callback was given.
    if (m_progress)
        m_progress(line);
}

// Draws an index in [0, n) favouring low indices: u^power with power above 1 crowds toward zero.
// With n = 100 and power 2, half the draws fall below 25, because u < 0.5 gives u² < 0.25. The
// qMin keeps the result below n.
int Generator::skewed(int n, double power)
{
    const double u = m_rnd.generateDouble();
    return qMin(n - 1, int(n * std::pow(u, power)));
}

// Example with 30 goods and category 5: goods 6, 18 and 30 are in it, inCategory = (30-1-5)/12 + 1
// = 3, and ranks 0..2 map back to 6, 18, 30. If the goods count is below category + 1, the single
// rank still maps to an id above the goods count, which the callers skip.
int Generator::goodsOf(int category, double power)
{
    // Goods g belongs to category (g-1) % kCategoryCount; its rank there is (g-1) / kCategoryCount.
    const int inCategory = (m_size.goods - 1 - category) / kCategoryCount + 1;
    return skewed(inCategory, power) * kCategoryCount + category + 1;
}

double Generator::inflation(const QDate &day) const
{
    // Prices climb linearly by 3% a year from the first day: 1.0 on firstDay, 1.03 a year later.
    return 1.0 + 0.03 * m_size.firstDay.daysTo(day) / 365.0;
}

// Splits total over the days of the range by weight, and the day counts always add up to total.
QVector<int> Generator::perDay(int total) const
{
    // Both ends are counted, so a range of one day gives 1.
    const int days = int(m_size.firstDay.daysTo(m_size.lastDay)) + 1;
    QVector<double> weight(days);
    double sum = 0;
    for (int d = 0; d < days; ++d) {
        const QDate day = m_size.firstDay.addDays(d);
        // The weight rises from 1.0 on the first day toward 1.8 on the last.
        double w = 1.0 + 0.8 * d / days;  // growing business
        // Qt numbers weekdays from Monday = 1, so 7 is Sunday and 6 Saturday.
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
    // Each day gets the floor of the running exact share minus what was already given, and the
    // last day takes the rest. For 10 over three equal days: 3.33 gives 3, 6.67 gives 6 - 3 = 3,
    // and the last gets 10 - 6 = 4.
    QVector<int> out(days);
    double carried = 0;
    int given = 0;
    for (int d = 0; d < days; ++d) {
        carried += total * weight.at(d) / sum;
        const int n = d + 1 == days ? total - given : int(carried) - given;
        // qMax keeps a day's count from going negative.
        out[d] = qMax(0, n);
        given += out[d];
    }
    return out;
}

// Buffers rows until kChunk unless flush is set. Each real write is one transaction inserting in
// batches of kBatch. On failure the rows are kept and the error names the table.
bool Generator::write(const QString &table, const QStringList &columns, QVector<sql::Row> &rows, bool flush,
                      QString *error)
{
    // Nothing to do, or not enough buffered yet: success without touching the database.
    if (rows.isEmpty() || (!flush && rows.size() < kChunk))
        return true;
    QString why;
    if (!sql::transact([&](QString *e) { return sql::insert_rows(table, columns, rows, kBatch, e); }, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(table, why);
        return false;
    }
    // The caller's vector is emptied here; masterData reuses one vector across tables and depends
    // on this before appending the next table's rows.
    rows.clear();
    return true;
}

bool Generator::run(QString *error)
{
    QElapsedTimer t;
    t.start();
    // Steps run in this order because each reads what earlier ones built: base prices, repertoires
    // and supplier lists for the documents, and invoice and funds ids for the ledgers.
    const std::pair<const char *, bool (Generator::*)(QString *)> steps[] = {
        {"master data", &Generator::masterData}, {"price lists", &Generator::priceLists},
        {"delivery notes", &Generator::deliveries}, {"purchase orders", &Generator::purchases},
        {"stock gains/losses", &Generator::gainsLosses}, {"ledger kinds", &Generator::ledgerKinds},
        {"invoices", &Generator::invoices}, {"funds records", &Generator::funds},
        {"receivables", &Generator::receivables}, {"payables", &Generator::payables},
        {"statistics", &Generator::analyze}};
    for (const auto &[name, step] : steps) {
        QElapsedTimer s;
        s.start();
        // The first failing step ends the run; its message is already in error.
        if (!(this->*step)(error))
            return false;
        // The step name is padded to 20 columns, and seconds are shown with one decimal.
        say(QStringLiteral("  %1: %2 s").arg(text(name), -20).arg(s.elapsed() / 1000.0, 0, 'f', 1));
    }
    say(QStringLiteral("  company written in %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1));
    return true;
}

// Only the counts listed are multiplied, each rounded to nearest and kept at least 1; dates, seed,
// repertoire and quote counts are unchanged. Factor 0.1 on 25 customers gives 2.5, which lround
// takes to 3.
CompanySize CompanySize::scaled(double factor) const
{
    CompanySize s = *this;
    for (int *n : {&s.customers, &s.suppliers, &s.goods, &s.deliveryLines, &s.purchaseLines, &s.gainLossRows,
                   &s.creditCustomers, &s.receivableRows, &s.payableRows, &s.fundsRows})
        *n = qMax(1, int(std::lround(*n * factor)));
    return s;
}

bool Generator::masterData(QString *error)
{
    QVector<sql::Row> rows;
    // Goods: categories in turn, prices spread over two orders of magnitude.
    m_basePrice.resize(m_size.goods);
    // Ids run 1..goods, and categories cycle: goods 1 and 13 are category 0 at ranks 0 and 1.
    for (int g = 1; g <= m_size.goods; ++g) {
        const int category = (g - 1) % kCategoryCount;
        const int rank = (g - 1) / kCategoryCount;
        // exp of a uniform value in [0, 5) spreads base prices evenly on a log scale, from 1 to
        // about 148, rounded to cents.
        const double base = std::round(100.0 * std::exp(m_rnd.generateDouble() * 5.0)) / 100.0;  // 1 .. 148
        m_basePrice[g - 1] = base;
        // Goods 13 (category 0, rank 1) gets the category's second word and number 1; goods 49
        // (rank 4) gets the first word again with number 2.
        const QString name = text(kGoodsWords[category][rank % 4]) + QStringLiteral("%1号").arg(rank / 4 + 1);
        // The sale price is base plus 25%; the stored default purchase price is the base itself,
        // or NULL for every 97th goods.
        rows << sql::Row{g, name, text(kUnits[(g * 7) % 6]), money(base * 1.25).toDouble(),
                         // a few goods never got a default purchase price
                         g % 97 == 0 ? QVariant() : QVariant(base), text(kCategories[category])};
    }
    // Goods are written first on their own, which also empties rows for the employees.
    if (!write(QStringLiteral("food_info"),
               {"food_id", "food_name", "unit", "customer_price", "purchar_price", "category"}, rows, true, error))
        return false;

    // The people the ledgers name, and the categories of customers and suppliers.
    for (const char *n : kSalesmen)
        rows << sql::Row{QStringLiteral("E%1").arg(rows.size() + 1, 2, 10, QLatin1Char('0')), text(n)};
    for (const char *n : kAccountants)
        rows << sql::Row{QStringLiteral("E%1").arg(rows.size() + 1, 2, 10, QLatin1Char('0')), text(n)};
    if (!write(QStringLiteral("employee"), {"employee_id", "employee_name"}, rows, true, error))
        return false;
    // Customer categories in the index order the customers use.
    for (const char *n : kCustomerCategories)
        rows << sql::Row{text(n)};
    if (!write(QStringLiteral("category_customer"), {"name"}, rows, true, error))
        return false;
    // Supplier categories are the goods categories.
    for (const char *n : kCategories)
        rows << sql::Row{text(n)};
    if (!write(QStringLiteral("category_supplier"), {"name"}, rows, true, error))
        return false;

    // Customers: most are delivery customers; each has a salesman (personal
    // commission), most a team leader (team commission), an accountant, and
    // four in ten take invoices.
    m_customerNames.clear();
    m_customerCategory.clear();
    for (int c = 1; c <= m_size.customers; ++c) {
        // Customer 9, for example, combines area 1, kind 1 and number 9.
        const QString name = text(kAreas[c % 8]) + text(kCustomerKinds[(c / 8) % 8]) + QStringLiteral("%1号").arg(c);
        m_customerNames << name;
        // c % 10 from 0 to 6 gives category 0 (seven in ten); 7, 8, 9 give categories 1, 2, 3.
        const int category = c % 10 < 7 ? 0 : c % 10 - 6;
        m_customerCategory << category;
        // The team leader is picked by salesman / 3, so salesmen 0–2 report to the first leader
        // and 3–5 to the second.
        const int salesman = c % 6;
        // One customer in five (c % 5 == 4) has no team: a null leader and zero team commission.
        const bool team = c % 5 != 4;
        // Only credit customers picked by stoppedCustomer are marked as no longer cooperating.
        const bool cooperating = !(c <= m_size.creditCustomers && stoppedCustomer(c));
        // cycle is 30, 45 or 60 by c % 3, the same cycle planReceivables uses; personal commission
        // is 1.0–3.0 by c % 5; the short name is the last six characters of the name.
        rows << sql::Row{c, name, name.right(6), text(kAreas[c % 8]), text(kUsers[c % 4]), 30 + 15 * (c % 3),
                         text(kCustomerCategories[category]), text(kSalesmen[salesman]),
                         team ? QVariant(text(kTeamLeaders[salesman / 3])) : QVariant(QVariant::String),
                         1.0 + 0.5 * (c % 5), team ? 0.5 : 0.0, invoicedCustomer(c) ? 1 : 0, cooperating ? 1 : 0,
                         text(kAccountants[c % 2])};
    }
    if (!write(QStringLiteral("customer"),
               {"customer_id", "customer_name", "short_name", "area", "salesman", "cycle", "category", "salesman1",
                "salesman2", "commision1", "commision2", "invoice", "cooperate", "accoutant"},
               rows, true, error))
        return false;

    // Suppliers go round the categories, so with fewer than twelve suppliers some categories have
    // none.
    m_supplierCategory.resize(m_size.suppliers);
    m_suppliersOf = QVector<QVector<int>>(kCategoryCount);
    m_supplierNames.clear();
    for (int s = 1; s <= m_size.suppliers; ++s) {
        const int category = (s - 1) % kCategoryCount;
        m_supplierCategory[s - 1] = category;
        m_suppliersOf[category] << s;
        const QString name = text(kCategories[category]) + text(kTrades[s % 6]) + QStringLiteral("%1号").arg(s);
        m_supplierNames << name;
        // The short name is the first four characters; every supplier gets a 30-day cycle.
        rows << sql::Row{s, name, name.left(4), text(kCategories[category]), 30, text(kAccountants[s % 2])};
    }
    if (!write(QStringLiteral("supplier"), {"supplier_id", "supplier_name", "short_name", "category", "cycle", "accoutant"},
               rows, true, error))
        return false;

    // Each customer buys from a repertoire of goods, the popular ones first.
    m_repertoires = QVector<QVector<int>>(m_size.customers);
    // Each repertoire is a list of distinct goods in the order first drawn, so popular low ids
    // tend to come first.
    for (int c = 0; c < m_size.customers; ++c) {
        QSet<int> seen;
        QVector<int> &r = m_repertoires[c];
        // A repertoire cannot ask for more goods than exist.
        const int wanted = qMin(m_size.repertoire, m_size.goods);
        // The tries cap ends the loop when unseen goods become rare under the skew; the repertoire
        // may then be shorter than wanted.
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
        // Each customer gets quotes for the first customerQuotes goods of its repertoire, or the
        // whole repertoire if it is shorter.
        for (int i = 0; i < qMin(m_size.customerQuotes, r.size()); ++i) {
            const int g = r.at(i);
            // bounded(15) is 0..14, so the quote is 12% to 26% above base.
            rows << sql::Row{c + 1, g, money(basePrice(g) * (1.12 + m_rnd.bounded(15) / 100.0)).toDouble(), QString()};
        }
        // Written only once a chunk has gathered; the flush after the loop writes the rest.
        if (!write(QStringLiteral("customer_price"), {"customer_id", "food_id", "price", "remarks"}, rows, false, error))
            return false;
    }
    if (!write(QStringLiteral("customer_price"), {"customer_id", "food_id", "price", "remarks"}, rows, true, error))
        return false;
    for (int s = 1; s <= m_size.suppliers; ++s) {
        const int category = m_supplierCategory.at(s - 1);
        QSet<int> seen;
        // Duplicates and ids above the goods count are skipped rather than drawn again, so a
        // supplier can end up with fewer quotes than asked.
        for (int i = 0; i < m_size.supplierQuotes; ++i) {
            const int g = goodsOf(category, 1.5);
            if (g > m_size.goods || seen.contains(g))
                continue;
            seen.insert(g);
            // Purchase quotes lie between 90% and 104% of base.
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
        // Numbers each customer's notes of the day from 1; it starts fresh every day.
        QHash<int, int> sequence;  // customer -> notes of the day
        // Each note takes 3 to 27 lines, capped by what is left of the day's count.
        for (int left = lines.at(d); left > 0;) {
            const int customer = 1 + skewed(m_size.customers, 2.2);
            const int seq = ++sequence[customer];
            // A customer's second note of a day is numbered shd<day>-<customer>-2.
            const QString number = QStringLiteral("shd%1-%2-%3").arg(compact).arg(customer).arg(seq);
            const QVector<int> &repertoire = m_repertoires.at(customer - 1);
            const int n = qMin(left, 3 + int(m_rnd.bounded(25)));
            const QString input = text(kUsers[customer % 4]);
            for (int l = 0; l < n; ++l) {
                // Lines favour the front of the repertoire (power 1.6).
                const int g = repertoire.at(skewed(repertoire.size(), 1.6));
                // Goods with g % 6 == 2 (unit index 2) sell by weight with one decimal, from 1.0
                // to 40.9; the others sell 1 to 30 whole units.
                const double quantity = g % 6 == 2 ? 1 + m_rnd.bounded(400) / 10.0 : 1 + m_rnd.bounded(30);
                // The price is base times the day's inflation times 1.15–1.34, rounded to cents.
                const double price = std::round(basePrice(g) * level * (1.15 + m_rnd.bounded(20) / 100.0) * 100) / 100;
                // The first line of a customer's second note of a day carries a remark.
                rows << sql::Row{number, date, customer, g, quantity, price,
                                 l == 0 && seq == 2 ? QStringLiteral("加送") : QString(), input};
            }
            left -= n;
            written += n;
        }
        // Written only when a chunk has gathered. The progress line starts with four spaces, which
        // bench_generated_company shows only when asked for progress.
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
            // A category without suppliers ends the day's orders early, so the day gets fewer
            // lines than perDay gave it.
            if (suppliers.isEmpty())
                break;
            // Within the category the first suppliers get most orders (power 2.0).
            const int supplier = suppliers.at(skewed(suppliers.size(), 2.0));
            const int seq = ++sequence[supplier];
            const QString number = QStringLiteral("cgd%1-%2-%3").arg(compact).arg(supplier).arg(seq);
            // A note plans 4 to 15 lines.
            const int n = qMin(left, 4 + int(m_rnd.bounded(12)));
            for (int l = 0; l < n; ++l) {
                // Drawn goods above the goods count are skipped but still counted in n, so the
                // note can have fewer lines than planned.
                const int g = goodsOf(category, 3.0);
                if (g > m_size.goods)
                    continue;
                // Quantities from 10 to 200 in steps of 10.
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
            // One row in five is a gain.
            const bool gain = m_rnd.bounded(5) == 0;
            // Goods sold by weight move in half units.
            const double quantity = (1 + m_rnd.bounded(10)) * (g % 6 == 2 ? 0.5 : 1.0);
            // Gains always take remark 4; losses draw any remark.
            const int remark = gain ? 4 : int(m_rnd.bounded(6));
            rows << sql::Row{date, g, gain ? quantity : -quantity, text(kGainLossRemarks[remark]),
                             text(kUsers[d % 4])};
        }
        if (!write(QStringLiteral("inventory"), columns, rows, false, error))
            return false;
    }
    return write(QStringLiteral("inventory"), columns, rows, true, error);
}

// ---- ledgers -------------------------------------------------------------------

QString Generator::customerText(int customer) const
{
    // Gives "id-name", the company text the ledgers store; planPayables reads the id back from
    // such text with idname::code_of. An id outside the list gets an empty name.
    return QStringLiteral("%1-%2").arg(customer).arg(m_customerNames.value(customer - 1));
}

QString Generator::supplierText(int supplier) const
{
    return QStringLiteral("%1-%2").arg(supplier).arg(m_supplierNames.value(supplier - 1));
}

// The chance that skewed(n, power) returns i: P(index ≤ i) = ((i+1)/n)^(1/power), and this is the
// difference of two such bounds. With n = 4 and power 2, index 0 gets 0.5 and index 1 gets about
// 0.207; the shares over all i add up to 1.
double Generator::skewShare(int i, int n, double power)
{
    return std::pow(double(i + 1) / n, 1.0 / power) - std::pow(double(i) / n, 1.0 / power);
}

QVector<QDate> Generator::months() const
{
    // The first day of every month from firstDay's month through lastDay's month, so the first
    // entry can lie before firstDay.
    QVector<QDate> out;
    for (QDate m(m_size.firstDay.year(), m_size.firstDay.month(), 1); m <= m_size.lastDay; m = m.addMonths(1))
        out << m;
    return out;
}

// Draws when a period ending on end gets settled, or an invalid date for unpaid.
QDate Generator::settlementDay(const QDate &end, int cycle, bool slow)
{
    // Eight periods in a thousand are never paid.
    if (m_rnd.bounded(1000) < 8)
        return QDate();  // never paid
    // Base delay is 40%–120% of the cycle: a 30-day cycle with a draw of 0.5 gives 24 days.
    double days = cycle * (0.4 + m_rnd.generateDouble() * 0.8);
    // Slow payers stretch the delay by a further 1.5 to 2.5 times.
    if (slow)
        days *= 1.5 + m_rnd.generateDouble();
    const QDate day = end.addDays(qint64(days));
    // A settlement after the last day counts as not yet paid.
    return day <= m_size.lastDay ? day : QDate();
}

void Generator::planLedgers()
{
    // invoices, funds, receivables and payables each call this, and the guard makes them share one
    // plan and its random draws.
    if (m_planned)
        return;
    m_planned = true;
    // Without masterData in this object the name lists are empty; they are rebuilt with the same
    // formulas masterData uses, which must stay in step with it.
    if (m_customerNames.size() != m_size.customers || m_supplierNames.size() != m_size.suppliers) {
        // The master data came from an earlier run: its names as written.
        m_customerNames.clear();
        m_customerCategory.clear();
        for (int c = 1; c <= m_size.customers; ++c) {
            m_customerNames << text(kAreas[c % 8]) + text(kCustomerKinds[(c / 8) % 8]) + QStringLiteral("%1号").arg(c);
            m_customerCategory << (c % 10 < 7 ? 0 : c % 10 - 6);
        }
        m_supplierNames.clear();
        for (int s = 1; s <= m_size.suppliers; ++s)
            m_supplierNames << text(kCategories[(s - 1) % kCategoryCount]) + text(kTrades[s % 6])
                                   + QStringLiteral("%1号").arg(s);
    }
    // Receivables first: planPayables turns the receivables' rebates into payables.
    planReceivables();
    planPayables();

    // Audit and commission dates as the accountants keep them: periods more
    // than two months old are audited (current accounts only half of them,
    // and now and then one is forgotten); a period's commission is stamped on
    // the first day of the month after its receipt.
    const QDate auditedBefore = m_size.lastDay.addDays(-60);
    for (QVector<Period> *periods : {&m_receivables, &m_payables}) {
        for (Period &p : *periods) {
            // One eligible period in a hundred is left unaudited.
            bool audited = p.end < auditedBefore && m_rnd.bounded(100) != 0;
            if (p.kind == Current || p.kind == CompanyCurrent)
                audited = audited && m_rnd.bounded(2) == 0;
            if (audited)
                p.auditor = text(kAuditor);
            // Interest of late money on every kind but goods payments, once
            // computed (always when audited, half the time before).
            if (p.kind != Goods && p.receipt.isValid() && (audited || m_rnd.bounded(2) == 0))
                p.interest = ledger::late_interest(p.money, ledger::days_late(p.end, p.receipt));
            if (periods == &m_receivables && p.receipt.isValid()) {
                // A receipt in any month stamps the first day of the next month; a stamp beyond
                // the last day stays invalid, and receivables writes its placeholder instead.
                const QDate stamp = QDate(p.receipt.year(), p.receipt.month(), 1).addMonths(1);
                if (stamp <= m_size.lastDay)
                    p.commission = stamp;
            }
        }
    }
}

void Generator::planReceivables()
{
    const QVector<QDate> month = months();
    const int months = month.size();
    const int credit = qMin(m_size.customers, m_size.creditCustomers);
    // This feeds only each customer's volume, scaled by its share.
    const double monthlySales = 10.0 * m_size.deliveryLines;  // about what the delivery notes add up to
    m_receivables.clear();

    // Goods payments: consecutive periods per customer on account, half a
    // month for the busiest, a month for most, two months for the smallest;
    // some customers came later, a few stopped.
    for (int c = 1; c <= credit; ++c) {
        const int rank = c - 1;
        // The first 55% of credit customers by id are there from the first month; the rest start
        // at a random month from 1 up to about 80% of the span.
        const int first = rank < credit * 55 / 100 ? 0 : 1 + int(m_rnd.bounded(qMax(1, months * 8 / 10)));
        // Stopped customers last at least six months after their start, plus a random part, capped
        // at the span; when fewer than twelve months remain after the start the random part is 0.
        const int last = stoppedCustomer(c) ? qMin(months, first + 6 + int(m_rnd.bounded(qMax(1, months - first - 12))))
                                            : months;
        // Period length by rank: the first 5% half-monthly, up to 65% monthly, the rest every two
        // months.
        const int length = rank < credit * 5 / 100 ? 0 : rank < credit * 65 / 100 ? 1 : 2;  // half, one, two months
        // Volume is the customer's skewed share of monthly sales, never below 3000.
        const double volume = qMax(3000.0, monthlySales * skewShare(rank, m_size.customers, 2.2));
        const int cycle = 30 + 15 * (c % 3);
        // One customer in eleven (c % 11 == 3) pays slowly.
        const bool slow = c % 11 == 3;
        const QString accountant = text(kAccountants[c % 2]);
        QVector<QPair<QDate, QDate>> spans;
        for (int m = first; m < last; ++m) {
            const QDate start = month.at(m), monthEnd = start.addMonths(1).addDays(-1);
            if (length == 0) {
                // A half-monthly customer gets the 1st–15th and the 16th to month end.
                spans << qMakePair(start, start.addDays(14)) << qMakePair(start.addDays(15), monthEnd);
            } else if (length == 1) {
                spans << qMakePair(start, monthEnd);
            } else if ((m - first) % 2 == 0) {
                spans << qMakePair(start, start.addMonths(2).addDays(-1));
            }
        }
        for (const auto &span : spans) {
            // Only periods already closed by the last day are kept.
            if (span.second > m_size.lastDay)
                continue;
            Period p;
            // The begin is clamped to firstDay, since the first month can start before it.
            p.begin = qMax(span.first, m_size.firstDay);
            p.end = span.second;
            p.party = c;
            p.kind = Goods;
            // Money scales with the period's days over an average month of 30.4 days: volume 3000
            // over 30 days gives about 2960.53, before inflation and a 0.75–1.25 spread, rounded
            // to cents.
            p.money = std::round(volume * (p.begin.daysTo(p.end) + 1) / 30.4 * inflation(p.end)
                                 * (0.75 + 0.5 * m_rnd.generateDouble()) * 100) / 100;
            // Rebates come only for customers with c % 7 == 0, on about one period in ten; of
            // 2960.53 a 2% rebate rounds 5921.06 to 5921 and gives 59.21.
            if (c % 7 == 0 && m_rnd.bounded(10) == 0) {
                // A rebate; some of it is owed on to a supplier (the remarks name it).
                p.discount = std::round(p.money * (1 + m_rnd.bounded(3))) / 100;
                if (m_rnd.bounded(10) < 3)
                    p.remarks = supplierText(1 + int(m_rnd.bounded(m_size.suppliers)));
            } else if (m_rnd.bounded(20) == 0) {
                p.remarks = text(kReceivableRemarks[m_rnd.bounded(4)]);
            }
            p.enteredBy = accountant;
            p.receipt = settlementDay(p.end, cycle, slow);
            // A settled period usually receives money less discount; one in twenty received only
            // 90% of that.
            if (p.receipt.isValid())
                p.received = m_rnd.bounded(20) == 0 ? std::round((p.money - p.discount) * 90) / 100
                                                    : p.money - p.discount;
            // Invoices need the end at least five days before the last day, since invoices issues
            // them up to five days after the end.
            p.invoiced = invoicedCustomer(c) && p.end.addDays(5) <= m_size.lastDay;
            m_receivables << p;
        }
    }

    // Bid bonds, performance bonds and current accounts fill up the ledger.
    const int days = int(m_size.firstDay.daysTo(m_size.lastDay));
    // Fills up to receivableRows; if the goods periods already reach it, nothing is added, and
    // nothing is added without credit customers.
    for (int left = m_size.receivableRows - m_receivables.size(); left > 0 && credit > 0; --left) {
        Period p;
        const int pick = int(m_rnd.bounded(10));
        // Of ten draws: 0–3 bid bonds, 4–5 performance bonds, 6–9 current accounts.
        p.kind = pick < 4 ? Bid : pick < 6 ? Performance : Current;
        p.party = 1 + skewed(credit, 1.5);
        const int length = p.kind == Bid ? 30 + int(m_rnd.bounded(61))
                                         : p.kind == Performance ? 180 + int(m_rnd.bounded(186)) : 15 + int(m_rnd.bounded(46));
        // The begin is drawn so the period can end by the last day; when the span is shorter than
        // the length, bounded(1) gives 0 and the period starts on the first day.
        p.begin = m_size.firstDay.addDays(m_rnd.bounded(qMax(1, days - length)));
        p.end = p.begin.addDays(length);
        if (p.kind == Current)
            p.money = std::round((1000 + m_rnd.generateDouble() * 19000) * 100) / 100;
        else
            p.money = 1000.0 * (p.kind == Bid ? 5 + m_rnd.bounded(46) : 10 + m_rnd.bounded(91));
        p.enteredBy = text(kAccountants[p.party % 2]);
        if (m_rnd.bounded(100) < 85) {
            // 85% come back, from ten days before the end to about three months after it, and only
            // if by the last day.
            const QDate back = p.end.addDays(-10 + int(m_rnd.bounded(p.kind == Current ? 100 : 91)));
            if (back <= m_size.lastDay) {
                p.receipt = back;
                p.received = p.money;
            }
        }
        m_receivables << p;
    }
    // Sorted by end, then kind, party and begin, so rows go in by the date their period closed.
    std::sort(m_receivables.begin(), m_receivables.end(), [](const Period &a, const Period &b) {
        return std::tie(a.end, a.kind, a.party, a.begin) < std::tie(b.end, b.kind, b.party, b.begin);
    });
}

void Generator::planPayables()
{
    const QVector<QDate> month = months();
    const int months = month.size();
    // An estimate of monthly purchases, spread over suppliers by their share.
    const double monthlyPurchases = 2900.0 * m_size.purchaseLines / qMax(1, months);
    m_payables.clear();

    // Goods payments to suppliers: monthly for the busier four in ten, every
    // two months for the others; a fifth of them came later.
    QVector<QPair<double, int>> byShare;
    for (int s = 1; s <= m_size.suppliers; ++s) {
        // The fallbacks cover master data from an earlier run, where the supplier lists are empty
        // and index 0 is taken.
        const int category = m_supplierCategory.value(s - 1, (s - 1) % kCategoryCount);
        const QVector<int> &of = m_suppliersOf.value(category);
        const int j = qMax(0, of.indexOf(s));
        // A supplier's share is its category's share under power 1.4 times its place in the
        // category under power 2.0, the same powers purchases draws with.
        byShare << qMakePair(skewShare(category, kCategoryCount, 1.4) * skewShare(j, qMax(1, of.size()), 2.0), s);
    }
    std::sort(byShare.begin(), byShare.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (int rank = 0; rank < byShare.size(); ++rank) {
        const int s = byShare.at(rank).second;
        const double volume = qMax(5000.0, monthlyPurchases * byShare.at(rank).first);
        // The top 40% of suppliers by share settle monthly, the rest every two months.
        const bool monthly = rank < byShare.size() * 4 / 10;
        // Suppliers with s % 5 == 3 (one in five) start in a random month in the first half.
        const int first = s % 5 == 3 ? 1 + int(m_rnd.bounded(qMax(1, months / 2))) : 0;
        for (int m = first; m < months; m += monthly ? 1 : 2) {
            Period p;
            p.begin = month.at(m);
            p.end = p.begin.addMonths(monthly ? 1 : 2).addDays(-1);
            // Later periods end later still, so the first one past the last day ends the
            // supplier's loop.
            if (p.end > m_size.lastDay)
                break;
            p.party = s;
            p.customer = false;
            p.kind = Goods;
            p.money = std::round(volume * (monthly ? 1 : 2) * inflation(p.end) * (0.8 + 0.4 * m_rnd.generateDouble())
                                 * 100) / 100;
            p.enteredBy = text(kAccountants[s % 2]);
            // Suppliers all have a 30-day cycle; those with s % 9 == 4 pay slowly.
            p.receipt = settlementDay(p.end, 30, s % 9 == 4);
            if (p.receipt.isValid())
                p.received = p.money;
            // 85% of closed periods are invoiced, with ten days' room for the invoice date drawn
            // in invoices.
            p.invoiced = m_rnd.bounded(100) < 85 && p.end.addDays(10) <= m_size.lastDay;
            m_payables << p;
        }
    }

    // What a customer's rebate owes on to the company named in its remarks.
    for (const Period &r : qAsConst(m_receivables)) {
        // Only rebates that name a company make a payable, and they stop once payableRows is
        // reached.
        if (r.discount <= 0 || r.remarks.isEmpty() || m_payables.size() >= m_size.payableRows)
            continue;
        Period p;
        p.begin = r.begin;
        p.end = r.end;
        // The supplier id is read back from the "id-name" text supplierText wrote into the
        // remarks.
        p.party = idname::code_of(r.remarks);
        p.customer = false;
        p.kind = CompanyCurrent;
        p.money = r.discount;
        p.remarks = customerText(r.party);
        p.enteredBy = text(kAuditor);
        // Six in ten are paid, 20 to 59 days after the end, and only if by the last day.
        if (m_rnd.bounded(10) < 6) {
            p.receipt = p.end.addDays(20 + m_rnd.bounded(40));
            if (p.receipt > m_size.lastDay)
                p.receipt = QDate();
            else
                p.received = p.money;
        }
        m_payables << p;
    }

    // Bonds and current accounts: with suppliers, and current accounts also
    // with customers that are not delivery customers.
    QVector<int> others;
    // Only customers outside category 0 can be parties of current accounts in the payables.
    for (int c = 1; c <= m_size.customers; ++c)
        if (m_customerCategory.value(c - 1) != 0)
            others << c;
    const int days = int(m_size.firstDay.daysTo(m_size.lastDay));
    // Fills up to payableRows; nothing is added if the goods and rebate periods already reach it.
    for (int left = m_size.payableRows - m_payables.size(); left > 0; --left) {
        Period p;
        const int pick = int(m_rnd.bounded(10));
        // Of ten draws: 0–1 bid, 2–3 performance, 4–9 current accounts.
        p.kind = pick < 2 ? Bid : pick < 4 ? Performance : Current;
        // A fifth of current accounts go to such customers; without any, all go to suppliers.
        p.customer = p.kind == Current && !others.isEmpty() && m_rnd.bounded(5) == 0;
        p.party = p.customer ? others.at(skewed(others.size(), 1.5)) : 1 + skewed(m_size.suppliers, 1.5);
        const int length = p.kind == Bid ? 30 + int(m_rnd.bounded(61))
                                         : p.kind == Performance ? 180 + int(m_rnd.bounded(186)) : 15 + int(m_rnd.bounded(46));
        p.begin = m_size.firstDay.addDays(m_rnd.bounded(qMax(1, days - length)));
        p.end = p.begin.addDays(length);
        p.money = p.kind == Current ? std::round((1000 + m_rnd.generateDouble() * 29000) * 100) / 100
                                    : 1000.0 * (p.kind == Bid ? 2 + m_rnd.bounded(19) : 5 + m_rnd.bounded(46));
        p.enteredBy = text(kAccountants[p.party % 2]);
        if (m_rnd.bounded(100) < 85) {
            // 85% are paid, from five days before the end to 64 days after it, and only if by the
            // last day.
            const QDate paid = p.end.addDays(-5 + int(m_rnd.bounded(70)));
            if (paid <= m_size.lastDay) {
                p.receipt = paid;
                p.received = p.money;
            }
        }
        m_payables << p;
    }
    std::sort(m_payables.begin(), m_payables.end(), [](const Period &a, const Period &b) {
        // The customer flag is part of the order because a customer and a supplier can share an
        // id.
        return std::tie(a.end, a.kind, a.customer, a.party, a.begin) < std::tie(b.end, b.kind, b.customer, b.party, b.begin);
    });
}

// rows is taken by value, so write clears only this copy; ids[k] receives the id of rows[k].
bool Generator::writeWithIds(const QString &table, const QStringList &columns, QVector<sql::Row> rows,
                             QVector<int> *ids, QString *error)
{
    // A fresh table numbers new rows in the order they go in; the ids are
    // read back rather than assumed.
    const int before = sql::scalar(QStringLiteral("select coalesce(max(id),0) from %1").arg(table), {}, 0).toInt();
    const int count = rows.size();
    if (!write(table, columns, rows, true, error))
        return false;
    ids->clear();
    // Every id above the old maximum, ascending, is taken as the new rows in insertion order.
    for (const sql::Row &r :
         sql::rows(QStringLiteral("select id from %1 where id>? order by id").arg(table), {before}))
        *ids << r.value(0).toInt();
    // A count that differs, for example from rows added by another writer, fails rather than
    // pairing ids wrongly.
    if (ids->size() != count) {
        if (error)
            *error = QStringLiteral("%1: %2 rows written, %3 found").arg(table).arg(count).arg(ids->size());
        return false;
    }
    return true;
}

bool Generator::ledgerKinds(QString *error)
{
    QVector<sql::Row> rows;
    for (const char *k : kLedgerKinds)
        rows << sql::Row{text(k)};
    // One row per kind, written in kLedgerKinds order.
    return write(QStringLiteral("inout_category"), {"name"}, rows, true, error);
}

bool Generator::invoices(QString *error)
{
    planLedgers();
    // One invoice per invoiced period, issued a few days after its end:
    // output invoices (销项) to customers, input invoices (进项) from
    // suppliers. Now and then one is never bound to its period.
    struct Invoice {
        QDate date;
        // Points into m_receivables or m_payables; that period's invoiceId is set after the write.
        Period *period;
        bool output;
        // False for about 3 invoices in 100, which then stay unlinked from their period.
        bool bound;
    };
    QVector<Invoice> all;
    for (Period &p : m_receivables)
        if (p.invoiced)
            all.append({p.end.addDays(m_rnd.bounded(6)), &p, true, m_rnd.bounded(100) >= 3});
    for (Period &p : m_payables)
        if (p.invoiced)
            all.append({p.end.addDays(m_rnd.bounded(11)), &p, false, m_rnd.bounded(100) >= 3});
    // The stable sort keeps receivables before payables on the same date.
    std::stable_sort(all.begin(), all.end(), [](const Invoice &a, const Invoice &b) { return a.date < b.date; });
    // Invoices dated more than 30 days before the last day get a checker.
    const QDate checkedBefore = m_size.lastDay.addDays(-30);
    QVector<sql::Row> rows;
    int issued = 10000000;
    for (const Invoice &i : qAsConst(all)) {
        const Period &p = *i.period;
        // Output numbers run consecutively from 10000001 as eight digits, in date order; input
        // numbers are random, from 10000000 to 99999998.
        const QString number = i.output ? QStringLiteral("%1").arg(++issued, 8, 10, QLatin1Char('0'))
                                        : QStringLiteral("%1").arg(10000000 + m_rnd.bounded(89999999));
        // The amount is net of any rebate.
        rows << sql::Row{i.date.toString(Qt::ISODate), number, p.money - p.discount,
                         p.customer ? customerText(p.party) : supplierText(p.party),
                         i.output ? QStringLiteral("销项") : QStringLiteral("进项"), p.enteredBy,
                         orNull(i.date < checkedBefore ? text(kAuditor) : QString())};
    }
    QVector<int> ids;
    if (!writeWithIds(QStringLiteral("invoice"), {"date", "invoice_no", "money", "company", "jin_xiao", "operator", "checker"},
                      rows, &ids, error))
        return false;
    // ids follow all's order because the rows were built in that order.
    for (int k = 0; k < all.size(); ++k)
        if (all.at(k).bound)
            all.at(k).period->invoiceId = ids.at(k);
    return true;
}

bool Generator::funds(QString *error)
{
    planLedgers();
    // The funds record of every receipt and payment bound to its period,
    // then unbound movements (advance receipts, deposits, freight, refunds)
    // up to the size asked for; numbered in date order.
    struct Record {
        // Each record becomes one row of the funds table, and period marks the ones whose id must
        // go back to a ledger period.
        QDate date;
        QString company;
        QString summary;
        double income;
        double pay;
        Period *period;
    };
    QVector<Record> all;
    for (Period &p : m_receivables)
        if (p.receipt.isValid())
            all.append({p.receipt, customerText(p.party), text(kReceiptSummaries[p.kind]), p.received, 0.0, &p});
    for (Period &p : m_payables)
        if (p.receipt.isValid())
            all.append({p.receipt, p.customer ? customerText(p.party) : supplierText(p.party),
                        text(kPaymentSummaries[p.kind]), 0.0, p.received, &p});
    const int credit = qMin(m_size.customers, m_size.creditCustomers);
    // Unbound movements fill only what is left of fundsRows after the bound ones, spread over the
    // days like the documents.
    const QVector<int> perDayCount = perDay(qMax(0, m_size.fundsRows - all.size()));
    for (int d = 0; d < perDayCount.size(); ++d) {
        const QDate day = m_size.firstDay.addDays(d);
        for (int i = 0; i < perDayCount.at(d); ++i) {
            // Of twenty draws: 0–8 advance receipts, 9–10 deposits at a quarter of the amount, 11
            // refunds at a tenth, 12–16 advance payments, 17–19 freight at a twentieth. Without
            // credit customers, draws below 17 all become advance payments.
            const int pick = int(m_rnd.bounded(20));
            // Amounts of 200 to 20200, raised by the day's inflation and rounded to cents.
            const double amount = std::round((200 + m_rnd.generateDouble() * 20000) * inflation(day) * 100) / 100;
            if (pick < 9 && credit > 0)
                all.append({day, customerText(1 + skewed(credit, 2.0)), QStringLiteral("预收货款"), amount, 0.0, nullptr});
            else if (pick < 11 && credit > 0)
                all.append({day, customerText(1 + skewed(credit, 2.0)), QStringLiteral("押金"), amount / 4, 0.0, nullptr});
            else if (pick < 12 && credit > 0)
                all.append({day, customerText(1 + skewed(credit, 2.0)), QStringLiteral("退款"), 0.0, amount / 10, nullptr});
            else if (pick < 17)
                all.append({day, supplierText(1 + skewed(m_size.suppliers, 2.0)), QStringLiteral("预付货款"), 0.0, amount,
                            nullptr});
            else
                all.append({day, supplierText(1 + skewed(m_size.suppliers, 2.0)), QStringLiteral("运费"), 0.0,
                            amount / 20, nullptr});
        }
    }
    // The stable sort keeps bound records ahead of unbound ones of the same day, since they were
    // added first.
    std::stable_sort(all.begin(), all.end(), [](const Record &a, const Record &b) { return a.date < b.date; });
    QVector<sql::Row> rows;
    rows.reserve(all.size());
    for (const Record &r : qAsConst(all))
        rows << sql::Row{r.date.toString(Qt::ISODate), r.company, r.summary, r.income, r.pay, QString()};
    QVector<int> ids;
    if (!writeWithIds(QStringLiteral("info"), {"date", "company", "summary", "income", "pay", "category"}, rows, &ids,
                      error))
        return false;
    // The ids were read back in all's order, so index k links record k to its period.
    for (int k = 0; k < all.size(); ++k)
        if (all.at(k).period)
            all.at(k).period->infoId = ids.at(k);
    return true;
}

bool Generator::receivables(QString *error)
{
    planLedgers();
    // Periods without a commission date get this fixed date instead of NULL.
    const QString unsettled = QStringLiteral("2001-01-01");
    QVector<sql::Row> rows;
    for (const Period &p : qAsConst(m_receivables))
        rows << sql::Row{p.begin.toString(Qt::ISODate), p.end.toString(Qt::ISODate), customerText(p.party), p.money,
                         p.discount, p.invoiceId, p.infoId, p.interest, orNull(p.remarks),
                         p.commission.isValid() ? p.commission.toString(Qt::ISODate) : unsettled,
                         text(kLedgerKinds[p.kind]), p.enteredBy, orNull(p.auditor)};
    // The column names are the table's own, spelling included.
    return write(QStringLiteral("receivable"),
                 {"date_begin", "date_end", "company", "money", "discount", "invoice_id", "info_id", "interest", "remarks",
                  "date_commision", "inout_category", "operator", "auditor"},
                 rows, true, error);
}

bool Generator::payables(QString *error)
{
    planLedgers();
    QVector<sql::Row> rows;
    for (const Period &p : qAsConst(m_payables))
        rows << sql::Row{p.begin.toString(Qt::ISODate), p.end.toString(Qt::ISODate),
                         p.customer ? customerText(p.party) : supplierText(p.party), p.money, p.invoiceId, p.infoId,
                         p.interest, orNull(p.remarks), text(kLedgerKinds[p.kind]), p.enteredBy, orNull(p.auditor)};
    // Payables have no discount or commission columns.
    return write(QStringLiteral("payment"),
                 {"date_begin", "date_end", "company", "money", "invoice_id", "info_id", "interest", "remarks",
                  "inout_category", "operator", "auditor"},
                 rows, true, error);
}

bool Generator::analyze(QString *error)
{
    // Runs the engine's statistics command so the query planner sees the generated row counts.
    return sql::exec(QStringLiteral("analyze"), {}, error);
}

// ---- installations -----------------------------------------------------------

BenchCompany::BenchCompany(bool postgres, const QString &dbName) : m_postgres(postgres), m_dbName(dbName)
{
    // The installation lives in a fresh temporary directory, and the working directory moves into
    // it until the destructor moves it out again.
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
        // The process id in the prefix keeps the database names of concurrent benches on one
        // server apart.
        c.prefix = QStringLiteral("bench%1_").arg(QCoreApplication::applicationPid());
    }
    // The global configuration is what the database, registration and connection calls that follow
    // read.
    db_config() = c;
    QString error;
    // On failure m_error is set and construction stops; the caller checks it before using the
    // company.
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
    // The connection registration leaves is removed before the company is opened.
    remove_connection(QStringLiteral("conn2"));
    if (!open_company(dbName, &error))
        m_error = error;
    // The full company name from the registration becomes the global company name.
    g_company_name = r.fullName;
}

BenchCompany::~BenchCompany()
{
    // Every connection is removed before the databases are dropped.
    for (const QString &name : QSqlDatabase::connectionNames())
        remove_connection(name);
    // The company and the two system databases are dropped, and no error is reported.
    for (const QString &n : {m_dbName, QStringLiteral("kovra"), QStringLiteral("sqldb")})
        Backend::configured().drop(db_config(), n, nullptr);
    // The working directory moves out of the temporary directory before it is removed with the
    // object.
    QDir::setCurrent(QDir::tempPath());
}

QString BenchCompany::engine() const
{
    return m_postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

bool open_company(const QString &dbName, QString *error)
{
    // The global name is set before opening the connection.
    g_db_name = dbName;
    open_connection(dbName);
    // The company is judged by whether the default connection opened.
    if (!QSqlDatabase::database().isOpen()) {
        if (error)
            *error = QStringLiteral("cannot open the company %1").arg(dbName);
        return false;
    }
    // A company of an earlier release brought up to date, as the login does.
    if (!databases::upgrade(QSqlDatabase::database(), databases::Kind::Company, dbName, error))
        return false;
    // The registration created this user, and its rights are read from the engine's user table.
    g_user_name = QStringLiteral("admin");
    // The rights of the user, as the login reads them.
    g_user_power = sql::scalar(QStringLiteral("select power from %1 where name=?").arg(Backend::userTable()),
                               {g_user_name}, QString())
                       .toString();
    return true;
}

// Takes a copy and sorts it; an even count gives the upper middle, so {3,1,4,2} sorts to 1,2,3,4
// and gives 3. Empty gives 0.
double median(QVector<double> ms)
{
    if (ms.isEmpty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

// The format takes exactly one %s, filled with the text.
void say(const char *format, const QString &a)
{
    std::fprintf(stdout, format, qPrintable(a));
    std::fflush(stdout);
}

bool bench_generated_company(bool postgres, const CompanySize &size, bool progress,
                             const std::function<void()> &bench)
{
    // The company lives until this function returns, so bench runs on the generated data and the
    // databases are dropped afterwards.
    BenchCompany company(postgres);
    say("\n== %s ==\n", company.engine());
    if (!company.ok()) {
        say("%s\n", company.error());
        return false;
    }
    Generator generator(size, [progress](const QString &line) {
        // Lines starting with four spaces are the per-chunk progress; they show only when progress
        // was asked for.
        if (progress || !line.startsWith(QStringLiteral("    ")))
            say("%s\n", line);
    });
    QString error;
    if (!generator.run(&error)) {
        say("generation failed: %s\n", error);
        return false;
    }
    bench();
    return true;
}

// Prints the last column of each row of the engine's plan; a failing statement prints nothing.
void explain(const QString &statement)
{
    QSqlQuery q;
    if (!q.exec(Backend::of().explainPrefix() + statement))
        return;
    while (q.next())
        say("      %s\n", q.value(q.record().count() - 1).toString());
}

bool meets_yardstick(double program, double bare)
{
    // Within 1.5 times the bare time, or, for bare times under 30 ms, within 16.7 ms of it. Bare
    // 10 and program 25 meets (25 ≤ 26.7); bare 40 and program 61 does not (61 > 60).
    return program <= 1.5 * bare || (bare < 30.0 && program <= bare + 16.7);
}

namespace {

QStringList &pathsOverYardstick()
{
    // Gathers the names of failed paths for the line printed at exit.
    static QStringList paths;
    return paths;
}

// Runs at exit and gives the run its final verdict line.
void printLastLine()
{
    const QStringList &paths = pathsOverYardstick();
    if (paths.isEmpty())
        std::fprintf(stdout, "\nevery path meets the yardstick\n");
    else
        std::fprintf(stdout, "\npaths over the yardstick (%d): %s\n", paths.size(),
                     qPrintable(paths.join(QStringLiteral("; "))));
    std::fflush(stdout);
}

} // namespace

void print_comparison(const QString &name, double program, double bare)
{
    // The exit handler is registered once, on the first comparison printed.
    static bool registered = false;
    if (!registered) {
        registered = true;
        pathsOverYardstick();  // made before the handler is registered, so it is still there when it runs
        std::atexit(printLastLine);
    }
    const bool meets = meets_yardstick(program, bare);
    std::fprintf(stdout, "  program %8.2f ms   bare %8.2f ms   ratio %5.2f %-4s  %s\n", program, bare,
                 bare > 0 ? program / bare : 0.0, meets ? "ok" : "OVER", qPrintable(name));
    std::fflush(stdout);
    if (!meets) {
        // The default connection is looked up without opening it, and its driver is added to the
        // name so failures of each engine are told apart.
        const QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
        const QString engine = db.isValid() ? db.driverName() : QString();
        pathsOverYardstick() << (engine.isEmpty() ? name : QStringLiteral("%1 [%2]").arg(name, engine));
    }
}

QString cell_text(const QAbstractItemView *grid, int row, int column)
{
    // Reads the display text of a cell through the view's model.
    return grid->model()->index(row, column).data().toString();
}

int row_count(const QAbstractItemView *grid)
{
    return grid->model()->rowCount();
}

void settle()
{
    // A paint may post another update (a header resized by its contents).
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void click(QAbstractButton *button)
{
    button->click();
    // Events triggered by the click are handled before the caller reads the result.
    settle();
}

// Reads a field of /proc/self/status: a line "VmRSS:   12345 kB" under key VmRSS gives 12345.
// Returns -1 when the file cannot be opened or the key is absent.
qint64 status_kb(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

namespace {

// Resident memory of the process, KB.
long residentKb()
{
    return long(status_kb("VmRSS"));
}

// Bytes of the heap in use (allocated and not freed), KB.
long heapInUseKb()
{
    // mallinfo2's uordblks counts the bytes the allocator has handed out and not yet taken back.
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

} // namespace

void memory_over_opens(const QString &name, const std::function<QWidget *()> &make,
                       const std::function<void(QWidget *)> &use)
{
    // The number of measured opens comes from BENCH_OPENS, default 100.
    const int opens = qEnvironmentVariableIsSet("BENCH_OPENS") ? qEnvironmentVariableIntValue("BENCH_OPENS") : 100;
    // One open: create, show, let it paint, optionally use it, close and delete it, then deliver
    // deferred deletes so objects freed with deleteLater are gone before the next measure.
    const auto open = [&] {
        std::unique_ptr<QWidget> w(make());
        w->show();
        QCoreApplication::processEvents();
        if (use) {
            use(w.get());
            QCoreApplication::processEvents();
        }
        w->close();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Five unmeasured opens first, so one-off allocations are not counted as growth.
    for (int i = 0; i < 5; ++i)
        open();
    const long before = residentKb(), heapBefore = heapInUseKb();
    for (int i = 0; i < opens; ++i)
        open();
    const long after = residentKb(), heapAfter = heapInUseKb();
    // Gains get an explicit plus sign; losses carry their minus.
    const auto change = [](long d) { return (d >= 0 ? QStringLiteral("+") : QString()) + QString::number(d); };
    say("%s", QStringLiteral("  resident %1 -> %2 KB (%3), heap in use %4 -> %5 KB (%6) over %7 opens   %8\n")
                  .arg(before)
                  .arg(after)
                  .arg(change(after - before))
                  .arg(heapBefore)
                  .arg(heapAfter)
                  .arg(change(heapAfter - heapBefore))
                  .arg(opens)
                  .arg(name));
}

void document_window_memory(const QString &name, const std::function<DocumentWindow *()> &make, const QDate &from,
                            const QDate &to)
{
    // The use sets the date range, queries the notes and loads the note with the most lines.
    memory_over_opens(name, make, [from, to](QWidget *shown) {
        auto *w = static_cast<DocumentWindow *>(shown);
        w->findChild<QDateEdit *>(QStringLiteral("dateEdit"))->setDate(from);
        w->findChild<QDateEdit *>(QStringLiteral("dateEdit_2"))->setDate(to);
        w->queryNotes();
        const QAbstractItemView *notes = w->findChild<QAbstractItemView *>(QStringLiteral("tableWidget_2"));
        const int count = w->noteColumn(DocumentWindow::NoteRole::Count);
        int biggest = 0;
        // Every row but the last is compared on its count column; the first row wins ties.
        for (int r = 0; r + 1 < row_count(notes); ++r)
            if (cell_text(notes, r, count).toInt() > cell_text(notes, biggest, count).toInt())
                biggest = r;
        w->loadNote(biggest);
    });
}

Comparison compare(const QString &name, int repeats, const std::function<void()> &program,
                   const std::function<void()> &bare, const std::function<void()> &prepare)
{
    QVector<double> p;
    QVector<double> b;
    // SQLite copies its write-ahead log back into the file once the log
    // passes a thousand pages, in whichever commit crosses the mark: a cost
    // of the pages written so far, not of the commit that pays it. Runs that
    // alternate their order hand it to the same side over and over (with a
    // mark every four commits, to three program runs of five), so the log is
    // brought back, untimed, before each side runs.
    const bool sqliteLog = db_config().driver == QLatin1String("QSQLITE");
    // Returns milliseconds, measured in nanoseconds.
    const auto timed = [sqliteLog](const std::function<void()> &fn) {
        if (sqliteLog)
            sql::exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
        QElapsedTimer t;
        t.start();
        fn();
        return t.nsecsElapsed() / 1e6;
    };
    // Alternating which side runs first keeps a warm cache or a pending cost from always favouring
    // one side.
    for (int i = 0; i < repeats; ++i) {
        // prepare runs untimed before each pair, followed by settle.
        if (prepare)
            prepare();
        settle();
        if (i % 2 == 0) {
            p << timed(program);
            b << timed(bare);
        } else {
            b << timed(bare);
            p << timed(program);
        }
    }
    Comparison c;
    c.program = median(p);
    c.bare = median(b);
    // Both medians are printed and judged against the yardstick.
    print_comparison(name, c.program, c.bare);
    return c;
}

// Reads every value of every row, so fetching is part of the time; returns the row count, or 0
// when the statement fails.
int bare_rows(const QString &statement, const QVariantList &values)
{
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(statement);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        std::fprintf(stdout, "bare statement failed: %s\n", qPrintable(q.lastError().text()));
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

void bare_exec(const QString &statement, const QVariantList &values)
{
    QSqlQuery q;
    q.prepare(statement);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        std::fprintf(stdout, "bare statement failed: %s\n", qPrintable(q.lastError().text()));
}

void bare_look(const QString &table)
{
    // The same statement TableLook uses for the table, run bare.
    bare_rows(TableLook::statement(table), {});
}

void bare_log(const QString &word)
{
    // The same log row the program writes, timestamped now.
    bare_exec(QStringLiteral("insert into operator (ip,date,user_name,operator) values (?,?,?,?)"),
              {client_address(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
               g_user_name, word});
}

void touch_table(const QString &table)
{
    // Bumps ver on the lowest id, so the table counts as changed; on an empty table nothing is
    // updated.
    sql::exec(QStringLiteral("update %1 set ver=ver+1 where id=(select min(id) from %1)").arg(table));
}

void compare_document_openings(const PartySide &side, const std::function<void()> &open,
                               const std::function<void()> &close, const QString &word)
{
    // The counts go in the comparison's name, so results can be read against the data size.
    const QString counts = QStringLiteral("%1 %2s, %3 goods")
                               .arg(sql::scalar(QStringLiteral("select count(*) from %1").arg(side.table)).toInt())
                               .arg(side.table)
                               .arg(sql::scalar(QStringLiteral("select count(*) from food_info")).toInt());
    // The window is opened once untimed, so the first comparison starts from kept lists.
    open();
    compare(QStringLiteral("open the window, first show included (%1 kept)").arg(counts), 5, open,
            [&] {
                bare_look(side.table);
                bare_look(QStringLiteral("food_info"));
                bare_log(word);
            },
            close);
    // The goods as the document windows' kept list reads them: code-name-unit texts.
    const QString goods = goods_list::statement();
    // Here each pair's preparation also changes both tables, so the program must read them again,
    // and the bare side reads the lists as well.
    compare(QStringLiteral("open the window after the %1s and goods changed elsewhere").arg(side.table), 5, open,
            [&] {
                bare_look(side.table);
                bare_rows(side.listQuery(), {});
                bare_look(QStringLiteral("food_info"));
                bare_rows(goods, {});
                bare_log(word);
            },
            [&] {
                close();
                touch_table(side.table);
                touch_table(QStringLiteral("food_info"));
            });
}

// Rebuilds the ledger window's query as plain SQL: its model's columns, its table and its filter,
// ordered by the first column and then id.
QString ledger_statement(const LedgerWindow *w)
{
    QStringList columns;
    const QSqlRecord record = w->model()->record();
    for (int c = 0; c < record.count(); ++c)
        columns << record.fieldName(c);
    return QStringLiteral("select %1 from %2%3 order by %4,id")
        .arg(columns.join(QLatin1Char(',')), w->spec().table, w->model()->where().sql(), columns.at(0));
}

RoundTrips::RoundTrips()
{
    // Round trips are counted only on PostgreSQL; elsewhere count just runs the operation.
    if (Backend::of().driverName() != QLatin1String("QPSQL"))
        return;
    // The log file that pg_ctl -l writes for the server of scripts/pg-server.sh:
    // its data folder's name with ".log" (data.log, data1.log, ...). Asked of
    // the server itself, so each of several servers is read in its own file.
    const QString dataDir = sql::scalar(QStringLiteral("select current_setting('data_directory')")).toString();
    if (!dataDir.isEmpty() && QFileInfo::exists(dataDir + QStringLiteral(".log")))
        m_log = dataDir + QStringLiteral(".log");
    else if (!qEnvironmentVariable("TOVAN_PG_DIR").isEmpty())
        m_log = qEnvironmentVariable("TOVAN_PG_DIR") + QStringLiteral("/data.log");
    // Without a readable log, counting stays off.
    if (m_log.isEmpty() || !QFileInfo(m_log).isReadable())
        return;
    // Every message the server answers is logged with its duration: a simple
    // statement, and of the extended protocol the parse (a prepare is a round
    // trip of its own) and the execute (bind and execute go together).
    m_available = sql::exec(QStringLiteral("set log_statement='none'"))
        && sql::exec(QStringLiteral("set log_min_duration_statement=0"));
}

// Returns -1 when counting is off, the log cannot be read or a marker is missing; the operation
// runs in every case.
int RoundTrips::count(const std::function<void()> &operation)
{
    if (!m_available) {
        operation();
        return -1;
    }
    // Each call uses two fresh marker texts, so earlier calls' markers in the same log are not
    // matched.
    const QString first = QStringLiteral("tovan_mark_%1").arg(++m_mark);
    const QString last = QStringLiteral("tovan_mark_%1").arg(++m_mark);
    sql::exec(QStringLiteral("select '%1'").arg(first));
    operation();
    sql::exec(QStringLiteral("select '%1'").arg(last));
    QThread::msleep(200);  // the server writes its log as it goes
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = log.readAll().split('\n');
    int from = -1, to = -1;
    // The last line holding each marker is kept, so the bounds come from this call.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains("'" + first.toLatin1() + "'"))
            from = i;
        else if (lines.at(i).contains("'" + last.toLatin1() + "'"))
            to = i;
    }
    if (from < 0 || to < from)
        return -1;
    // Counts duration lines for statement, parse and execute messages, as the constructor set the
    // server to log them.
    static const QRegularExpression message(QStringLiteral("LOG:  duration: [0-9.]+ ms  (statement|parse|execute)\\b"));
    int n = 0;
    // Only lines strictly between the markers count, so the marker statements themselves are left
    // out.
    for (int i = from + 1; i < to; ++i)
        if (message.match(QString::fromUtf8(lines.at(i))).hasMatch())
            ++n;
    return n;
}

} // namespace benchdata
