// Comma-separated files: quoting, reading records, decoding, the import
// variants and their all-or-nothing insert, and the export of a grid.
#include "testenv.h"
#include "masterdata_fixtures.h"

#include "core/globals.h"
#include "common/csv.h"
#include "core/sqlutil.h"

#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextCodec>

using csv::ImportVariant;
// Q_DECLARE_METATYPE lets QTest::addColumn and QFETCH carry ImportVariant and sql::Row values
// through the data tables below.
Q_DECLARE_METATYPE(ImportVariant)
Q_DECLARE_METATYPE(sql::Row)

class tst_csv : public QObject {
    Q_OBJECT

    QScopedPointer<fixtures::Session> s;

private slots:
    // Runs after every test function, so a database session made by one test never carries into
    // the next, even when a failed check returns early.
    void cleanup() { s.reset(); }

    void quotedFieldsReadBackAsOneField_data()
    {
        QTest::addColumn<QStringList>("fields");
        // The rows cover a field with nothing to quote, an embedded comma, embedded double quotes,
        // and an embedded line break: the characters that force quoting.
        QTest::newRow("plain") << QStringList{"12", "大米", ""};
        QTest::newRow("comma") << QStringList{"1", "东区,北", "x"};
        QTest::newRow("quote") << QStringList{"a\"b", "\"", "c"};
        QTest::newRow("line break") << QStringList{"1", "两\n行", "z"};
    }
    void quotedFieldsReadBackAsOneField()
    {
        QFETCH(QStringList, fields);
        const QString line = csv::join_line(fields);
        // The plain-join check applies only when no field holds a comma, quote or newline. For
        // example, the "plain" row must give exactly "12,大米," with no quotes added.
        if (!fields.join(QString()).contains(QRegularExpression("[,\"\n]")))
            QCOMPARE(line, fields.join(','));  // nothing to quote: the line is the plain join
        // The line break ends the record. Reading back must give exactly one record, so a quoted
        // "\n" inside a field must not split it. The "plain" row also shows that a trailing empty
        // field survives as a third field.
        const QVector<csv::Record> recs = csv::records(line + '\n');
        QCOMPARE(recs.size(), 1);
        QCOMPARE(recs.first().fields, fields);
    }

