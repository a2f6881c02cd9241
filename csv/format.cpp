#include "csv/format.h"

#include <QBuffer>
#include <QIODevice>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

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

namespace {

// Hands `device`'s bytes from offset `from` to `scan`, block by block, each
// block after what `scan` left of the one before (a character cut by the
// block's end: a few bytes). `scan` returns how many bytes it took, or -1 to
// stop; it is told whether its block is the last. False when the device
// cannot be read.
bool scanBlocks(QIODevice *device, qint64 from, const std::function<int(const uchar *, int, bool)> &scan)
{
    if (!device->seek(from))
        return false;
    QByteArray block(kReadBlock, Qt::Uninitialized);
    int kept = 0;  // bytes left by the block before, at the start of `block`
    for (;;) {
        const qint64 got = device->read(block.data() + kept, block.size() - kept);
        if (got < 0)
            return false;
        const int size = kept + int(got);
        const bool last = got == 0 || device->atEnd();
        const int taken = scan(reinterpret_cast<const uchar *>(block.constData()), size, last);
        if (taken < 0 || last)
            return true;
        kept = size - taken;
        std::memmove(block.data(), block.constData() + taken, kept);
    }
}

// How well bytes read as UTF-8: complete sequences of three or four bytes
// (Chinese characters take three bytes in UTF-8, and GB18030 text seldom
// forms such a sequence by chance), bytes that start no valid sequence, and
// the line of the first of those.
struct Utf8Scan {
    qint64 wide = 0;
    qint64 bad = 0;
    int firstBadLine = 0;
    int lines = 0;  // line breaks passed
};

// Scans one block; returns the bytes taken (all but a sequence the block's
// end cuts, unless it is the last).
int scanUtf8(const uchar *p, int n, bool last, Utf8Scan &scan)
{
    int i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            if (c == '\n')
                ++scan.lines;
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
        if (len > 0 && i + len > n && !last)
            break;  // read with the next block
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
                scan.firstBadLine = scan.lines + 1;
            ++i;
        }
    }
    return i;
}

// The line of the first byte that does not belong to a GB18030 character,
// scanning one block (as scanUtf8 does); -1 once that byte is found. (Qt's
// GB18030 codec replaces such bytes silently.)
int scanGb18030(const uchar *p, int n, bool last, int &lines, int &badLine)
{
    const auto lead = [](unsigned c) { return c >= 0x81 && c <= 0xFE; };
    const auto trail = [](unsigned c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); };
    const auto digit = [](unsigned c) { return c >= 0x30 && c <= 0x39; };
    for (int i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            if (c == '\n')
                ++lines;
            ++i;
            continue;
        }
        if (lead(c) && i + 3 >= n && !last)
            return i;  // read with the next block
        if (lead(c) && i + 1 < n && trail(p[i + 1])) {
            i += 2;  // two bytes
        } else if (lead(c) && i + 3 < n && digit(p[i + 1]) && lead(p[i + 2]) && digit(p[i + 3])) {
            i += 4;  // four bytes
        } else {
            badLine = lines + 1;
            return -1;
        }
    }
    return n;
}

// Whether bytes are valid in a locale's 8-bit code page.
bool validIn(QTextCodec *codec, QIODevice *device, bool *readable)
{
    QTextCodec::ConverterState state;
    bool valid = true;
    *readable = scanBlocks(device, 0, [&](const uchar *p, int n, bool) {
        const QString text = codec->toUnicode(reinterpret_cast<const char *>(p), n, &state);
        valid = state.invalidChars == 0 && !text.contains(QChar::ReplacementCharacter);
        return valid ? n : -1;
    });
    return valid && state.remainingChars == 0;
}

} // namespace

