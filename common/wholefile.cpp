/*
 * Shows the warning for a file that could not be written, with its path in the platform's native
 * separators.
 */
#include "common/wholefile.h"

#include "process/dialogs.h"

#include <QDir>

void warn_not_written(QWidget *parent, const QString &title, const QString &path, const QString &error)
{
    dlg::warning(parent, title,
                 QStringLiteral("无法写入文件：%1\n原因：%2\n文件未写入，原有的同名文件保持不变！")
                     .arg(QDir::toNativeSeparators(path), error));
}
