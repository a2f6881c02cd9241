#pragma once
// Fixture rows of the stock and report tests: purchase lines, delivery-note
// lines and stock gain/loss rows written directly (the master rows come
// from masterdata_fixtures.h), and small helpers over report windows.
#include "masterdata_fixtures.h"

#include <QString>
#include <QStringList>

class ReportWindow;

namespace purchasing_fixtures {

// One purchase-order line.
void purchase(const QString &date, int supplier, int goods, double quantity, double price);
// One delivery-note line; `extra` is the extra quantity of the temporary and urgent notes.
void sale(const QString &date, int customer, int goods, double quantity, double price, double extra = 0);
// One stock gain (quantity above 0) or loss (below 0); returns its id.
int gain_loss(const QString &date, int goods, double quantity, const QString &remarks = QString());

// The texts of one column of a report's grid, top to bottom, as shown.
QStringList column(const ReportWindow *w, int column);
// One row of a report's grid as shown, cells joined by "|".
QString row(const ReportWindow *w, int row);
// Clicks the header of `column` of a report's grid.
void click_header(ReportWindow *w, int column);
// Exports the grid with the 导出 button into `name` in the working
// directory; returns the file's lines (locale encoding).
QStringList export_lines(ReportWindow *w, testenv::Answerer &answers, const QString &name);

} // namespace purchasing_fixtures
