#pragma once
// The files that hold the company's data or the server's password
// (system.ini, database.ini, the SQLite data folder and its databases) are
// the owner's only, set at every start (docs/sqlite.md).
#include <QString>

// Takes every right of group and others to the file or folder `path`
// away, leaving the owner's rights as they are (none is given: a folder or
// file its owner made read-only stays so): true when its permissions say so
// afterwards; false where they cannot be changed (a file of another user, a
// file system without owners), `why` saying why.
bool restrict_to_owner(const QString &path, QString *why = nullptr);
