#pragma once
// Every file the program writes (system.ini, the record of unknown saves and
// its set-aside file, exports, PDF files printed in place of a printer) is
// written whole or not at all: a new copy beside it, which takes its place
// only once every byte of it reached the disk. A write that fails part-way
// (a full disk, a file-size limit) leaves an earlier file as it was and no
// copy behind.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Writes `path` through `write`, which gets the open copy and returns false
// to give up. With `ownerOnly` the copy is readable by its owner only before
// its first byte. False when the file was not written, `why` (when given)
// saying why in the clerk's words; empty when `write` gave up without a
// failed write.
bool write_whole_file(const QString &path, const std::function<bool(QIODevice *)> &write, QString *why = nullptr,
                      bool ownerOnly = false);
bool write_whole_file(const QString &path, const QByteArray &bytes, QString *why = nullptr, bool ownerOnly = false);

// Why a file could not be made or written, for the system's error number
// `error`, in the clerk's words: a file past the size limit is a disk that
// takes no more, as a full one.
QString file_failure(int error);
