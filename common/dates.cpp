/*
 * Parses date text typed by a user or read from a file into a QDate, checking each part as plain
 * ASCII digits, and writes dates back in stored form.
 */
#include "common/dates.h"

#include <QStringList>

namespace dates {

namespace {

// A whole number of `min` to `max` ASCII digits; -1 otherwise.
int digits(const QString &part, int min, int max)
{
    // An empty part fails here: its size 0 is below any `min` of 1 or more.
    if (part.size() < min || part.size() > max)
        return -1;
    int n = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

} // namespace

QDate read(const QString &text)
{
    const QString date = text.trimmed().section(QLatin1Char(' '), 0, 0);
    // A mixed text such as "yyyy/MM-dd" is split on "/" into two parts, so the count check below
    // refuses it.
    const QChar separator = date.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('-');
    const QStringList parts = date.split(separator);
    if (parts.size() != 3)
        return QDate();
    const int year = digits(parts.at(0), 4, 4);
    const int month = digits(parts.at(1), 1, 2);
    const int day = digits(parts.at(2), 1, 2);
    if (year < 0 || month < 0 || day < 0)
        return QDate();
    // QDate refuses a day the calendar lacks, so month 2 with day 30 gives an invalid date.
    return QDate(year, month, day);
}

QString text(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace dates
