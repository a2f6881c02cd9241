#pragma once
// The comma-separated file format: fields quoted as RFC 4180 does, records
// read back from a text or a file (quoted fields spanning lines, blank lines
// and the export's own header skipped), and the text of a file decoded
// whatever it was written in (UTF-8, the local code page, GB18030).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QIODevice;
class QTextCodec;
class QTextDecoder;

namespace csv {

// A field as written: quoted as RFC 4180 does when it holds ",", a quote or a
// line break, unchanged otherwise.
QString quote_field(const QString &text);
// One line of fields joined by "," (no line end).
QString join_line(const QStringList &fields);

// One record of a file: the line it starts on (1 = first) and its fields.
struct Record {
    int line = 0;
    QStringList fields;
    bool tooLong = false;  // longer than kLongestRecord characters: its fields are not kept
};

// A file is read this many bytes at a time.
constexpr int kReadBlock = 1 << 20;

// The longest record read, in characters. A longer one (a file that is no
// list, or a quote that runs on for megabytes) comes without its fields, so
// that reading a file holds no more than this of it, whatever its size.
constexpr int kLongestRecord = 1000000;

// What the bytes of a file are written in: without a UTF-8 byte-order mark;
// UTF-8 when they are valid UTF-8; else in the locale's encoding when they
// are valid there, else as GB18030 (files made on Chinese Windows). Bytes
// that are mostly valid UTF-8 but hold a few bad ones are a damaged UTF-8
// file, not GB18030: then, and for bytes that are text in none of these,
// there is no codec and `badLine` is the line of the first bad byte.
struct Encoding {
    QTextCodec *codec = nullptr;
    int markSize = 0;         // bytes of the byte-order mark before the text
    int badLine = 0;          // without a codec: the line of the first bad byte (1 = first)
    bool unreadable = false;  // the device could not be read
};

// The encoding of `device`'s bytes, read from its start in blocks (a
// seekable device: a file).
Encoding encoding_of(QIODevice *device);

// The text of bytes in their encoding (encoding_of); empty when they have
// none, and then `badLine` (when given) gets the line of the first bad byte;
// otherwise `badLine` gets 0.
QString decode(const QByteArray &bytes, int *badLine = nullptr);

// The records of a text, one after another. Lines end in "\n" or "\r\n"; a
// quoted field may span lines; blank lines are skipped, and so are lines of
// blank fields only (",,,": the empty rows spreadsheets write) and any line
// whose fields equal `header`; a final line without a line break is a record
// too. A quote that never closes is read as a plain character and
// openQuoteLine() gets the line it opened on (reading ends there when that
// record is too long to keep).
//
// Read from a device, the text is decoded block by block as it is needed,
// and only the record being read is held.
class RecordReader {
public:
    explicit RecordReader(const QString &text, const QStringList &header = {});
    // `device` from its start, its bytes in `encoding` (which has a codec).
    RecordReader(QIODevice *device, const Encoding &encoding, const QStringList &header = {});
    ~RecordReader();

    // The next record; false at the end of the text, or when the device
    // cannot be read any further (failed()).
    bool next(Record *record);
    // The line of the first quote that never closed; 0 while none has.
    int openQuoteLine() const { return m_openQuoteLine; }
    bool failed() const { return m_failed; }

private:
    // The next record, blank or not; false at the end.
    bool read(Record *record);
    // More text at the end of the buffer; false at the end of the device.
    bool more();

    QIODevice *m_device = nullptr;
    std::unique_ptr<QTextDecoder> m_decoder;
    QStringList m_header;
    QByteArray m_block;
    QString m_text;           // what is decoded and not yet read, from the record being read on
    int m_pos = 0;            // where the next record starts in m_text
    int m_lines = 0;          // line breaks before it
    bool m_end = false;       // the whole text is in m_text
    bool m_failed = false;
    int m_openQuoteLine = 0;
    Q_DISABLE_COPY(RecordReader)
};

// All the records of a text, as a RecordReader reads them; `openQuoteLine`
// (when given) gets its openQuoteLine().
QVector<Record> records(const QString &text, const QStringList &header = {}, int *openQuoteLine = nullptr);

// Progress of an export or import: `done` of `total` rows; returning false
// stops the work (an export then writes nothing, an import imports nothing).
using RowsDone = std::function<bool(int done, int total)>;

} // namespace csv
