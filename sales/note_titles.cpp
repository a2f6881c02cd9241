/*
 * Looks up delivery-note titles in sell_title for many customer/sequence pairs at once. It queries
 * by customer in batches and keeps only the pairs asked for. It also reads sequence numbers out of
 * note numbers and appends a title to a customer text.
 */
#include "sales/note_titles.h"

#include <QSet>

#include <algorithm>

namespace note_titles {

namespace {
constexpr int kBatch = 500;  // customers per statement
}

int sequence_of(const QString &number)
{
    bool ok = false;
    // For example "A-B-12" gives 12, and "A-B-12-3" also gives 12. "A-B" and "A-B-x" give 0, since
    // toInt fails on an empty or non-numeric part.
    const int sequence = number.section(QLatin1Char('-'), 2, 2).trimmed().toInt(&ok, 10);
    return ok ? sequence : 0;
}

QHash<Key, QString> find(const QVector<Key> &keys, QString *error)
{
    QHash<Key, QString> titles;
    QSet<Key> wanted;
    QSet<int> seen;
    QVector<int> customers;
    for (const Key &k : keys) {
        wanted.insert(k);
        if (!seen.contains(k.first)) {
            seen.insert(k.first);
            customers << k.first;
        }
    }
    std::sort(customers.begin(), customers.end());
    // The titles of the customers listed, lowest id first: the first title
    // met for a pair is the one it shows.
    for (int from = 0; from < customers.size(); from += kBatch) {
        // With 1200 distinct customers the batches hold 500, 500 and 200 codes.
        const int n = std::min(kBatch, int(customers.size()) - from);
        QVariantList values;
        for (int i = 0; i < n; ++i)
            values << customers.at(from + i);
        QString failed;
        const QVector<sql::Row> rows =
            sql::rows(QStringLiteral("select customer_id,order_id,title from sell_title where customer_id in %1 "
                                     "order by id")
                          .arg(sql::placeholders(n)),
                      values, sql::connection(), &failed);
        // A failure in any batch discards the titles found in earlier batches.
        if (!failed.isEmpty()) {
            if (error)
                *error = failed;
            return {};
        }
        // A per-batch set is enough because each customer, and so each pair, falls into exactly
        // one batch.
        QSet<Key> met;
        for (const sql::Row &r : rows) {
            const Key k(r.value(0).toInt(), r.value(1).toInt());
            // Null ids are skipped because toInt would read them as 0, and they could then match a
            // key with sequence 0.
            if (r.value(0).isNull() || r.value(1).isNull() || met.contains(k))
                continue;
            // A pair is marked as met even when its title is empty, so a later non-empty row for
            // that pair is not used.
            met.insert(k);
            const QString title = r.value(2).toString();
            if (wanted.contains(k) && !title.isEmpty())
                titles.insert(k, title);
        }
    }
    return titles;
}

QString with_title(const QString &customerText, const QString &title)
{
    return title.isEmpty() ? customerText : customerText + QLatin1Char('(') + title + QLatin1Char(')');
}

} // namespace note_titles
