#pragma once
// Numbers as the grids and print forms show them, and the one reader of
// every number a user types (quantities, prices, amounts, ratios).
#include <QString>
#include <QVariant>

// A value rounded to `decimals` decimals on its decimal value: the value as
// its 15 significant digits write it (what a double holds of a decimal such
// as 19.50 x 16.61 = 323.895, and what PostgreSQL takes of a double), a half
// away from zero. So 323.895 gives 323.90, where rounding the binary value
// (323.894999…) would give 323.89. The database rounds alike (Backend::roundTo).
double round_decimal(double value, int decimals);

// Money as it is shown: rounded to two decimals by round_decimal. Every
// amount shown, printed, totalled or exported is rounded by this one function.
double shown2(double value);
// Fixed notation with two decimals of shown2(value) (3 gives "3.00", 323.895
// gives "323.90", -0.001 gives "0.00").
QString fixed2(double value);
// Fixed notation with at most `decimals` decimals (rounded by round_decimal),
// trailing zeros and a bare point trimmed, no group separators whatever the
// locale (12.00 gives "12", 2.50 gives "2.5", -0 gives "0"): numbers in report
// grids and their exports.
QString plain_number(double value, int decimals = 2);

// The shortest text that reads back as `value`, in fixed notation without
// exponent or group separators (1e-10 gives "0.0000000001"): a number kept
// as typed, shown so that read_number takes it again.
QString exact_number(double value);

// The largest magnitude a typed number may have: what a money column holds
// alike on both backends (18 digits, 4 of them decimals).
constexpr double kNumberLimit = 1e14;
constexpr int kNumberDecimals = 4;

// Reads a typed number: optional sign, digits and at most one decimal point,
// in ASCII or as the full-width characters Chinese input methods type
// (０-９, ．, ＋, －); spaces around it are ignored. Group separators ("1,000"),
// exponents, letters, "nan" and "inf" are refused, and so are more than
// `maxDecimals` decimals (kAnyDecimals: any number of them, for a ratio kept
// as typed) and magnitudes from kNumberLimit up. On refusal returns false
// and, when given, `why` says what is wrong (empty text included: the caller
// decides whether an empty cell means 0).
constexpr int kAnyDecimals = -1;
bool read_number(const QString &text, double *value, QString *why = nullptr, int maxDecimals = kNumberDecimals);

// The warning for a refused cell: row (1 = first), column header, the text and why.
QString number_problem(int row, const QString &column, const QString &text, const QString &why);

// Text form of a database value as the grids and print forms show it: nothing
// for NULL, a double with at most 15 significant digits (whole numbers
// without a fraction), anything else as its text.
QString value_text(const QVariant &v);

// A text read as a number where a refusal has already been given or cannot
// matter (stored values, display): 0 when it is not a number.
double to_number(const QString &text);
