#include "common/wholefile.h"

#include "core/dialogs.h"

#include <QDir>
#include <QSaveFile>

bool write_whole_file(const QString &path, const std::function<bool(QIODevice *)> &write, QString *error)
{
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
    } else if (!write(&file)) {
        // The temporary file goes with `file`.
        if (file.error() != QFileDevice::NoError)
            why = file.errorString();
    } else if (!file.flush()) {
        // What still sat in the file's buffer did not all reach the disk: a
        // commit would keep the part that did (Qt checks only the writes
        // that went past the buffer).
        why = file.errorString();
        if (why.isEmpty())
            why = QStringLiteral("写入失败");
    } else if (!file.commit()) {
        why = file.errorString();
        if (why.isEmpty())
            why = QStringLiteral("写入失败");
    } else {
        return true;
    }
    if (error)
        *error = why;
    return false;
}

void warn_not_written(QWidget *parent, const QString &title, const QString &path, const QString &error)
{
    dlg::warning(parent, title,
                 QStringLiteral("无法写入文件：%1\n原因：%2\n文件未写入，原有的同名文件保持不变！")
                     .arg(QDir::toNativeSeparators(path), error));
}
