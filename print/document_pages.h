#pragma once
// The print engine of the document print forms: the print formats, the
// printer set-up, a page model computed by plain functions (which line stands
// in which slot of which page, page totals) and the painter that draws it.
// Layout units are those of a 96-dpi screen on every device.
#include <QFont>
#include <QLineF>
#include <QPair>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace print {

// A print format of the document windows' format lists.
struct Format {
    QString name;
    int heightMm;  // paper height; the width is always 210 mm
    int rows;      // one more than the line slots of a one-table page
    int extent;    // height of the ruled frame
};
// "全联", "半联", "部队"; nullptr for any other text.
const Format *format(const QString &name);

// One print job of a document window: the document, the company printed as
// its issuer, the chosen format and printer. Handed to the print form.
struct Job {
    QString number;
    QString date;     // yyyy-MM-dd
    QString party;    // as the document list shows it
    QString company;  // the issuing company (the login company, or a letterhead)
    const Format *format = nullptr;
    QString printer;  // a printer name, or pdf_entry()
};
// Writes the process-wide print-job values (number, date, party, page values,
// printer) from `job`, for every reader that takes them from there.
void publish(const Job &job);

// The printer-list entry that prints into a PDF file (offered when no printer is installed).
QString pdf_entry();
// Whether a printer-list entry prints into a PDF file.
bool is_pdf_entry(const QString &printerName);
// The installed printers, or the PDF entry alone when there is none.
QStringList printer_names();
// The system's default printer among `names` (as printer_names() gave them),
// or the PDF entry when there is no printer.
QString default_printer_name(const QStringList &names);

// Prepares `printer` for a job on `printerName` with a 210 mm × heightMm page.
// For the PDF entry and `askFile`, a save dialog asks for the file; false when cancelled.
bool setup_printer(QPrinter &printer, QWidget *parent, const QString &printerName, int heightMm, bool askFile);

// Draws the pages of a print job on a device: the printer, its preview, or
// the PDF file written in its place.
using Paint = std::function<void(QPagedPaintDevice *)>;

// Every print job leaves the program here. On a printer `paint` draws
// straight onto it. Into a PDF file (a printer set up for the PDF entry; a
// save dialog asks for the file first when the set-up did not), the pages go
// into a temporary file beside it that replaces the file only once complete
// (write_whole_file); then the user is told where it was written, or that it
// could not be written and an earlier file of that name is unchanged. Pages
// painted into no file at all (none to print) leave everything as it was,
// without a word. True when printed.
bool run_job(QWidget *parent, QPrinter &printer, const Paint &paint);
// The print preview of `paint` on `printer`, through the dialog seam; its
// print button runs the job (run_job) and closes the preview once printed.
void preview(QWidget *parent, QPrinter &printer, const Paint &paint);
// The real dialog of that preview.
std::unique_ptr<QPrintPreviewDialog> make_preview(QWidget *parent, QPrinter &printer, const Paint &paint);

// One document line as printed: the texts of its cells (serial column not
// included) and the amount it adds to the page total. A line that is not
// printable leaves its slot blank and adds nothing.
struct Line {
    QStringList cells;
    double amount = 0;
    bool printable = true;
};

// A page: for every line slot the index of its line, or -1 when the slot is blank.
struct Page {
    int index = 0;
    int count = 0;
    QVector<int> entries;
    double total = 0;
};

// Line slots per page: rows - 1 per half (halves = 1 or 2); 0 when rows < 2.
int slots_per_page(int rows, int halves);
// The pages of a document of `lines`; none when there are no lines or no slots.
QVector<Page> paginate(const QVector<Line> &lines, int rows, int halves);

struct Column {
    QString heading;
    int width;
};

// What a print form draws besides its lines.
struct Sheet {
    QString title;               // under the company name, e.g. "送货清单"
    QString partyLabel;          // e.g. "购货单位:%1"
    QString issuerLabel;         // e.g. "送货单位:%1"
    QVector<Column> columns;     // of one half; with `serial`, the first is the serial column
    bool serial = true;          // slots numbered in the first column
    int halves = 1;
    int halfGap = 5;
    QVector<QPair<int, QString>> signatures;  // x offset from the left edge, text
    int rows = 0;                // as Format::rows
    int extent = 0;              // as Format::extent
};

// The heading values of a printed document.
struct Heading {
    QString company;
    QString date;
    QString party;
    QString number;
};

// ---- the page model ---------------------------------------------------------
// A page is drawn from a model: frames, ruled lines and texts in layout units.
// Every text is fitted into its box when the model is made: its font shrinks
// down to a floor, then the text is elided, so it never reaches a neighbour.
struct Text {
    QRectF box;
    QString text;
    Qt::Alignment align;
    qreal px = 0;  // font size in layout pixels
};
struct PageModel {
    QVector<QRectF> frames;
    QVector<QLineF> rules;
    QVector<Text> texts;
};

// The print font ("宋体", mapped at start-up to an installed Chinese serif
// whose PDF text layer keeps every character) at `px` layout pixels.
QFont font(qreal px);
// The width of `text` in the print font at `px`.
qreal text_width(const QString &text, qreal px);
// `text` fitted into `box`: font from `px` down to `minPx`, then elided.
Text fit_text(const QRectF &box, const QString &text, Qt::Alignment align, qreal px, qreal minPx);

// Fixed geometry shared by the forms.
constexpr int kLeft = 15;
constexpr int kTop = 80;
constexpr int kWidth = 720;
constexpr int kBand = 35;
constexpr int kLineHeight = 26;

// The model of one page of a document form.
PageModel layout_page(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines, const Page &page);
// Draws a model in layout units.
void paint_model(QPainter &painter, const PageModel &model);
// Paints one page in layout units.
void paint_page(QPainter &painter, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines,
                const Page &page);

// The pages of one or more documents going to one device (one print job, one
// PDF file): begin, then each document's pages in turn, then end.
class Output {
public:
    explicit Output(QPagedPaintDevice *device);
    ~Output();
    bool isActive() const;
    // Draws the pages of `models` after the pages drawn so far.
    void addPages(const QVector<PageModel> &models);
    void end();

private:
    QPagedPaintDevice *m_device;
    QPainter *m_painter;
    bool m_first = true;
};
// The page models of a document.
QVector<PageModel> layout_document(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines);
// Paints every page of a document on the device, scaled to its resolution.
void paint_document(QPagedPaintDevice *device, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines);

// ---- ruled reports ---------------------------------------------------------
// A ruled report on A4 (the ledger reports): a frame with a title band, a
// header line and ruled lines under it, one row on each, numbered from 1 on
// every page in the serial column ("序号", the first print column); the
// footer stands under the frame. Its pages are those of `paginate` with
// `linesPerPage` as the rows of a one-table page.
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
