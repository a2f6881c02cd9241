#include "process/private_files.h"

#include <QFile>
#include <QFileInfo>

bool restrict_to_owner(const QString &path, QString *why)
{
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions before = QFileInfo(path).permissions();
    if (!(before & others))
        return true;
    // (The owner's bits alone: those "of the user" tell what this process
    // may do, which is not the owner's to be given.)
    QFile file(path);
    const bool changed = file.setPermissions(before & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Read back: some file systems take the change and keep nothing of it.
    if (changed && !(QFileInfo(path).permissions() & others))
        return true;
    if (why)
        *why = changed ? QStringLiteral("这个文件系统不按用户区分权限") : file.errorString();
    return false;
}
