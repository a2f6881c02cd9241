// Export of the ledger grids (every row, every column but the identity) and
// the receivables import: the right it asks for, good files in UTF-8 and
// GB18030, blank lines, a last line without a line break, bad lines named by
// number, all or nothing.
#include "ledger_fixtures.h"

#include "process/process.h"
#include "sql/sql.h"
#include "ledger/invoice.h"
#include "ledger/ledger_model.h"
#include "ledger/payment.h"
#include "ledger/receivable.h"
#include "ui_receivable.h"

#include <QProgressBar>
#include <QTextCodec>
#include <memory>

using namespace fixtures;

namespace {
// Company text as the receivables import expects it, "id-name", for the customers added in init().
const QString kEast = QStringLiteral("1-东方超市");
const QString kQuote = QStringLiteral("5-O'Brien商行");
// The category passed to each ledger's constructor, and the inout_category written to stored rows.
const QString kGoods = QStringLiteral("货款");

// Decodes the exported file with the local 8-bit codec and splits it on line feeds. One trailing
// empty piece from a final line break is dropped, so the list holds one entry per written line.
QStringList fileLines(const QString &path)
{
    QStringList lines = QString::fromLocal8Bit(fixtures::read_file(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
}

class tst_ledger_files : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;
    testenv::Answerer &answers() { return session->answers; }
    // Exported files go into the session environment's directory and are read back from there.
    QString path(const QString &name) const { return session->env.dir() + QLatin1Char('/') + name; }

    // Imports `bytes` through the receivables ledger's 导入 button.
    void import(receivable &w, const QByteArray &bytes)
    {
        // Old answers are cleared first, so lastText refers to this import. The file name is
        // queued for the open dialog before the click.
        answers().clear();
        answers().openNames << fixtures::write_file("in.csv", bytes);
        QTest::mouseClick(w.form()->pushButton_13, Qt::LeftButton);
    }
    static QVector<sql::Row> stored()
    {
        // The column order here is the order the sql::Row comparisons in goodFiles use.
        return sql::rows(QStringLiteral("select date_begin,date_end,company,money,inout_category,operator,discount,"
                                        "date_commision from receivable order by id"));
    }

private slots:
    void init()
    {
        // Each slot gets its own session, dated 2026-03-05, dropped again in cleanup().
        session = std::make_unique<fixtures::Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        fixtures::add_customer(5, QStringLiteral("O'Brien商行"));
        // The good files expect 货款, 投标 and 往来 to be accepted categories and 公司往来 to be refused.
        add_kinds();
    }
    void cleanup() { session.reset(); }

    // ---- export ----------------------------------------------------------------

    void receivablesExport()
    {
        receivable w(nullptr, kGoods);
        // An empty grid: the 13 captions only, the identity left out.
        answers().saveNames << path("empty.csv");
        QTest::mouseClick(w.form()->pushButton_10, Qt::LeftButton);
        QCOMPARE(fileLines(path("empty.csv")),
                 QStringList{"开始日期,结束日期,购货单位,金额,折扣,发票流水号,资金流水号,利息,备注,提成日期,付款类别,录入,审核"});

        QVector<sql::Row> rows;
        // 300 rows at 10.5, 11.5 and so on; with the one added below, the grid holds 301 rows and
        // the file 302 lines including the captions.
        for (int i = 0; i < 300; ++i)
            rows << sql::Row{"2026-03-01", "2026-03-05", kEast, 10.5 + i, 0.0, 0, 0, "2001-01-01", kGoods, "admin"};
        QVERIFY(sql::insert_rows("receivable", {"date_begin", "date_end", "company", "money", "discount", "invoice_id",
                                                "info_id", "date_commision", "inout_category", "operator"},
                                 rows, 100));
        add_receivable({"2026-03-01", "2026-03-05", kQuote, 1, kGoods, 0, 0, QString(), 0, QStringLiteral("甲,乙")});
        w.query();
        QCOMPARE(w.model()->rowCount(), 301);
        answers().saveNames << path("all.csv");
        QVERIFY(w.exportRows());
        QVERIFY(w.form()->progressBar->isHidden());
        const QStringList lines = fileLines(path("all.csv"));
        QCOMPARE(lines.size(), 302);
        // The first data row: money 10.5, then discount, the two serials and interest as 0, an
        // empty note, the commission date, the category, the operator and an empty checker.
        QCOMPARE(lines.at(1), "2026-03-01,2026-03-05," + kEast + ",10.5,0,0,0,0,,2001-01-01,货款,admin,");
        // A cell holding "," is quoted, so the line keeps its shape.
        QCOMPARE(lines.last(), QStringLiteral("2026-03-01,2026-03-05,") + kQuote
                                   + QStringLiteral(",1,0,0,0,0,\"甲,乙\",2001-01-01,货款,admin,"));
        QCOMPARE(answers().messages.size(), 0);
        // Cancelled: nothing.
        QVERIFY(!w.exportRows());
    }

    void otherLedgerExports()
    {
        add_invoice("2026-03-05", "F1", 100.25, kEast);
        invoice inv(nullptr);
        answers().saveNames << path("inv.csv");
        // The invoice export leaves out the id and writes the seven visible fields of each row.
        fixtures::click(&inv, QStringLiteral("pushButton_9"));
        QCOMPARE(fileLines(path("inv.csv")),
                 (QStringList{"日期,发票号,价税金额,购/销单位,进/销项,录入,审核",
                              "2026-03-05,F1,100.25," + kEast + ",销项,admin,"}));
        add_payment({"2026-03-01", "2026-03-05", QStringLiteral("7-粮油公司"), 3, kGoods});
        payment pay(nullptr, kGoods);
        answers().saveNames << path("pay.csv");
        fixtures::click(&pay, QStringLiteral("pushButton_9"));
        const QStringList lines = fileLines(path("pay.csv"));
        QCOMPARE(lines.size(), 2);
        // The payment export writes 11 fields per line.
        QCOMPARE(lines.at(0).split(',').size(), 11);
        QCOMPARE(lines.at(1), QStringLiteral("2026-03-01,2026-03-05,7-粮油公司,3,0,0,0,,货款,admin,"));
    }

    // ---- import ----------------------------------------------------------------

    void importNeedsItsRight()
    {
        receivable w(nullptr, kGoods);
        // These rights leave out the import right, so the refusal comes before the file dialog.
        // The queued name is still unused afterwards.
        g_user_power = QStringLiteral("应收录入,应收审核");
        import(w, "2026-01-01,2026-01-31,1-东方超市,100,货款\n");
        QCOMPARE(answers().lastTitle(), QStringLiteral("权限提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("无此权限"));
        QCOMPARE(answers().openNames.size(), 1);  // no file was asked for
        QCOMPARE(stored().size(), 0);
    }

    void goodFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Blank rows, and the rows of empty cells a spreadsheet writes, are skipped.
        const QString text = QStringLiteral("2026-01-05 00:00:00,2026-01-31,1-东方超市,,货款\r\n"
                                            "\r\n"
                                            ",,,,\r\n"
                                            "2026/2/1,2026-2-28, 5-O'Brien商行 ,-12.5,投标\r\n"
                                            "2026-03-01,2026-03-31,1-东方超市,１００,往来");
        QTest::newRow("UTF-8, CRLF, blank rows, no final line break") << text.toUtf8();
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        // The same text encoded as GB18030 must give the same three rows, so the import detects
        // the encoding rather than assuming UTF-8.
        QTest::newRow("GB18030") << QTextCodec::codecForName("GB18030")->fromUnicode(text);
        QTest::newRow("LF only, final line break") << QString(text).remove('\r').append('\n').toUtf8();
        QTest::newRow("rows of empty cells at the end") << (text + QStringLiteral("\r\n,,,,\r\n,,,,\r\n")).toUtf8();
    }
    void goodFiles()
    {
        QFETCH(QByteArray, bytes);
        receivable w(nullptr, kGoods);
        g_user_name = QStringLiteral("小王");
        import(w, bytes);
        QCOMPARE(answers().lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("导入成功！"));
        const QVector<sql::Row> rows = stored();
        QCOMPARE(rows.size(), 3);
        // An imported row takes its operator from g_user_name, a discount of 0 and a commission
        // date of 2001-01-01.
        QCOMPARE(rows.at(0), (sql::Row{"2026-01-05", "2026-01-31", kEast, 0.0, "货款", "小王", 0.0, "2001-01-01"}));
        QCOMPARE(rows.at(1), (sql::Row{"2026-02-01", "2026-02-28", kQuote, -12.5, "投标", "小王", 0.0, "2001-01-01"}));
        QCOMPARE(rows.at(2), (sql::Row{"2026-03-01", "2026-03-31", kEast, 100.0, "往来", "小王", 0.0, "2001-01-01"}));
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString nothing = QStringLiteral("，未导入任何记录！");
        QTest::newRow("a bad date and an unknown customer")
            << QStringLiteral("2026-01-01,2026-01-31,1-东方超市,1,货款\n"
                              "2026-01-01,2026-01-31,1-东方超市,2,货款\n"
                              "2026-02-30,2026-03-31,1-东方超市,3,货款\n"
                              "\n"
                              "2026-01-01,2026-01-31,9-无名,4,货款\n")
                   .toUtf8()
            << QStringLiteral("第 3、5 行内容有误") + nothing + QStringLiteral("\n第 3 行：开始日期须为年-月-日");
        QTest::newRow("a five-digit year")
            << QStringLiteral("2026-01-01,2026-01-31,1-东方超市,1,货款\n99999-01-01,2026-01-31,1-东方超市,2,货款\n")
                   .toUtf8()
            << QStringLiteral("第 2 行内容有误") + nothing + QStringLiteral("\n第 2 行：开始日期须为年-月-日");
        // The full-width comma does not split fields, so "1，5" reaches the amount check whole.
        QTest::newRow("an amount that is no number")
            << QStringLiteral("2026-01-01,2026-01-31,1-东方超市,1，5,货款").toUtf8()
            << QStringLiteral("第 1 行内容有误") + nothing + QStringLiteral("\n第 1 行：金额“1，5”有误：不是数字");
        QTest::newRow("only three fields")
            << QStringLiteral("2026-01-01,2026-01-31,1-东方超市\n").toUtf8()
            << QStringLiteral("第 1 行内容有误") + nothing + QStringLiteral("\n第 1 行：缺少应收类别");
        QTest::newRow("a kind that is none")
            << QStringLiteral("2026-01-01,2026-01-31,1-东方超市,5,公司往来\n").toUtf8()
            << QStringLiteral("第 1 行内容有误") + nothing + QStringLiteral("\n第 1 行：应收类别“公司往来”不存在");
        QTest::newRow("part of a customer's text")
            << QStringLiteral("2026-01-01,2026-01-31,东方超市,5,货款\n").toUtf8()
            << QStringLiteral("第 1 行内容有误") + nothing + QStringLiteral("\n第 1 行：往来单位“东方超市”不是客户");
        // The export's caption line is not skipped; it fails as a bad start date.
        QTest::newRow("the export's caption line")
            << QStringLiteral("开始日期,结束日期,购货单位,金额,折扣\n2026-01-01,2026-01-31,1-东方超市,5,货款\n").toUtf8()
            << QStringLiteral("第 1 行内容有误") + nothing + QStringLiteral("\n第 1 行：开始日期须为年-月-日");
        QTest::newRow("blank lines only") << QByteArray("\r\n\n") << QStringLiteral("文件中没有可导入的记录！");
        QTest::newRow("damaged UTF-8")
            << QStringLiteral("2026-01-01,2026-01-31,1-东方超市,5,货款\n\n2026-01-01,2026-01-31,1-东方超市,5,").toUtf8()
                   + "\xE8\xB4\n"
            << QStringLiteral("第 3 行含有无法识别的字符（文件不是有效的 UTF-8 或 GB18030 文本，可能已损坏）") + nothing;
    }
    void badFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        receivable w(nullptr, kGoods);
        import(w, bytes);
        // Exactly one box is shown and the table stays empty, so no good line is kept when any
        // line is bad.
        QCOMPARE(answers().messages.size(), 1);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(answers().lastText(), message);
        QCOMPARE(stored().size(), 0);
    }

    // Many bad lines: the first is named, and how many there are.
    void manyBadLines()
    {
        receivable w(nullptr, kGoods);
        QByteArray bytes;
        for (int i = 0; i < 12; ++i)
            bytes += "2026-01-01,2026-01-31,1-东方超市,x,货款\n";
        import(w, bytes);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        // The message lists the first ten bad line numbers, followed by the full count of 12.
        QVERIFY(answers().lastText().startsWith(QStringLiteral("第 1、2、3、4、5、6、7、8、9、10 等共 12 行内容有误")));
        QVERIFY(answers().lastText().endsWith(QStringLiteral("第 1 行：金额“x”有误：不是数字")));
    }

    // A row the database refuses keeps every other row out too.
    void refusedRowRollsBack()
    {
        receivable w(nullptr, kGoods);
        // With writes to receivable refused, the import of 150 good lines fails as a whole, and
        // the empty table shows none were kept.
        fixtures::RefusedWrites refused("receivable");
        QVERIFY(refused.ok());
        QByteArray bytes;
        for (int i = 0; i < 150; ++i)
            bytes += "2026-01-01,2026-01-31,1-东方超市,1,货款\n";
        import(w, bytes);
        QCOMPARE(answers().lastTitle(), QStringLiteral("错误提示"));
        QVERIFY(answers().lastText().startsWith(QStringLiteral("导入失败，未导入任何记录！")));
        QCOMPARE(stored().size(), 0);
    }
};

TOVAN_TEST_MAIN(tst_ledger_files)
#include "tst_ledger_files.moc"
