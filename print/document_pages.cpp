/*
 * format looks up a print format by name. publish copies a job into shared globals. layout_page
 * builds one page as frames, rules and texts in layout pixels: heading, column headings for each
 * half, one row per slot, and a footer with the amount in capitals, the page total, the issuer and
 * the signatures. layout_document paginates the lines and lays out each page, and paint_page
 * paints one.
 */
#include "print/document_pages.h"

#include "print/capital.h"
#include "common/numbers.h"
#include "process/process.h"

#include <QPainter>

namespace print {

const Format *format(const QString &name)
{
    // Static storage keeps the returned pointers valid; an unknown name gives null.
    static const Format formats[] = {
        {QStringLiteral("全联"), 279, 30, 820},
        {QStringLiteral("半联"), 139, 11, 320},
        {QStringLiteral("部队"), 139, 11, 320},
    };
    for (const Format &f : formats)
        if (f.name == name)
            return &f;
    return nullptr;
}

void publish(const Job &job)
{
    g_print_no = job.number;
    g_print_date = job.date;
    g_party_name = job.party;
    g_printer_name = job.printer;
    // Without a format the height, rows and extent keep their previous values.
    if (job.format) {
        g_print_height_mm = job.format->heightMm;
        g_print_rows = job.format->rows;
        g_print_extent = job.format->extent;
    }
}

namespace {

// Sum of the widths of the first n columns, n capped at the column count: widths 50, 100, 80 give
// 150 for n = 2.
int columnLeft(const Sheet &sheet, int n)
{
    int x = 0;
    for (int c = 0; c < n && c < sheet.columns.size(); ++c)
        x += sheet.columns.at(c).width;
    return x;
}

int halfWidth(const Sheet &sheet)
{
    return columnLeft(sheet, sheet.columns.size());
}

// Sizes of the forms' titles and texts, in layout pixels (18 and 12 points
// on a 96-dpi page); their cells have the shared cell size.
constexpr qreal kTitlePx = 24;
constexpr qreal kTextPx = 16;

} // namespace

PageModel layout_page(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines, const Page &page)
{
    // E is the table's height below T, and H is its heading band.
    const qreal L = kLeft, T = kTop, W = kWidth, H = kBand, h = kLineHeight, E = sheet.extent;
    PageModel m;
    auto text = [&m](const QRectF &box, const QString &t, Qt::Alignment align, qreal px) {
        add_text(m, box, t, align, px);
    };
    auto cell = [&m, h](qreal x, qreal y, qreal width, const QString &t) { add_cell(m, x, y, width, h, t); };

    m.frames << QRectF(L, T, W, E);
    m.rules << QLineF(L, T + H, L + W, T + H);

    text(QRectF(L, 25, W, H), heading.company, Qt::AlignCenter, kTitlePx);
    text(QRectF(L, 50, W, H), sheet.title, Qt::AlignCenter, kTitlePx);

    // Date and page counter, party and number: each keeps to its own part of the line.
    text(QRectF(L, 60, 600 - 10, H), QStringLiteral("日期:%1").arg(heading.date), kTopLeft, kTextPx);
    text(QRectF(L + 600, 60, W - 600, H), QStringLiteral("共%1页/第%2页").arg(page.count).arg(page.index + 1), kTopLeft,
         kTextPx);
    text(QRectF(L, T + 10, 500 - 10, H), sheet.partyLabel.arg(heading.party), kTopLeft, kTextPx);
    text(QRectF(L + 500, T + 10, W - 500, H), QStringLiteral("订单号:%1").arg(heading.number), kTopLeft, kTextPx);

    m.rules << QLineF(L, T + E, L + W, T + E);

    const int perHalf = slots_per_page(sheet.rows, 1);
    // With a serial column, line cell i goes to column i + 1.
    const int cellOffset = sheet.serial ? 1 : 0;
    for (int half = 0; half < sheet.halves; ++half) {
        // With half width 400 and gap 20, the second half starts at L + 420.
        const qreal x0 = L + half * (halfWidth(sheet) + sheet.halfGap);
        // Column rules: between the columns of a one-table page, at every edge of a half otherwise.
        const int first = sheet.halves > 1 ? 0 : 1;
        const int last = sheet.halves > 1 ? sheet.columns.size() : sheet.columns.size() - 1;
        for (int c = first; c <= last; ++c) {
            const qreal x = x0 + columnLeft(sheet, c);
            m.rules << QLineF(x, T + H, x, T + E);
        }
        for (int c = 0; c < sheet.columns.size(); ++c)
            cell(x0 + columnLeft(sheet, c), T + H, sheet.columns.at(c).width, sheet.columns.at(c).heading);
    }

    for (int n = 1; n <= perHalf; ++n) {
        const qreal y = T + H + n * h;
        m.rules << QLineF(L, y, L + W, y);
        for (int half = 0; half < sheet.halves; ++half) {
            const qreal x0 = L + half * (halfWidth(sheet) + sheet.halfGap);
            // Slots fill the first half, then the second: with 10 per half, the second half's
            // third row is slot 12.
            const int slot = half * perHalf + n - 1;
            // Empty slots get -1 and leave the row blank; its rule and serial number are still
            // drawn.
            const int index = slot < page.entries.size() ? page.entries.at(slot) : -1;
            if (index >= 0) {
                const Line &line = lines.at(index);
                for (int c = cellOffset; c < sheet.columns.size(); ++c)
                    cell(x0 + columnLeft(sheet, c), y, sheet.columns.at(c).width, line.cells.value(c - cellOffset));
            }
            // Numbering restarts at 1 in each half.
            if (sheet.serial)
                cell(x0, y, sheet.columns.value(0).width, QString::number(n));
        }
    }

    // Closes a 26-pixel box under the table for the amount line.
    m.rules << QLineF(L, T + E + 26, L + W, T + E + 26) << QLineF(L, T + E, L, T + E + 26)
            << QLineF(L + W, T + E, L + W, T + E + 26);
    text(QRectF(L, T + E + 10, 400 - 10, 25), QStringLiteral("大写金额:%1").arg(capital_amount_text(page.total)), kTopLeft,
         kTextPx);
    text(QRectF(L + 400, T + E + 10, W - 400, 25), QStringLiteral("本页合计:%1元").arg(fixed2(page.total)), kTopLeft,
         kTextPx);
    // The issuer and the signatures share the last line, each up to the next.
    QVector<QPair<int, QString>> footer{{0, sheet.issuerLabel.arg(heading.company)}};
    footer += sheet.signatures;
    for (int i = 0; i < footer.size(); ++i) {
        const int x = footer.at(i).first;
        // Each footer text ends 10 pixels before the next one's offset, and the last runs to W;
        // qMax keeps the width from going negative.
        const int next = i + 1 < footer.size() ? footer.at(i + 1).first - 10 : int(W);
        text(QRectF(L + x, T + E + 40, qMax(0, next - x), 25), footer.at(i).second, kTopLeft, kTextPx);
    }
    return m;
}

void paint_page(QPainter &p, const Sheet &sheet, const Heading &heading, const QVector<Line> &lines, const Page &page)
{
    paint_model(p, layout_page(sheet, heading, lines, page));
}

QVector<PageModel> layout_document(const Sheet &sheet, const Heading &heading, const QVector<Line> &lines)
{
    QVector<PageModel> models;
    // One model per page that paginate returns, all sharing the same heading and lines.
    for (const Page &page : paginate(lines, sheet.rows, sheet.halves))
        models << layout_page(sheet, heading, lines, page);
    return models;
}


} // namespace print
