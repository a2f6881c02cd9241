#include "common/numbers.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// round_decimal where the value lies next to a half, or is too large for the
// fast way: rounds the text of its 15 significant digits
// ("d.dddddddddddddde±x") as a decimal.
double roundDigits(double value, int decimals)
{
    const QByteArray text = QByteArray::number(value, 'e', 14);
    const bool negative = text.startsWith('-');
    const int first = negative ? 1 : 0;
    const int e = text.indexOf('e');
    qint64 mantissa = 0;  // the 15 digits as a whole number
    for (int i = first; i < e; ++i)
        if (text.at(i) != '.')
            mantissa = mantissa * 10 + (text.at(i) - '0');
    const int exponent = text.mid(e + 1).toInt();
    // value = mantissa * 10^(exponent-14); shifted by `decimals` places, `cut`
    // digits of the mantissa lie behind the last place kept.
    const int cut = 14 - exponent - decimals;
    if (cut <= 0)  // no digit behind it
        return text.toDouble() + 0.0;
    double kept;
    if (cut > 15) {
        kept = 0;
    } else {
        const qint64 unit = qint64(kPowersOfTen[cut]);
        kept = double(mantissa / unit + (2 * (mantissa % unit) >= unit ? 1 : 0));
    }
    return (negative ? -kept : kept) / kPowersOfTen[decimals] + 0.0;  // no "-0"
}

} // namespace

double round_decimal(double value, int decimals)
{
    decimals = qBound(0, decimals, 8);
    const double scaled = value * kPowersOfTen[decimals];
    if (!std::isfinite(scaled))
        return value;
    // The decimal value differs from the binary one by under 5.2e-15 of it
    // (15 significant digits, and the product's rounding): away from a half
    // both round alike, and the binary value is rounded at once. Millions of
    // report values take this path; next to a half the digits decide.
    if (std::fabs(scaled) < 4503599627370496.0) {
        const double fraction = std::fabs(scaled - std::trunc(scaled));
        if (std::fabs(fraction - 0.5) > std::fabs(scaled) * 1e-14)
            return std::round(scaled) / kPowersOfTen[decimals] + 0.0;
    }
    return roundDigits(value, decimals);
}

double shown2(double value)
{
    return round_decimal(value, 2);
}

QString fixed2(double value)
{
    return QString::number(shown2(value), 'f', 2);
}

QString plain_number(double value, int decimals)
{
    QString s = QString::number(round_decimal(value, decimals), 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        int end = s.size();
        while (s.at(end - 1) == QLatin1Char('0'))
            --end;
        if (s.at(end - 1) == QLatin1Char('.'))
            --end;
        s.truncate(end);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString exact_number(double value)
{
    return QString::number(value + 0.0, 'f', QLocale::FloatingPointShortest);
}

namespace {

// Full-width forms as ASCII; anything else unchanged.
QChar narrow(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 0xFF10 && u <= 0xFF19)
        return QChar(u - 0xFF10 + '0');
    switch (u) {
    case 0xFF0E: return QLatin1Char('.');
    case 0xFF0B: return QLatin1Char('+');
    case 0xFF0D: return QLatin1Char('-');
    case 0x2212: return QLatin1Char('-');  // minus sign
    case 0x3000: return QLatin1Char(' ');  // ideographic space
    default: return c;
    }
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool read_number(const QString &text, double *value, QString *why, int maxDecimals)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text)
        s += narrow(c);
    s = s.trimmed();
    if (s.isEmpty())
        return fail(why, QStringLiteral("内容为空"));
    int i = 0;
    if (s.at(0) == QLatin1Char('+') || s.at(0) == QLatin1Char('-'))
        ++i;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
            if (point)
                ++decimals;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return fail(why, QStringLiteral("不是数字"));
        }
    }
    if (digits == 0)
        return fail(why, QStringLiteral("不是数字"));
    if (maxDecimals >= 0 && decimals > maxDecimals)
        return fail(why, QStringLiteral("最多%1位小数").arg(maxDecimals));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) >= kNumberLimit)
        return fail(why, QStringLiteral("超出范围（绝对值须小于100000000000000）"));
    if (value)
        *value = v == 0 ? 0.0 : v;  // no "-0"
    return true;
}

QString number_problem(int row, const QString &column, const QString &text, const QString &why)
{
    return QStringLiteral("第%1行“%2”的内容“%3”不是有效的数字（%4），未保存！").arg(row).arg(column, text, why);
}

QString value_text(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.type() == QVariant::Double) {
        // Whole numbers without a fraction, others without float noise.
        return QString::number(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

double to_number(const QString &text)
{
    double v = 0;
    return read_number(text, &v) ? v : 0.0;
}
