#include "print/printing.h"

#include "print/capital.h"
#include "core/dialogs.h"
#include "common/numbers.h"
#include "common/wholefile.h"
#include "core/clock.h"
#include "core/globals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace print {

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

bool is_pdf_entry(const QString &printerName)
{
    return printerName == pdf_entry() || printerName.isEmpty();
}

QStringList printer_names()
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    return names.isEmpty() ? QStringList{pdf_entry()} : names;
}

QString default_printer_name(const QStringList &names)
{
    if (names == QStringList{pdf_entry()})
        return pdf_entry();
    QPrinter printer(QPrinter::ScreenResolution);
    return printer.printerName();
}

// Asks for the PDF file a job prints into; false when cancelled.
static bool askPdfFile(QPrinter &printer, QWidget *parent)
{
    QString path = dlg::save_file_name(parent, QStringLiteral("打印到PDF文件"), QDir::currentPath(),
                                       QStringLiteral("PDF文件(*.pdf)"));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    printer.setOutputFileName(path);
    return true;
}

bool setup_printer(QPrinter &printer, QWidget *parent, const QString &printerName, int heightMm, bool askFile)
{
    if (is_pdf_entry(printerName)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        if (askFile && !askPdfFile(printer, parent))
            return false;
    } else {
        printer.setPrinterName(printerName);
    }
    printer.setPageSize(QPageSize(QSizeF(210, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return true;
}

bool run_job(QWidget *parent, QPrinter &printer, const Paint &paint)
{
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        paint(&printer);
        return true;
    }
    if (printer.outputFileName().isEmpty() && !askPdfFile(printer, parent))
        return false;
    const QString path = printer.outputFileName();
    bool painted = false;
    QString error;
    const bool written = write_whole_file(
        path,
        [&](QIODevice *file) {
            // The printer's own PDF output would write the file in place and
            // hide a failed write: the pages go through a writer on the
            // temporary file instead, with the printer's page and resolution.
            QPdfWriter writer(file);
            writer.setResolution(printer.resolution());
            writer.setPageLayout(printer.pageLayout());
            writer.setTitle(printer.docName());
            writer.setCreator(printer.creator());
            paint(&writer);
            painted = file->pos() > 0;
            return painted;
        },
        &error);
    if (written) {
        dlg::information(parent, QStringLiteral("打印提示"),
                         QStringLiteral("已打印到PDF文件：\n%1").arg(QDir::toNativeSeparators(path)));
    } else if (painted || !error.isEmpty()) {
        warn_not_written(parent, QStringLiteral("打印提示"), path, error);
    }
    return written;
}

namespace {

// The preview's paint and its print button, both on `printer`.
struct PreviewCalls {
    std::function<void(QPrinter *)> paint;
    std::function<bool(QPrinter *)> print;
};

PreviewCalls previewCalls(QWidget *parent, const Paint &paint)
{
    return {[paint](QPrinter *p) { paint(p); }, [parent, paint](QPrinter *p) { return run_job(parent, *p, paint); }};
}

} // namespace

void preview(QWidget *parent, QPrinter &printer, const Paint &paint)
{
    const PreviewCalls calls = previewCalls(parent, paint);
    dlg::print_preview(parent, &printer, calls.paint, calls.print);
}

std::unique_ptr<QPrintPreviewDialog> make_preview(QWidget *parent, QPrinter &printer, const Paint &paint)
{
    const PreviewCalls calls = previewCalls(parent, paint);
    return dlg::make_print_preview(parent, &printer, calls.paint, calls.print);
}

int slots_per_page(int rows, int halves)
{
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
            const bool used = line < lines.size() && lines.at(line).printable;
            page.entries << (used ? line : -1);
            if (used)
                page.total += lines.at(line).amount;
        }
        pages << page;
    }
    return pages;
}

void publish(const Job &job)
{
    g_print_no = job.number;
    g_print_date = job.date;
    g_party_name = job.party;
    g_printer_name = job.printer;
    if (job.format) {
        g_print_height_mm = job.format->heightMm;
        g_print_rows = job.format->rows;
        g_print_extent = job.format->extent;
    }
}

namespace {

// Metrics are taken on a 96-dpi device, the layout's own unit.
const QPaintDevice &layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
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

// Sizes of the forms, in layout pixels (18, 12 and 10 points on a 96-dpi page).
constexpr qreal kTitlePx = 24;
constexpr qreal kTextPx = 16;
constexpr qreal kCellPx = 40.0 / 3;
// The ledger reports' title (20 points).
constexpr qreal kReportTitlePx = 80.0 / 3;
// The smallest a shrunk text gets before it is elided.
constexpr qreal kFloorPx = 9;
// Room kept between a cell's text and its rules.
constexpr qreal kPad = 2;

} // namespace

QFont font(qreal px)
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(px * 72.0 / 96.0);
    return f;
}

