/*
 * Builds a print::Report from a model's rows and sends it to preview or to the printer.
 * even_layout derives the row height and equal column widths from the page values. make copies the
 * layout into the report, fetches the model to its end and makes one line per row from the chosen
 * columns through cell_text. preview and print_direct both set up a printer first, then paint
 * through paintWithProgress, which sizes the bar to the report's page count and moves it as pages
 * are painted.
 */
#include "ledger/ledger_report.h"

#include "print/printer.h"
#include "sql/sql.h"

#include "common/numbers.h"
#include "process/dialogs.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QPrinter>
#include <QProgressBar>

namespace ledger_report {

Layout even_layout(int columnCount, int pageLeft)
{
    Layout l;
    l.pageLeft = pageLeft;
    l.columnCount = qMax(0, columnCount);
    // With the default page values this is 1035 / 40 = 25 by integer division.
    l.rowHeight = l.pageHeight / l.linesPerPage;
    // Integer division: 720 over 7 columns gives 102 each, leaving 6 unused; no columns gives
    // width 0 instead of dividing by zero.
    l.columnWidth = l.columnCount > 0 ? l.pageWidth / l.columnCount : 0;
    return l;
}

QString cell_text(const QVariant &display, bool twoDecimals)
{
    if (!twoDecimals)
        return display.isNull() ? QString() : display.toString();
    // A value that does not convert, such as NULL or a word, prints as 0.00 rather than blank.
    bool ok = false;
    const double v = display.toDouble(&ok);
    return fixed2(ok ? v : 0.0);
}

print::Report make(QAbstractItemModel *model, const Layout &layout, const Content &content)
{
    print::Report r;
    r.title = content.title;
    r.pageLeft = layout.pageLeft;
    r.pageTop = layout.pageTop;
    r.pageWidth = layout.pageWidth;
    r.pageHeight = layout.pageHeight;
    r.titleHeight = layout.titleHeight;
    r.linesPerPage = layout.linesPerPage;
    // Explicit widths take precedence over the even width; with neither, the report keeps its
    // title and headings but gets no lines.
    if (!layout.columnWidths.isEmpty())
        r.columnWidths = layout.columnWidths;
    else if (layout.columnCount > 0 && layout.columnWidth > 0)
        r.columnWidths = QVector<int>(layout.columnCount, layout.columnWidth);
    r.headings = content.headings;
    if (r.columnWidths.isEmpty())
        return r;  // nothing to print in

    const int rows = sql::fetch_all(model);
    r.lines.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        print::Line line;
        line.cells.reserve(content.columns.size());
        // Cells follow the order of content.columns, not the model's column order.
        for (int c : content.columns)
            line.cells << cell_text(model->index(row, c).data(Qt::DisplayRole), content.twoDecimals.contains(c));
        r.lines << line;
    }
    return r;
}

namespace {

// Paints onto the printer with the bar following the pages.
int paintWithProgress(QPagedPaintDevice *device, const print::Report &report, QProgressBar *bar)
{
    const int pages = print::report_pages(report).size();
    // The bar is shown only when one is given and the report has at least one page.
    if (bar && pages > 0) {
        bar->setRange(0, pages - 1);
        bar->setValue(0);
        bar->show();
    }
    const int painted = print::paint_report(device, report, [bar](int page, int) {
        if (bar) {
            bar->setValue(page);
            // Events are processed so the bar repaints during a long paint; user input is
            // excluded, so the window cannot be acted on meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    if (bar)
        bar->hide();
    return painted;
}

} // namespace

void preview(QWidget *parent, const print::Report &report, QProgressBar *bar)
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (!print::setup_report_printer(printer, parent, false))
        return;
    print::preview(parent, printer, [&](QPagedPaintDevice *d) { paintWithProgress(d, report, bar); });
}

int print_direct(QWidget *parent, const print::Report &report, QProgressBar *bar)
{
    // An empty report returns 0 before any printer setup or dialog appears.
    if (print::report_pages(report).isEmpty())
        return 0;
    QPrinter printer(QPrinter::ScreenResolution);
    if (!print::setup_report_printer(printer, parent, true))
        return 0;
    int painted = 0;
    // A job that fails or is cancelled returns 0.
    if (!print::run_job(parent, printer, [&](QPagedPaintDevice *d) { painted = paintWithProgress(d, report, bar); }))
        return 0;
    return painted;
}

} // namespace ledger_report
