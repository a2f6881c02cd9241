#pragma once
// The ruled A4 report of the ledger windows (receivables, payables, invoices,
// commission): which model columns a window prints under which headings, the
// report made of every row of its model, and its preview and printing with
// the window's progress bar.
#include "print/report_pages.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QAbstractItemModel;
class QProgressBar;
class QWidget;

namespace ledger_report {

// Page values of a window's report, fixed when the window is built.
struct Layout {
    int pageLeft = 30;
    int pageTop = 30;
    int pageWidth = 720;
    int pageHeight = 1035;
    int titleHeight = 35;
    int columnCount = 0;    // print columns, the serial column included
    int linesPerPage = 40;
    int rowHeight = 25;
    int columnWidth = 0;    // pageWidth / columnCount (0 without columns)
    QVector<int> columnWidths;  // when given, each print column's own width (the serial column first)
};
// A layout of `columnCount` print columns of equal width.
Layout even_layout(int columnCount, int pageLeft = 30);

// What a window prints of its model.
struct Content {
    QString title;
    QStringList headings;     // of print columns 1, 2, …
    QVector<int> columns;     // the model columns printed, in print order
    QVector<int> twoDecimals; // among them, those printed as numbers with two decimals
};

// The text a cell prints: its display text, or the value as a number with
// two decimals (not a number: 0.00).
QString cell_text(const QVariant &display, bool twoDecimals);

// The report of every row of `model` (fetched to the end first). Without a
// print column (a layout of no columns) the report has no page.
print::Report make(QAbstractItemModel *model, const Layout &layout, const Content &content);

// The preview through the dialog seam; the progress bar (when given) follows
// the pages while they are painted and is hidden again.
void preview(QWidget *parent, const print::Report &report, QProgressBar *bar);
// Straight onto the default printer (a PDF file when none is installed).
// Returns the pages printed (0: nothing, also when cancelled).
int print_direct(QWidget *parent, const print::Report &report, QProgressBar *bar);

} // namespace ledger_report
