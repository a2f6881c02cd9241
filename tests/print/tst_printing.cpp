// Capital numerals, the print page model and the delivery-note print forms.
#include "fixtures.h"
#include "testenv.h"

#include "process/process.h"
#include "print/capital.h"
#include "print/document_pages.h"
#include "print/printer.h"
#include "print/report_pages.h"
#include "sales/printdb1.h"
#include "sales/printdb4.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <limits>
#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include "process/dialogs.h"
#include "sql/sql.h"
#include <QPainter>
#include <QPicture>
#include <QProcess>
#include <memory>

using namespace fixtures;

// Lets QMarginsF be used as a QTest data column in pagesStayInThePrintableArea_data.
Q_DECLARE_METATYPE(QMarginsF)

class tst_printing : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

    void openCompany()
    {
        // A fixed date makes note numbers such as shd20260305-1-1 and printed dates predictable.
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
    }
    // A print job of note `number` on `format` into a PDF file.
    static print::Job job(const QString &number, const QString &format)
    {
        print::Job j;
        j.number = number;
        j.date = QStringLiteral("2026-03-05");
        j.party = QStringLiteral("1-东方超市");
        j.company = QStringLiteral("测试商贸有限公司");
        // The print format is looked up by its name.
        j.format = print::format(format);
        // Every job goes to the PDF printer entry, never to a real device.
        j.printer = print::pdf_entry();
        return j;
    }
    static void addNote(const QString &number, int lines, double price = 2.5)
    {
        // Each line is customer 1, goods 10, quantity 3 at the given price, so the default price
        // gives 7.50 a line: three lines print a page total of 22.50.
        for (int i = 0; i < lines; ++i)
            add_sell_line(number, "2026-03-05", 1, 10, 3, price);
    }
    // Ticks the listed notes of `numbers` and selects the PDF printer entry.
    static void tickForPdf(sell *w, const QStringList &numbers, const QString &format)
    {
        w->query_notes();
        QTableView *notes = w->form()->tableWidget_2;
        // Stops before the last row, which holds the totals of the note list.
        for (int r = 0; r + 1 < notes->model()->rowCount(); ++r)
            if (numbers.contains(cell(notes, r, 0)))
                tick(notes, r, 6);
        QComboBox *printers = w->form()->comboBox_5;
        // setCurrentText only selects an existing item, so the PDF entry is added first when
        // missing.
        if (printers->findText(print::pdf_entry()) < 0)
            printers->addItem(print::pdf_entry());
        printers->setCurrentText(print::pdf_entry());
        w->form()->comboBox_4->setCurrentText(format);
    }

    // Where the ink of a PDF file's first page lies, in millimetres from the
    // paper's top left corner (as pdftoppm renders it); empty when it cannot
    // be rendered or holds no ink.
    static QRectF inkMm(const QString &pdf)
    {
        const int dpi = 200;
        QProcess p;
        // Renders page 1 alone as one PNG, so the output is exactly pdf + ".ink.png" with no
        // page-number suffix.
        p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-png", "-singlefile",
                                             pdf, pdf + ".ink"});
        // A missing tool, a timeout or a failed run gives an empty rectangle, which makes the
        // caller's non-empty check fail.
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QRectF();
        const QImage page = QImage(pdf + ".ink.png").convertToFormat(QImage::Format_Grayscale8);
        // The bounds start inverted, so the first inked pixel sets all four.
        int left = page.width(), top = page.height(), right = -1, bottom = -1;
        for (int y = 0; y < page.height(); ++y) {
            const uchar *line = page.constScanLine(y);
            for (int x = 0; x < page.width(); ++x)
                if (line[x] < 240) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        }
        if (right < 0)
            return QRectF();
        // One pixel is 25.4/200 = 0.127 mm; the +1 makes the inclusive last pixel count, so pixels
        // 0 to 999 give 127 mm.
        const qreal mm = 25.4 / dpi;
        return QRectF(left * mm, top * mm, (right + 1 - left) * mm, (bottom + 1 - top) * mm);
    }

