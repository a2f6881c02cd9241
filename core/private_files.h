#pragma once
// The files that hold the company's data or the server's password:
// system.ini, database.ini, the SQLite data folder and its databases. Each
// is readable and writable by its owner only (the program sets this at
// every start, also for files an earlier release or a text editor made).
#include <QString>

// Makes the file or folder `path` readable and writable by its owner only
// (a folder also enterable): true when its permissions say so afterwards;
// false where they cannot be changed (a file of another user, a file system
// without owners), `why` saying why.
bool restrict_to_owner(const QString &path, QString *why = nullptr);
