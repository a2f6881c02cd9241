#include "app/placement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace {

QRect g_fixedArea;

// The frame the window system puts around `w`'s window, when it is shown.
QMargins shown_frame(const QWidget *w)
{
    if (!w || !w->isVisible())
        return QMargins();
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The frame `window` will get: the one it had when shown before, else one
// like its parent window's, else room for a title bar and thin borders
// (the frame is known only once the window system has shown the window).
QMargins expected_frame(const QWidget *window)
{
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    for (const QWidget *w : {window, parent}) {
        const QMargins m = shown_frame(w);
        if (!m.isNull())
            return m;
    }
    return QMargins(4, 30, 4, 4);
}

// `placed` (a frame rectangle) moved inside `area` as far as it fits.
QRect kept_inside(QRect placed, const QRect &area)
{
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

} // namespace

QRect available_area(const QWidget *near)
{
    if (!g_fixedArea.isEmpty())
        return g_fixedArea;
    QScreen *screen = nullptr;
    if (near) {
        const QWidget *window = near->window();
        if (!window->isVisible() && window->parentWidget())
            window = window->parentWidget()->window();
        screen = window->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void set_fixed_available_area(const QRect &area)
{
    g_fixedArea = area;
}

void center_over(QWidget *window, const QWidget *anchor)
{
    if (!window || !anchor)
        return;
    // The frame it will show with: the size its layout wants, plus a frame
    // like the anchor's (the window system adds it only on showing).
    const QRect over = anchor->frameGeometry();
    const QRect inner = anchor->geometry();
    const QSize frame(over.width() - inner.width(), over.height() - inner.height());
    QRect placed(QPoint(), window->size().expandedTo(window->minimumSizeHint()) + frame);
    placed.moveCenter(over.center());
    const QRect area = available_area(anchor);
    if (!area.isEmpty())
        placed = kept_inside(placed, area);
    window->move(placed.topLeft());  // the position of the frame
}

void fit_to_screen(QWidget *window, bool fill)
{
    if (!window)
        return;
    // A window never resized takes its size from its layout when shown: take it now.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QRect area = available_area(window);
    if (area.isEmpty())
        return;
    const QMargins frame = expected_frame(window);
    const QSize room = area.marginsRemoved(frame).size();
    const QSize size = window->size();
    const QSize fitted = (fill ? room : size.boundedTo(room)).expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    if (fitted != size)
        window->resize(fitted);

    QRect placed = QRect(QPoint(), window->size()).marginsAdded(frame);
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    placed.moveCenter(parent && parent->isVisible() ? parent->frameGeometry().center() : area.center());
    window->move(kept_inside(placed, area).topLeft());  // the position of the frame
}

void show_fitted(QWidget *window, bool maximised)
{
    fit_to_screen(window, maximised);
    if (maximised)
        window->showMaximized();
    else
        window->show();
}
