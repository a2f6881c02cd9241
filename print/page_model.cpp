#include "print/page_model.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include <map>
#include <memory>

namespace print {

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

// The smallest a shrunk text gets before it is elided, in layout pixels.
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

namespace {

// The print font's metrics at one size, with the widths measured in it. A
// font made anew for every text looks its face up again, which took most of
// a report's layout; and the texts that come back on every line (serial
// numbers, dates, amounts, kinds, names) are measured once. Kept per thread
// (the metrics are not to be shared between threads), for the sizes a page
// uses: its sizes and the half-pixel steps a text shrinks by.
class SizeMetrics {
public:
    explicit SizeMetrics(qreal px) : m_metrics(font(px), const_cast<QPaintDevice *>(&layoutDevice())) {}
    const QFontMetricsF &metrics() const { return m_metrics; }
    qreal width(const QString &text)
    {
        const auto found = m_widths.constFind(text);
        if (found != m_widths.constEnd())
            return found.value();
        if (m_widths.size() >= kKeptWidths)
            m_widths.clear();  // a bound, not a policy: reports of many distinct texts measure anew
        const qreal w = m_metrics.horizontalAdvance(text);
        m_widths.insert(text, w);
        return w;
    }

private:
    static constexpr int kKeptWidths = 20000;
    QFontMetricsF m_metrics;
    QHash<QString, qreal> m_widths;
};

SizeMetrics &metricsAt(qreal px)
{
    thread_local std::map<qreal, std::unique_ptr<SizeMetrics>> sizes;
    std::unique_ptr<SizeMetrics> &m = sizes[px];
    if (!m)
        m.reset(new SizeMetrics(px));
    return *m;
}

} // namespace

qreal text_width(const QString &text, qreal px)
{
    return metricsAt(px).width(text);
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
        t.text = metricsAt(t.px).metrics().elidedText(text, Qt::ElideRight, width);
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

void add_text(PageModel &model, const QRectF &box, const QString &text, Qt::Alignment align, qreal px)
{
    model.texts << fit_text(box, text, align, px, kFloorPx);
}

void add_cell(PageModel &model, qreal x, qreal y, qreal width, qreal height, const QString &text)
{
    add_text(model, QRectF(x + kPad, y, width - 2 * kPad, height), text, Qt::AlignCenter, kCellPx);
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
    // One font per size, set when the size changes (a font made and set for
    // every text looks its face up again each time).
    const qreal dpi = p.device() ? p.device()->logicalDpiY() : 96;
    QHash<qreal, QFont> fonts;
    qreal current = -1;
    for (const Text &t : model.texts) {
        if (t.text.isEmpty())
            continue;
        if (t.px != current) {
            auto f = fonts.find(t.px);
            if (f == fonts.end()) {
                f = fonts.insert(t.px, font(t.px));
                f->setPointSizeF(t.px * 72.0 / dpi);
            }
            p.setFont(f.value());
            current = t.px;
        }
        p.drawText(t.box, int(t.align), t.text);
    }
}

namespace {

// Where a text is drawn: a line of text as wide as it measures (the width
// kept: the texts of a ledger page come back on every line), placed in its
// box as its alignment says; a text of several lines laid out.
QRectF drawnRect(const Text &t)
{
    SizeMetrics &m = metricsAt(t.px);
    if (t.text.contains(QLatin1Char('\n')))
        return m.metrics().boundingRect(t.box, int(t.align), t.text);
    const qreal w = m.width(t.text);
    const qreal h = m.metrics().height();
    qreal x = t.box.left();
    if (t.align & Qt::AlignRight)
        x = t.box.right() - w;
    else if (t.align & Qt::AlignHCenter)
        x = t.box.center().x() - w / 2;
    qreal y = t.box.top();
    if (t.align & Qt::AlignBottom)
        y = t.box.bottom() - h;
    else if (t.align & Qt::AlignVCenter)
        y = t.box.center().y() - h / 2;
    return QRectF(x, y, w, h);
}

// How far a model reaches right and down from the origin, in layout units.
// A text reaches as far as it is drawn, not as its box: a short text
// centred in a wide box (a subtitle in the title band) stands well inside it.
QSizeF reach(const PageModel &model)
{
    QRectF r(0, 0, 0, 0);
    for (const QRectF &f : model.frames)
        r |= f;
    for (const QLineF &l : model.rules)
        r |= QRectF(l.p1(), l.p2()).normalized();
    for (const Text &t : model.texts)
        if (!t.text.isEmpty())
            r |= drawnRect(t);
    return QSizeF(r.right(), r.bottom());
}

} // namespace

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
        // The device's origin and size are those of its printable area (a
        // printer's, or the margins of a PDF page). A page that would reach
        // past it is drawn smaller, whole, rather than cut off at its edge.
        const qreal toDeviceX = m_device->logicalDpiX() / 96.0, toDeviceY = m_device->logicalDpiY() / 96.0;
        const QSizeF needed = reach(model);
        qreal fit = 1;
        if (needed.width() > 0 && needed.height() > 0)
            fit = qMin(fit, qMin(m_device->width() / toDeviceX / needed.width(),
                                 m_device->height() / toDeviceY / needed.height()));
        m_painter->resetTransform();
        m_painter->scale(toDeviceX * fit, toDeviceY * fit);
        paint_model(*m_painter, model);
    }
}

void Output::end()
{
    if (m_painter->isActive())
        m_painter->end();
}

} // namespace print
