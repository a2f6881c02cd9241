#pragma once
// What main does before the login dialog: style, fonts, resources, configuration.
class QApplication;
class QString;

// Fusion style, the compiled-in icons and the CJK substitutes of the font
// families the windows name ("宋体", "微软雅黑", "Aharoni").
void init_application(QApplication &app);

// Reads database.ini from the working directory and starts loading its
// database driver in the background (its libraries load while the style,
// fonts and login dialog are prepared). Called before init_application.
void load_database_config();

// Opens the registry, creating the registry and template databases when they
// are missing; reads database.ini first unless load_database_config did.
// On failure `error` says why.
bool init_databases(QString *error);
