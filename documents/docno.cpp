/*
 * Makes and checks document numbers built as prefix, yyyyMMdd, "-", party code, "-", sequence.
 * storedNumbers reads the party's distinct numbers for the date in one query; make_document_no
 * takes one past their highest sequence, and next_free_document_no counts upward until
 * document_no_taken finds no stored line with that number. A failed read gives an empty string or
 * nullopt, never a number.
 */
#include "documents/docno.h"

#include "common/idname.h"
#include "sql/sql.h"

#include <algorithm>

QString party_code_text(const QString &partyText)
{
    // Keeps the trimmed text before the first '-', e.g. "12-Acme" gives "12"; text without a '-'
    // comes back whole.
    return partyText.trimmed().section(QLatin1Char('-'), 0, 0);
}

QString document_no(const QString &prefix, const QDate &date, const QString &partyCode, int sequence)
{
    // E.g. party code "12" and sequence 3 end the number with "-12-3".
    return prefix + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + partyCode + QLatin1Char('-')
           + QString::number(sequence);
}

int highest_sequence(const QStringList &numbers)
{
    int highest = 0;
    // Piece 2 is the sequence; a number lacking it or holding no digits reads as 0 and so never
    // raises the result.
    for (const QString &n : numbers)
        highest = std::max(highest, n.section(QLatin1Char('-'), 2, 2).toInt());
    return highest;
}

// The numbers of the party's stored documents of `date`; false when they
// cannot be read.
static bool storedNumbers(const PartySide &side, const QString &partyText, const QDate &date,
                          const QSqlDatabase &db, QStringList *numbers, QString *error)
{
    QString failed;
    // The party is matched by its code from idname::code_of, the date as ISO text; grouping lists
    // each number once.
    const QVector<sql::Row> rows = sql::rows(
        QStringLiteral("select %1 from %2 where date=? and %3=? group by %1")
            .arg(side.numberColumn, side.documentTable, side.idColumn),
        {date.toString(Qt::ISODate), idname::code_of(partyText.trimmed())}, db, &failed);
    if (!failed.isEmpty()) {
        if (error)
            *error = failed;
        return false;
    }
    for (const sql::Row &r : rows)
        *numbers << r.value(0).toString();
    return true;
}

QString make_document_no(const PartySide &side, const QString &partyText, const QDate &date, const QSqlDatabase &db,
                         QString *error)
{
    QStringList numbers;
    if (!storedNumbers(side, partyText, date, db, &numbers, error))
        return QString();
    // Gaps are not reused: stored sequences 1 and 3 give 4.
    return document_no(side.numberPrefix, date, party_code_text(partyText), highest_sequence(numbers) + 1);
}

std::optional<bool> document_no_taken(const PartySide &side, const QString &number, const QSqlDatabase &db,
                                      QString *error)
{
    const std::optional<QVariant> count =
        sql::value(QStringLiteral("select count(*) from %1 where %2=?").arg(side.documentTable, side.numberColumn),
                   {number}, error, db);
    if (!count)
        return std::nullopt;
    return count->toInt() > 0;
}

QString next_free_document_no(const PartySide &side, const QString &partyText, const QDate &date,
                              const QSqlDatabase &db, QString *error)
{
    QStringList numbers;
    if (!storedNumbers(side, partyText, date, db, &numbers, error))
        return QString();
    // Each candidate costs one count query; the loop ends only on a free number or a failed read.
    int sequence = highest_sequence(numbers) + 1;
    for (;;) {
        const QString number = document_no(side.numberPrefix, date, party_code_text(partyText), sequence++);
        const std::optional<bool> taken = document_no_taken(side, number, db, error);
        if (!taken)
            return QString();
        if (!*taken)
            return number;
    }
}
