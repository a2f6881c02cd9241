#pragma once
// What main does before the login dialog: style, fonts, resources, configuration.
class QApplication;
class QString;

#include <functional>

// Fusion style, the compiled-in icons and the CJK substitutes of the font
// families the windows name ("宋体", "微软雅黑", "Aharoni"). At a start
// `beforeFonts` runs once the style is set and before the first use of a
// font, which waits for the font list: work that needs no font (reading the
// login's images) overlaps the listing.
void init_application(QApplication &app, const std::function<void()> &beforeFonts = {});

// What main does before the login dialog, in this order:
//   begin_start()           opens the registry on a worker thread (reading
//                           database.ini, creating the registry on a first
//                           start) and lists the installed fonts on another;
//   init_application(app, prepare)
//                           the first use of a font waits for the fonts;
//   login                   its constructor waits for the registry;
//   wait_for_registry(&e)   the registry's outcome.
void begin_start();

// Waits for the work begun by begin_start (returns at once when none was
// begun) and says whether the registry opened; on failure `error` says why.
bool wait_for_registry(QString *error = nullptr);

// Reads database.ini and opens the registry on this thread (the benchmarks
// and tools that start without a login). On failure `error` says why.
bool init_databases(QString *error);

// What the last start (begin_start, init_databases) has to tell the user
// beside its outcome, once it is over: that database.ini, which holds the
// server's password, could not be made readable by its owner only. Empty
// when there is nothing to tell.
QString start_notice();

// How the program ends, once its application and windows are gone: with
// `status`, what the standard streams hold (the log among it) written out
// first. While work of another thread that nobody waits for still runs (a
// question to a server that does not answer: sql::OffThread), it ends at
// once without the exit's destructors and handlers, the libraries' own
// among them (Kerberos', OpenSSL's, Qt's), which that work may be inside;
// else it ends as any program does.
[[noreturn]] void end_program(int status);