qreal text_width(const QString &text, qreal px)
{
    return QFontMetricsF(font(px), const_cast<QPaintDevice *>(&layoutDevice())).horizontalAdvance(text);
}

Text fit_text(const QRectF &box, const QString &text, Qt::Alignment align, qreal px, qreal minPx)
{
    Text t{box, text, align, px};
    const qreal width = box.width();
    if (text.isEmpty() || text_width(text, px) <= width)
        return t;
    // Shrink in half-pixel steps down to the floor.
    const qreal floor = qMin(px, minPx);
    while (t.px - 0.5 >= floor && text_width(text, t.px) > width)
        t.px -= 0.5;
    if (text_width(text, t.px) > width) {
        const QFontMetricsF fm(font(t.px), const_cast<QPaintDevice *>(&layoutDevice()));
        t.text = fm.elidedText(text, Qt::ElideRight, width);
        // Rounding may leave the elided text a hair too wide: take characters off.
        QString kept = t.text;
        if (kept.endsWith(QChar(0x2026)))
            kept.chop(1);
        while (!t.text.isEmpty() && text_width(t.text, t.px) > width) {
            kept.chop(1);
            t.text = kept.isEmpty() ? QString() : kept + QChar(0x2026);
        }
    }
    return t;
}

PageModel layout_page(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines, const Page &page)
{
    const qreal L = kLeft, T = kTop, W = kWidth, H = kBand, h = kLineHeight, E = sheet.extent;
    PageModel m;
    auto text = [&m](const QRectF &box, const QString &t, Qt::Alignment align, qreal px) {
        m.texts << fit_text(box, t, align, px, kFloorPx);
    };
    // A cell's text keeps clear of the rules on both sides.
    auto cell = [&](qreal x, qreal y, qreal width, const QString &t) {
        text(QRectF(x + kPad, y, width - 2 * kPad, h), t, Qt::AlignCenter, kCellPx);
    };

    m.frames << QRectF(L, T, W, E);
    m.rules << QLineF(L, T + H, L + W, T + H);

    text(QRectF(L, 25, W, H), heading.company, Qt::AlignCenter, kTitlePx);
    text(QRectF(L, 50, W, H), sheet.title, Qt::AlignCenter, kTitlePx);

    // Date and page counter, party and number: each keeps to its own part of the line.
    text(QRectF(L, 60, 600 - 10, H), QStringLiteral("日期:%1").arg(heading.date), kTopLeft, kTextPx);
    text(QRectF(L + 600, 60, W - 600, H), QStringLiteral("共%1页/第%2页").arg(page.count).arg(page.index + 1), kTopLeft,
         kTextPx);
    text(QRectF(L, T + 10, 500 - 10, H), sheet.partyLabel.arg(heading.party), kTopLeft, kTextPx);
    text(QRectF(L + 500, T + 10, W - 500, H), QStringLiteral("订单号:%1").arg(heading.number), kTopLeft, kTextPx);

    m.rules << QLineF(L, T + E, L + W, T + E);

    const int perHalf = slots_per_page(sheet.rows, 1);
    const int cellOffset = sheet.serial ? 1 : 0;
    for (int half = 0; half < sheet.halves; ++half) {
        const qreal x0 = L + half * (halfWidth(sheet) + sheet.halfGap);
        // Column rules: between the columns of a one-table page, at every edge of a half otherwise.
        const int first = sheet.halves > 1 ? 0 : 1;
        const int last = sheet.halves > 1 ? sheet.columns.size() : sheet.columns.size() - 1;
        for (int c = first; c <= last; ++c) {
            const qreal x = x0 + columnLeft(sheet, c);
            m.rules << QLineF(x, T + H, x, T + E);
        }
        for (int c = 0; c < sheet.columns.size(); ++c)
            cell(x0 + columnLeft(sheet, c), T + H, sheet.columns.at(c).width, sheet.columns.at(c).heading);
    }

    for (int n = 1; n <= perHalf; ++n) {
        const qreal y = T + H + n * h;
        m.rules << QLineF(L, y, L + W, y);
        for (int half = 0; half < sheet.halves; ++half) {
            const qreal x0 = L + half * (halfWidth(sheet) + sheet.halfGap);
            const int slot = half * perHalf + n - 1;
            const int index = slot < page.entries.size() ? page.entries.at(slot) : -1;
            if (index >= 0) {
                const Line &line = lines.at(index);
                for (int c = cellOffset; c < sheet.columns.size(); ++c)
                    cell(x0 + columnLeft(sheet, c), y, sheet.columns.at(c).width, line.cells.value(c - cellOffset));
            }
            if (sheet.serial)
                cell(x0, y, sheet.columns.value(0).width, QString::number(n));
        }
    }

    m.rules << QLineF(L, T + E + 26, L + W, T + E + 26) << QLineF(L, T + E, L, T + E + 26)
            << QLineF(L + W, T + E, L + W, T + E + 26);
    text(QRectF(L, T + E + 10, 400 - 10, 25), QStringLiteral("大写金额:%1").arg(capital_amount_text(page.total)), kTopLeft,
         kTextPx);
    text(QRectF(L + 400, T + E + 10, W - 400, 25), QStringLiteral("本页合计:%1元").arg(fixed2(page.total)), kTopLeft,
         kTextPx);
    // The issuer and the signatures share the last line, each up to the next.
    QVector<QPair<int, QString>> footer{{0, sheet.issuerLabel.arg(heading.company)}};
    footer += sheet.signatures;
    for (int i = 0; i < footer.size(); ++i) {
        const int x = footer.at(i).first;
        const int next = i + 1 < footer.size() ? footer.at(i + 1).first - 10 : int(W);
        text(QRectF(L + x, T + E + 40, qMax(0, next - x), 25), footer.at(i).second, kTopLeft, kTextPx);
    }
    return m;
}

