/*
 * PrintForm reads a document's rows once, when it is made. A subclass turns them into print lines
 * with makeLines and supplies the layout through sheet(). pages() and printDocument paginate those
 * lines with the sheet's rows and halves, and the heading is taken from the current print job when
 * painting. runPreview and runPrint set up a QPrinter from the job's printer name and page height
 * before painting.
 */
#include "common/printform.h"

#include "core/globals.h"
#include "core/dialogs.h"

#include <QPrinter>

PrintForm::PrintForm(QWidget *parent, const QString &objectName, const QString &query, const QVariantList &values)
    : QWidget(parent)
{
    setObjectName(objectName);
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    setAttribute(Qt::WA_DontShowOnScreen);
    // lines() stays empty until the subclass calls makeLines on these rows.
    m_rows = sql::rows(query, values);
    m_extent = g_print_extent;
    m_rowsPerPage = g_print_rows;
}

void PrintForm::makeLines(print::Line (*lineOf)(const sql::Row &))
{
    m_lines.clear();
    m_lines.reserve(m_rows.size());
    for (const sql::Row &r : m_rows)
        m_lines << lineOf(r);
}

print::Sheet PrintForm::jobSheet(const QString &title, const QString &partyLabel, const QString &issuerLabel) const
{
    print::Sheet s;
    s.title = title;
    s.partyLabel = partyLabel;
    s.issuerLabel = issuerLabel;
    s.rows = m_rowsPerPage;
    s.extent = m_extent;
    return s;
}

QVector<print::Page> PrintForm::pages() const
{
    const print::Sheet s = sheet();
    return print::paginate(m_lines, s.rows, s.halves);
}

print::Heading PrintForm::job_heading()
{
    return {g_company_name, g_print_date, g_party_name, g_print_no};
}

void PrintForm::printDocument(QPrinter *printer)
{
    print::paint_document(printer, sheet(), job_heading(), m_lines);
}

void PrintForm::runPreview()
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (!print::setup_printer(printer, this, g_printer_name, g_print_height_mm, false))
        return;
    dlg::print_preview(parentWidget(), &printer, [this](QPrinter *p) { printDocument(p); });
}

bool PrintForm::runPrint()
{
    // With no pages (no lines, or fewer than two rows per page) this returns before any printer
    // set-up or PDF file dialog.
    if (pages().isEmpty())
        return false;
    QPrinter printer(QPrinter::ScreenResolution);
    if (!print::setup_printer(printer, parentWidget(), g_printer_name, g_print_height_mm, true))
        return false;
    printDocument(&printer);
    return true;
}
