#include "csv/format.h"

#include <QTextCodec>

#include <algorithm>

namespace csv {

QString quote_field(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString join_line(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields)
        quoted << quote_field(f);
    return quoted.join(QLatin1Char(','));
}

// Reads one record from `text` at `pos`: fields up to a line break outside
// quotes (consumed) or the end of the text. `lines` counts the line breaks
// passed, those inside quoted fields included. A quote that never closes gets
// the line it opened on into `openQuoteLine` (when given).
static QStringList readRecord(const QString &text, int &pos, int &lines, int *openQuoteLine = nullptr)
{
    QStringList fields;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field began with a quote
    const int n = text.size();
    const int start = pos;
    const int linesBefore = lines;
    int quoteLine = 0;        // the line the current quoted field opened on
    for (; pos < n; ++pos) {
        const QChar ch = text.at(pos);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (pos + 1 < n && text.at(pos + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++pos;
                } else {
                    quoted = false;
                }
            } else {
                if (ch == QLatin1Char('\n'))
                    ++lines;
                field += ch;
            }
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (ch == QLatin1Char('\n')) {
            ++pos;
            ++lines;
            break;
        } else if (ch == QLatin1Char('\r') && pos + 1 < n && text.at(pos + 1) == QLatin1Char('\n')) {
            // the carriage return of a "\r\n" line end
        } else if (ch == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            quoteLine = lines + 1;
        } else {
            field += ch;
        }
    }
    if (quoted) {
        // A quote that never closes is not a quoted field: the line is read
        // as it stands, so it cannot swallow the lines after it.
        if (openQuoteLine)
            *openQuoteLine = quoteLine;
        pos = start;
        lines = linesBefore;
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        QString line = text.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')) && end < n)
            line.chop(1);
        pos = end < n ? end + 1 : n;
        if (end < n)
            ++lines;
        return line.split(QLatin1Char(','));
    }
    fields << field;
    return fields;
}

QStringList split_line(const QString &line)
{
    int pos = 0;
    int lines = 0;
    return readRecord(line, pos, lines);
}

namespace {

// How well bytes read as UTF-8: complete sequences of three or four bytes
// (Chinese characters take three bytes in UTF-8, and GB18030 text seldom
// forms such a sequence by chance), bytes that start no valid sequence, and
// the offset of the first of those.
struct Utf8Scan {
    int wide = 0;
    int bad = 0;
    int firstBad = -1;
};

Utf8Scan scanUtf8(const QByteArray &bytes, int from)
{
    Utf8Scan scan;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = bytes.size();
    for (int i = from; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead byte: length of the sequence and the range of its second byte.
        int len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing beyond U+10FFFF
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned d = p[i + k];
            ok = k == 1 ? d >= lo && d <= hi : d >= 0x80 && d <= 0xBF;
        }
        if (ok) {
            if (len >= 3)
                ++scan.wide;
            i += len;
        } else {
            if (scan.bad++ == 0)
                scan.firstBad = i;
            ++i;
        }
    }
    return scan;
}

// The line (1 = first) of the byte at `offset`.
int lineOf(const QByteArray &bytes, int offset)
{
    return 1 + int(std::count(bytes.constBegin(), bytes.constBegin() + offset, '\n'));
}

// The offset of the first byte that does not belong to a GB18030 character,
// -1 when there is none. (Qt's GB18030 codec replaces such bytes silently.)
int firstBadGb18030(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = bytes.size();
    const auto lead = [](unsigned c) { return c >= 0x81 && c <= 0xFE; };
    const auto trail = [](unsigned c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); };
    const auto digit = [](unsigned c) { return c >= 0x30 && c <= 0x39; };
    for (int i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (lead(c) && i + 1 < n && trail(p[i + 1])) {
            i += 2;  // two bytes
        } else if (lead(c) && i + 3 < n && digit(p[i + 1]) && lead(p[i + 2]) && digit(p[i + 3])) {
            i += 4;  // four bytes
        } else {
            return i;
        }
    }
    return -1;
}

// The text of `bytes` in a locale's 8-bit code page, or false when they are
// not valid there.
bool decodeIn(QTextCodec *codec, const QByteArray &bytes, QString *text)
{
    QTextCodec::ConverterState state;
    *text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 && !text->contains(QChar::ReplacementCharacter);
}

} // namespace

QString decode(const QByteArray &bytes, int *badLine)
{
    int bad = 0;
    QString text;
    static const QByteArray bom("\xEF\xBB\xBF");
    const int start = bytes.startsWith(bom) ? bom.size() : 0;
    const Utf8Scan utf8 = scanUtf8(bytes, start);
    if (utf8.bad == 0) {
        text = QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
    } else if (start > 0 || utf8.wide > utf8.bad) {
        // Marked as UTF-8, or mostly valid UTF-8 with a few bad bytes: a
        // damaged UTF-8 file. Read as GB18030 it would come in garbled.
        bad = lineOf(bytes, utf8.firstBad);
    } else {
        // Not UTF-8: the locale's code page when it is another one (and not a
        // Chinese one, which GB18030 covers), else GB18030.
        QTextCodec *locale = QTextCodec::codecForLocale();
        const int mib = locale ? locale->mibEnum() : 106;
        const bool other = mib != 106 && mib != 114 && mib != 113 && mib != 2025;  // UTF-8, GB18030, GBK, GB2312
        if (!other || !decodeIn(locale, bytes, &text)) {
            const int at = firstBadGb18030(bytes);
            if (at < 0) {
                text = QTextCodec::codecForName("GB18030")->toUnicode(bytes);
            } else {
                // Text in none of them: named where it looks most like UTF-8 or GB18030.
                text.clear();
                bad = lineOf(bytes, utf8.wide > 0 ? utf8.firstBad : at);
            }
        }
    }
    if (badLine)
        *badLine = bad;
    return text;
}

QVector<Record> records(const QString &text, const QStringList &header, int *openQuoteLine)
{
    QVector<Record> out;
    int pos = 0;
    int lines = 0;
    if (openQuoteLine)
        *openQuoteLine = 0;
    while (pos < text.size()) {
        const int first = lines + 1;
        int openQuote = 0;
        const QStringList fields = readRecord(text, pos, lines, &openQuote);
        if (openQuote && openQuoteLine && *openQuoteLine == 0)
            *openQuoteLine = openQuote;
        if (std::all_of(fields.cbegin(), fields.cend(), [](const QString &f) { return f.trimmed().isEmpty(); }))
            continue;  // a blank line, or one of empty fields only (",,,", as spreadsheets write empty rows)
        if (!header.isEmpty() && fields == header)
            continue;  // our own export's header
        out.push_back({first, fields});
    }
    return out;
}

} // namespace csv