void paint_model(QPainter &p, const PageModel &model)
{
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    for (const QRectF &r : model.frames)
        p.drawRect(r);
    for (const QLineF &l : model.rules)
        p.drawLine(l);
    // Sizes are layout pixels; the painter is scaled from 96 dpi to the device.
    const qreal dpi = p.device() ? p.device()->logicalDpiY() : 96;
    for (const Text &t : model.texts) {
        if (t.text.isEmpty())
            continue;
        QFont f = font(t.px);
        f.setPointSizeF(t.px * 72.0 / dpi);
        p.setFont(f);
        p.drawText(t.box, int(t.align), t.text);
    }
}

void paint_page(QPainter &p, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines, const Page &page)
{
    paint_model(p, layout_page(sheet, heading, lines, page));
}

QVector<PageModel> layout_document(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines)
{
    QVector<PageModel> models;
    for (const Page &page : paginate(lines, sheet.rows, sheet.halves))
        models << layout_page(sheet, heading, lines, page);
    return models;
}

Output::Output(QPagedPaintDevice *device) : m_device(device), m_painter(new QPainter) {}

Output::~Output()
{
    end();
    delete m_painter;
}

bool Output::isActive() const
{
    return m_painter->isActive() || m_first;
}

void Output::addPages(const QVector<PageModel> &models)
{
    for (const PageModel &model : models) {
        if (m_first) {
            m_first = false;
            if (!m_painter->begin(m_device))
                return;
        } else {
            if (!m_painter->isActive())
                return;
            m_device->newPage();
        }
        m_painter->resetTransform();
        m_painter->scale(m_device->logicalDpiX() / 96.0, m_device->logicalDpiY() / 96.0);
        paint_model(*m_painter, model);
    }
}

void Output::end()
{
    if (m_painter->isActive())
        m_painter->end();
}

void paint_document(QPagedPaintDevice *device, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines)
{
    Output out(device);
    out.addPages(layout_document(sheet, heading, lines));
}

// ---- ruled reports -----------------------------------------------------------

int report_row_height(const Report &report)
{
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
        m.texts << fit_text(box, t, align, px, kFloorPx);
    };
    auto cell = [&](qreal x, qreal y, qreal width, const QString &t) {
        text(QRectF(x + kPad, y, width - 2 * kPad, h), t, Qt::AlignCenter, kCellPx);
    };

    m.frames << QRectF(L, T, W, H);
    m.rules << QLineF(L, T + band, L + W, T + band) << QLineF(L, T + H, L + W, T + H);
    text(QRectF(L, T + 3, W, band), r.title, Qt::AlignCenter, kReportTitlePx);
    if (!r.subtitle.isEmpty())
        text(r.subtitleRect, r.subtitle, Qt::AlignCenter, kCellPx);

    // Header line and the column rules.
    const qreal header = T + band;
    if (columns > 0)
        cell(left(0), header, r.columnWidths.at(0), QStringLiteral("序号"));
    for (int i = 1; i < columns; ++i) {
        m.rules << QLineF(left(i), header, left(i), T + H);
        if (i - 1 < r.headings.size())
            cell(left(i), header, r.columnWidths.at(i), r.headings.at(i - 1));
    }

    // The ruled lines: every one numbered, the page's rows on the first ones.
    for (int n = 1; n < r.linesPerPage; ++n) {
        const qreal y = header + n * h;
        m.rules << QLineF(L, y, L + W, y);
        const int index = n - 1 < page.entries.size() ? page.entries.at(n - 1) : -1;
        if (index >= 0) {
            const QStringList &cells = r.lines.at(index).cells;
            for (int c = 1; c < columns && c - 1 < cells.size(); ++c)
                cell(left(c), y, r.columnWidths.at(c), cells.at(c - 1));
        }
        if (columns > 0)
            cell(left(0), y, r.columnWidths.at(0), QString::number(n));
    }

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