    void recordsOfAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QStringList>("firstFields");
        const QString header = "编码,名称";
        QTest::newRow("blank lines and header skipped")
            << QString("编码,名称\n\n1,a\n   \n2,b\n编码,名称\n") << QList<int>{3, 5} << QStringList{"1", "a"};
        QTest::newRow("CRLF") << QString("1,a\r\n2,b\r\n") << QList<int>{1, 2} << QStringList{"1", "a"};
        QTest::newRow("last line without break") << QString("1,a\n2,b") << QList<int>{1, 2} << QStringList{"1", "a"};
        QTest::newRow("quoted line break") << QString("\"x\r\ny\",1\n2,b\n") << QList<int>{1, 3}
                                          << QStringList{"x\r\ny", "1"};
        QTest::newRow("only a header") << header << QList<int>{} << QStringList{};
        QTest::newRow("quote never closed") << QString("1,\"甲,短\n2,乙\n3,丙\n") << QList<int>{1, 2, 3}
                                            << QStringList{"1", "\"甲", "短"};
    }
    void recordsOfAText()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, lines);
        QFETCH(QStringList, firstFields);
        // The header fields passed here are what make lines equal to "编码,名称" drop out wherever
        // they appear.
        const QVector<csv::Record> recs = csv::records(text, {"编码", "名称"});
        QList<int> got;
        for (const csv::Record &r : recs)
            got << r.line;
        QCOMPARE(got, lines);
        // The "only a header" row yields no records, so there are no first fields to compare.
        if (!recs.isEmpty())
            QCOMPARE(recs.first().fields, firstFields);
    }

    void decodingPicksTheEncoding()
    {
        const QString text = QStringLiteral("1,张三,华东\n");
        // decode must recover the same text from GB18030 bytes without a BOM, from UTF-8 behind a
        // BOM (the BOM not left in the result), and from the locale's encoding.
        QCOMPARE(csv::decode(QTextCodec::codecForName("GB18030")->fromUnicode(text)), text);
        QCOMPARE(csv::decode(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), text);
        QCOMPARE(csv::decode(QTextCodec::codecForLocale()->fromUnicode(text)), text);
    }

    void importValuesPerVariant_data()
    {
        QTest::addColumn<ImportVariant>("variant");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("good");
        QTest::addColumn<sql::Row>("values");
        // Traced from the expected row: the code is trimmed and read as the int 12. The name loses
        // its spaces, apostrophe and hyphen to become "AB". The third field is trimmed. The fourth
        // keeps its leading space and loses only the trailing "\r".
        QTest::newRow("customer") << ImportVariant::Customer << QStringList{" 12 ", " A'-B ", " 短 ", " 东区\r"} << true
                                  << sql::Row{12, "AB", "短", " 东区"};
        // Fields missing from a short line are filled with empty strings, so the row still has
        // four values.
        QTest::newRow("customer short line") << ImportVariant::Customer << QStringList{"3"} << true
                                             << sql::Row{3, "", "", ""};
        // The code must be a positive integer: zero, a negative number and trailing letters each
        // reject the record.
        QTest::newRow("code 0") << ImportVariant::Customer << QStringList{"0", "x"} << false << sql::Row{};
        QTest::newRow("code negative") << ImportVariant::Customer << QStringList{"-3", "x"} << false << sql::Row{};
        QTest::newRow("code with letters") << ImportVariant::Customer << QStringList{"12a", "x"} << false << sql::Row{};
        // Both prices become doubles, with the second trimmed from " 3 " to 3.0. Name, unit and
        // category pass through unchanged.
        QTest::newRow("goods") << ImportVariant::Goods << QStringList{"7", "米", "袋", "12345.67", " 3 ", "粮"} << true
                               << sql::Row{7, "米", "袋", 12345.67, 3.0, "粮"};
        QTest::newRow("goods price no number") << ImportVariant::Goods << QStringList{"7", "米", "袋", "1x", "3", "粮"}
                                               << false << sql::Row{};
        // An empty price rejects the record rather than defaulting to zero.
        QTest::newRow("goods price empty") << ImportVariant::Goods << QStringList{"7", "米", "袋", "1", "", "粮"}
                                           << false << sql::Row{};
        // Only fields 0, 2, 5 and 6 are kept (partner code, goods code, price, trimmed remarks);
        // the remaining fields are ignored.
        QTest::newRow("price list") << ImportVariant::SupplierPrice
                                    << QStringList{"5", "x", "9", "y", "z", "2.5", " 备注 ", "1", ""} << true
                                    << sql::Row{5, 9, 2.5, "备注"};
        // A non-numeric goods code, here header text, rejects the record.
        QTest::newRow("price list goods code") << ImportVariant::CustomerPrice
                                               << QStringList{"5", "x", "商品编码", "y", "z", "2.5"} << false << sql::Row{};
        // Both dates are normalized to yyyy-MM-dd whatever their separator, padding or time part.
        // The company is trimmed, an empty amount becomes 0.0, the category loses "\r", and the
        // operator is appended from g_user_name.
        QTest::newRow("ledger") << ImportVariant::Ledger << QStringList{"2026-1-5 00:00:00", "2026/02/28", " 1-甲 ", "", "货款\r"}
                                << true << sql::Row{"2026-01-05", "2026-02-28", "1-甲", 0.0, "货款", "admin"};
        QTest::newRow("ledger bad date") << ImportVariant::Ledger << QStringList{"2026-13-01", "2026-02-28", "1-甲", "5"}
                                         << false << sql::Row{};
    }
    void importValuesPerVariant()
    {
        QFETCH(ImportVariant, variant);
        QFETCH(QStringList, fields);
        QFETCH(bool, good);
        QFETCH(sql::Row, values);
        // The ledger variant appends g_user_name to its values, so it is set before every row.
        g_user_name = QStringLiteral("admin");
        sql::Row got;
        QCOMPARE(csv::import_values(variant, fields, &got), good);
        if (good)
            QCOMPARE(got, values);
    }

    // A file made on Chinese Windows (GB18030, CRLF, no final line break) with
    // our own header goes in whole; one bad line keeps everything out.
    void importIsAllOrNothing()
    {
        // The session supplies the database and the Answerer that scripts dialog replies; nothing
        // else in this test may run unless ok() holds.
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        testenv::Answerer &answers = s->answers;
        const QStringList header{"商品编码", "商品名称", "单位", "销售价格", "采购价格", "类别", "流水号", "选择"};
        // Exercises the header skip, CRLF endings, a blank line, a quoted comma, a trailing empty
        // field and no final line break, all in GB18030.
        const QByteArray good = QTextCodec::codecForName("GB18030")->fromUnicode(
            header.join(',') + "\r\n1,大米,袋,12.50,10,粮油,3,\r\n\r\n2,\"食用油,5L\",桶,60,50,粮油,4,");
        const QString goodPath = fixtures::write_file("goods.csv", good);
        // Queued names answer the file-open dialog that import_csv shows, one per call.
        answers.openNames << goodPath;
        QVERIFY(csv::import_csv(nullptr, ImportVariant::Goods, header));
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("导入成功！"));
        const QVector<sql::Row> rows =
            sql::rows("select food_id,food_name,unit,customer_price,category from food_info order by food_id");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(1).toString(), QStringLiteral("大米"));
        QCOMPARE(rows.at(0).at(3).toDouble(), 12.5);
        QCOMPARE(rows.at(1).at(1).toString(), QStringLiteral("食用油,5L"));
        QCOMPARE(rows.at(1).at(4).toString(), QStringLiteral("粮油"));

        const QString bad = fixtures::write_file("bad.csv", "3,a,b,1,1,c\n0,a,b,1,1,c\n4,a,b,x,1,c\n5,a,b,1,1,c\n");
        const csv::ImportResult r = csv::import_file(bad, ImportVariant::Goods);
        QCOMPARE(r.status, csv::ImportResult::BadRecords);
        // badLines lists every failing physical line, not just the first.
        QCOMPARE(r.badLines, (QVector<int>{2, 3}));
        answers.openNames << bad;
        QVERIFY(!csv::import_csv(nullptr, ImportVariant::Goods, header));
        QVERIFY(answers.lastText().contains(QStringLiteral("第 2、3 行")));
        QCOMPARE(sql::scalar("select count(*) from food_info").toInt(), 2);

        // A row the database refuses rolls back the rows before it.
        testenv::expect_sql_failures();
        // The rebuilt table only accepts price < 100. The first record (price 5) is accepted and
        // the second (500) refused, so a count of 0 afterwards shows the first insert was rolled
        // back.
        QVERIFY(sql::exec("drop table customer_price"));
        QVERIFY(sql::exec("create table customer_price (id integer, customer_id integer, food_id integer not null,"
                          " price real, remarks text, check (price < 100))"));
        const QString refused = fixtures::write_file("p.csv", "1,,2,,,5,a\n1,,3,,,500,b\n");
        QCOMPARE(csv::import_file(refused, ImportVariant::CustomerPrice).status, csv::ImportResult::Failed);
        QCOMPARE(sql::scalar("select count(*) from customer_price").toInt(), 0);

        // A path that does not exist makes the import fail with the import-notice title instead of
        // the success text.
        answers.openNames << QDir::current().absoluteFilePath("missing.csv");
        QVERIFY(!csv::import_csv(nullptr, ImportVariant::Goods, header));
        QCOMPARE(answers.lastTitle(), QStringLiteral("导入提示"));
        QVERIFY(answers.lastText() != QStringLiteral("导入成功！"));
    }

    void ledgerImportAsksForTheRight()
    {
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        testenv::Answerer &answers = s->answers;
        const QString path = fixtures::write_file("r.csv", "2026-01-01,2026-01-31,1-甲,100,货款\n");
        // Two paths are queued, but the refused calls open no dialog, so both remain until the
        // permitted call takes one.
        answers.openNames << path << path;
        // Without a permission check, or with one returning false, the ledger import stops with
        // the rights warning before asking for a file.
        QVERIFY(!csv::import_csv(nullptr, ImportVariant::Ledger));
        QVERIFY(!csv::import_csv(nullptr, ImportVariant::Ledger, {}, [] { return false; }));
        QCOMPARE(answers.messages.size(), 2);
        QCOMPARE(answers.lastTitle(), QStringLiteral("权限提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("无此权限"));
        QCOMPARE(answers.openNames.size(), 2);  // no dialog was opened
        QVERIFY(csv::import_csv(nullptr, ImportVariant::Ledger, {}, [] { return true; }));
        const sql::Row r = sql::rows("select company,money,inout_category,operator from receivable").value(0);
        QCOMPARE(r, (sql::Row{"1-甲", 100.0, "货款", "admin"}));
    }

    void exportWritesTheVariantsRows()
    {
        // The grid is 2 rows by 3 columns. Column 2 gets no items, and cell (1,1) is then replaced
        // by a value containing a comma.
        QTableWidget t(2, 3);
        t.setHorizontalHeaderLabels({"编码", "名称", "选择"});
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                t.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1%2").arg(r).arg(c)));
        t.setItem(1, 1, new QTableWidgetItem("东区,北"));
        // row 0 column 2 has no item at all
        QCOMPARE(csv::grid_lines(&t, csv::ExportVariant::Base), (QStringList{"编码,名称", "00,01", "10,\"东区,北\""}));
        // AllColumns keeps the last column; a cell with no item becomes an empty field, hence the
        // trailing commas.
        QCOMPARE(csv::grid_lines(&t, csv::ExportVariant::AllColumns),
                 (QStringList{"编码,名称,选择", "00,01,", "10,\"东区,北\","}));
        // AllButLastRow keeps all columns and drops the final data row. With zero rows, not even
        // the header is written.
        QCOMPARE(csv::grid_lines(&t, csv::ExportVariant::AllButLastRow), (QStringList{"编码,名称,选择", "00,01,"}));
        QTableWidget empty(0, 3);
        QVERIFY(csv::grid_lines(&empty, csv::ExportVariant::AllButLastRow).isEmpty());

        QTemporaryDir dir;
        testenv::Answerer answers;
        const QString path = dir.filePath("out.csv");
        // The three save answers are a writable path, a path in a directory that does not exist,
        // and an empty name meaning cancel.
        answers.saveNames << path << dir.filePath("no/such/dir/out.csv") << QString();
        QVERIFY(csv::export_csv(nullptr, &t, csv::ExportVariant::Base));
        // The file is written in the locale's encoding with "\n" line ends, including after the
        // last line.
        QCOMPARE(QTextCodec::codecForLocale()->toUnicode(fixtures::read_file(path)),
                 QStringLiteral("编码,名称\n00,01\n10,\"东区,北\"\n"));
        QVERIFY(answers.messages.isEmpty());
        // An unwritable path returns false and shows exactly one warning.
        QVERIFY(!csv::export_csv(nullptr, &t, csv::ExportVariant::Base));
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().icon, dlg::Icon::Warning);
        QVERIFY(!csv::export_csv(nullptr, &t, csv::ExportVariant::Base));  // cancelled: nothing
        QCOMPARE(answers.messages.size(), 1);

        QStandardItemModel m(2, 3);
        m.setHorizontalHeaderLabels({"开始日期", "金额", "id"});
        m.setItem(0, 0, new QStandardItem("2026-01-01"));
        m.setItem(0, 1, new QStandardItem("5"));
        // Passing false drops the last model column (id). Row 1 has no items, so it becomes two
        // empty fields: a lone comma.
        QCOMPARE(csv::model_lines(&m, false), (QStringList{"开始日期,金额", "2026-01-01,5", ","}));
        QCOMPARE(csv::model_lines(&m, true).first(), QStringLiteral("开始日期,金额,id"));
    }
};

TOVAN_TEST_MAIN(tst_csv)
#include "tst_csv.moc"
