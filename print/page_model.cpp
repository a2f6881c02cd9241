#include "print/page_model.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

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

} // namespace print
