#pragma once
// Dates as the books keep them: text "yyyy-MM-dd" on both backends. One
// reader serves every place a user or a file hands the program a date as
// text (ledger cells, ledger imports).
#include <QDate>
#include <QString>

namespace dates {

// A typed or imported date: the text before the first blank (a time part is
// dropped), year, month and day separated by "-" (or all by "/"), a year of
// four digits, month and day of one or two. Anything else, or a day the
// calendar does not have, gives an invalid date.
QDate read(const QString &text);

// A date as stored: "yyyy-MM-dd".
QString text(const QDate &date);

} // namespace dates
