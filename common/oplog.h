#pragma once
// The operation log: one row in table `operator` each time a logged window opens.
#include <QString>

// Writes (client address, now, g_user_name, word); failures are ignored.
void log_operation(const QString &word);
// The client address written into every row: this machine's host name.
QString client_address();
