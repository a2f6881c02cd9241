#pragma once
// The pages of the ruled reports on A4 (the ledger reports): their layout,
// their painting and the printer they go to.
#include "print/page_model.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace print {

// A ruled report on A4: a frame with a title band, a header line and ruled
// lines under it, one row on each, numbered from 1 on every page in the
// serial column ("序号", the first print column); the footer stands under the
// frame. Its pages are those of `paginate` with `linesPerPage` as the rows of
// a one-table page.
struct Report {
    QString title;
    QString subtitle;           // in the title band, centred in `subtitleRect` (none when empty)
    QRect subtitleRect;
    int pageLeft = 30;          // the frame
    int pageTop = 30;
    int pageWidth = 720;
    int pageHeight = 1035;
    int titleHeight = 35;
    int linesPerPage = 40;      // ruled lines, the header line included
    QVector<int> columnWidths;  // every print column, the serial column first
    QStringList headings;       // of print columns 1, 2, …; a column without one gets its rule only
    QVector<Line> lines;        // one per row: the texts of print columns 1, 2, …
    QString footerLeft;         // under the frame on the left (none when empty)
    QString footerRight;        // under the frame on the right; empty: "制表时间：" and the time of painting
};

// Height of every ruled line: pageHeight / linesPerPage (whole units).
int report_row_height(const Report &report);
// x offset from pageLeft of print column `n`: the widths of the columns before it.
int report_column_left(const Report &report, int n);
// The pages of a report; none without rows, without columns or with fewer than two lines.
QVector<Page> report_pages(const Report &report);
// The model of one report page.
PageModel layout_report_page(const Report &report, const Page &page);
// Paints one page in layout units.
void paint_report_page(QPainter &painter, const Report &report, const Page &page);
// Paints every page on the device, scaled to its resolution; `pagePainted`
// (when given) hears of each page once it is painted. Returns the pages painted.
int paint_report(QPagedPaintDevice *device, const Report &report,
                 const std::function<void(int page, int pages)> &pagePainted = {});
// Sets up `printer` for a report: A4 portrait on the system's default
// printer, or into a PDF file when no printer is installed (asked for with a
// save dialog when `askFile`). False when the dialog was cancelled.
bool setup_report_printer(QPrinter &printer, QWidget *parent, bool askFile);

} // namespace print
