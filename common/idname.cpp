/*
 * Builds "id-name" texts in SQL using the backend's text cast and concatenation, and takes such
 * texts apart again by their "-" separators.
 */
#include "common/idname.h"

#include "process/process.h"
#include "process/clock.h"
#include "sql/backend.h"

namespace idname {

QString sql(const QString &idColumn, const QString &nameColumn, const QString &unitColumn)
{
    QStringList p{Backend::of().textCast(idColumn), QStringLiteral("'-'"), nameColumn};
    if (!unitColumn.isEmpty())
        p << QStringLiteral("'-'") << unitColumn;
    return Backend::concat(p);
}

int code_of(const QString &text)
{
    bool ok = false;
    const int dash = text.indexOf(QLatin1Char('-'));
    // Blanks around the code are ignored, so " 12 -rice" gives 12, while "abc" gives 0.
    const int code = (dash < 0 ? QStringRef(&text) : text.leftRef(dash)).trimmed().toInt(&ok, 10);
    return ok ? code : 0;
}

QStringList parts(const QString &text, int count)
{
    const QStringList p = text.split(QLatin1Char('-'));
    if (p.size() < count)
        return {};
    return p;
}

} // namespace idname

QDate default_work_date()
{
    // g_day_add shifts the starting day away from the clock seam's today.
    return clock_seam::today().addDays(g_day_add);
}
