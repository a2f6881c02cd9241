/*
 * Turns a document's query rows into print lines and prints or previews them as laid-out pages.
 * The constructor reads the rows once. makeLines must then map them, because pages() and
 * pageModels() work only from m_lines, with the sheet and heading taken from the job. Every
 * device, whether printer, preview or PDF writer, is drawn through print::Output. printAll sends a
 * batch either form by form to printers, or all into one PDF file.
 */
#include "print/printform.h"

#include "print/printer.h"
#include "common/numbers.h"
#include "process/dialogs.h"

#include <QPrinter>

QString document_lines_query(const PartySide &side, const QString &lastColumn)
{
    // quantity is selected twice so both quantity cells of table_lines have a column; column 6 is
    // the line amount and column 7 is the caller's last column.
    return QStringLiteral("select t1.food_id,t2.food_name,t1.quantity,t1.quantity,t2.unit,t1.price,"
                          "t1.quantity*t1.price,%1 from %2 t1 left join food_info t2 "
                          "on t1.food_id=t2.food_id where t1.%3=? order by t1.id")
        .arg(lastColumn, side.documentTable, side.numberColumn);
}

print::Line map_line(const LineMap &map, const sql::Row &row)
{
    print::Line line;
    // A row with an empty code becomes a blank slot: paginate skips it and adds nothing to the
    // page total.
    line.printable = !value_text(row.value(map.codeColumn)).isEmpty();
    for (const LineMap::Cell &c : map.cells) {
        const QVariant v = row.value(c.column);
        line.cells << (c.kind == LineMap::Kind::Money ? fixed2(v.toDouble()) : value_text(v));
    }
    // A negative amountColumn leaves the amount at 0.
    if (map.amountColumn >= 0) {
        const double amount = row.value(map.amountColumn).toDouble();
        // The amount passes through shown2 before paginate sums it into the page total.
        line.amount = shown2(amount);
    }
    return line;
}

const LineMap &table_lines()
{
    using K = LineMap::Kind;
    // Eight cells come from columns 0 to 7, with code column 0 and amount column 6. Together with
    // the serial column this fills the nine columns of tableSheet.
    static const LineMap map{{{0, K::Text}, {1, K::Text}, {2, K::Money}, {3, K::Money}, {4, K::Text}, {5, K::Money},
                              {6, K::Money}, {7, K::Text}},
                             0,
                             6};
    return map;
}

PrintForm::PrintForm(QWidget *parent, const QString &objectName, const print::Job &job, const QString &query,
                     const QVariantList &values)
    : QWidget(parent), m_job(job)
{
    setObjectName(objectName);
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    // The form is never shown; it only holds the job and its rows.
    setAttribute(Qt::WA_DontShowOnScreen);
    // A failed read leaves its message in m_readError.
    m_rows = sql::rows(query, values, sql::connection(), &m_readError);
}

void PrintForm::makeLines(const LineMap &map)
{
    // Cleared first, so a repeated call replaces the lines instead of appending to them.
    m_lines.clear();
    m_lines.reserve(m_rows.size());
    for (const sql::Row &r : m_rows)
        m_lines << map_line(map, r);
}

print::Sheet PrintForm::jobSheet(const QString &title, const QString &partyLabel, const QString &issuerLabel) const
{
    print::Sheet s;
    s.title = title;
    s.partyLabel = partyLabel;
    s.issuerLabel = issuerLabel;
    // Without a format, rows stays 0, so slots_per_page gives 0 and there are no pages to print.
    if (m_job.format) {
        s.rows = m_job.format->rows;
        s.extent = m_job.format->extent;
    }
    return s;
}

