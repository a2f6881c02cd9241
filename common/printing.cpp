/*
 * Lays out and paints printed output on a QPrinter in two forms: document forms, whose lines fill
 * slots in one or more side-by-side halves with a page total, and ruled reports with a numbered
 * line per row. Both forms split their lines with paginate, which gives each page the line indexes
 * of its slots. Each page is then painted by paintPages on a painter scaled from 96-dpi layout
 * units. setup_printer runs first and sets a 210 mm wide page with no margins.
 */
#include "common/printing.h"

#include "common/capital.h"
#include "core/dialogs.h"
#include "common/numbers.h"
#include "core/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace print {

// Finds a format by its exact name. The table is built once, so the pointer returned stays valid;
// it is null when the name is unknown.
const Format *format(const QString &name)
{
    static const Format formats[] = {
        {QStringLiteral("全联"), 279, 30, 820},
        {QStringLiteral("半联"), 139, 11, 320},
        {QStringLiteral("部队"), 139, 11, 320},
    };
    for (const Format &f : formats)
        if (f.name == name)
            return &f;
    return nullptr;
}

QString pdf_entry()
{
    return QStringLiteral("打印到PDF文件");
}

QStringList printer_names()
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    return names.isEmpty() ? QStringList{pdf_entry()} : names;
}

QString default_printer_name(const QStringList &names)
{
    // When only the PDF entry is offered, no QPrinter is asked; otherwise a fresh QPrinter gives
    // the system's default printer name.
    if (names == QStringList{pdf_entry()})
        return pdf_entry();
    QPrinter printer(QPrinter::ScreenResolution);
    return printer.printerName();
}

