#pragma once
// system.ini in the working directory: the company chosen at the last login
// (or registered last), one name without a line end, in the locale's
// encoding. Readable by its owner only.
#include <QString>

// Replaces the file's contents with `companyName`; false when it cannot be written.
bool write_system_ini(const QString &companyName);
