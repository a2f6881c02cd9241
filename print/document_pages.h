#pragma once
// The pages of the document print forms (notes and orders): the print
// formats, the print job of a document window, and the layout of a document's
// pages (which line stands in which slot, page totals, heading and footer).
// Layout units are those of a 96-dpi screen on every device.
#include "print/page_model.h"

#include <QPair>
#include <QString>
#include <QVector>

class QPagedPaintDevice;
class QPainter;

namespace print {

// A print format of the document windows' format lists.
struct Format {
    QString name;
    int heightMm;  // paper height; the width is always 210 mm
    int rows;      // one more than the line slots of a one-table page
    int extent;    // height of the ruled frame
};
// "全联", "半联", "部队"; nullptr for any other text.
const Format *format(const QString &name);

// One print job of a document window: the document, the company printed as
// its issuer, the chosen format and printer. Handed to the print form.
struct Job {
    QString number;
    QString date;     // yyyy-MM-dd
    QString party;    // as the document list shows it
    QString company;  // the issuing company (the login company, or a letterhead)
    const Format *format = nullptr;
    QString printer;  // a printer name, or pdf_entry()
};
// Writes the process-wide print-job values (number, date, party, page values,
// printer) from `job`, for every reader that takes them from there.
void publish(const Job &job);

struct Column {
    QString heading;
    int width;
};

// What a print form draws besides its lines.
struct Sheet {
    QString title;               // under the company name, e.g. "送货清单"
    QString partyLabel;          // e.g. "购货单位:%1"
    QString issuerLabel;         // e.g. "送货单位:%1"
    QVector<Column> columns;     // of one half; with `serial`, the first is the serial column
    bool serial = true;          // slots numbered in the first column
    int halves = 1;
    int halfGap = 5;
    QVector<QPair<int, QString>> signatures;  // x offset from the left edge, text
    int rows = 0;                // as Format::rows
    int extent = 0;              // as Format::extent
};

// The heading values of a printed document.
struct Heading {
    QString company;
    QString date;
    QString party;
    QString number;
};

// Fixed geometry shared by the forms.
constexpr int kLeft = 15;
constexpr int kTop = 80;
constexpr int kWidth = 720;
constexpr int kBand = 35;
constexpr int kLineHeight = 26;

// The model of one page of a document form.
PageModel layout_page(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines, const Page &page);
// Paints one page in layout units.
void paint_page(QPainter &painter, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines,
                const Page &page);

// The page models of a document.
QVector<PageModel> layout_document(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines);

} // namespace print
