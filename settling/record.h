#pragma once
// The record of saves whose outcome the network hid, kept on the
// workstation so that it outlives the program: `unsettled.json` beside
// system.ini, changed under a lock file and written whole; a file that
// cannot be read is never overwritten (docs/unknown-saves.md, the record).
// (The settling itself is in settling.cpp.)
#include <QString>
#include <QStringList>
#include <QVector>

namespace sql {
namespace kept {

// One save as the file keeps it.
struct Entry {
    QString database;    // the database it was made on, by name
    // Its mark in that database, and when it was made (Backend::Trace).
    // Empty in an entry of an earlier release, which may name the
    // database's identity instead.
    QString mark;
    QString made;
    QString identity;
    QString company;
    QString user;        // who made it
    QString what;        // the words that name it
    QString likeness;
    qint64 id = 0;       // its transaction
    qint64 pid = 0;      // the server process it began in
    QString maker;       // the copy of the program that made it (this_program())
};

// unsettled.json beside system.ini, and the file beside it where saves whose
// outcome can never be known are set aside.
QString file();
QString set_aside_file();

// This running copy of the program, as an entry names its maker.
QString this_program();
// Whether the copy `maker` still runs: on this computer, whether that very
// process lives; a copy on another computer is taken to run (its entries
// are its own). An entry without a maker (an earlier release) has none.
bool running(const QString &maker);

// How long a change waits for another copy of the program to let go of the
// file (a change takes it a few milliseconds): 2 s, or not at all (a change
// tried again in the background).
enum class Wait { AWhile, No };

// Adds `e` (or replaces the entry of its transaction); false, `why` saying
// why, when the file cannot take it now (its lock held by another copy,
// a file this program may not use, a disk that refuses it).
bool add(const Entry &e, QString *why, Wait wait = Wait::AWhile);
// Removes the entry of transaction `id` on `database`.
bool remove(const QString &database, qint64 id, QString *why, Wait wait = Wait::AWhile);
// The entries of `database` that are this copy's to settle: made by it, or
// by a copy that has ended since (those become this copy's, in the file
// too, so that no third copy takes them as well).
QVector<Entry> take_over(const QString &database);
// Moves `e` out of the file into the set-aside file, with `reason`.
bool set_aside(const Entry &e, const QString &reason, QString *why);

// What has to be said of the files themselves since the last call (one
// found damaged and set aside, one this program may not use), each once.
QStringList take_notices();

} // namespace kept
} // namespace sql
