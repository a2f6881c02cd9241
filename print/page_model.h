#pragma once
// A printed page as plain data: which line stands in which slot of which page
// (with the page totals), and the page model (frames, ruled lines and fitted
// texts in layout units) with the painter that draws it on any device. The
// document forms and the ruled reports both lay their pages out in it.
// Layout units are those of a 96-dpi screen on every device.
#include <QFont>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

class QPagedPaintDevice;
class QPainter;

namespace print {

// One printed line: the texts of its cells (serial column not included) and
// the amount it adds to the page total. A line that is not printable leaves
// its slot blank and adds nothing.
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
// The pages of `lines`; none when there are no lines or no slots.
QVector<Page> paginate(const QVector<Line> &lines, int rows, int halves);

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

// The text of a ruled cell, in layout pixels (10 points on a 96-dpi page).
constexpr qreal kCellPx = 40.0 / 3;
// Texts outside the cells stand at the top left of their box.
const Qt::Alignment kTopLeft = Qt::AlignLeft | Qt::AlignTop;

// Adds `text` to the model, fitted into `box` from `px` down to the smallest
// size a page's texts get.
void add_text(PageModel &model, const QRectF &box, const QString &text, Qt::Alignment align, qreal px);
// Adds the text of a ruled cell: centred, in the cell size, clear of the
// rules on both sides.
void add_cell(PageModel &model, qreal x, qreal y, qreal width, qreal height, const QString &text);

// Draws a model in layout units.
void paint_model(QPainter &painter, const PageModel &model);

// The pages of one or more documents going to one device (one print job, one
// PDF file): begin, then each document's pages in turn, then end. A page is
// laid out from the top left corner of the device's printable area (inside a
// printer's margins, or a PDF page's), and drawn smaller, whole, where it
// would reach past that area.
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

} // namespace print
