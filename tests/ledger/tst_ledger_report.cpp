// The ruled ledger reports: the page model, what a page draws, the report
// each window makes of its model, preview and printing to PDF, and the
// question before unsaved edits are given up.
#include "ledger_fixtures.h"
#include "fixtures.h"

#include "print/report_pages.h"
#include "process/process.h"
#include "sql/sql.h"
#include "ledger/commision.h"
#include "ledger/invoice.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_report.h"
#include "ledger/payment.h"
#include "ledger/receivable.h"
#include "ui_commision.h"
#include "ui_receivable.h"

#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QSqlQueryModel>
#include <QProgressBar>
#include <QTextItem>
#include <memory>

using namespace fixtures;

namespace {

// The company used by every ledger row in these tests; init adds customer 1 with the matching
// name.
const QString kEast = QStringLiteral("1-东方超市");

// A report of `rows` rows of one column ("R1", "R2", …) on the ledgers' page.
print::Report rowsReport(int rows)
{
    // The first column width belongs to the serial column, so 14 widths of 51 go with the one
    // heading 名称.
    print::Report r;
    r.title = QStringLiteral("测试报表");
    r.columnWidths = QVector<int>(14, 51);
    r.headings = QStringList{QStringLiteral("名称")};
    for (int i = 1; i <= rows; ++i)
        r.lines.append(print::Line{{QStringLiteral("R%1").arg(i)}, 0, true});
    return r;
}

} // namespace

