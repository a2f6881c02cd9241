/*
 * Lays a row's controls out left to right and wraps them onto further lines when the width runs
 * out; ToolRow swaps its designer layout for this one at polish time. arrange is the one pass
 * behind both heightForWidth (measuring only) and setGeometry (placing items). It packs items
 * greedily at their size hints, then shares each line's leftover width among the fields mayGrow
 * accepts. A nested layout counts as one item, so it never splits across lines.
 */
#include "common/toolrow.h"

#include <QEvent>
#include <QStyle>
#include <QVector>

#include <algorithm>

namespace {

// A field that may grow: an expanding one below its maximum width. A group of
// controls kept together (a nested layout, say a caption and its field) grows
// only when one of its fields may; else it keeps its size and no gap opens
// between the caption and the field.
bool mayGrow(QLayoutItem *item)
{
    // A hidden item neither takes room nor grows.
    if (item->isEmpty())
        return false;
    if (QLayout *group = item->layout()) {
        for (int i = 0; i < group->count(); ++i)
            if (mayGrow(group->itemAt(i)))
                return true;
        return false;
    }
    // An expanding field already at its maximum width gets nothing more.
    return (item->expandingDirections() & Qt::Horizontal) && item->sizeHint().width() < item->maximumSize().width();
}

} // namespace

WrappingLayout::WrappingLayout(QWidget *parent) : QLayout(parent) {}

WrappingLayout::~WrappingLayout()
{
    // A nested layout takes itself out of its parent layout when deleted, so
    // each item leaves the list before it is deleted.
    while (!m_items.isEmpty())
        delete m_items.takeFirst();
}

void WrappingLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    // Cached sizes are dropped so that the next layout pass measures the new item.
    invalidate();
}

int WrappingLayout::count() const
{
    return m_items.size();
}

QLayoutItem *WrappingLayout::itemAt(int index) const
{
    // QList::value gives null for an index out of range, which is what callers looping over itemAt
    // expect at the end.
    return m_items.value(index);
}

QLayoutItem *WrappingLayout::takeAt(int index)
{
    // Returns null out of range, which ends adoptLayout-style loops that take items until null.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations WrappingLayout::expandingDirections() const
{
    return {};
}

bool WrappingLayout::hasHeightForWidth() const
{
    return true;
}

int WrappingLayout::heightForWidth(int width) const
{
    // Measures only: the zero-height rect and apply=false move nothing, and the result includes
    // the top and bottom margins.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrappingLayout::minimumSize() const
{
    // Never narrower than the widest control, one line high.
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrappingLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = qMax(height, hint.height());
        ++shown;
    }
    // Gaps lie only between shown items: three items with spacing 6 add 12.
    width += qMax(0, shown - 1) * qMax(0, spacing());
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WrappingLayout::setGeometry(const QRect &rect)
{
    // The base call comes first so that geometry() already reports the new rect.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int gap = qMax(0, spacing());

    // Lines: as many controls as fit, at their preferred widths.
    QVector<QVector<QLayoutItem *>> lines;
    QVector<QLayoutItem *> line;
    int used = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // A line always takes its first item even when it is wider than the area, so an overlong
        // control gets a line of its own. Example: area 300, gap 6, used 200, next width 100 gives
        // 306 > 300, so the item starts a new line.
        if (!line.isEmpty() && used + gap + w > area.width()) {
            lines << line;
            line.clear();
            used = 0;
        }
        used += (line.isEmpty() ? 0 : gap) + w;
        line << item;
    }
    if (!line.isEmpty())
        lines << line;

    int y = area.top();
    for (int l = 0; l < lines.size(); ++l) {
        const QVector<QLayoutItem *> &items = lines.at(l);
        int height = 0;
        QVector<int> widths;
        // The line's width so far includes the gaps between its items.
        int total = gap * (items.size() - 1);
        for (QLayoutItem *item : items) {
            const QSize hint = item->sizeHint();
            height = qMax(height, hint.height());
            widths << hint.width();
            total += hint.width();
        }
        if (apply) {
            // The room left on the line goes to the fields that may grow.
            int extra = area.width() - total;
            // Repeats because a field that reaches its maximum leaves part of its share unused.
            // Example: extra 10 with two growing fields gives a share of 5; if the first can take
            // only 2, the second takes 5, and the next round gives the remaining 3 to the second.
            while (extra > 0) {
                QVector<int> growing;
                for (int i = 0; i < items.size(); ++i)
                    if (mayGrow(items.at(i)) && widths.at(i) < items.at(i)->maximumSize().width())
                        growing << i;
                if (growing.isEmpty())
                    break;
                // At least 1, so the loop still moves when extra is smaller than the number of
                // fields: extra 2 with three fields gives 1 each to the first two, then it stops.
                const int share = qMax(1, extra / growing.size());
                for (int i : growing) {
                    const int add = std::min({share, extra, items.at(i)->maximumSize().width() - widths.at(i)});
                    widths[i] += add;
                    extra -= add;
                    if (extra <= 0)
                        break;
                }
            }
            int x = area.left();
            for (int i = 0; i < items.size(); ++i) {
                QLayoutItem *item = items.at(i);
                // Each item gets the line's height clamped to its own limits and is centred
                // vertically in the line.
                const int h = qBound(item->minimumSize().height(), height, item->maximumSize().height());
                item->setGeometry(QRect(x, y + (height - h) / 2, widths.at(i), h));
                x += widths.at(i) + gap;
            }
        }
        // A gap goes only between lines, never after the last.
        y += height + (l + 1 < lines.size() ? gap : 0);
    }
    // With no shown items this is just the top plus the bottom margin.
    return y - area.top() + m.top() + m.bottom();
}

ToolRow::ToolRow(QWidget *parent) : QWidget(parent) {}

WrappingLayout *ToolRow::wrapping() const
{
    // Null while the designer layout is still installed, which adoptLayout uses to act only once.
    return dynamic_cast<WrappingLayout *>(layout());
}

bool ToolRow::event(QEvent *e)
{
    // Polish comes before the first show, so the swap happens after the form's setup has installed
    // its layout.
    if (e->type() == QEvent::Polish)
        adoptLayout();
    return QWidget::event(e);
}

void ToolRow::adoptLayout()
{
    QLayout *designed = layout();
    // Does nothing without a layout, or when the swap was already made, so repeated polish events
    // are harmless.
    if (!designed || wrapping())
        return;
    QList<QLayoutItem *> items;
    // Items are taken out first because deleting the designer layout would delete the items it
    // still holds.
    while (QLayoutItem *item = designed->takeAt(0))
        items << item;
    const QMargins margins = designed->contentsMargins();
    int spacing = designed->spacing();
    // A negative spacing means the style decides; it is resolved here because WrappingLayout would
    // treat a negative value as 0.
    if (spacing < 0)
        spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    delete designed;

    auto *wrap = new WrappingLayout(this);
    wrap->setContentsMargins(margins);
    wrap->setSpacing(qMax(0, spacing));
    for (QLayoutItem *item : items) {
        // Spacers are dropped, so they take no room in the packing and the controls stand
        // left-aligned.
        if (item->spacerItem()) {
            delete item;
            continue;
        }
        // The nested layout is given the new layout as its parent, so it belongs to that layout's
        // tree.
        if (QLayout *inner = item->layout())
            inner->setParent(wrap);
        wrap->addItem(item);
    }
}
