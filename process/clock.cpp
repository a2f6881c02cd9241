/*
 * Returns the fixed moment while a valid one is set, otherwise the system's current local time.
 */
#include "process/clock.h"

namespace clock_seam {

static QDateTime g_fixed;

QDateTime now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void set_fixed(const QDateTime &moment)
{
    g_fixed = moment;
}

} // namespace clock_seam
