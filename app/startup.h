#pragma once
// What main does before the login dialog: style, fonts, resources, configuration.
class QApplication;
class QString;

// Fusion style, the compiled-in icons and the CJK substitutes of the font
// families the windows name ("宋体", "微软雅黑", "Aharoni").
void init_application(QApplication &app);

// Reads database.ini from the working directory and creates the registry and
// template databases when they are missing. On failure `error` says why.
bool init_databases(QString *error);