private slots:
    void cleanup()
    {
        session.reset();
    }

    void capitalNumerals_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Amounts round to cents: 0.004 becomes zero and 0.999 becomes one yuan. Negatives get a
        // prefix, and anything from 1e12 up, NaN and infinities give the out-of-range text.
        const struct { double amount; const char *text; } rows[] = {
            {0, "零"}, {0.004, "零"}, {-0.004, "零"}, {0.01, "零点零壹元"}, {0.05, "零点零伍元"}, {0.5, "零点伍元"},
            {0.999, "壹元整"}, {1, "壹元整"}, {10, "壹拾元整"}, {15.6, "壹拾伍点陆元"}, {105.05, "壹佰零伍点零伍元"},
            {1000, "壹仟元整"}, {1001, "壹仟零壹元整"}, {10010, "壹万零壹拾元整"}, {100100, "壹拾万壹佰元整"},
            {100000, "壹拾万元整"}, {3500000, "叁佰伍拾万元整"}, {20000000, "贰仟万元整"},
            {2345678.91, "贰佰叁拾肆万伍仟陆佰柒拾捌点玖壹元"}, {110000001, "壹亿壹仟零万壹元整"},
            {120000005, "壹亿贰仟零万伍元整"}, {100005000, "壹亿零伍仟元整"}, {1000000005, "壹拾亿零伍元整"},
            {1000000000, "壹拾亿元整"}, {-36.5, "（负数）叁拾陆点伍元"},
            {999999999999.99, "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖点玖玖元"},
            {1000000000000, "输入的数值超过范围！"}, {-1000000000000, "输入的数值超过范围！"},
            {std::numeric_limits<double>::quiet_NaN(), "输入的数值超过范围！"},
            {std::numeric_limits<double>::infinity(), "输入的数值超过范围！"},
            {-std::numeric_limits<double>::infinity(), "输入的数值超过范围！"}, {1e308, "输入的数值超过范围！"},
        };
        for (const auto &r : rows)
            QTest::newRow(QByteArray::number(r.amount, 'f', 3)) << r.amount << QString::fromUtf8(r.text);
    }
    void capitalNumerals()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(capital_amount_text(amount), text);
    }

    void pageModel_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("halves");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("onLastPage");
        // 全联: 29 slots a page; 半联: 10; 部队: two halves of 10.
        const struct { const char *format; int halves, lines, perPage, pages, onLast; } rows[] = {
            {"全联", 1, 0, 29, 0, 0},  {"全联", 1, 10, 29, 1, 10}, {"全联", 1, 11, 29, 1, 11},
            {"全联", 1, 29, 29, 1, 29}, {"全联", 1, 30, 29, 2, 1},  {"全联", 1, 31, 29, 2, 2},
            {"半联", 1, 0, 10, 0, 0},  {"半联", 1, 10, 10, 1, 10}, {"半联", 1, 11, 10, 2, 1},
            {"半联", 1, 29, 10, 3, 9},  {"半联", 1, 30, 10, 3, 10}, {"半联", 1, 31, 10, 4, 1},
            {"部队", 2, 0, 20, 0, 0},  {"部队", 2, 10, 20, 1, 10}, {"部队", 2, 11, 20, 1, 11},
            {"部队", 2, 29, 20, 2, 9},  {"部队", 2, 30, 20, 2, 10}, {"部队", 2, 31, 20, 2, 11},
        };
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QString::fromUtf8(r.format)).arg(r.lines)))
                << QString::fromUtf8(r.format) << r.halves << r.lines << r.perPage << r.pages << r.onLast;
    }
    void pageModel()
    {
        QFETCH(QString, format);
        QFETCH(int, halves);
        QFETCH(int, lines);
        QFETCH(int, perPage);
        QFETCH(int, pages);
        QFETCH(int, onLastPage);
        QVector<print::Line> doc(lines);
        // Amount i+1 makes each page total identify exactly which lines were counted.
        for (int i = 0; i < lines; ++i)
            doc[i].amount = i + 1;
        const QVector<print::Page> got = print::paginate(doc, print::format(format)->rows, halves);
        QCOMPARE(got.size(), pages);
        if (!pages)
            return;
        const print::Page &last = got.last();
        // Every page knows the page count and its own zero-based index.
        QCOMPARE(last.count, pages);
        QCOMPARE(last.index, pages - 1);
        QCOMPARE(last.entries.size(), perPage);
        // Unused slots hold -1.
        QCOMPARE(last.entries.count(-1), perPage - onLastPage);
        QCOMPARE(last.entries.first(), lines - onLastPage);
        // The total covers this page's lines only.
        double total = 0;
        // For 半联 with 29 lines this sums amounts 21 to 29, giving 225.
        for (int i = lines - onLastPage; i < lines; ++i)
            total += i + 1;
        QCOMPARE(last.total, total);
    }

    void pageModelEdges()
    {
        QVector<print::Line> doc(3);
        doc[1].printable = false;  // an empty goods code: blank slot, not counted
        doc[0].amount = doc[1].amount = doc[2].amount = 2;
        // A page size of 11 leaves room for all three lines in one half.
        const QVector<print::Page> pages = print::paginate(doc, 11, 1);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].entries.mid(0, 3), (QVector<int>{0, -1, 2}));
        // Only the two printable lines count: 2 + 2 = 4.
        QCOMPARE(pages[0].total, 4.0);
        QVERIFY(print::paginate(doc, 1, 1).isEmpty());  // fewer than 2 lines per page: nothing
        QVERIFY(print::paginate(doc, 0, 2).isEmpty());
        // Two columns: the left half fills first.
        QVector<print::Line> many(21);
        // A page size of 11 gives 10 slots a half and 20 a page, so 21 lines need two pages and
        // the second holds one line and 19 empty slots.
        const QVector<print::Page> two = print::paginate(many, 11, 2);
        QCOMPARE(two.size(), 2);
        QCOMPARE(two[0].entries.at(10), 10);  // first slot of the right half holds line 11
        QCOMPARE(two[1].entries.first(), 20);
        QCOMPARE(two[1].entries.count(-1), 19);
    }

    void formsReadTheNote()
    {
        openCompany();
        add_sell_line("n1", "2026-03-05", 1, 10, 1, 1.004);
        // Price 1.004 prints as 1.00 and makes an amount of 1.00 on each line.
        add_sell_line("n1", "2026-03-05", 1, 10, 1, 1.004);
        // Goods no longer on file.
        add_sell_line("n1", "2026-03-05", 1, 77, 3, 2.5, QVariant(), QVariant(), "无档案");
        printdb1 one(nullptr, job("n1", "半联"));
        QCOMPARE(one.objectName(), QStringLiteral("printdb1"));
        QCOMPARE(one.lines().size(), 3);
        QCOMPARE(one.lines().at(0).cells,
                 (QStringList{"10", "苹果", "1.00", "1.00", "斤", "1.00", "1.00", ""}));
        // With no goods record, the name and unit cells are blank and the remark shows in the last
        // cell.
        QCOMPARE(one.lines().at(2).cells, (QStringList{"77", "", "3.00", "3.00", "", "2.50", "7.50", "无档案"}));
        // Each line counts at two decimals, as printed, on both forms.
        QCOMPARE(one.pages().first().total, 9.5);
        printdb4 two(nullptr, job("n1", "部队"));
        // The 部队 form prints six cells a line.
        QCOMPARE(two.lines().at(2).cells, (QStringList{"77", "", "3.00", "", "2.50", "7.50"}));
        QCOMPARE(fixed2_total(two.pages().first().total), QStringLiteral("9.50"));
        printdb1 empty(nullptr, job("none", "半联"));
        // An unknown note number gives no pages, and printing it directly reports failure.
        QVERIFY(empty.pages().isEmpty());
        QVERIFY(!empty.print_direct());
    }

    // A line's amount rounds its decimal value (19.50 x 16.61 = 323.895 gives
    // 323.90), and the lines add up to the note's total in the grid, in the
    // note list and on the printed page of either form.
    void linesAddUpToTheTotal()
    {
        openCompany();
        sell w;
        w.form()->comboBox_2->setEditText(QStringLiteral("1-东方超市"));
        w.newNote();
        const QStringList quantities{"19.5", "0.5", "0.3", "8.5", "12.5", "2.5", "0.5"};
        const QStringList prices{"16.61", "2.01", "4.05", "3.03", "3.21", "4.01", "6.47"};
        // 0.5 x 2.01 = 1.005 also rounds up to 1.01; the seven amounts add up to 405.29.
        const QStringList amounts{"323.90", "1.01", "1.22", "25.76", "40.13", "10.03", "3.24"};
        const QString total = QStringLiteral("405.29");
        for (int i = 0; i < quantities.size(); ++i) {
            QVERIFY(w.pickGoods(QStringLiteral("10-苹果-斤")));
            w.form()->lineEdit_3->setText(quantities.at(i));
            w.form()->lineEdit_6->setText(prices.at(i));
            w.addLine();
        }
        QCOMPARE(column(w.form()->tableWidget, 5), amounts);
        QVERIFY(w.save());
        QTableView *notes = w.form()->tableWidget_2;
        // One note row plus the totals row, and both show the note's total.
        QCOMPARE(notes->model()->rowCount(), 2);
        QCOMPARE(cell(notes, 0, 4), total);
        QCOMPARE(cell(notes, 1, 4), total);
        for (const char *format : {"半联", "部队"}) {
            tickForPdf(&w, {QStringLiteral("shd20260305-1-1")}, QString::fromUtf8(format));
            const QString pdf = session->env.dir() + QStringLiteral("/%1.pdf").arg(QString::fromUtf8(format));
            session->answers.saveNames << pdf;
            // Writes to the file name queued just above.
            w.printTicked();
            const QString text = pdf_text(pdf);
            QVERIFY2(text.contains(QStringLiteral("本页合计:%1元").arg(total)), qPrintable(format + (" " + text)));
            // The capital-numeral form of the total is printed as well.
            QVERIFY2(text.contains(capital_amount_text(total.toDouble())), format);
            for (const QString &a : amounts)
                QVERIFY2(text.contains(a), qPrintable(a));
        }
    }

    // Into a PDF file, every ticked note goes into the one file asked for once, in list order.
    void printsTickedNotesIntoOnePdf()
    {
        openCompany();
        addNote("shd20260305-1-1", 11);
        addNote("shd20260305-1-2", 3);
        addNote("shd20260305-1-3", 1);
        addNote("shd20260305-1-4", 2);
        sell w;
        // Note 3 is left out to show that unticked notes are skipped, even between ticked ones.
        tickForPdf(&w, {"shd20260305-1-1", "shd20260305-1-2", "shd20260305-1-4"}, "半联");
        const QString a = session->env.dir() + "/a.pdf";
        session->answers.saveNames << a;
        QTest::mouseClick(w.form()->pushButton_7, Qt::LeftButton);
        // The single queued name was used, so the file dialog opened once for all three notes.
        QVERIFY(session->answers.saveNames.isEmpty());  // asked once
        // 半联 has 10 slots a page: 11 lines take 2 pages, and 3 lines and 2 lines take one each.
        QCOMPARE(pdf_pages(a), 4);                     // 2 + 1 + 1
        const QString text = pdf_text(a);
        const int first = text.indexOf("shd20260305-1-1"), second = text.indexOf("shd20260305-1-2"),
                  fourth = text.indexOf("shd20260305-1-4");
        QVERIFY2(first >= 0 && second > first && fourth > second, qPrintable(text.left(400)));
        QVERIFY(!text.contains("shd20260305-1-3"));
        QVERIFY(text.contains(QStringLiteral("东方超市")));
        QVERIFY(text.contains(QStringLiteral("送货清单")));
        QCOMPARE(g_print_no, QStringLiteral("shd20260305-1-4"));
        QCOMPARE(g_print_rows, 11);
        QCOMPARE(g_printer_name, print::pdf_entry());
        // Print forms are released after use.
        QVERIFY(w.findChildren<PrintForm *>().isEmpty());
        // 全联 holds the 11 lines on one page; cancelling the file prints nothing.
        tickForPdf(&w, {"shd20260305-1-1"}, "全联");
        session->answers.saveNames << a;
        w.printTicked();
        QCOMPARE(pdf_pages(a), 1);
        QFile::remove(a);
        // With no queued answer the save dialog is cancelled, and no file is written.
        w.printTicked();  // no answer: the dialog is cancelled
        QVERIFY(!QFile::exists(a));
    }

    // Every printed text fits its cell: long names, numbers and remarks shrink, then are cut short.
    void longTextsFitTheirCells()
    {
        openCompany();
        const QString longName = QStringLiteral("东方超市连锁集团股份有限公司第一百二十三分店生鲜部（华东区北片）");
        QVERIFY(sql::exec("update customer set customer_name=? where customer_id=1", {longName}));
        QVERIFY(sql::exec("update food_info set food_name=? where food_id=10",
                          {QStringLiteral("特级红富士苹果（山东烟台栖霞产区，八十五毫米以上果径）礼盒装")}));
        // A huge quantity and price and a long remark push every number and text cell past its
        // width.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 123456789.5, 98765.4321, QVariant(), QVariant(),
                      QStringLiteral("请于上午九点前送达后门仓库并联系张经理签收，逾期不收"));
        for (const char *format : {"半联", "全联", "部队"}) {
            print::Job j = job("shd20260305-1-1", QString::fromUtf8(format));
            j.party = QStringLiteral("1-") + longName;
            std::unique_ptr<PrintForm> form;
            if (QByteArray(format) == "部队")
                form = std::make_unique<printdb4>(nullptr, j);
            else
                form = std::make_unique<printdb1>(nullptr, j);
            const QVector<print::PageModel> pages = form->pageModels();
            QCOMPARE(pages.size(), 1);
            int shrunk = 0, cut = 0;
            for (const print::Text &t : pages.first().texts) {
                // Allows 0.01 px for rounding in the width measurement.
                QVERIFY2(print::text_width(t.text, t.px) <= t.box.width() + 0.01,
                         qPrintable(QStringLiteral("%1 (%2 px) in %3 px").arg(t.text).arg(t.px).arg(t.box.width())));
                // Text sizes below 13 px count as shrunk; an ending of U+2026 (ellipsis) counts as
                // cut.
                shrunk += t.px < 13 ? 1 : 0;
                cut += t.text.endsWith(QChar(0x2026)) ? 1 : 0;
            }
            QVERIFY(shrunk > 0);
            QVERIFY(cut > 0);
            // The party text stops short of the number beside it.
            bool numberSeen = false;
            for (const print::Text &t : pages.first().texts)
                if (t.text.startsWith(QStringLiteral("订单号:"))) {
                    numberSeen = true;
                    QCOMPARE(t.text, QStringLiteral("订单号:shd20260305-1-1"));
                    for (const print::Text &p : pages.first().texts)
                        if (p.text.startsWith(QStringLiteral("购货单位:")))
                            QVERIFY(p.box.left() + print::text_width(p.text, p.px) < t.box.left());
                }
            QVERIFY(numberSeen);
        }
        QCOMPARE(print::fit_text(QRectF(0, 0, 100, 20), "short", Qt::AlignCenter, 16, 9).text, QStringLiteral("short"));
        // A text that fits keeps the first size given, 16 px, and is not cut.
        QCOMPARE(print::fit_text(QRectF(0, 0, 100, 20), "short", Qt::AlignCenter, 16, 9).px, 16.0);
    }

    // A page stays inside the printable area of the printer it goes to: the
    // margins a printer comes with (a driver's unprintable edge, or a PDF
    // file's own) are kept, and a page that would reach past what they leave
    // is drawn smaller, whole, rather than cut off at the paper's edge.
    void pagesStayInThePrintableArea_data()
    {
        QTest::addColumn<QString>("format");     // a note's print format, or A4 for a ledger report
        QTest::addColumn<QMarginsF>("margins");  // the printer's own, in mm (none: those of a PDF file)
        QTest::addColumn<bool>("smaller");       // whether the page must be drawn smaller to fit
        QTest::addColumn<QStringList>("texts");  // on the page, the last ones of its footer among them
        // The inkjet's 12.7 mm top and bottom edges leave too little height for a 半联 page, so that
        // row expects a smaller drawing.
        const QMarginsF laser(6.35, 6.35, 6.35, 6.35), inkjet(3.4, 12.7, 3.4, 12.7);
        const QStringList note{"订单号:n", "本页合计:22.50元", "收货员:"};
        QTest::newRow("半联 into a PDF file") << "半联" << QMarginsF() << false << note;
        QTest::newRow("半联 at a laser printer's edge") << "半联" << laser << false << note;
        QTest::newRow("全联 at a laser printer's edge") << "全联" << laser << false << note;
        QTest::newRow("部队 at a laser printer's edge")
            << "部队" << laser << false << QStringList{"订单号:n", "本页合计:22.50元", "司务长:"};
        QTest::newRow("半联 between an inkjet's wide top and bottom edges") << "半联" << inkjet << true << note;
        QTest::newRow("A4 report at a laser printer's edge")
            << "A4" << laser << true << QStringList{"应收明细", "东方超市", "制表时间：2026-03-05 09:00:00"};
    }
    void pagesStayInThePrintableArea()
    {
        QFETCH(QString, format);
        QFETCH(QMarginsF, margins);
        QFETCH(bool, smaller);
        QFETCH(QStringList, texts);
        openCompany();
        addNote("n", 3);
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Null margins keep the PDF printer's own margins, which the next check requires to be
        // above zero.
        if (!margins.isNull())
            printer.setPageMargins(margins, QPageLayout::Millimeter);
        const QMarginsF own = printer.pageLayout().margins(QPageLayout::Millimeter);
        QVERIFY(own.left() > 0 && own.top() > 0);
        print::Paint paint;
        std::unique_ptr<PrintForm> form;
        print::Report report;
        if (format == "A4") {
            report.title = QStringLiteral("应收明细");
            report.columnWidths = {60, 200, 200, 260};
            report.headings = QStringList{"客户", "金额", "备注"};
            report.lines = {print::Line{{"1-东方超市", "100.00", ""}}, print::Line{{"2-西城商店", "50.00", ""}}};
            report.footerRight = QStringLiteral("制表时间：2026-03-05 09:00:00");
            // A4 reports are set up by paper height alone, 297 mm.
            QVERIFY(print::setup_printer(printer, nullptr, print::pdf_entry(), 297, false));
            // The lambdas capture report and form by reference, which stay alive until run_job
            // returns.
            paint = [&report](QPagedPaintDevice *d) { print::paint_report(d, report); };
        } else {
            if (format == "部队")
                form = std::make_unique<printdb4>(nullptr, job("n", format));
            else
                form = std::make_unique<printdb1>(nullptr, job("n", format));
            QVERIFY(form->setUpPrinter(printer, nullptr, false));
            paint = [&form](QPagedPaintDevice *d) { form->printDocument(d); };
        }
        const QString pdf = session->env.dir() + "/page.pdf";
        printer.setOutputFileName(pdf);
        QVERIFY(print::run_job(nullptr, printer, paint));

        const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        // The printable area is the full paper minus the margins the printer came with, not those
        // set up afterwards.
        const QRectF printable = QRectF(QPointF(0, 0), paper).marginsRemoved(own);
        const QRectF ink = inkMm(pdf);
        const QString where = QStringLiteral("ink %1,%2 to %3,%4 mm; printable %5,%6 to %7,%8 mm")
                                  .arg(ink.left()).arg(ink.top()).arg(ink.right()).arg(ink.bottom())
                                  .arg(printable.left()).arg(printable.top()).arg(printable.right())
                                  .arg(printable.bottom());
        QVERIFY2(!ink.isEmpty(), qPrintable(where));
        const qreal pixel = 0.15;  // a rendered pixel and a half, for the lines' own width
        // The ink box may pass the printable edge by at most 0.15 mm on each side.
        QVERIFY2(printable.adjusted(-pixel, -pixel, pixel, pixel).contains(ink), qPrintable(where));
        // The ruled frame is the page's widest part: 720 layout units (190.5 mm) unless drawn smaller.
        if (smaller)
            QVERIFY2(ink.width() < 189.5 && ink.width() > 150, qPrintable(where));
        else
            QVERIFY2(qAbs(ink.width() - 190.5) < 0.6, qPrintable(where));
        const QString text = pdf_text(pdf);
        // The footer texts show that the page was drawn whole, not clipped at the bottom.
        for (const QString &t : texts)
            QVERIFY2(text.contains(t), qPrintable(t + "\n" + text));
    }

    // 打印到PDF文件 proposes a file named after the document (the first and
    // the last of several printed into one file) in the folder a PDF file was
    // last printed into: the working directory at first, the same folder
    // after a cancelled or failed print, the working directory again once
    // that folder is gone.
    void pdfFileNamedAfterTheDocument_data()
    {
        QTest::addColumn<QStringList>("notes");  // ticked in the list
        QTest::addColumn<bool>("preview");       // printed from the first one's preview instead
        QTest::addColumn<QString>("name");       // the file name proposed
        QTest::newRow("one note") << QStringList{"shd20260305-1-3"} << false << "shd20260305-1-3.pdf";
        QTest::newRow("several notes into one file")
            << QStringList{"shd20260305-1-1", "shd20260305-1-2", "shd20260305-1-4"} << false
            << "shd20260305-1-1至shd20260305-1-4.pdf";
        QTest::newRow("the preview's print button") << QStringList{"shd20260305-1-2"} << true << "shd20260305-1-2.pdf";
    }
    void pdfFileNamedAfterTheDocument()
    {
        QFETCH(QStringList, notes);
        QFETCH(bool, preview);
        QFETCH(QString, name);
        openCompany();
        for (int n = 1; n <= 4; ++n)
            addNote(QStringLiteral("shd20260305-1-%1").arg(n), 2);
        sell w;
        tickForPdf(&w, notes, "半联");
        // Queues the file name answer, then prints through the list's button or through the Print
        // action of a preview for the first note.
        const auto printOnce = [&](const QString &answer) {
            session->answers.saveNames << answer;
            if (!preview) {
                QTest::mouseClick(w.form()->pushButton_7, Qt::LeftButton);
                return;
            }
            // The preview path builds its own form for the first ticked note.
            printdb1 form(nullptr, job(notes.first(), "半联"));
            QPrinter printer(QPrinter::ScreenResolution);
            QVERIFY(form.setUpPrinter(printer, nullptr, false));
            auto dialog = print::make_preview(nullptr, printer, [&form](QPagedPaintDevice *d) { form.printDocument(d); });
            for (QAction *a : dialog->findChildren<QAction *>())
                if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
                    a->trigger();
        };
        const QDir work(QDir::currentPath());
        const QString chosen = session->env.dir() + "/送货单";
        QVERIFY(QDir().mkpath(chosen));

        printOnce(chosen + "/三月.pdf");
        // The first proposal is the document's name in the working directory.
        QCOMPARE(session->answers.saveProposals, QStringList{work.filePath(name)});
        QVERIFY(QFile::exists(chosen + "/三月.pdf"));
        // An empty answer cancels the dialog, yet the next proposal still uses the folder chosen
        // before.
        printOnce(QString());  // cancelled
        printOnce(session->env.dir() + "/不存在/x.pdf");  // not written
        // Writing into a missing folder fails with a message, and the proposed folder does not
        // change.
        QVERIFY2(session->answers.lastText().startsWith(QStringLiteral("无法写入文件")),
                 qPrintable(session->answers.lastText()));
        QVERIFY(QDir(chosen).removeRecursively());
        printOnce(QString());
        // Once the chosen folder is removed, the proposal falls back to the working directory.
        QCOMPARE(session->answers.saveProposals,
                 (QStringList{work.filePath(name), chosen + '/' + name, chosen + '/' + name, work.filePath(name)}));
    }

    // The preview's own print button prints the job as set up: into a PDF file after asking for it.
    void previewPrintButtonUsesTheJob()
    {
        openCompany();
        addNote("n", 3);
        printdb1 form(nullptr, job("n", "半联"));
        QPrinter printer(QPrinter::ScreenResolution);
        // A paper height of 139 mm gives the 210 x 139 mm page checked below.
        QVERIFY(print::setup_printer(printer, nullptr, print::pdf_entry(), 139, false));
        auto dialog = print::make_preview(nullptr, printer, [&form](QPagedPaintDevice *d) { form.printDocument(d); });
        QAction *printAction = nullptr;
        for (QAction *a : dialog->findChildren<QAction *>())
            if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
                printAction = a;
        QVERIFY(printAction);
        const QString path = session->env.dir() + "/preview-print";
        // Given without a suffix; the print adds ".pdf".
        session->answers.saveNames << path;
        printAction->trigger();
        QCOMPARE(pdf_pages(path + ".pdf"), 1);
        QCOMPARE(printer.pageLayout().fullRect(QPageLayout::Millimeter).size().toSize(), QSize(210, 139));
        QVERIFY(pdf_text(path + ".pdf").contains(QStringLiteral("订单号:n")));
    }

    void previewThroughTheSeam()
    {
        openCompany();
        // 部队 has 20 slots a page, so 21 lines make the two pages checked below.
        addNote("shd20260305-1-1", 21);
        addNote("shd20260305-1-2", 1);
        sell w;
        tickForPdf(&w, {"shd20260305-1-1", "shd20260305-1-2"}, "部队");
        session->answers.previewPdf = session->env.dir() + "/preview.pdf";
        QTest::mouseClick(w.form()->pushButton_6, Qt::LeftButton);
        // Only the first ticked note is previewed, even with two notes ticked.
        QCOMPARE(session->answers.previews, 1);  // the first ticked note only
        QCOMPARE(g_print_no, QStringLiteral("shd20260305-1-1"));
        QCOMPARE(g_print_height_mm, 139);
        QCOMPARE(g_print_extent, 320);
        QCOMPARE(pdf_pages(session->answers.previewPdf), 2);
        // Nothing ticked: no preview.
        w.query_notes();
        w.preview();
        QCOMPARE(session->answers.previews, 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("先选择一行"));
    }

    void layoutIsDeviceIndependent()
    {
        // The same page painted at 96 and at 300 dpi covers the same share of the paper.
        openCompany();
        addNote("n", 3);
        printdb1 form(nullptr, job("n", "半联"));
        QRectF bounds[2];
        const int dpis[2] = {96, 300};
        for (int i = 0; i < 2; ++i) {
            // The image is a 210 x 139 mm page at the given dpi, and its dots per metre make
            // logicalDpiX report that dpi.
            QImage image(qRound(210 / 25.4 * dpis[i]), qRound(139 / 25.4 * dpis[i]), QImage::Format_RGB32);
            image.setDotsPerMeterX(qRound(dpis[i] / 0.0254));
            image.setDotsPerMeterY(qRound(dpis[i] / 0.0254));
            image.fill(Qt::white);
            QPainter p(&image);
            // Scaling by dpi/96 draws in the same layout units at any resolution.
            p.scale(image.logicalDpiX() / 96.0, image.logicalDpiY() / 96.0);
            print::paint_page(p, form.sheet(), form.heading(), form.lines(), form.pages().first());
            p.end();
            int bottom = 0;
            // Scans upward for the lowest row with any non-white pixel.
            for (int y = image.height() - 1; y >= 0 && !bottom; --y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                        bottom = y;
                        break;
                    }
            // Keeps that row as a share of the image height, so both resolutions can be compared.
            bounds[i] = QRectF(0, 0, image.width(), bottom / double(image.height()));
        }
        // Both drawings end within 2% of the height of each other, and the page content covers
        // more than half of it.
        QVERIFY(qAbs(bounds[0].height() - bounds[1].height()) < 0.02);
        QVERIFY(bounds[0].height() > 0.5 && bounds[0].height() < 1.0);
    }

private:
    // Formats a total with two decimals, as printed.
    static QString fixed2_total(double v) { return QString::number(v, 'f', 2); }
};

TOVAN_TEST_MAIN(tst_printing)
#include "tst_printing.moc"
