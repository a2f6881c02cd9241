#pragma once
// Where a window opens, and at what size.
#include <QRect>

class QWidget;

// The available area (the screen less task bars and docks) of the screen
// `near`'s window stands on, or will open on: that of its parent's window
// when it is not shown yet, else the primary screen's.
QRect available_area(const QWidget *near);
// Tests stand in a screen of their own size for every screen (the offscreen
// platform has only one of 800 x 600); an empty area gives the real ones back.
void set_fixed_available_area(const QRect &area);

// Moves `window` (not yet shown, at the size it will show with) so that it
// stands centred over `anchor`, kept inside the available area of the
// anchor's screen.
void center_over(QWidget *window, const QWidget *anchor);

// Gives `window` (a window not shown yet) its first size and place: the size
// it was designed with, or with `fill` the whole available area, made
// smaller where it would not fit into the area with its frame (never below
// what its layout needs), centred over its parent's window when that is
// shown, else on the screen, and kept inside the area. A window that asks
// to be maximised fills the screen so even where no window manager
// maximises it (or before one does).
void fit_to_screen(QWidget *window, bool fill = false);

// How every window opens: fitted to the screen, then shown, maximised when asked.
void show_fitted(QWidget *window, bool maximised);
