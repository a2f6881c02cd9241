#pragma once
// Base of the document print forms: a hidden widget that reads one document's
// lines when it is made and paints them through the print engine, either
// into a print preview or straight onto the printer.
#include "print/document_pages.h"
#include "common/party_side.h"
#include "sql/sql.h"

#include <QWidget>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

// How the rows a print form reads become printed lines: which column of the
// row fills each printed cell and how, which column holds the goods code (a
// line without one is not printed) and which the amount.
struct LineMap {
    enum class Kind { Text, Money };  // Money: two decimals
    struct Cell {
        int column;
        Kind kind;
    };
    QVector<Cell> cells;
    int codeColumn = 0;
    int amountColumn = -1;  // its amount counts in the page total as printed, two decimals
};
// The printed line of one row.
print::Line map_line(const LineMap &map, const sql::Row &row);
// The lines of the one-table forms, read as code, name, ordered quantity,
// received quantity, unit, price, amount and remarks; each line counts in the
// page total as printed, with two decimals.
const LineMap &table_lines();
// The lines of one document of a side as the print forms read them (bound:
// the document number): code, name, quantity twice, unit, price, amount, and
// `lastColumn`.
QString document_lines_query(const PartySide &side, const QString &lastColumn);

class PrintForm : public QWidget {
    Q_OBJECT
public:
    // Reads the document's lines with `query` (values bound in order) for `job`.
    PrintForm(QWidget *parent, const QString &objectName, const print::Job &job, const QString &query,
              const QVariantList &values);

    const print::Job &job() const { return m_job; }
    // Why the lines could not be read (empty when they were): such a form
    // prints nothing, its caller says why.
    const QString &readError() const { return m_readError; }
    const QVector<print::Line> &lines() const { return m_lines; }
    QVector<print::Page> pages() const;
    QVector<print::PageModel> pageModels() const;
    print::Heading heading() const;
    virtual print::Sheet sheet() const = 0;

    // Sets `printer` up for the job: its printer, its format's page, named
    // after the document's number; asks for the PDF file when `askFile`
    // (the dialog over `dialogParent`). False when that was cancelled.
    bool setUpPrinter(QPrinter &printer, QWidget *dialogParent, bool askFile) const;
    // Printer set-up from the job, then a preview through the dialog seam.
    void runPreview();
    // The same set-up, then every page on the printer. False when nothing was printed
    // (no pages, or the PDF file dialog was cancelled).
    bool runPrint();
    // Prints several forms of one window: on a printer one job each, into a
    // PDF file all of them, in order, into the one file asked for once.
    // Returns how many documents were printed.
    static int printAll(QWidget *parent, const std::vector<std::unique_ptr<PrintForm>> &forms);

    // The operations as the print forms of the documents name them.
    void showPreview() { runPreview(); }
    void printDirect() { runPrint(); }

public slots:
    // Paints every page of the document on `device` (a printer, its preview, a PDF writer).
    void printDocument(QPagedPaintDevice *device);

protected:
    // A sheet with this job's lines per page and frame height and the given texts.
    print::Sheet jobSheet(const QString &title, const QString &partyLabel, const QString &issuerLabel) const;
    // The one-table sheet of the 全联 and 半联 formats: 序号, 编号, 品名（规格）,
    // 预定数, `receivedHeading`, 单位, 单价, 金额, 备注; `handler` and "收货员:"
    // sign beside the issuer.
    print::Sheet tableSheet(const QString &title, const QString &partyLabel, const QString &issuerLabel,
                            const QString &receivedHeading, const QString &handler) const;
    // Turns the rows read at construction into printed lines (called once, by the subclass' constructor).
    void makeLines(const LineMap &map);

    print::Job m_job;
    QString m_readError;
    QVector<sql::Row> m_rows;
    QVector<print::Line> m_lines;
};
