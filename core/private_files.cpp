/*
 * Grants the owner read and write access only, then reads the permissions back to confirm them,
 * because setPermissions can succeed on a file system that keeps none of the change.
 */
#include "core/private_files.h"

#include <QFile>
#include <QFileInfo>

bool restrict_to_owner(const QString &path, QString *why)
{
    QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // A folder also gets the owner execute bit, without which its contents could not be entered.
    if (QFileInfo(path).isDir())
        owner |= QFile::ExeOwner;
    QFile file(path);
    const bool changed = file.setPermissions(owner);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Read back: some file systems take the change and keep nothing of it.
    if (changed && !(QFileInfo(path).permissions() & others))
        return true;
    if (why)
        *why = changed ? QStringLiteral("这个文件系统不按用户区分权限") : file.errorString();
    return false;
}
