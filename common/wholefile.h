#pragma once
// Files the program writes for the user (exports, PDF files printed in place
// of a printer) are written whole or not at all: into a temporary file beside
// the chosen one, which takes its place only once every byte is written.
#include <QString>

#include <functional>

class QIODevice;
class QWidget;

// Writes `path` through `write`, which gets the open temporary file and
// returns false to give up. The file at `path` is replaced only when `write`
// went through and every byte reached the disk; otherwise an earlier file
// stays as it was, the temporary file is removed, and `error` (when given)
// says why (empty when `write` gave up without a write error).
bool write_whole_file(const QString &path, const std::function<bool(QIODevice *)> &write, QString *error = nullptr);

// The warning of a file that could not be written: its path, why, and that
// an earlier file of that name is unchanged.
void warn_not_written(QWidget *parent, const QString &title, const QString &path, const QString &error);