class tst_ledger_report : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;
    // The session's Answerer: tests queue scripted dialog answers there (save names, buttons, a
    // preview file) and read back the messages and previews shown.
    testenv::Answerer &answers() { return session->answers; }

    // n identical receivable rows for kEast, kind 货款, operator admin; insert failures fail the
    // calling test.
    static void periods(int n, double money = 10)
    {
        QVector<sql::Row> rows;
        for (int i = 0; i < n; ++i)
            rows << sql::Row{"2026-03-01", "2026-03-05", kEast, money, 0.0, 0, 0, "2001-01-01", "货款", "admin"};
        QVERIFY(sql::insert_rows("receivable", {"date_begin", "date_end", "company", "money", "discount", "invoice_id",
                                                "info_id", "date_commision", "inout_category", "operator"},
                                 rows, 100));
    }
    // Output files go into the session's own directory.
    QString pdf(const QString &name) const { return session->env.dir() + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        // The session is fixed on 2026-03-05, the date the printed timestamp and the commission
        // report's 统计日期 show.
        session = std::make_unique<fixtures::Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        add_kinds();
    }
    void cleanup() { session.reset(); }

    // ---- the page model ------------------------------------------------------------

    void pageModel_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        // With 39 lines a page, the 40th row (index 39) starts page 2, and 1000 rows fill 25 pages
        // (975 rows) plus 25 rows on page 26.
        QTest::addColumn<int>("lastPageFrom");  // the index of the last page's first row
        QTest::addColumn<int>("onLastPage");
        // 39 rows a page.
        QTest::newRow("none") << 0 << 0 << 0 << 0;
        QTest::newRow("one") << 1 << 1 << 0 << 1;
        QTest::newRow("39: one page") << 39 << 1 << 0 << 39;
        QTest::newRow("40: the 40th on page 2") << 40 << 2 << 39 << 1;
        QTest::newRow("78") << 78 << 2 << 39 << 39;
        QTest::newRow("79") << 79 << 3 << 78 << 1;
        QTest::newRow("1000") << 1000 << 26 << 975 << 25;
    }
    void pageModel()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        QFETCH(int, lastPageFrom);
        QFETCH(int, onLastPage);
        const print::Report r = rowsReport(rows);
        QCOMPARE(print::report_row_height(r), 25);
        const QVector<print::Page> got = print::report_pages(r);
        QCOMPARE(got.size(), pages);
        if (!pages)
            return;
        for (const print::Page &p : got)
            QCOMPARE(p.entries.size(), 39);
        const print::Page &last = got.last();
        QCOMPARE(last.entries.first(), lastPageFrom);
        QCOMPARE(last.entries.size() - last.entries.count(-1), onLastPage);
    }

    void noColumnPrintsNothing()
    {
        print::Report r = rowsReport(5);
        // With no column widths the report has no pages.
        r.columnWidths.clear();
        QVERIFY(print::report_pages(r).isEmpty());
        // A layout of 0 columns gives 0 pages, print_direct returns 0 without a message, and
        // paint_report paints 0 pages.
        const ledger_report::Layout none = ledger_report::even_layout(0);
        QCOMPARE(none.columnCount, 0);
        QCOMPARE(none.columnWidth, 0);
        QSqlQueryModel model;
        model.setQuery(QStringLiteral("select 1"));
        const print::Report made = ledger_report::make(&model, none, {QStringLiteral("t"), {}, {0}, {}});
        QVERIFY(print::report_pages(made).isEmpty());
        QCOMPARE(ledger_report::print_direct(nullptr, made, nullptr), 0);
        QCOMPARE(answers().messages.size(), 0);
        QPrinter printer(QPrinter::ScreenResolution);
        QCOMPARE(print::paint_report(&printer, made), 0);
    }

    // What one page draws: frame, rules, the serial column numbered 1 to 39, the rows of the page.
    void pageDrawing()
    {
        print::Report r = rowsReport(40);
        r.headings = QStringList{QStringLiteral("名称"), QStringLiteral("金额")};
        RecordingDevice device;
        QPainter p(&device);
        // Page 2 holds row 40 alone, which shows that a page draws its full frame and ruling
        // however few rows it has.
        print::paint_report_page(p, r, print::report_pages(r).at(1));
        p.end();
        const RecordingEngine &e = device.engine;
        // 39 lines of 25 end at 1065, so the first line starts at 90 and the heading row runs from
        // 65 to 90.
        QCOMPARE(e.rects, (QVector<QRectF>{QRectF(30, 30, 720, 1035)}));
        int horizontal = 0, vertical = 0;
        for (const QLineF &l : e.lines) {
            if (l.y1() == l.y2()) {
                ++horizontal;
                QCOMPARE(l.x1(), 30.0);
                QCOMPARE(l.x2(), 750.0);
            } else {
                ++vertical;
                QCOMPARE(l.y1(), 65.0);
                QCOMPARE(l.y2(), 1065.0);
                // Each vertical rule sits a whole number of 51-unit columns right of the left
                // edge; 14 columns need 13 rules between them.
                QCOMPARE(int(l.x1() - 30) % 51, 0);
            }
        }
        QCOMPARE(horizontal, 2 + 39);  // title and bottom rules, then the ruled lines
        QCOMPARE(vertical, 13);
        const QStringList texts = e.allTexts();
        QVERIFY(texts.contains(QStringLiteral("测试报表")));
        QVERIFY(texts.contains(QStringLiteral("序号")));
        QVERIFY(texts.contains(QStringLiteral("金额")));
        for (int n = 1; n <= 39; ++n)
            QCOMPARE(texts.count(QString::number(n)), 1);
        // Page 2 holds the 40th row alone, on its first line.
        QCOMPARE(e.textsBetween(90, 115), (QStringList{"R40", "1"}));
        QVERIFY(!texts.contains(QStringLiteral("R39")));
        QVERIFY(texts.join(QString()).contains(QStringLiteral("制表时间：2026-03-05 09:00:00")));
    }

    void cellTexts()
    {
        // Money cells get two decimals; a non-numeric or null value prints as 0.00, a null string
        // in a text column prints empty, and text passes through unchanged.
        QCOMPARE(ledger_report::cell_text(56.7, true), QStringLiteral("56.70"));
        QCOMPARE(ledger_report::cell_text(QStringLiteral("abc"), true), QStringLiteral("0.00"));
        QCOMPARE(ledger_report::cell_text(QVariant(), true), QStringLiteral("0.00"));
        QCOMPARE(ledger_report::cell_text(QVariant(QVariant::String), false), QString());
        QCOMPARE(ledger_report::cell_text(QStringLiteral("1-东方超市"), false), QStringLiteral("1-东方超市"));
    }

    // ---- the ledger windows ----------------------------------------------------------

    void receivableReport()
    {
        Period p{"2026-03-01", "2026-03-05", kEast, 56.7, QStringLiteral("货款"), 3, 4, QStringLiteral("boss")};
        p.discount = 1;
        p.remarks = QStringLiteral("备注");
        add_receivable(p);
        receivable w(nullptr, QStringLiteral("货款"));
        // 14 widths carry 13 headings, the first width going to the serial column.
        QCOMPARE(w.report_layout().columnCount, 14);
        QCOMPARE(w.report_layout().columnWidth, 51);
        const print::Report r = w.makeReport();
        QCOMPARE(r.title, QStringLiteral("应收明细报表"));
        QCOMPARE(r.headings.size(), 13);
        QCOMPARE(r.headings.at(5), QStringLiteral("发票号"));
        QCOMPARE(r.columnWidths, QVector<int>(14, 51));
        QCOMPARE(r.lines.size(), 1);
        // The Period's 3 and 4 print as plain numbers, the unset commission date prints as the
        // 2001-01-01 default, and the operator is admin.
        QCOMPARE(r.lines.at(0).cells,
                 (QStringList{"2026-03-01", "2026-03-05", kEast, "56.70", "1.00", "3", "4", "0.00", "备注", "2001-01-01",
                              "货款", "admin", "boss"}));
    }

    void otherLedgerReports()
    {
        add_payment({"2026-03-01", "2026-03-05", QStringLiteral("7-粮油公司"), 12.5, QStringLiteral("货款")});
        add_invoice("2026-03-05", "F1", 100, kEast);
        payment pay(nullptr, QStringLiteral("货款"));
        const print::Report pr = pay.makeReport();
        QCOMPARE(pr.title, QStringLiteral("应付明细报表"));
        QCOMPARE(pr.columnWidths, QVector<int>(12, 60));
        // The payment ledger uses 12 widths of 60, so 11 cells, and the invoice ledger 8 widths of
        // 90, so 7 cells.
        QCOMPARE(pr.lines.at(0).cells.size(), 11);
        QCOMPARE(pr.lines.at(0).cells.at(3), QStringLiteral("12.50"));
        invoice inv(nullptr);
        const print::Report ir = inv.makeReport();
        QCOMPARE(ir.title, QStringLiteral("发票明细报表"));
        QCOMPARE(ir.columnWidths, QVector<int>(8, 90));
        QCOMPARE(ir.lines.at(0).cells, (QStringList{"2026-03-05", "F1", "100.00", kEast, "销项", "admin", ""}));
    }

    void printsEveryRowToPdf_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("39") << 39 << 1;
        QTest::newRow("40") << 40 << 2;
        // 300 rows need 8 pages: 7 full pages hold 273 rows and the 8th holds 27.
        QTest::newRow("300, beyond one batch") << 300 << 8;
    }
    void printsEveryRowToPdf()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        periods(rows);
        receivable w(nullptr, QStringLiteral("货款"));
        const QString file = pdf("r.pdf");
        // The queued save name answers the file dialog that pushButton_2 opens; the one message
        // shown names the file with native separators.
        answers().saveNames << file;
        fixtures::click(&w, QStringLiteral("pushButton_2"));
        QCOMPARE(fixtures::pdf_pages(file), pages);
        QVERIFY(w.form()->progressBar->isHidden());
        QCOMPARE(answers().messages.size(), 1);  // where the file went
        QVERIFY(answers().lastText().endsWith(QDir::toNativeSeparators(file)));
        // The preview paints the same pages.
        answers().previewPdf = pdf("preview.pdf");
        fixtures::click(&w, QStringLiteral("pushButton"));
        QCOMPARE(answers().previews, 1);
        QCOMPARE(fixtures::pdf_pages(answers().previewPdf), pages);
    }

    void emptyGridPrintsNothing()
    {
        receivable w(nullptr, QStringLiteral("货款"));
        answers().saveNames << pdf("none.pdf");
        // With no rows, printReport returns 0 before asking for a file name, so the queued name is
        // left unused.
        QCOMPARE(w.printReport(), 0);
        QCOMPARE(answers().saveNames.size(), 1);  // no file was asked for
        QVERIFY(!QFile::exists(pdf("none.pdf")));
    }

    void unsavedEditsAreAskedAbout_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("预览") << "pushButton";
        QTest::newRow("打印") << "pushButton_2";
    }
    void unsavedEditsAreAskedAbout()
    {
        QFETCH(QString, button);
        periods(1, 10);
        receivable w(nullptr, QStringLiteral("货款"));
        LedgerModel *m = w.model();
        // The unsaved edit makes both preview and print ask first.
        m->setCell(0, 3, 99.0);
        answers().previewPdf = pdf("p.pdf");
        const QString file = pdf("q.pdf");
        // No: the edit stays and nothing is printed.
        answers().buttons << QMessageBox::No;
        fixtures::click(&w, button);
        QCOMPARE(answers().lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        QCOMPARE(answers().previews, 0);
        QVERIFY(!QFile::exists(file));
        QVERIFY(m->isDirty());
        QCOMPARE(m->text(0, 3), QStringLiteral("99"));
        // Yes: the stored rows are printed.
        answers().buttons << QMessageBox::Yes;
        answers().saveNames << file;
        fixtures::click(&w, button);
        QVERIFY(!m->isDirty());
        QCOMPARE(m->text(0, 3), QStringLiteral("10"));
        QCOMPARE(w.makeReport().lines.at(0).cells.at(3), QStringLiteral("10.00"));
        if (button == "pushButton")
            QCOMPARE(answers().previews, 1);
        else
            QCOMPARE(fixtures::pdf_pages(file), 1);
        QCOMPARE(fixtures::count("select count(*) from receivable where money=10"), 1);
    }

    void commissionReport()
    {
        add_employee(QStringLiteral("小李"));
        // Customer 1 names 小李 as both salesmen, at 2 and at 1.
        set_party("customer", 1, {{"salesman1", QStringLiteral("小李")}, {"commision1", 2.0}, {"salesman2", QStringLiteral("小李")},
                                  {"commision2", 1.0}});
        // 20 periods of 100 give 40 rows, one personal and one group row each: personal 20 × 2.00
        // = 40.00 and group 20 × 1.00 = 20.00, which makes the 60.00 in the footer.
        for (int i = 0; i < 20; ++i) {
            Period p{"2026-03-01", "2026-03-05", kEast, 100, QStringLiteral("货款")};
            p.infoId = add_info("2026-03-05", kEast, 100);
            p.commission = QStringLiteral("2026-03-05");
            add_receivable(p);
        }
        commision w(nullptr);
        QCOMPARE(w.model()->rowCount(), 40);  // personal and group rows
        const print::Report r = w.makeReport();
        QCOMPARE(r.title, QStringLiteral("业务提成报表"));
        QCOMPARE(r.subtitle, QStringLiteral("业务员：小李"));
        QCOMPARE(r.subtitleRect, QRect(215, 33, 720, 35));
        QCOMPARE(r.pageLeft, 15);
        QCOMPARE(r.footerLeft, QStringLiteral("个人提成40.00元，团队提成20.00元，合计60.00元"));
        QCOMPARE(r.footerRight, QStringLiteral("统计日期：2026-03-05"));
        QCOMPARE(r.lines.at(0).cells, (QStringList{"2026-03-05", kEast, "100.00", "0.00", "100.00", "1.00", "2.00",
                                                   "0.00", "2.00"}));
        // Columns of their own widths; the rules and the footer on every page.
        RecordingDevice device;
        QPainter p(&device);
        // Drawn from page 2, which holds only row 40 of 40, so the uneven column rules, the
        // subtitle and the footer are shown to appear on a page after the first.
        print::paint_report_page(p, r, print::report_pages(r).at(1));
        p.end();
        QVector<double> xs;
        for (const QLineF &l : device.engine.lines)
            if (l.x1() == l.x2())
                xs << l.x1();
        QCOMPARE(xs, (QVector<double>{45, 125, 345, 415, 485, 555, 595, 635, 675}));
        const QStringList texts = device.engine.allTexts();
        // (A text mixing scripts may be painted in several runs.)
        const QString painted = texts.join(QString());
        QVERIFY(painted.contains(QStringLiteral("业务员：小李")));
        QVERIFY(painted.contains(r.footerLeft));
        QVERIFY(painted.contains(r.footerRight));
        // Printed to PDF: 40 rows on two pages, at full size (everything on
        // them fits the sheet): the headings as wide as at 10 points, the
        // last one as far right of the first as the layout has it (a layout
        // unit is 3/4 of a point).
        const QString file = pdf("c.pdf");
        answers().saveNames << file;
        // pushButton_3 prints here and pushButton_2 previews.
        fixtures::click(&w, QStringLiteral("pushButton_3"));
        QCOMPARE(fixtures::pdf_pages(file), 2);
        const QVector<fixtures::PdfWord> words = fixtures::pdf_words(file);
        QRectF heading, rightmost;
        for (const fixtures::PdfWord &word : words) {
            if (word.text == QStringLiteral("日期") && heading.isNull())
                heading = word.box;
            if (word.text == QStringLiteral("提成金额"))
                rightmost = word.box;
        }
        QVERIFY2(!heading.isNull() && !rightmost.isNull(), qPrintable(fixtures::pdf_text(file)));
        // A layout unit is 3/4 of a point in the PDF; for example, a heading 40 units wide should
        // measure 30 points, within 0.3.
        const qreal toPoints = 0.75;
        QVERIFY2(qAbs(heading.width() - print::text_width(QStringLiteral("日期"), print::kCellPx) * toPoints) < 0.3,
                 qPrintable(QString::number(heading.width())));
        QVERIFY2(qAbs(rightmost.width() - print::text_width(QStringLiteral("提成金额"), print::kCellPx) * toPoints) < 0.3,
                 qPrintable(QString::number(rightmost.width())));
        // From the middle of 日期 (print column 1) to that of 提成金额 (the last).
        const auto middle = [&r](int c) { return print::report_column_left(r, c) + r.columnWidths.at(c) / 2.0; };
        QVERIFY2(qAbs(rightmost.center().x() - heading.center().x() - (middle(9) - middle(1)) * toPoints) < 1,
                 qPrintable(QStringLiteral("%1 %2").arg(heading.center().x()).arg(rightmost.center().x())));
        answers().previewPdf = pdf("cp.pdf");
        fixtures::click(&w, QStringLiteral("pushButton_2"));
        QCOMPARE(fixtures::pdf_pages(answers().previewPdf), 2);
    }
};

TOVAN_TEST_MAIN(tst_ledger_report)
#include "tst_ledger_report.moc"
