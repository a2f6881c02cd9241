#pragma once
// Where a print job goes: the printer list (the installed printers, or a PDF
// file where none is installed), the default printer, the printer set-up, the
// job itself (a PDF file written whole, the user told where it went) and the
// print preview.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace print {

// The printer-list entry that prints into a PDF file (offered when no printer is installed).
QString pdf_entry();
// Whether a printer-list entry prints into a PDF file.
bool is_pdf_entry(const QString &printerName);
// The installed printers, or the PDF entry alone when there is none.
QStringList printer_names();
// The system's default printer among `names` (as printer_names() gave them),
// or the PDF entry when there is no printer.
QString default_printer_name(const QStringList &names);

// Prepares `printer` for a job on `printerName` with a 210 mm × heightMm page
// in the printer's own margins (its printable area, where print::Output lays
// the pages out). For the PDF entry and `askFile`, a save dialog asks for the
// file; false when cancelled. Every such dialog (here or in run_job) proposes
// the printer's document name (set before, e.g. a document's number) as the
// file's name, in the folder a PDF file was last printed into this run.
bool setup_printer(QPrinter &printer, QWidget *parent, const QString &printerName, int heightMm, bool askFile);

// Draws the pages of a print job on a device: the printer, its preview, or
// the PDF file written in its place.
using Paint = std::function<void(QPagedPaintDevice *)>;

// Every print job leaves the program here. On a printer `paint` draws
// straight onto it. Into a PDF file (a printer set up for the PDF entry; a
// save dialog asks for the file first when the set-up did not), the pages go
// into a temporary file beside it that replaces the file only once complete
// (write_whole_file); then the user is told where it was written, or that it
// could not be written and an earlier file of that name is unchanged. Pages
// painted into no file at all (none to print) leave everything as it was,
// without a word. True when printed.
bool run_job(QWidget *parent, QPrinter &printer, const Paint &paint);
// The print preview of `paint` on `printer`, through the dialog seam; its
// print button runs the job (run_job) and closes the preview once printed.
void preview(QWidget *parent, QPrinter &printer, const Paint &paint);
// The real dialog of that preview.
std::unique_ptr<QPrintPreviewDialog> make_preview(QWidget *parent, QPrinter &printer, const Paint &paint);

} // namespace print
