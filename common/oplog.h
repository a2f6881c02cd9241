#pragma once
// The operation log: one row in table `operator` each time a logged window opens.
#include <QString>

// Writes (client address, now, g_user_name, word); false when the row could
// not be written (`error` says why; a window opened from the menus that
// fails to log is not shown, see open_entry).
bool log_operation(const QString &word, QString *error = nullptr);
// The client address written into every row: this machine's host name.
QString client_address();
