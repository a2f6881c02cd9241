#include "process/whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {

// The new copy, which keeps the system's reason for its first write that
// fell short (Qt tells neither that a write the disk cut short is short,
// nor why).
class Copy : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    int failed = 0;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        errno = 0;
        const qint64 written = QSaveFile::writeData(data, len);
        if (written != len && !failed)
            failed = errno ? errno : EIO;
        return written;
    }
};

} // namespace

bool write_whole_file(const QString &path, const std::function<bool(QIODevice *)> &write, QString *why, bool ownerOnly)
{
    Copy copy(path);
    // Unbuffered: every write reaches the copy as it is made, so one the disk
    // cuts short is seen there (a buffer would hide it, and its commit keep
    // the part that was written).
    errno = 0;
    bool written = copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!written)
        copy.failed = errno;
    else if (ownerOnly)
        written = copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const bool gaveUp = written && !write(&copy);
    written = written && !gaveUp && !copy.failed && copy.commit();
    if (written)
        return true;
    // (The copy goes with `copy`.)
    if (why)
        *why = copy.failed ? file_failure(copy.failed)
            : copy.error() != QFileDevice::NoError ? copy.errorString()
            : gaveUp ? QString()
                     : QStringLiteral("写入失败");
    return false;
}

bool write_whole_file(const QString &path, const QByteArray &bytes, QString *why, bool ownerOnly)
{
    return write_whole_file(path, [&bytes](QIODevice *file) { return file->write(bytes) == bytes.size(); }, why,
                            ownerOnly);
}

QString file_failure(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘空间已满");
    case EFBIG:
        return QStringLiteral("磁盘空间已满（文件超出了这台电脑允许的大小）");
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有在文件夹中写入文件的权限");
    case EROFS:
        return QStringLiteral("文件夹所在的磁盘是只读的");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
