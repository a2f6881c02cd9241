#pragma once
// The program's clock. Tests may fix it.
#include <QDate>
#include <QDateTime>

namespace clock_seam {
QDateTime now();
QDate today();
void set_fixed(const QDateTime &moment);  // an invalid moment restores the real clock
} // namespace clock_seam
