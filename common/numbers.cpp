#include "common/numbers.h"

#include <cmath>

QString fixed2(double value)
{
    QString s = QString::number(value, 'f', 2);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

double shown2(double value)
{
    // The same value as fixed2(value).toDouble(), without the text: reports
    // round millions of values. The product v*100 can only land exactly on a
    // half by rounding; the exact remainder (one fused multiply-add) then says
    // on which side the value lies. Beyond 2^52/100 the text decides.
    const double scaled = value * 100.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return fixed2(value).toDouble();
    double k = std::round(scaled);  // halves away from zero, as fixed2
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        const double rest = std::fma(value, 100.0, -scaled);  // exact value*100 - scaled, sign exact
        if (rest > 0)
            k = std::ceil(scaled);
        else if (rest < 0)
            k = std::floor(scaled);
    }
    return k / 100.0 + 0.0;  // no "-0"
}

QString plain_number(double value, int decimals)
{
    QString s = QString::number(value, 'f', decimals);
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

bool read_number(const QString &text, double *value, QString *why)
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
    if (decimals > kNumberDecimals)
        return fail(why, QStringLiteral("最多%1位小数").arg(kNumberDecimals));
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

double to_number(const QString &text)
{
    double v = 0;
    return read_number(text, &v) ? v : 0.0;
}
