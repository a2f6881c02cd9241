#pragma once
// The files that hold the company's data or the server's password:
// system.ini, database.ini, the SQLite data folder and its databases. Each
// is readable and writable by its owner only (the program sets this at
// every start, also for files an earlier release or a text editor made).
#include <QString>

// Takes every right of group and others to the file or folder `path`
// away, leaving the owner's rights as they are (none is given: a folder or
// file its owner made read-only stays so): true when its permissions say so
// afterwards; false where they cannot be changed (a file of another user, a
// file system without owners), `why` saying why.
bool restrict_to_owner(const QString &path, QString *why = nullptr);
