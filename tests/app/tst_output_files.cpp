// Files written for the user: every export and every print into a PDF file
// (where no printer is installed) goes through a temporary file, so a write
// that fails part-way leaves the earlier file as it was and says so; a print
// into a file says where it was written.
#include "fixtures.h"
#include "ledger_fixtures.h"
#include "testenv.h"

#include "print/document_pages.h"
#include "print/printer.h"
#include "print/report_pages.h"
#include "sql/sql.h"
#include "ledger/receivable.h"
#include "ledger/receivable_info.h"
#include "masterdata/customer.h"
#include "masterdata/goods.h"
#include "purchasing/erp.h"
#include "purchasing/purchar.h"
#include "sales/printdb1.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "ui_purchar.h"
#include "ui_sell_ispay.h"
#include "ui_sell.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <functional>
#include <memory>

using namespace fixtures;

namespace {

const QString kEast = QStringLiteral("1-东方超市");

// Ticks the first listed document (unless it is ticked) and chooses the PDF
// entry of the printer list.
void tickFirstForPdf(QTableView *documents, QComboBox *printers)
{
    if (!is_ticked(documents, 0, 6))
        tick(documents, 0, 6);
    if (printers->findText(print::pdf_entry()) < 0)
        printers->addItem(print::pdf_entry());
    printers->setCurrentText(print::pdf_entry());
}

// A document window with its documents listed, the first ticked for a PDF file.
template <class Window>
std::unique_ptr<QWidget> listedForPdf(void (Window::*list)())
{
    auto w = std::make_unique<Window>();
    (w.get()->*list)();
    tickFirstForPdf(w->form()->tableWidget_2, w->form()->comboBox_5);
    return w;
}

// A report window with its report run (查询).
template <class Window>
std::unique_ptr<QWidget> queried()
{
    auto w = std::make_unique<Window>();
    click(w.get(), QStringLiteral("pushButton"));
    return w;
}

// Presses the print button of a preview made by the print engine.
void pressPreviewPrint(QPrintPreviewDialog *dialog)
{
    for (QAction *a : dialog->findChildren<QAction *>())
        if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
            a->trigger();
}

// One way a file is written: the window (its rows listed, ready to write) and
// the user's action that writes the file asked for.
struct Path {
    QString name;
    bool print;  // into a PDF file in place of a printer (else an export)
    std::function<std::unique_ptr<QWidget>()> open;
    std::function<void(QWidget *)> act;
};

QVector<Path> paths()
{
    const auto clicking = [](const char *button) {
        return [button](QWidget *w) { click(w, QString::fromLatin1(button)); };
    };
    QVector<Path> p;
    p.append({"送货单打印", true, [] { return listedForPdf<sell>(&sell::query_notes); }, clicking("pushButton_7")});
    p.append({"采购单打印", true, [] { return listedForPdf<purchar>(&purchar::queryOrders); }, clicking("pushButton_7")});
    p.append({"送货单预览的打印", true,
              [] {
                  print::Job job;
                  job.number = QStringLiteral("n");
                  job.date = QStringLiteral("2026-03-05");
                  job.party = kEast;
                  job.format = print::format(QStringLiteral("半联"));
                  job.printer = print::pdf_entry();
                  return std::unique_ptr<QWidget>(std::make_unique<printdb1>(nullptr, job));
              },
              [](QWidget *w) {
                  auto *form = static_cast<printdb1 *>(w);
                  QPrinter printer(QPrinter::ScreenResolution);
                  print::setup_printer(printer, nullptr, print::pdf_entry(), 139, false);
                  pressPreviewPrint(
                      print::make_preview(nullptr, printer, [form](QPagedPaintDevice *d) { form->printDocument(d); })
                          .get());
              }});
    p.append({"应收明细打印", true,
              [] { return std::unique_ptr<QWidget>(std::make_unique<receivable>(nullptr, QStringLiteral("货款"))); },
              clicking("pushButton_2")});
    p.append({"应收明细预览的打印", true,
              [] { return std::unique_ptr<QWidget>(std::make_unique<receivable>(nullptr, QStringLiteral("货款"))); },
              [](QWidget *w) {
                  const print::Report report = static_cast<receivable *>(w)->makeReport();
                  QPrinter printer(QPrinter::ScreenResolution);
                  print::setup_report_printer(printer, nullptr, false);
                  pressPreviewPrint(print::make_preview(nullptr, printer, [&report](QPagedPaintDevice *d) {
                                        print::paint_report(d, report);
                                    }).get());
              }});
    p.append({"客户导出", false, [] { return std::unique_ptr<QWidget>(std::make_unique<customer>()); },
              clicking("pushButton_4")});
    p.append({"商品导出", false, [] { return std::unique_ptr<QWidget>(std::make_unique<goods>()); },
              clicking("pushButton_4")});
    p.append({"商品统计导出", false, [] { return queried<erp>(); }, clicking("pushButton_2")});
    p.append({"收款核销导出", false,
              [] {
                  auto w = std::make_unique<sell_ispay>();
                  w->form()->dateEdit->setDate(QDate(2026, 3, 1));
                  w->query_notes(1);
                  return std::unique_ptr<QWidget>(std::move(w));
              },
              clicking("pushButton_4")});
    p.append({"应收明细导出", false,
              [] { return std::unique_ptr<QWidget>(std::make_unique<receivable>(nullptr, QStringLiteral("货款"))); },
              clicking("pushButton_10")});
    p.append({"应收跟踪导出", false,
              [] { return queried<receivable_info>(); },
              clicking("pushButton_2")});
    return p;
}

Path pathNamed(const QString &name)
{
    for (const Path &p : paths())
        if (p.name == name)
            return p;
    return {};
}

} // namespace

