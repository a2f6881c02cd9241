#include "print/printer.h"

#include "common/wholefile.h"
#include "process/whole_file.h"
#include "process/dialogs.h"
#include "process/process.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace print {

QString pdf_entry()
{
    return QStringLiteral("打印到PDF文件");
}

bool is_pdf_entry(const QString &printerName)
{
    return printerName == pdf_entry() || printerName.isEmpty();
}

QStringList printer_names()
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    return names.isEmpty() ? QStringList{pdf_entry()} : names;
}

QString default_printer_name(const QStringList &names)
{
    if (names == QStringList{pdf_entry()})
        return pdf_entry();
    QPrinter printer(QPrinter::ScreenResolution);
    return printer.printerName();
}

// The file a job into a PDF file proposes: its document name (a document's
// number) made fit for a file name, in the folder a PDF file was last
// printed into during this run (the working directory at first, or when that
// folder is gone).
static QString proposedPdfPath(const QPrinter &printer)
{
    QString folder = g_pdf_folder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    QString name = printer.docName().trimmed();
    static const QString kNotInNames = QStringLiteral("\\/:*?\"<>|");
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || kNotInNames.contains(c))
            c = QLatin1Char('_');
    return name.isEmpty() ? folder : QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

// Asks for the PDF file a job prints into; false when cancelled.
static bool askPdfFile(QPrinter &printer, QWidget *parent)
{
    QString path = dlg::save_file_name(parent, QStringLiteral("打印到PDF文件"), proposedPdfPath(printer),
                                       QStringLiteral("PDF文件(*.pdf)"));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    printer.setOutputFileName(path);
    return true;
}

bool setup_printer(QPrinter &printer, QWidget *parent, const QString &printerName, int heightMm, bool askFile)
{
    if (is_pdf_entry(printerName)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        if (askFile && !askPdfFile(printer, parent))
            return false;
    } else {
        printer.setPrinterName(printerName);
    }
    printer.setPageSize(QPageSize(QSizeF(210, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
    // The margins stay the printer's own: its printable area, inside which
    // the pages are laid out (print::Output).
    return true;
}

bool run_job(QWidget *parent, QPrinter &printer, const Paint &paint)
{
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        paint(&printer);
        return true;
    }
    const bool asked = printer.outputFileName().isEmpty();
    if (asked && !askPdfFile(printer, parent))
        return false;
    const QString path = printer.outputFileName();
    bool painted = false;
    QString error;
    const bool written = write_whole_file(
        path,
        [&](QIODevice *file) {
            // The printer's own PDF output would write the file in place and
            // hide a failed write: the pages go through a writer on the
            // temporary file instead, with the printer's page and resolution.
            QPdfWriter writer(file);
            writer.setResolution(printer.resolution());
            writer.setPageLayout(printer.pageLayout());
            writer.setTitle(printer.docName());
            writer.setCreator(printer.creator());
            paint(&writer);
            painted = file->pos() > 0;
            return painted;
        },
        &error);
    if (written) {
        g_pdf_folder = QFileInfo(path).absolutePath();
        dlg::information(parent, QStringLiteral("打印提示"),
                         QStringLiteral("已打印到PDF文件：\n%1").arg(QDir::toNativeSeparators(path)));
    } else if (painted || !error.isEmpty()) {
        warn_not_written(parent, QStringLiteral("打印提示"), path, error);
    }
    // A file asked for here that could not be written is asked for again at
    // the next print (the preview's print button may be pressed again).
    if (!written && asked)
        printer.setOutputFileName(QString());
    return written;
}

namespace {

// The preview's paint and its print button, both on `printer`.
struct PreviewCalls {
    std::function<void(QPrinter *)> paint;
    std::function<bool(QPrinter *)> print;
};

PreviewCalls previewCalls(QWidget *parent, const Paint &paint)
{
    return {[paint](QPrinter *p) { paint(p); }, [parent, paint](QPrinter *p) { return run_job(parent, *p, paint); }};
}

} // namespace

void preview(QWidget *parent, QPrinter &printer, const Paint &paint)
{
    const PreviewCalls calls = previewCalls(parent, paint);
    dlg::print_preview(parent, &printer, calls.paint, calls.print);
}

std::unique_ptr<QPrintPreviewDialog> make_preview(QWidget *parent, QPrinter &printer, const Paint &paint)
{
    const PreviewCalls calls = previewCalls(parent, paint);
    return dlg::make_print_preview(parent, &printer, calls.paint, calls.print);
}

} // namespace print
