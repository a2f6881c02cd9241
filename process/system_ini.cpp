/*
 * Writes system.ini, a relative name resolved against the working directory, in the locale's
 * encoding, whole and owner-only; a failure message names its absolute native path and the cause.
 */
#include "process/system_ini.h"

#include "process/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

namespace {
const QString kName = QStringLiteral("system.ini");
}

bool write_system_ini(const QString &companyName, QString *why)
{
    QString cause;
    if (write_whole_file(kName, QTextCodec::codecForLocale()->fromUnicode(companyName), &cause, true))
        return true;
    if (why)
        *why = QStringLiteral("无法写入文件“%1”：%2")
                   .arg(QDir::toNativeSeparators(QFileInfo(kName).absoluteFilePath()), cause);
    return false;
}
