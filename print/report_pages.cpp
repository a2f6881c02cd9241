/*
 * Turns a Report into pages and page models and paints them. report_pages splits the rows with
 * paginate, and layout_report_page builds each page's frame, rules, header, numbered lines and
 * footer as a PageModel. paint_report hands the models one by one to an Output on the device and
 * reports each page to the callback.
 */
#include "print/report_pages.h"

#include "print/printer.h"
#include "process/clock.h"

#include <QDateTime>
#include <QPainter>

namespace print {

namespace {

// The reports' title (20 points on a 96-dpi page), in layout pixels.
constexpr qreal kReportTitlePx = 80.0 / 3;

} // namespace

int report_row_height(const Report &report)
{
    // Whole units: 1035 / 40 gives 25, so the ruled lines can end short of the frame bottom; a
    // non-positive linesPerPage gives 0.
    return report.linesPerPage > 0 ? report.pageHeight / report.linesPerPage : 0;
}

int report_column_left(const Report &report, int n)
{
    int x = 0;
    // Columns past the widths add nothing; widths {40, 80, 200} with n = 2 give 120.
    for (int c = 0; c < n && c < report.columnWidths.size(); ++c)
        x += report.columnWidths.at(c);
    return x;
}

QVector<Page> report_pages(const Report &report)
{
    if (report.columnWidths.isEmpty())
        return {};
    // Without column widths no page is laid out at all, whatever the rows.
    return paginate(report.lines, report.linesPerPage, 1);
}

PageModel layout_report_page(const Report &r, const Page &page)
{
    const qreal L = r.pageLeft, T = r.pageTop, W = r.pageWidth, H = r.pageHeight, band = r.titleHeight;
    const qreal h = report_row_height(r);
    const int columns = r.columnWidths.size();
    const auto left = [&r, L](int n) { return L + report_column_left(r, n); };
    PageModel m;
    auto text = [&m](const QRectF &box, const QString &t, Qt::Alignment align, qreal px) {
        add_text(m, box, t, align, px);
    };
    auto cell = [&m, h](qreal x, qreal y, qreal width, const QString &t) { add_cell(m, x, y, width, h, t); };

    m.frames << QRectF(L, T, W, H);
    m.rules << QLineF(L, T + band, L + W, T + band) << QLineF(L, T + H, L + W, T + H);
    text(QRectF(L, T + 3, W, band), r.title, Qt::AlignCenter, kReportTitlePx);
    if (!r.subtitle.isEmpty())
        text(r.subtitleRect, r.subtitle, Qt::AlignCenter, kCellPx);

    // Header line and the column rules.
    const qreal header = T + band;
    if (columns > 0)
        cell(left(0), header, r.columnWidths.at(0), QStringLiteral("序号"));
    // Print column i takes heading i - 1 because column 0 is the serial column; its rule runs from
    // the header line to the frame bottom.
    for (int i = 1; i < columns; ++i) {
        m.rules << QLineF(left(i), header, left(i), T + H);
        if (i - 1 < r.headings.size())
            cell(left(i), header, r.columnWidths.at(i), r.headings.at(i - 1));
    }

    // The ruled lines: every one numbered, the page's rows on the first ones.
    for (int n = 1; n < r.linesPerPage; ++n) {
        const qreal y = header + n * h;
        m.rules << QLineF(L, y, L + W, y);
        // Lines beyond the page's entries stay ruled and numbered but empty.
        const int index = n - 1 < page.entries.size() ? page.entries.at(n - 1) : -1;
        if (index >= 0) {
            const QStringList &cells = r.lines.at(index).cells;
            for (int c = 1; c < columns && c - 1 < cells.size(); ++c)
                cell(left(c), y, r.columnWidths.at(c), cells.at(c - 1));
        }
        if (columns > 0)
            cell(left(0), y, r.columnWidths.at(0), QString::number(n));
    }

    // The time comes from clock_seam, so a fixed clock gives a repeatable footer.
    const QString right = !r.footerRight.isEmpty()
                              ? r.footerRight
                              : QStringLiteral("制表时间：")
                                    + clock_seam::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!r.footerLeft.isEmpty())
        text(QRectF(L, T + H + 2, W - 210, 25), r.footerLeft, kTopLeft, kCellPx);
    text(QRectF(L + W - 200, T + H + 2, 200, 25), right, Qt::AlignRight | Qt::AlignTop, kCellPx);
    return m;
}

void paint_report_page(QPainter &p, const Report &report, const Page &page)
{
    paint_model(p, layout_report_page(report, page));
}

int paint_report(QPagedPaintDevice *device, const Report &report, const std::function<void(int, int)> &pagePainted)
{
    const QVector<Page> pages = report_pages(report);
    Output out(device);
    for (int i = 0; i < pages.size(); ++i) {
        out.addPages({layout_report_page(report, pages.at(i))});
        // Once the output is no longer active the result is 0, even if earlier pages were added.
        if (!out.isActive())
            return 0;
        if (pagePainted)
            pagePainted(i, pages.size());
    }
    return pages.size();
}

bool setup_report_printer(QPrinter &printer, QWidget *parent, bool askFile)
{
    const QString name = default_printer_name(printer_names());
    return setup_printer(printer, parent, name, 297, askFile);
}

} // namespace print
