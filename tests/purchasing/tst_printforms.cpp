// The purchase-order print form and the delivery-note print form with extras:
// what they read, the page models of both formats, and the PDF they print.
#include "fixtures.h"
#include "testenv.h"

#include "print/printform.h"
#include "print/printer.h"
#include "process/process.h"
#include "purchasing/printdb2.h"
#include "sales/printdb3.h"

#include <QFile>
#include <memory>

using namespace fixtures;

class tst_printforms : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

    static print::Job job(const QString &number, const QString &format, const QString &party)
    {
        print::Job j;
        j.number = number;
        j.date = QStringLiteral("2026-03-05");
        j.party = party;
        j.company = g_company_name;
        j.format = print::format(format);
        j.printer = print::pdf_entry();
        return j;
    }
    static std::unique_ptr<PrintForm> makeForm(const QString &form, const print::Job &j)
    {
        if (form == QStringLiteral("printdb2"))
            return std::make_unique<printdb2>(nullptr, j);
        return std::make_unique<printdb3>(nullptr, j);
    }
    // Stores a document of `lines` lines for the form: an order for printdb2, a note for printdb3.
    static QString addDocument(const QString &form, int lines)
    {
        const QString number = form == QStringLiteral("printdb2") ? QStringLiteral("cgd20260305-1-1")
                                                                  : QStringLiteral("shd20260305-1-1");
        for (int i = 0; i < lines; ++i) {
            if (form == QStringLiteral("printdb2"))
                add_purchar_line(number, "2026-03-05", 1, 10, 2, 1.5);
            else
                add_sell_line(number, "2026-03-05", 1, 10, 2, 1.5, 1, 0.5, "备注");
        }
        return number;
    }
    static QStringList texts(const print::PageModel &page)
    {
        QStringList out;
        for (const print::Text &t : page.texts)
            out << t.text;
        return out;
    }

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_supplier(1, QStringLiteral("华北农场"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 3.0);
    }
    void cleanup()
    {
        session.reset();
    }

    void pages_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("onLastPage");
        // 半联: 10 slots a page; 全联: 29.
        for (const char *form : {"printdb2", "printdb3"}) {
            const struct { const char *format; int lines, perPage, pages, onLast; } rows[] = {
                {"半联", 0, 10, 0, 0},  {"半联", 1, 10, 1, 1},  {"半联", 10, 10, 1, 10}, {"半联", 11, 10, 2, 1},
                {"全联", 0, 29, 0, 0},  {"全联", 1, 29, 1, 1},  {"全联", 29, 29, 1, 29}, {"全联", 30, 29, 2, 1},
            };
            for (const auto &r : rows)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3 lines").arg(form, QString::fromUtf8(r.format)).arg(r.lines)))
                    << QString::fromLatin1(form) << QString::fromUtf8(r.format) << r.lines << r.perPage << r.pages
                    << r.onLast;
        }
    }
    // Page models and the printed PDF of 0 lines, 1 line, a full page and a page and one line.
    void pages()
    {
        QFETCH(QString, form);
        QFETCH(QString, format);
        QFETCH(int, lines);
        QFETCH(int, perPage);
        QFETCH(int, pages);
        QFETCH(int, onLastPage);
        const QString number = addDocument(form, lines);
        const auto printForm = makeForm(form, job(number, format, QStringLiteral("1-东方超市")));
        QCOMPARE(printForm->objectName(), form);
        const QVector<print::PageModel> models = printForm->pageModels();
        QCOMPARE(models.size(), pages);
        const double amount = form == QStringLiteral("printdb2") ? 3.0 : 2 * 1.5 + 1 * 1.5 + 0.5 * 2;  // 3.00 or 5.50
        for (int p = 0; p < pages; ++p) {
            const QStringList t = texts(models.at(p));
            QVERIFY(t.contains(QStringLiteral("共%1页/第%2页").arg(pages).arg(p + 1)));
            // Serial numbers run 1 to the last slot on every page, filled or not.
            for (int n = 1; n <= perPage; ++n)
                QVERIFY2(t.contains(QString::number(n)), qPrintable(QString::number(n)));
            QVERIFY(!t.contains(QString::number(perPage + 1)));
            // The page total covers this page's lines only.
            const int onPage = p + 1 < pages ? perPage : onLastPage;
            QCOMPARE(t.count(QStringLiteral("苹果")), onPage);
            QVERIFY2(t.contains(QStringLiteral("本页合计:%1元").arg(onPage * amount, 0, 'f', 2)), qPrintable(t.join('|')));
        }
        // Printed into a PDF file: one PDF page per page, nothing at all without lines.
        const QString path = session->env.dir() + "/" + form + ".pdf";
        session->answers.saveNames << path;
        QCOMPARE(printForm->runPrint(), pages > 0);
        QCOMPARE(pdf_pages(path), pages);
        QCOMPARE(QFile::exists(path), pages > 0);
    }

    void fewerThanTwoLinesPerPagePrintNothing()
    {
        addDocument("printdb2", 3);
        const print::Format tiny{QStringLiteral("窄"), 139, 1, 320};
        print::Job j = job("cgd20260305-1-1", "半联", "1-华北农场");
        j.format = &tiny;
        printdb2 form(nullptr, j);
        QCOMPARE(form.lines().size(), 3);
        QVERIFY(form.pageModels().isEmpty());
        const QString path = session->env.dir() + "/tiny.pdf";
        session->answers.saveNames << path;
        QVERIFY(!form.runPrint());
        QVERIFY(!QFile::exists(path));
    }

    void purchaseOrderTexts()
    {
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 5, 1.004, QStringLiteral("加急"));
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 1, 1.004);
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 77, 3, 2.5);  // goods no longer on file
        add_purchar_line("cgd20260305-1-2", "2026-03-05", 1, 10, 8, 8);    // another order
        printdb2 form(nullptr, job("cgd20260305-1-1", "半联", "1-华北农场"));
        QCOMPARE(form.lines().size(), 3);
        // 预定数 and 采购数 both show the quantity with two decimals.
        QCOMPARE(form.lines().at(0).cells, (QStringList{"10", "苹果", "5.00", "5.00", "斤", "1.00", "5.02", "加急"}));
        QCOMPARE(form.lines().at(2).cells, (QStringList{"77", "", "3.00", "3.00", "", "2.50", "7.50", ""}));
        // Each line adds its amount as printed: 5.02 + 1.00 + 7.50.
        QCOMPARE(form.pages().first().total, 13.52);
        const QStringList t = texts(form.pageModels().first());
        for (const QString &expected :
             {QStringLiteral("测试商贸有限公司"), QStringLiteral("采购清单"), QStringLiteral("日期:2026-03-05"),
              QStringLiteral("供货单位:1-华北农场"), QStringLiteral("订单号:cgd20260305-1-1"), QStringLiteral("采购数"),
              QStringLiteral("预定数"), QStringLiteral("大写金额:壹拾叁点伍贰元"), QStringLiteral("本页合计:13.52元"),
              QStringLiteral("采购单位:测试商贸有限公司"), QStringLiteral("采购员:"), QStringLiteral("收货员:")})
            QVERIFY2(t.contains(expected), qPrintable(expected));
        QVERIFY(!t.contains(QStringLiteral("实收数")));
        // The PDF's text layer carries the Chinese texts.
        const QString path = session->env.dir() + "/order.pdf";
        session->answers.saveNames << path;
        QVERIFY(form.runPrint());
        const QString pdf = pdf_text(path);
        QVERIFY2(pdf.contains(QStringLiteral("采购清单")) && pdf.contains(QStringLiteral("华北农场")), qPrintable(pdf));
    }

    void deliveryNoteWithExtras()
    {
        const QString n = QStringLiteral("shd20260305-1-1");
        // Every line carries remarks: the form prints none.
        add_sell_line(n, "2026-03-05", 1, 10, 10, 3, 2, 0, "备注");           // extra quantity
        add_sell_line(n, "2026-03-05", 1, 10, 4, 3, kNull, 0.5, "备注");      // extra price, quantity left empty
        add_sell_line(n, "2026-03-05", 1, 10, 2, 2.5, kNull, kNull, "备注");  // no extras (as the plain window writes)
        add_sell_line(n, "2026-03-05", 1, 10, 10, 3, 2, 0.5, "备注");         // both
        printdb3 form(nullptr, job(n, "全联", "1-东方超市"));
        QCOMPARE(form.lines().size(), 4);
        QCOMPARE(form.lines().at(0).cells, (QStringList{"10", "苹果", "12.00", "12.00", "斤", "3.00", "36.00", ""}));
        QCOMPARE(form.lines().at(1).cells, (QStringList{"10", "苹果", "4.00", "4.00", "斤", "3.50", "14.00", ""}));
        QCOMPARE(form.lines().at(2).cells, (QStringList{"10", "苹果", "2.00", "2.00", "斤", "2.50", "5.00", ""}));
        // (10 + 2) × 3 + 0.5 × 10: the extra price does not apply to the extra quantity.
        QCOMPARE(form.lines().at(3).cells, (QStringList{"10", "苹果", "12.00", "12.00", "斤", "3.50", "41.00", ""}));
        QCOMPARE(form.pages().first().total, 96.0);
        const QStringList t = texts(form.pageModels().first());
        for (const QString &expected :
             {QStringLiteral("送货清单"), QStringLiteral("购货单位:1-东方超市"), QStringLiteral("实收数"),
              QStringLiteral("送货单位:测试商贸有限公司"), QStringLiteral("送货员:"), QStringLiteral("收货员:"),
              QStringLiteral("本页合计:96.00元")})
            QVERIFY2(t.contains(expected), qPrintable(expected));
        QVERIFY(!t.contains(QStringLiteral("采购数")));
    }

    // A letterhead chosen for a print stays the company of every later print.
    void letterheadStaysForTheSession()
    {
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 1, 2);
        const QString login = g_company_name;
        print::Job first = job("shd20260305-1-1", "半联", "1-东方超市");
        use_letterhead(first, QStringLiteral("北方配送中心"));
        QCOMPARE(first.company, QStringLiteral("北方配送中心"));
        QCOMPARE(g_company_name, QStringLiteral("北方配送中心"));
        printdb3 form(nullptr, first);
        const QStringList t = texts(form.pageModels().first());
        QVERIFY(t.contains(QStringLiteral("北方配送中心")));
        QVERIFY(t.contains(QStringLiteral("送货单位:北方配送中心")));
        QVERIFY(!t.contains(login));
        // A later job starts from the company as it now stands; an empty letterhead keeps it.
        print::Job later = job("shd20260305-1-1", "半联", "1-东方超市");
        QCOMPARE(later.company, QStringLiteral("北方配送中心"));
        use_letterhead(later, QString());
        QCOMPARE(later.company, QStringLiteral("北方配送中心"));
        QCOMPARE(g_company_name, QStringLiteral("北方配送中心"));
    }
};

TOVAN_TEST_MAIN(tst_printforms)
#include "tst_printforms.moc"