bool setup_printer(QPrinter &printer, QWidget *parent, const QString &printerName, int heightMm, bool askFile)
{
    // An empty name also prints to PDF. A preview (askFile false) sets no file name and shows no
    // dialog, and a cancelled dialog returns false before the page is set up.
    if (printerName == pdf_entry() || printerName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        if (askFile) {
            QString path = dlg::save_file_name(parent, QStringLiteral("打印到PDF文件"), QDir::currentPath(),
                                               QStringLiteral("PDF文件(*.pdf)"));
            if (path.isEmpty())
                return false;
            if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                path += QStringLiteral(".pdf");
            printer.setOutputFileName(path);
        }
    } else {
        printer.setPrinterName(printerName);
    }
    // ExactMatch keeps the 210 mm width and the job's height rather than letting Qt snap the page
    // to a standard paper size.
    printer.setPageSize(QPageSize(QSizeF(210, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return true;
}

int slots_per_page(int rows, int halves)
{
    // The first row is the heading line, so each half holds rows - 1 lines: 11 rows in 2 halves
    // give 20 slots. Fewer than 2 rows give none.
    return rows < 2 ? 0 : (rows - 1) * halves;
}

QVector<Page> paginate(const QVector<Line> &lines, int rows, int halves)
{
    QVector<Page> pages;
    const int perPage = slots_per_page(rows, halves);
    if (perPage == 0 || lines.isEmpty())
        return pages;
    const int count = (lines.size() + perPage - 1) / perPage;
    for (int i = 0; i < count; ++i) {
        Page page;
        page.index = i;
        page.count = count;
        page.entries.reserve(perPage);
        for (int s = 0; s < perPage; ++s) {
            const int line = i * perPage + s;
            // A line that is not printable keeps its slot, which stays blank (-1), and its amount
            // is left out of the page total.
            const bool used = line < lines.size() && lines.at(line).printable;
            page.entries << (used ? line : -1);
            if (used)
                page.total += lines.at(line).amount;
        }
        pages << page;
    }
    return pages;
}

namespace {

// The family the forms name; start-up maps it to an installed CJK font.
QFont songti(const QPainter &painter, int points)
{
    QFont f(QStringLiteral("宋体"));
    // Dividing by the device dpi undoes the scale that paintPages applies, which would otherwise
    // enlarge a point-sized font a second time. At 600 dpi, 12 points become 1.92, which the scale
    // brings back to 12.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Sizes are given for a 96-dpi layout; the painter is scaled to the device.
    f.setPointSizeF(points * 96.0 / dpi);
    return f;
}

int columnLeft(const Sheet &sheet, int n)
{
    int x = 0;
    for (int c = 0; c < n && c < sheet.columns.size(); ++c)
        x += sheet.columns.at(c).width;
    return x;
}

int halfWidth(const Sheet &sheet)
{
    return columnLeft(sheet, sheet.columns.size());
}

const Qt::Alignment kTopLeft = Qt::AlignLeft | Qt::AlignTop;

} // namespace

void paint_page(QPainter &p, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines, const Page &page)
{
    const int L = kLeft, T = kTop, W = kWidth, H = kBand, h = kLineHeight, E = sheet.extent;
    p.setPen(Qt::black);

    p.drawRect(L, T, W, E);
    p.drawLine(L, T + H, L + W, T + H);

    p.setFont(songti(p, 18));
    p.drawText(QRect(L, 25, W, H), Qt::AlignCenter, heading.company);
    p.drawText(QRect(L, 50, W, H), Qt::AlignCenter, sheet.title);

    p.setFont(songti(p, 12));
    p.drawText(QRect(L, 60, W, H), kTopLeft, QStringLiteral("日期:%1").arg(heading.date));
    p.drawText(QRect(L + 600, 60, W, H), kTopLeft, QStringLiteral("共%1页/第%2页").arg(page.count).arg(page.index + 1));
    p.drawText(QRect(L, T + 10, W, H), kTopLeft, sheet.partyLabel.arg(heading.party));
    p.drawText(QRect(L + 500, T + 10, W, H), kTopLeft, QStringLiteral("订单号:%1").arg(heading.number));

    p.drawLine(L, T + E, L + W, T + E);

    p.setFont(songti(p, 10));
    // Entries fill the left half from top to bottom first, so slot = half * perHalf + n - 1. With
    // 10 lines per half, slot 10 is the right half's first line.
    const int perHalf = slots_per_page(sheet.rows, 1);
    // With a serial column, column 0 shows the row number and each line's cells move one column to
    // the right.
    const int cellOffset = sheet.serial ? 1 : 0;
    for (int half = 0; half < sheet.halves; ++half) {
        const int x0 = L + half * (halfWidth(sheet) + sheet.halfGap);
        // Column rules: between the columns of a one-table page, at every edge of a half otherwise.
        const int first = sheet.halves > 1 ? 0 : 1;
        // A single half uses the outer rectangle as its edges, so its rules run from column 1 to
        // size - 1. Several halves need rules at 0 and size to close each half across the gap.
        const int last = sheet.halves > 1 ? sheet.columns.size() : sheet.columns.size() - 1;
        for (int c = first; c <= last; ++c) {
            const int x = x0 + columnLeft(sheet, c);
            p.drawLine(x, T + H, x, T + E);
        }
        for (int c = 0; c < sheet.columns.size(); ++c)
            p.drawText(QRect(x0 + columnLeft(sheet, c), T + H, sheet.columns.at(c).width, h), Qt::AlignCenter,
                       sheet.columns.at(c).heading);
    }

    for (int n = 1; n <= perHalf; ++n) {
        const int y = T + H + n * h;
        p.drawLine(L, y, L + W, y);
        for (int half = 0; half < sheet.halves; ++half) {
            const int x0 = L + half * (halfWidth(sheet) + sheet.halfGap);
            const int slot = half * perHalf + n - 1;
            const int index = slot < page.entries.size() ? page.entries.at(slot) : -1;
            if (index >= 0) {
                const Line &line = lines.at(index);
                for (int c = cellOffset; c < sheet.columns.size(); ++c)
                    p.drawText(QRect(x0 + columnLeft(sheet, c), y, sheet.columns.at(c).width, h), Qt::AlignCenter,
                               line.cells.value(c - cellOffset));
            }
            // The serial is the row's position within its half, 1 to perHalf. It is drawn even on
            // empty rows and starts again in each half and on each page.
            if (sheet.serial)
                p.drawText(QRect(x0, y, sheet.columns.value(0).width, h), Qt::AlignCenter, QString::number(n));
        }
    }

    p.drawLine(L, T + E + 26, L + W, T + E + 26);
    p.drawLine(L, T + E, L, T + E + 26);
    p.drawLine(L + W, T + E, L + W, T + E + 26);
    // The amount in capitals and the page total both come from page.total, the sum of this page's
    // printed lines only.
    p.drawText(QRect(L, T + E + 10, 450, 25), kTopLeft,
               QStringLiteral("大写金额:%1").arg(capital_amount_text(page.total)));
    p.drawText(QRect(L + 400, T + E + 10, 450, 25), kTopLeft, QStringLiteral("本页合计:%1元").arg(fixed2(page.total)));
    p.drawText(QRect(L, T + E + 40, 450, 25), kTopLeft, sheet.issuerLabel.arg(heading.company));
    for (const auto &s : sheet.signatures)
        p.drawText(QRect(L + s.first, T + E + 40, 450, 25), kTopLeft, s.second);
}

namespace {

// Begins a painter on the printer and paints `count` pages, each on a fresh
// page scaled from 96-dpi layout units to the device. False when the
// printer cannot be painted on.
bool paintPages(QPrinter *printer, int count, const std::function<void(QPainter &, int)> &paintOne)
{
    // With no pages the painter is never begun, so nothing is sent to the printer.
    if (count <= 0)
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    for (int i = 0; i < count; ++i) {
        // newPage is called only between pages, because begin has already opened the first one.
        // The transform is reset on each page so the scales do not add up from page to page.
        if (i > 0)
            printer->newPage();
        painter.resetTransform();
        painter.scale(printer->logicalDpiX() / 96.0, printer->logicalDpiY() / 96.0);
        painter.setPen(Qt::black);
        paintOne(painter, i);
    }
    painter.end();
    return true;
}

} // namespace

void paint_document(QPrinter *printer, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines)
{
    const QVector<Page> pages = paginate(lines, sheet.rows, sheet.halves);
    // Paginates once with the sheet's rows and halves, then paints page i from pages.at(i); with
    // no pages nothing is painted.
    paintPages(printer, pages.size(),
               [&](QPainter &painter, int i) { paint_page(painter, sheet, heading, lines, pages.at(i)); });
}

// ---- ruled reports -----------------------------------------------------------

int report_row_height(const Report &report)
{
    // Uses integer division: 1000 units over 25 lines give 40 per line, and any remainder stays
    // below the last line. Zero lines per page give a height of 0.
    return report.linesPerPage > 0 ? report.pageHeight / report.linesPerPage : 0;
}

int report_column_left(const Report &report, int n)
{
    int x = 0;
    for (int c = 0; c < n && c < report.columnWidths.size(); ++c)
        x += report.columnWidths.at(c);
    return x;
}

QVector<Page> report_pages(const Report &report)
{
    if (report.columnWidths.isEmpty())
        return {};
    // Uses one half, with the first line kept for the headings, so each page holds linesPerPage -
    // 1 rows. A report with no columns gets no pages.
    return paginate(report.lines, report.linesPerPage, 1);
}

void paint_report_page(QPainter &p, const Report &r, const Page &page)
{
    const int L = r.pageLeft, T = r.pageTop, W = r.pageWidth, H = r.pageHeight, band = r.titleHeight;
    const int h = report_row_height(r);
    const int columns = r.columnWidths.size();
    const auto left = [&r, L](int n) { return L + report_column_left(r, n); };
    p.setPen(Qt::black);

    p.drawRect(L, T, W, H);
    p.drawLine(L, T + band, L + W, T + band);
    p.setFont(songti(p, 20));
    p.drawText(QRect(L, T + 3, W, band), Qt::AlignCenter, r.title);
    p.drawLine(L, T + H, L + W, T + H);

    p.setFont(songti(p, 10));
    if (!r.subtitle.isEmpty())
        p.drawText(r.subtitleRect, Qt::AlignCenter, r.subtitle);

    // Header line and the column rules.
    const int header = T + band;
    // Column 0 is the serial column, and headings[i - 1] and cells[c - 1] fill the columns from 1
    // on.
    if (columns > 0)
        p.drawText(QRect(left(0), header, r.columnWidths.at(0), h), Qt::AlignCenter, QStringLiteral("序号"));
    for (int i = 1; i < columns; ++i) {
        p.drawLine(left(i), header, left(i), T + H);
        if (i - 1 < r.headings.size())
            p.drawText(QRect(left(i), header, r.columnWidths.at(i), h), Qt::AlignCenter, r.headings.at(i - 1));
    }

    // The ruled lines: every one numbered, the page's rows on the first ones.
    for (int n = 1; n < r.linesPerPage; ++n) {
        const int y = header + n * h;
        p.drawLine(L, y, L + W, y);
        // Line n shows the page's entry n - 1. An entry of -1, or a line past the page's slots,
        // stays blank but still gets its number.
        const int index = n - 1 < page.entries.size() ? page.entries.at(n - 1) : -1;
        if (index >= 0) {
            const QStringList &cells = r.lines.at(index).cells;
            for (int c = 1; c < columns && c - 1 < cells.size(); ++c)
                p.drawText(QRect(left(c), y, r.columnWidths.at(c), h), Qt::AlignCenter, cells.at(c - 1));
        }
        if (columns > 0)
            p.drawText(QRect(left(0), y, r.columnWidths.at(0), h), Qt::AlignCenter, QString::number(n));
    }

    if (!r.footerLeft.isEmpty())
        p.drawText(QRect(L, T + H + 2, 450, 25), kTopLeft, r.footerLeft);
    // Without a given right footer, the time is read as each page is painted, so one report's
    // pages can show different seconds.
    const QString right = !r.footerRight.isEmpty()
                              ? r.footerRight
                              : QStringLiteral("制表时间：")
                                    + clock_seam::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    p.drawText(QRect(L + W - 200, T + H + 2, 200, h), Qt::AlignRight | Qt::AlignTop, right);
}

int paint_report(QPrinter *printer, const Report &report, const std::function<void(int, int)> &pagePainted)
{
    const QVector<Page> pages = report_pages(report);
    const bool painted = paintPages(printer, pages.size(), [&](QPainter &painter, int i) {
        paint_report_page(painter, report, pages.at(i));
        if (pagePainted)
            pagePainted(i, pages.size());
    });
    // Returns the number of pages painted, or 0 when there were none or the printer could not be
    // begun.
    return painted ? pages.size() : 0;
}

bool setup_report_printer(QPrinter &printer, QWidget *parent, bool askFile)
{
    const QString name = default_printer_name(printer_names());
    // Reports print on a 210 by 297 mm page (A4 portrait), on the default printer or to PDF when
    // no printer is installed.
    return setup_printer(printer, parent, name, 297, askFile);
}

} // namespace print