class tst_output_files : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;
    testenv::Answerer &answers() { return session->answers; }

    // The files of the working directory (the databases are in a folder of their own).
    static QStringList filesHere()
    {
        return QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_supplier(1, QStringLiteral("华北农场"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0, 3.0);
        for (int i = 0; i < 3; ++i) {
            add_sell_line(QStringLiteral("n"), "2026-03-05", 1, 10, 3, 2.5);
            add_sell_line(QString(), "2026-03-05", 1, 10, 3, 2.5);
            add_purchar_line(QString(), "2026-03-05", 1, 10, 2, 3);
        }
        add_kinds();
        for (int i = 0; i < 3; ++i)
            add_receivable({"2026-03-01", "2026-03-05", kEast, 10.0 + i, QStringLiteral("货款")});
    }
    void cleanup() { session.reset(); }

    void everyPath_data()
    {
        QTest::addColumn<QString>("path");
        for (const Path &p : paths())
            QTest::newRow(qPrintable(p.name)) << p.name;
    }

    // A write that fails part-way (the disk fills up) leaves the earlier file
    // whole, leaves no temporary file behind and tells the user why; once
    // the disk has room the file is replaced, and a print says where it went.
    void everyPath()
    {
        QFETCH(QString, path);
        const Path p = pathNamed(path);
        const QString file = QDir::current().absoluteFilePath(p.print ? "out.pdf" : "out.csv");
        const QByteArray earlier = QByteArray("the earlier file, kept\n").repeated(10);
        write_file(QFileInfo(file).fileName(), earlier);
        const QStringList before = filesHere();
        std::unique_ptr<QWidget> w = p.open();
        answers().clear();
        answers().saveNames << file;
        {
            FileSizeLimit full(16);
            QVERIFY(full.ok());
            p.act(w.get());
        }
        QCOMPARE(read_file(file), earlier);
        QCOMPARE(filesHere(), before);
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Warning);
        QVERIFY2(answers().lastText().contains(QDir::toNativeSeparators(file)), qPrintable(answers().lastText()));
        QVERIFY(answers().lastText().contains(QStringLiteral("原有的同名文件保持不变")));
        QVERIFY2(answers().lastText().contains(QStringLiteral("原因：磁盘空间已满")), qPrintable(answers().lastText()));

        answers().clear();
        answers().saveNames << file;
        p.act(w.get());
        QVERIFY(read_file(file) != earlier);
        QCOMPARE(filesHere(), before);
        if (p.print) {
            QVERIFY(pdf_pages(file) > 0);
            QCOMPARE(answers().messages.size(), 1);
            QCOMPARE(answers().messages.first().icon, dlg::Icon::Information);
            QCOMPARE(answers().lastTitle(), QStringLiteral("打印提示"));
            QCOMPARE(answers().lastText(), QStringLiteral("已打印到PDF文件：\n") + QDir::toNativeSeparators(file));
        } else {
            QVERIFY(QString::fromLocal8Bit(read_file(file)).count('\n') > 1);
            QCOMPARE(answers().messages.size(), 0);  // an export says nothing when it worked
        }
    }

    // A small PDF (its pages still in the file's buffer) that cannot be
    // written whole is not kept; and the preview's print asks for the file
    // again at the next press, so another folder can be chosen.
    void previewAsksAgainAfterAFailedWrite()
    {
        QPrinter printer(QPrinter::ScreenResolution);
        print::setup_report_printer(printer, nullptr, false);
        auto dialog = print::make_preview(nullptr, printer, [](QPagedPaintDevice *d) {
            QPainter p(d);
            p.drawText(100, 100, QStringLiteral("应收明细"));
        });
        const QString first = QDir::current().absoluteFilePath("first.pdf");
        const QString second = QDir::current().absoluteFilePath("second.pdf");
        answers().saveNames << first;
        {
            FileSizeLimit full(16);
            QVERIFY(full.ok());
            pressPreviewPrint(dialog.get());
        }
        QVERIFY(!QFileInfo::exists(first));
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().messages.first().icon, dlg::Icon::Warning);
        answers().clear();
        answers().saveNames << second;
        pressPreviewPrint(dialog.get());
        QVERIFY(pdf_pages(second) > 0);
        QCOMPARE(answers().lastText(), QStringLiteral("已打印到PDF文件：\n") + QDir::toNativeSeparators(second));
    }

    // Printing several notes into one PDF file tells of the file once.
    void severalNotesOneNotice()
    {
        sell w;
        w.query_notes();
        QTableView *notes = w.form()->tableWidget_2;
        QVERIFY(notes->model()->rowCount() >= 3);
        for (int r = 0; r + 1 < notes->model()->rowCount(); ++r)
            tick(notes, r, 6);
        tickFirstForPdf(notes, w.form()->comboBox_5);
        const QString file = QDir::current().absoluteFilePath("notes.pdf");
        answers().saveNames << file;
        click(&w, QStringLiteral("pushButton_7"));
        QCOMPARE(pdf_pages(file), notes->model()->rowCount() - 1);
        QCOMPARE(answers().messages.size(), 1);
        QVERIFY(answers().lastText().endsWith(QDir::toNativeSeparators(file)));
        // Cancelled: nothing written, nothing said.
        answers().clear();
        answers().saveNames << QString();
        click(&w, QStringLiteral("pushButton_7"));
        QCOMPARE(answers().messages.size(), 0);
    }
};

TOVAN_TEST_MAIN(tst_output_files)
#include "tst_output_files.moc"
