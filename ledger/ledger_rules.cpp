/*
 * Holds the ledger rules: the kind words and their category names, date text, period overlap,
 * tiered late interest, the amount validator and whole-amount reading, and batched lookup of dates
 * in the info table.
 */
#include "ledger/ledger_rules.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "sql/sql.h"

#include <QRegularExpressionValidator>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace ledger {

QStringList kind_words()
{
    return {QStringLiteral("货款"), QStringLiteral("投标"), QStringLiteral("履约"), QStringLiteral("往来")};
}

int kind_position(const QString &word)
{
    return kind_words().indexOf(word);
}

QString kind_name(int position)
{
    // The position picks the category at that offset ordered by id (position 2: the third row); a
    // negative one returns empty without a query.
    if (position < 0)
        return QString();
    // (A name that cannot be read is empty; the window that asked says so.)
    return sql::value(QStringLiteral("select name from inout_category order by id limit 1 offset ?"), {position}, nullptr)
        .value_or(QVariant())
        .toString();
}

QString date_text(const QDate &date)
{
    return dates::text(date);
}

QDate read_date_cell(const QString &text)
{
    return dates::read(text);
}

bool periods_overlap(const QDate &begin, const QDate &end, const QDate &from, const QDate &to)
{
    // Without both bounds nothing matches; otherwise the begin or the end must fall inside
    // from..to, inclusive.
    if (!from.isValid() || !to.isValid())
        return false;
    const auto inside = [&](const QDate &d) { return d.isValid() && from <= d && d <= to; };
    return inside(begin) || inside(end);
}

int days_late(const QDate &end, const QDate &receipt)
{
    if (!end.isValid() || !receipt.isValid())
        return 0;
    return static_cast<int>(end.daysTo(receipt));
}

double daily_rate(int days)
{
    // Tiers are checked from the longest, so 50 days gets 0.0002; under 30 days, or a negative
    // count, gets none.
    if (days >= 60)
        return 0.00027;
    if (days >= 45)
        return 0.0002;
    if (days >= 30)
        return 0.00017;
    return 0.0;
}

double late_interest(double amount, int days)
{
    const double rate = daily_rate(days);
    // The rate applies to every day: 10000 at 45 days gives 10000 × 0.0002 × 45 = 90.
    return rate == 0.0 ? 0.0 : amount * rate * days;
}

QString goods_payment_kind()
{
    return QStringLiteral("货款");
}

QValidator *amount_validator(QObject *parent)
{
    // The validator matches the whole text (no ^ and $: PCRE's $ would let a
    // final line feed through); \d is any decimal digit, full-width ones too.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(-?[0]|-?[1-9][0-9]{0,8})(?:\\.\\d{1,4})?|\\t?"),
                           QRegularExpression::UseUnicodePropertiesOption),
        parent);
}

qint64 whole_amount(const QString &text)
{
    // Only the text before the first dot is read, so "12.99" gives 12; unreadable text gives 0.
    const QString whole = text.section(QLatin1Char('.'), 0, 0);
    double v = 0;
    if (!read_number(whole, &v))
        return 0;
    return static_cast<qint64>(std::trunc(v));
}

QHash<int, QDate> funds_dates(const QVector<int> &ids)
{
    QHash<int, QDate> out;
    QVariantList wanted;
    for (int id : QSet<int>(ids.begin(), ids.end()))
        if (id > 0)
            wanted << id;
    // 1200 distinct ids make three queries: 500, 500 and 200.
    const int batch = 500;
    for (int start = 0; start < wanted.size(); start += batch) {
        const QVariantList part = wanted.mid(start, batch);
        for (const sql::Row &r :
             sql::rows(QStringLiteral("select id,date from info where id in %1").arg(sql::placeholders(part.size())),
                       part))
            out.insert(r.value(0).toInt(), read_date_cell(r.value(1).toString().left(10)));
    }
    return out;
}

} // namespace ledger