Encoding encoding_of(QIODevice *device)
{
    Encoding e;
    static const QByteArray mark("\xEF\xBB\xBF");
    if (!device->seek(0)) {
        e.unreadable = true;
        return e;
    }
    if (device->peek(mark.size()) == mark)
        e.markSize = mark.size();
    Utf8Scan utf8;
    if (!scanBlocks(device, e.markSize, [&](const uchar *p, int n, bool last) { return scanUtf8(p, n, last, utf8); })) {
        e.unreadable = true;
        return e;
    }
    if (utf8.bad == 0) {
        e.codec = QTextCodec::codecForMib(106);
        return e;
    }
    if (e.markSize > 0 || utf8.wide > utf8.bad) {
        // Marked as UTF-8, or mostly valid UTF-8 with a few bad bytes: a
        // damaged UTF-8 file. Read as GB18030 it would come in garbled.
        e.badLine = utf8.firstBadLine;
        return e;
    }
    // Not UTF-8: the locale's code page when it is another one (and not a
    // Chinese one, which GB18030 covers), else GB18030.
    QTextCodec *locale = QTextCodec::codecForLocale();
    const int mib = locale ? locale->mibEnum() : 106;
    const bool other = mib != 106 && mib != 114 && mib != 113 && mib != 2025;  // UTF-8, GB18030, GBK, GB2312
    bool readable = true;
    if (other && validIn(locale, device, &readable)) {
        e.codec = locale;
        return e;
    }
    int lines = 0;
    int gbBadLine = 0;
    if (!readable || !scanBlocks(device, 0, [&](const uchar *p, int n, bool last) {
            return scanGb18030(p, n, last, lines, gbBadLine);
        })) {
        e.unreadable = true;
        return e;
    }
    if (gbBadLine == 0)
        e.codec = QTextCodec::codecForName("GB18030");
    else  // text in none of them: named where it looks most like UTF-8 or GB18030
        e.badLine = utf8.wide > 0 ? utf8.firstBadLine : gbBadLine;
    return e;
}

QString decode(const QByteArray &bytes, int *badLine)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const Encoding e = encoding_of(&buffer);
    if (badLine)
        *badLine = e.badLine;
    if (!e.codec)
        return QString();
    // The mark is skipped here; a second one would be a character of the text.
    const std::unique_ptr<QTextDecoder> decoder(e.codec->makeDecoder(QTextCodec::IgnoreHeader));
    return decoder->toUnicode(bytes.constData() + e.markSize, bytes.size() - e.markSize);
}

RecordReader::RecordReader(const QString &text, const QStringList &header)
    : m_header(header), m_text(text), m_end(true)
{
}

RecordReader::RecordReader(QIODevice *device, const Encoding &encoding, const QStringList &header)
    : m_device(device), m_decoder(encoding.codec->makeDecoder(QTextCodec::IgnoreHeader)), m_header(header)
{
    m_failed = !device->seek(encoding.markSize);
    m_end = m_failed;
}

RecordReader::~RecordReader() = default;

bool RecordReader::more()
{
    if (m_end)
        return false;
    if (m_block.isEmpty())
        m_block.resize(kReadBlock);
    const qint64 got = m_device->read(m_block.data(), m_block.size());
    if (got <= 0) {
        m_failed = got < 0;
        m_end = true;
        return false;
    }
    m_text += m_decoder->toUnicode(m_block.constData(), int(got));
    return true;
}

