#include "core/system_ini.h"

#include "core/private_files.h"

#include <QFile>
#include <QTextStream>

bool write_system_ini(const QString &companyName)
{
    QFile file(QStringLiteral("system.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    // Before anything is written: an older file may have been readable by all.
    restrict_to_owner(file.fileName());
    QTextStream out(&file);
    out << companyName;
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}
