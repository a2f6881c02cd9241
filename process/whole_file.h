#pragma once
// Every file the program writes is written whole or not at all
// (docs/sqlite.md): a new copy beside it takes its place only once every
// byte of it reached the disk, and a write that fails part-way leaves no copy.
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
