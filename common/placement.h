#pragma once
// Where a window opens.
class QWidget;

// Moves `window` (not yet shown, at the size it will show with) so that it
// stands centred over `anchor`, kept inside the available area of the
// anchor's screen.
void center_over(QWidget *window, const QWidget *anchor);
