#pragma once
// The operation log: one row in table `operator` each time a logged window opens.
#include <QString>

// Writes (client address, now, g_user_name, word) with the rows kept before
// it; false when the row could not be written (`error` says why; a window
// opened from the menus that fails to log is not shown, see open_entry).
// While another workstation holds the write lock (a long save) the row is
// not waited for: it is kept, true is returned at once, and it is written
// with the next one (or by write_kept_operations).
bool log_operation(const QString &word, QString *error = nullptr);
// Writes the rows still kept for the company's database, waiting on another
// workstation's lock as a save does (when the main window goes); false when
// they could not be written.
bool write_kept_operations(QString *error = nullptr);
// The client address written into every row: this machine's host name.
QString client_address();