print::Sheet PrintForm::tableSheet(const QString &title, const QString &partyLabel, const QString &issuerLabel,
                                   const QString &receivedHeading, const QString &handler) const
{
    print::Sheet s = jobSheet(title, partyLabel, issuerLabel);
    // The widths add up to 30+80+220+60+60+50+60+80+80 = 720, the full kWidth.
    s.columns = {{QStringLiteral("序号"), 30},  {QStringLiteral("编号"), 80}, {QStringLiteral("品名（规格）"), 220},
                 {QStringLiteral("预定数"), 60}, {receivedHeading, 60},       {QStringLiteral("单位"), 50},
                 {QStringLiteral("单价"), 60},   {QStringLiteral("金额"), 80}, {QStringLiteral("备注"), 80}};
    s.serial = true;
    s.halves = 1;
    s.signatures = {{400, handler}, {600, QStringLiteral("收货员:")}};
    return s;
}

QVector<print::Page> PrintForm::pages() const
{
    const print::Sheet s = sheet();
    return print::paginate(m_lines, s.rows, s.halves);
}

QVector<print::PageModel> PrintForm::pageModels() const
{
    return print::layout_document(sheet(), heading(), m_lines);
}

print::Heading PrintForm::heading() const
{
    return {m_job.company, m_job.date, m_job.party, m_job.number};
}

void PrintForm::printDocument(QPagedPaintDevice *device)
{
    // Output ends the painter when it goes out of scope, after the pages are added.
    print::Output out(device);
    out.addPages(pageModels());
}

static int heightOf(const print::Job &job)
{
    return job.format ? job.format->heightMm : 0;
}

// Sets `printer` up for the print job of documents `first` to `last` (one
// document when they are the same) on the first one's printer and format.
// The job goes by the document's number, or the first and the last number:
// the name a printer lists it by and the one its PDF file is proposed under.
static bool setUp(QPrinter &printer, QWidget *parent, const print::Job &first, const print::Job &last, bool askFile)
{
    // For example, numbers A1 and A9 give the name "A1至A9".
    printer.setDocName(first.number == last.number ? first.number
                                                   : QStringLiteral("%1至%2").arg(first.number, last.number));
    return print::setup_printer(printer, parent, first.printer, heightOf(first), askFile);
}

bool PrintForm::setUpPrinter(QPrinter &printer, QWidget *dialogParent, bool askFile) const
{
    return setUp(printer, dialogParent, m_job, m_job, askFile);
}

void PrintForm::runPreview()
{
    QPrinter printer(QPrinter::ScreenResolution);
    // No file is asked for here; for the PDF entry, run_job asks when the preview's print button
    // is pressed.
    if (!setUpPrinter(printer, this, false))
        return;
    print::preview(parentWidget(), printer, [this](QPagedPaintDevice *d) { printDocument(d); });
}

bool PrintForm::runPrint()
{
    // With no pages to print, this returns false before any printer set-up or dialog.
    if (pages().isEmpty())
        return false;
    QPrinter printer(QPrinter::ScreenResolution);
    if (!setUpPrinter(printer, parentWidget(), true))
        return false;
    return print::run_job(parentWidget(), printer, [this](QPagedPaintDevice *d) { printDocument(d); });
}

int PrintForm::printAll(QWidget *parent, const std::vector<std::unique_ptr<PrintForm>> &forms)
{
    int printed = 0;
    // The first form's printer decides for the whole batch.
    const bool toFile = !forms.empty() && print::is_pdf_entry(forms.front()->job().printer);
    if (!toFile) {
        for (const auto &form : forms)
            printed += form->runPrint() ? 1 : 0;
        return printed;
    }
    // Into a PDF file: one file for them all, asked for once.
    std::vector<const PrintForm *> printable;
    // Forms without pages are left out, so they neither name the file nor count as printed.
    for (const auto &form : forms)
        if (!form->pages().isEmpty())
            printable.push_back(form.get());
    if (printable.empty())
        return 0;
    QPrinter printer(QPrinter::ScreenResolution);
    if (!setUp(printer, parent, printable.front()->job(), printable.back()->job(), true))
        return 0;
    const bool written = print::run_job(parent, printer, [&](QPagedPaintDevice *d) {
        print::Output out(d);
        for (const PrintForm *form : printable)
            out.addPages(form->pageModels());
    });
    // Either every printable form counts as printed or none does, because they share one file.
    return written ? int(printable.size()) : 0;
}
