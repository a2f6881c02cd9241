#include "common/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
    QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (placed.right() > area.right())
            placed.moveRight(area.right());
        if (placed.bottom() > area.bottom())
            placed.moveBottom(area.bottom());
        if (placed.left() < area.left())
            placed.moveLeft(area.left());
        if (placed.top() < area.top())
            placed.moveTop(area.top());
    }
    window->move(placed.topLeft());  // the position of the frame
}
