/*
 * Checks whether the logged-in user's comma-joined rights list holds a given right, and through
 * require_power also warns the user when it does not.
 */
#include "common/rights.h"

#include "process/process.h"
#include "process/dialogs.h"

#include <QStringList>

bool has_power(const QString &right)
{
    // An empty right is refused here, because splitting keeps empty pieces and one of them could
    // otherwise match it.
    if (g_user_power.isEmpty() || right.isEmpty())
        return false;
    return g_user_power.split(QLatin1Char(','), Qt::KeepEmptyParts).contains(right, Qt::CaseSensitive);
}

bool require_power(QWidget *parent, const QString &right)
{
    if (has_power(right))
        return true;
    dlg::warning(parent, QStringLiteral("权限提示"), QStringLiteral("无此权限"));
    return false;
}
