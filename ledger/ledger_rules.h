#pragma once
// The plain rules of the ledgers: ledger kinds, periods, date cells, the
// amount field and interest for late receipt or payment. Windows and tests
// call them alike.
#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

class QObject;
class QValidator;

namespace ledger {

// The kind words a ledger window is made for.
QStringList kind_words();
// Position of a kind word among the rows of inout_category in id order
// (货款 0, 投标 1, 履约 2, 往来 3); -1 for any other word.
int kind_position(const QString &word);
// The name of the inout_category row at `position` (id order); empty when
// the table holds fewer rows.
QString kind_name(int position);

// Dates as the ledgers store them.
QString date_text(const QDate &date);
// A date cell, read as the ledger import reads its dates (dates::read:
// "2024-3-5" reads as 2024-03-05, a year has four digits). Anything else gives
// an invalid date.
QDate read_date_cell(const QString &text);

// Whether a new period [begin, end] meets a stored one [from, to]: either of
// its ends lies within it, both bounds included.
bool periods_overlap(const QDate &begin, const QDate &end, const QDate &from, const QDate &to);

// Days from the end of a period to the receipt (or payment); negative when the
// receipt came first, 0 when either date is missing.
int days_late(const QDate &end, const QDate &receipt);
// The daily rate after `days` days: 0 below 30, 0.00017 to 44, 0.0002 to 59, 0.00027 from 60.
double daily_rate(int days);
// Interest on `amount` after `days` days: amount × rate × days (the rate
// applies to every day), kept as computed.
double late_interest(double amount, int days);
// The kind spared interest.
QString goods_payment_kind();

// The amount field of the entry forms: an optional minus, 0 or up to nine
// digits without a leading zero, up to four decimals; or empty (or a tab).
QValidator *amount_validator(QObject *parent);

// The whole number a search text asks for in an amount query: the part
// before the first "." read as a number; 0 when it is none.
qint64 whole_amount(const QString &text);

// The dates of funds records by id (one statement per 500 ids).
QHash<int, QDate> funds_dates(const QVector<int> &ids);

} // namespace ledger
