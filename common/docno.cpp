/*
 * Builds document numbers from a prefix, the date as yyyyMMdd, the party code and a sequence
 * number, each part after the date joined by "-". The next sequence comes from the numbers already
 * stored for the same party on the same date. The table and column names come from a DocNumbering
 * spec. The query matches the party by idname's numeric code, while the number itself embeds the
 * party text before its first "-".
 */
#include "common/docno.h"

#include "common/idname.h"
#include "core/sqlutil.h"

#include <algorithm>

QString party_code_text(const QString &partyText)
{
    return partyText.trimmed().section(QLatin1Char('-'), 0, 0);
}

QString document_no(const QString &prefix, const QDate &date, const QString &partyCode, int sequence)
{
    return prefix + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + partyCode + QLatin1Char('-')
           + QString::number(sequence);
}

// Reads the third "-"-separated part, so for a number whose last two parts are 12 and 3 it reads
// 3. A missing or non-numeric part counts as 0, and an empty list gives 0.
int highest_sequence(const QStringList &numbers)
{
    int highest = 0;
    for (const QString &n : numbers)
        highest = std::max(highest, n.section(QLatin1Char('-'), 2, 2).toInt());
    return highest;
}

static QStringList storedNumbers(const DocNumbering &spec, const QString &partyText, const QDate &date,
                                 const QSqlDatabase &db)
{
    // The date is bound as ISO text to match the stored "yyyy-MM-dd" form. "group by" collapses
    // numbers shared by several rows.
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select %1 from %2 where date=? and %3=? group by %1").arg(spec.noColumn, spec.table, spec.partyColumn),
        {date.toString(Qt::ISODate), idname::code_of(partyText.trimmed())}, db);
    QStringList numbers;
    for (const sql::Row &r : rows)
        numbers << r.value(0).toString();
    return numbers;
}

QString make_document_no(const DocNumbering &spec, const QString &partyText, const QDate &date, const QSqlDatabase &db)
{
    const int next = highest_sequence(storedNumbers(spec, partyText, date, db)) + 1;
    return document_no(spec.prefix, date, party_code_text(partyText), next);
}

bool document_no_taken(const DocNumbering &spec, const QString &number, const QSqlDatabase &db)
{
    // The table is searched without a date or party filter, so this is true for a number that any
    // row holds.
    return sql::scalar(QStringLiteral("select count(*) from %1 where %2=?").arg(spec.table, spec.noColumn), {number}, 0, db)
               .toInt() > 0;
}

QString next_free_document_no(const DocNumbering &spec, const QString &partyText, const QDate &date,
                              const QSqlDatabase &db)
{
    // Unlike make_document_no, this raises the sequence until the whole table has no row with that
    // number.
    int sequence = highest_sequence(storedNumbers(spec, partyText, date, db)) + 1;
    QString number = document_no(spec.prefix, date, party_code_text(partyText), sequence);
    while (document_no_taken(spec, number, db))
        number = document_no(spec.prefix, date, party_code_text(partyText), ++sequence);
    return number;
}
