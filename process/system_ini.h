#pragma once
// system.ini in the working directory: the company chosen at the last login
// (or registered last), one name without a line end, in the locale's
// encoding. Readable by its owner only; written whole or not at all.
#include <QString>

// Replaces the file's contents with `companyName`: false when it cannot be
// written (the file then stays as it was), `why` saying why, naming the file.
bool write_system_ini(const QString &companyName, QString *why = nullptr);
