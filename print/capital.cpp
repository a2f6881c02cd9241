/*
 * capital_amount_text formats the absolute amount with two decimals, splits off the integer digits
 * and writes them through integerText. It then appends the decimals as plain digits. integerText
 * goes from left to right, taking place words from kPlaces by position from the right. It
 * collapses zero runs into one 零 and writes the group words 万 and 亿 where a group needs them.
 */
#include "print/capital.h"

#include "common/numbers.h"

#include <cmath>

namespace {

const char16_t *const kDigits[10] = {u"零", u"壹", u"贰", u"叁", u"肆", u"伍", u"陆", u"柒", u"捌", u"玖"};
const char16_t *const kPlaces[12] = {u"", u"拾", u"佰", u"仟", u"万", u"拾", u"佰", u"仟", u"亿", u"拾", u"佰", u"仟"};

QString digit(int d)
{
    return QString::fromUtf16(kDigits[d]);
}

QString place(int p)
{
    return QString::fromUtf16(kPlaces[p]);
}

QString integerText(const QString &digits)
{
    const int n = digits.size();
    // A zero integer part still writes 零: 0.5 becomes "零点伍元".
    if (n == 1 && digits.at(0) == QLatin1Char('0'))
        return digit(0);
    // Trailing zeros are never visited; the group word they would need is added after the loop.
    int last = n - 1;  // index of the lowest non-zero digit
    while (last > 0 && digits.at(last) == QLatin1Char('0'))
        --last;
    auto nonZeroAt = [&](int p) { return digits.at(n - 1 - p) != QLatin1Char('0'); };
    const QString zero = digit(0);
    QString out;
    bool afterDigit = true;  // the previous digit was not a zero
    for (int k = 0; k <= last; ++k) {
        const int p = n - 1 - k;
        const int d = digits.at(k).digitValue();
        if (d != 0) {
            out += digit(d) + place(p);
            afterDigit = true;
        } else if (p == 8) {
            out += place(8);
            afterDigit = false;
        } else if (p == 4) {
            // 万 appears only if one of the 10^5..10^7 digits is non-zero. For "100000001", 零 comes
            // once after 亿 and the result is "壹亿零壹".
            const bool groupUsed = (n > 5 && nonZeroAt(5)) || (n > 6 && nonZeroAt(6)) || (n > 7 && nonZeroAt(7));
            if (groupUsed)
                out += place(4);
            else if (!out.endsWith(zero))
                out += zero;  // an empty 万 group: no group word, one 零 before what follows
            afterDigit = false;
        } else {
            // Only the first zero after a digit writes 零.
            if (afterDigit)
                out += zero;
            afterDigit = false;
        }
    }
    // For "1000000" the loop ends at 佰, and this adds 万: "壹佰万".
    const int lowest = n - 1 - last;
    if (lowest >= 5 && lowest <= 7)
        out += place(4);
    else if (lowest >= 9)
        out += place(8);
    return out;
}

} // namespace

QString capital_amount_text(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("输入的数值超过范围！");
    // Below 0.01 the text is 零 alone, without 元.
    if (std::fabs(amount) < 0.01)
        return digit(0);
    const QString sign = amount < 0 ? QStringLiteral("（负数）") : QString();
    const QString fixed = fixed2(std::fabs(amount));
    // Drops the point and two decimals: "1234.50" gives 4 digits. kPlaces covers 12.
    const int n = fixed.size() - 3;
    if (n > 12)
        return QStringLiteral("输入的数值超过范围！");
    QString text = sign + integerText(fixed.left(n));
    const int d1 = fixed.at(n + 1).digitValue();
    const int d2 = fixed.at(n + 2).digitValue();
    // A non-zero second decimal writes both decimals: 0.05 gives "零点零伍元".
    if (d1 == 0 && d2 == 0)
        text += QStringLiteral("元整");
    else if (d2 != 0)
        text += QStringLiteral("点") + digit(d1) + digit(d2) + QStringLiteral("元");
    else
        text += QStringLiteral("点") + digit(d1) + QStringLiteral("元");
    return text;
}
