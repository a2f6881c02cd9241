#pragma once
// The comma-separated file format: fields quoted as RFC 4180 does, records
// read back from a text (quoted fields spanning lines, blank lines and the
// export's own header skipped), and the text of a file decoded whatever it
// was written in (UTF-8, the local code page, GB18030).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace csv {

// A field as written: quoted as RFC 4180 does when it holds ",", a quote or a
// line break, unchanged otherwise.
QString quote_field(const QString &text);
// One line of fields joined by "," (no line end).
QString join_line(const QStringList &fields);
// Splits one line into fields, reading quoted fields written by quote_field.
QStringList split_line(const QString &line);

// One record of a file: the line it starts on (1 = first) and its fields.
struct Record {
    int line = 0;
    QStringList fields;
};

// The text of an import file, whatever it was written in: without a UTF-8
// byte-order mark; UTF-8 when the bytes are valid UTF-8; else in the locale's
// encoding when they are valid there, else as GB18030 (files made on Chinese
// Windows). Bytes that are mostly valid UTF-8 but hold a few bad ones are a
// damaged UTF-8 file, not GB18030: then, and for bytes that are text in none
// of these, the text is empty and `badLine` (when given) gets the line of the
// first bad byte (1 = first); otherwise `badLine` gets 0.
QString decode(const QByteArray &bytes, int *badLine = nullptr);

// The records of a text. Lines end in "\n" or "\r\n"; a quoted field may span
// lines; blank lines are skipped, and so are lines of blank fields only
// (",,,": the empty rows spreadsheets write) and any line whose fields equal
// `header`; a final line without a line break is a record too. A quote that
// never closes is read as a plain character and `openQuoteLine` (when given)
// gets the line it opened on (0 when every quote closes).
QVector<Record> records(const QString &text, const QStringList &header = {}, int *openQuoteLine = nullptr);

// Progress of an export or import: `done` of `total` rows; returning false
// stops the work (an export then writes nothing, an import imports nothing).
using RowsDone = std::function<bool(int done, int total)>;

} // namespace csv
