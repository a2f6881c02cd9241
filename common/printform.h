#pragma once
// Base of the document print forms: a hidden widget that reads one document's
// lines when it is made and paints them through the print engine, either
// into a print preview or straight onto the printer.
#include "common/printing.h"
#include "core/sqlutil.h"

#include <QWidget>

class QPrinter;

class PrintForm : public QWidget {
    Q_OBJECT
public:
    // Reads the document's lines with `query` (values bound in order) and takes
    // the lines per page and frame height of the current print job.
    PrintForm(QWidget *parent, const QString &objectName, const QString &query, const QVariantList &values);

    const QVector<print::Line> &lines() const { return m_lines; }
    QVector<print::Page> pages() const;
    // The heading values of the current print job.
    static print::Heading job_heading();
    virtual print::Sheet sheet() const = 0;

    // Printer set-up from the current print job, then a preview through the dialog seam.
    void runPreview();
    // The same set-up, then every page on the printer. False when nothing was printed
    // (no pages, or the PDF file dialog was cancelled).
    bool runPrint();

public slots:
    void printDocument(QPrinter *printer);

protected:
    // A sheet with this job's lines per page and frame height and the given texts.
    print::Sheet jobSheet(const QString &title, const QString &partyLabel, const QString &issuerLabel) const;
    // Turns the rows read at construction into printed lines (called once, by the subclass' constructor).
    void makeLines(print::Line (*lineOf)(const sql::Row &));

    QVector<sql::Row> m_rows;
    QVector<print::Line> m_lines;
    int m_extent = 0;
    int m_rowsPerPage = 0;
};
