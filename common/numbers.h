#pragma once
// Numbers as the grids and print forms show them.
#include <QString>
#include <QVariant>

// Fixed notation with two decimals (3 gives "3.00").
QString fixed2(double value);
// A text read as a number; a text that is not a number reads as 0.
double to_number(const QString &text);
// A value rounded to two decimals as it is shown (read back from fixed2).
double shown2(double value);