bool RecordReader::read(Record *record)
{
    if (m_pos >= m_text.size()) {
        m_text.clear();  // all of it read
        m_pos = 0;
        while (m_text.isEmpty())
            if (!more())
                return false;
    }
    int start = m_pos;            // where the record starts in m_text
    int pos = m_pos;
    int lines = m_lines;
    const int first = lines + 1;
    QStringList fields;
    QString field;
    bool kept = true;             // the record is not too long to keep
    bool quoted = false;          // inside a quoted field
    bool fresh = true;            // nothing read of the current field yet
    int quoteLine = 0;            // the line the current quoted field opened on
    // More text: what is read of the record is dropped (it holds no more
    // than kLongestRecord characters), the rest of it kept.
    const auto refill = [&] {
        if (kept && pos - start > kLongestRecord) {
            kept = false;
            fields.clear();
            field.clear();
        }
        const int drop = kept ? start : pos;
        m_text.remove(0, drop);
        pos -= drop;
        start -= drop;
        return more();
    };
    // The character after `pos`, read from the next block when it starts there.
    const auto after = [&]() -> QChar {
        if (pos + 1 >= m_text.size())
            refill();
        return pos + 1 < m_text.size() ? m_text.at(pos + 1) : QChar();
    };
    for (;;) {
        if (pos >= m_text.size() && !refill())
            break;
        if (pos >= m_text.size())
            continue;
        const QChar ch = m_text.at(pos);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (after() == QLatin1Char('"')) {
                    if (kept)
                        field += QLatin1Char('"');
                    pos += 2;
                } else {
                    quoted = false;
                    ++pos;
                }
                continue;
            }
            int end = pos;
            for (const int n = m_text.size(); end < n && m_text.at(end) != QLatin1Char('"'); ++end)
                if (m_text.at(end) == QLatin1Char('\n'))
                    ++lines;
            if (kept)
                field.append(m_text.constData() + pos, end - pos);
            pos = end;
        } else if (ch == QLatin1Char(',')) {
            if (kept)
                fields << field;
            field.clear();
            fresh = true;
            ++pos;
        } else if (ch == QLatin1Char('\n')) {
            ++pos;
            ++lines;
            break;
        } else if (ch == QLatin1Char('\r') && after() == QLatin1Char('\n')) {
            ++pos;  // the carriage return of a "\r\n" line end
        } else if (ch == QLatin1Char('"') && fresh) {
            quoted = true;
            fresh = false;
            quoteLine = lines + 1;
            ++pos;
        } else {
            int end = pos + 1;
            for (const int n = m_text.size(); end < n; ++end) {
                const QChar c = m_text.at(end);
                if (c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('"'))
                    break;
            }
            if (kept)
                field.append(m_text.constData() + pos, end - pos);
            fresh = false;
            pos = end;
        }
    }
    if (quoted) {
        // A quote that never closes is not a quoted field: the line is read
        // as it stands, so it cannot swallow the lines after it.
        if (m_openQuoteLine == 0)
            m_openQuoteLine = quoteLine;
        if (kept) {
            int end = m_text.indexOf(QLatin1Char('\n'), start);
            QString line = m_text.mid(start, (end < 0 ? m_text.size() : end) - start);
            if (line.endsWith(QLatin1Char('\r')) && end >= 0)
                line.chop(1);
            pos = end < 0 ? m_text.size() : end + 1;
            lines = first - (end < 0 ? 1 : 0);
            fields = line.split(QLatin1Char(','));
        }
    } else if (kept) {
        fields << field;
    }
    if (kept && pos - start > kLongestRecord) {
        kept = false;
        fields.clear();
    }
    m_pos = pos;
    m_lines = lines;
    record->line = first;
    record->fields = fields;
    record->tooLong = !kept;
    return true;
}

bool RecordReader::next(Record *record)
{
    while (read(record)) {
        if (record->tooLong)
            return true;
        const QStringList &fields = record->fields;
        if (std::all_of(fields.cbegin(), fields.cend(), [](const QString &f) { return f.trimmed().isEmpty(); }))
            continue;  // a blank line, or one of empty fields only (",,,", as spreadsheets write empty rows)
        if (!m_header.isEmpty() && fields == m_header)
            continue;  // our own export's header
        return true;
    }
    return false;
}

QVector<Record> records(const QString &text, const QStringList &header, int *openQuoteLine)
{
    QVector<Record> out;
    RecordReader reader(text, header);
    Record record;
    while (reader.next(&record))
        out.push_back(record);
    if (openQuoteLine)
        *openQuoteLine = reader.openQuoteLine();
    return out;
}

} // namespace csv
