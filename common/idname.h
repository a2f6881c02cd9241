#pragma once
// Master records shown as "id-name" texts (goods: "id-name-unit").
#include <QDate>
#include <QString>
#include <QStringList>

namespace idname {

// SQL expression of the text: cast(id as text) || '-' || name [|| '-' || unit].
QString sql(const QString &idColumn, const QString &nameColumn, const QString &unitColumn = QString());

// The code of such a text: the part before the first "-" as a base-10 whole
// number, 0 when it is not one.
int code_of(const QString &text);

// The "-"-separated parts of a text; `count` of them are required, fewer give
// an empty list (not a valid choice).
QStringList parts(const QString &text, int count);

} // namespace idname

// The date the document and report windows start at: today plus g_day_add days.
QDate default_work_date();
