#pragma once
// An amount in Chinese capital numerals, as the "大写金额" line of every print form writes it.
#include <QString>

// "零" below 0.01 in absolute value; "（负数）" before a negative amount; the
// integer part with 拾/佰/仟 and the group words 万/亿; decimals as digits after
// "点" closed by "元", or "元整" without decimals. More than 12 integer digits
// give "输入的数值超过范围！" as the whole text, and so do nan and infinities.
QString capital_amount_text(double amount);
