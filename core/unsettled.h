#pragma once
// The saves whose outcome the network hid, as the transactions of
// settling.cpp hand them over (what the windows use of them is in settling.h).
#include "core/backend.h"
#include "core/settling.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace sql {
namespace unsettled {

// How a commit whose answer was lost ended, asked from a session of its own
// (made for the question alone, with `db`'s settings), by what its
// transaction left (`save`: its mark, its id and server process). Nothing
// while the server cannot tell, `why` saying why. On the GUI thread it is
// waited for as the action waits (a second at most once the clerk stopped
// the action).
std::optional<bool> ask(const QSqlDatabase &db, const Backend::Trace &save, QString *why);

// Before a transaction of `asker` (the window saving; may be null) begins
// on `db`: sql::settle, except that when the save the server can never tell
// about is the one `asker` still shows, the clerk hears it in this save's
// own message (false), nothing of it stored before they looked.
bool settle_for(const QSqlDatabase &db, const QObject *asker, QString *error);

// Keeps the save `save` (may be null), which left `trace`, on `db`'s
// connection, unsettled: nothing is stored on the connection before it is
// settled. What the clerk must hear at once when the file beside system.ini
// could not take it (empty when it did).
QString keep(const QSqlDatabase &db, const Backend::Trace &trace, const Save *save);

// Before `save` begins: when it looks like a save just found stored that no
// window showed (Save::likeness), asks the clerk whether to store it all the
// same. False (save->declined, the clerk told) when not.
bool confirm_likeness(const QSqlDatabase &db, Save *save);

} // namespace unsettled
} // namespace sql
