#pragma once
// Helpers over the report windows' grids: what a column or row shows, a
// click on a column header, and the exported file.
#include "fixtures.h"

#include <QString>
#include <QStringList>

class ReportWindow;

namespace fixtures {

// The texts of one column of a report's grid, top to bottom, as shown.
QStringList column(const ReportWindow *w, int column);
// One row of a report's grid as shown, cells joined by "|".
QString row(const ReportWindow *w, int row);
// Clicks the header of `column` of a report's grid.
void click_header(ReportWindow *w, int column);
// Exports the grid with the 导出 button into `name` in the working
// directory; returns the file's lines (locale encoding).
QStringList export_lines(ReportWindow *w, testenv::Answerer &answers, const QString &name);

} // namespace fixtures
