// Comma-separated files: quoting, reading records, decoding, the import
// variants and their all-or-nothing insert, and the export of a grid.
#include "testenv.h"
#include "fixtures.h"
#include "window_imports.h"
#include "workstation.h"

#include "process/process.h"
#include "csv/export.h"
#include "csv/format.h"
#include "csv/import.h"
#include "sql/sql.h"
#include "sql_checks.h"

#include <QBuffer>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextCodec>

using csv::ImportVariant;
// Registering both types lets QTest data columns hold them: `addColumn<ImportVariant>` and
// `addColumn<sql::Row>` plus the matching QFETCH calls need a declared metatype to compile.
Q_DECLARE_METATYPE(ImportVariant)
Q_DECLARE_METATYPE(sql::Row)

namespace {

// A short customer list as a user might keep it: four lines with Chinese names.
const QString kCustomers = QStringLiteral("编码,名称,简称,区域\n1,张三商行,张三,华东\n2,李四超市,李四,华北\n"
                                          "3,王五酒店,王五,华南\n");

// `bytes` with one stray byte after the first comma of line `line`.
QByteArray withBadByte(QByteArray bytes, int line)
{
    int pos = 0;
    for (int i = 1; i < line; ++i)
        pos = bytes.indexOf('\n', pos) + 1;
    // The 0xFF byte goes right after the first comma of that line. The "text in no encoding" row
    // below expects such a byte to be readable in neither encoding, so decoding stops at this
    // line.
    bytes.insert(bytes.indexOf(',', pos) + 1, '\xFF');
    return bytes;
}

// `bytes` with the first byte after the first comma of line `line` lost
// (the lead byte of a Chinese character in these lists).
QByteArray withLostByte(QByteArray bytes, int line)
{
    // The line is found the same way as in withBadByte: `line - 1` newlines are skipped from the
    // start.
    int pos = 0;
    for (int i = 1; i < line; ++i)
        pos = bytes.indexOf('\n', pos) + 1;
    // Only one byte is removed. In the kCustomers lists that byte opens a multi-byte character, so
    // the bytes of that character that remain cannot be decoded on their own.
    bytes.remove(bytes.indexOf(',', pos) + 1, 1);
    return bytes;
}

// The text `lead` + `piece` + a last line, `lead` made of plain lines so
// that the piece starts `cut` bytes (of its bytes in `codec`) before the end
// of the first block a file is read in, moved on by `shift` bytes; and its
// bytes in `codec`. `pieceLine` gets the line the piece is on.
QByteArray cutByTheBlockEnd(const QString &piece, int cut, int shift, QTextCodec *codec, QString *text, int *pieceLine)
{
    // `at` is where the piece starts, so piece byte `cut` lands at `kReadBlock + shift`. With
    // shift 0 the block ends exactly before that byte. The lead is all ASCII, so its character
    // count equals its byte count in both codecs, and `at` holds as a byte offset too.
    const int at = csv::kReadBlock + shift - cut;
    // Each filler line is 1003 characters: "1,", 1000 letters and a newline.
    const QString filler = QStringLiteral("1,") + QString(1000, QLatin1Char('a')) + QLatin1Char('\n');
    QString lead;
    // A whole filler is added only while at least 3 characters would still be free after it. Those
    // 3 are the least the closing "2,...\n" line can take up, so that line can always pad the lead
    // exactly to `at`.
    while (at - lead.size() - filler.size() >= 3)
        lead += filler;
    // This line adds `at - lead.size()` characters: 2 + (at - lead.size() - 3) + 1. After it the
    // lead is exactly `at` long and the piece starts on the byte `at`.
    lead += QStringLiteral("2,") + QString(at - lead.size() - 3, QLatin1Char('x')) + QLatin1Char('\n');
    *pieceLine = lead.count(QLatin1Char('\n')) + 1;
    *text = lead + piece + QStringLiteral("3,end\n");
    // The whole text is encoded in one call. The ASCII lead gives the same bytes in UTF-8 and
    // GB18030, so only the piece's bytes depend on the codec.
    return codec->fromUnicode(*text);
}

} // namespace

// `s` holds the session a test sets up for itself. Tests that touch the database reset it to a new
// `fixtures::Session` first, so none of them sees rows left by another.
class tst_csv : public QObject {
    Q_OBJECT

    QScopedPointer<fixtures::Session> s;

private slots:
    // QTest calls `cleanup` after every test function. Resetting `s` here ends the session the
    // test made before the next test starts.
    void cleanup() { s.reset(); }

    void quotedFieldsReadBackAsOneField_data()
    {
        // Each row is one record's fields. The test joins them into a line, then reads the line
        // back.
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << QStringList{"12", "大米", ""};
        QTest::newRow("comma") << QStringList{"1", "东区,北", "x"};
        QTest::newRow("quote") << QStringList{"a\"b", "\"", "c"};
        QTest::newRow("line break") << QStringList{"1", "两\n行", "z"};
    }
    void quotedFieldsReadBackAsOneField()
    {
        QFETCH(QStringList, fields);
        const QString line = csv::join_line(fields);
        // The plain join is only checked when no field holds a comma, a quote or a newline. For
        // the "plain" row the line must be "12,大米,", with an empty last field. Rows that need
        // quoting are checked only by the round trip.
        if (!fields.join(QString()).contains(QRegularExpression("[,\"\n]")))
            QCOMPARE(line, fields.join(','));  // nothing to quote: the line is the plain join
        // The added '\n' ends the line. Even the "line break" row, whose quoted field holds a
        // newline, must read back as exactly one record with the same fields.
        const QVector<csv::Record> recs = csv::records(line + '\n');
        QCOMPARE(recs.size(), 1);
        QCOMPARE(recs.first().fields, fields);
    }

    void recordsOfAText_data()
    {
        QTest::addColumn<QString>("text");
        // `lines` holds the 1-based physical line of each record returned.
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QStringList>("firstFields");
        // `openQuote` is the line where a quote that never closes began, or 0 when every quote
        // closes.
        QTest::addColumn<int>("openQuote");
        const QString header = "编码,名称";
        QTest::newRow("blank lines and header skipped")
            << QString("编码,名称\n\n1,a\n   \n2,b\n编码,名称\n") << QList<int>{3, 5} << QStringList{"1", "a"} << 0;
        QTest::newRow("CRLF") << QString("1,a\r\n2,b\r\n") << QList<int>{1, 2} << QStringList{"1", "a"} << 0;
        QTest::newRow("rows of empty fields skipped")
            << QString(",,,\r\n1,a\r\n , ,\r\n\"\",,\r\n2,b\r\n,,,") << QList<int>{2, 5} << QStringList{"1", "a"} << 0;
        QTest::newRow("last line without break") << QString("1,a\n2,b") << QList<int>{1, 2} << QStringList{"1", "a"}
                                                 << 0;
        // A CRLF inside quotes stays in the field and still counts as a line, so the record after
        // it is numbered 3, not 2.
        QTest::newRow("quoted line break") << QString("\"x\r\ny\",1\n2,b\n") << QList<int>{1, 3}
                                          << QStringList{"x\r\ny", "1"} << 0;
        // Text made only of the header line, with no line break, yields no records.
        QTest::newRow("only a header") << header << QList<int>{} << QStringList{} << 0;
        QTest::newRow("quote never closed") << QString("1,\"甲,短\n2,乙\n3,丙\n") << QList<int>{1, 2, 3}
                                            << QStringList{"1", "\"甲", "短"} << 1;
        QTest::newRow("quote never closed after a closed one")
            << QString("\"a\nb\",1\n2,\"x\n3,y\n") << QList<int>{1, 3, 4} << QStringList{"a\nb", "1"} << 3;
    }
    void recordsOfAText()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, lines);
        QFETCH(QStringList, firstFields);
        QFETCH(int, openQuote);
        // -1 is not a value any row expects, so the compare below proves `records` wrote the
        // out-value, 0 included.
        int openQuoteLine = -1;
        const QVector<csv::Record> recs = csv::records(text, {"编码", "名称"}, &openQuoteLine);
        QList<int> got;
        for (const csv::Record &r : recs)
            got << r.line;
        QCOMPARE(got, lines);
        // The first record is only checked when there is one, as in the "only a header" row.
        if (!recs.isEmpty())
            QCOMPARE(recs.first().fields, firstFields);
        QCOMPARE(openQuoteLine, openQuote);
    }

    // A file valid in UTF-8 is UTF-8; one that is not but is valid GB18030 (made
    // on Chinese Windows) is GB18030; a UTF-8 file with damaged bytes is
    // refused at the first bad line instead of being read garbled.
    void decodingPicksTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // `badLine` is the first line that cannot be decoded, or 0 when the whole file decodes.
        // The rows that expect a refusal also expect an empty string back.
        QTest::addColumn<int>("badLine");
        QTextCodec *gb18030 = QTextCodec::codecForName("GB18030");
        const QString one = QStringLiteral("1,张三,华东\n");
        const QByteArray utf8 = kCustomers.toUtf8();
        // The GB18030 rows must decode back to the source text, so UTF-8 is not picked for bytes
        // that are not valid UTF-8.
        QTest::newRow("GB18030, one line") << gb18030->fromUnicode(one) << one << 0;
        QTest::newRow("GB18030, a list") << gb18030->fromUnicode(kCustomers) << kCustomers << 0;
        // Most of these characters are two-byte UTF-8 sequences in GB18030; the file is GB18030 all the same.
        const QString lookalike = QStringLiteral("1,郑石钱庄司,东\n");
        QTest::newRow("GB18030 that looks like UTF-8 in places") << gb18030->fromUnicode(lookalike) << lookalike << 0;
        QTest::newRow("UTF-8") << utf8 << kCustomers << 0;
        // The expected text has no byte-order mark, so `decode` drops it.
        QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + one.toUtf8() << one << 0;
        // The bytes come from whatever codec the test machine's locale uses, and must still decode
        // back to the same line.
        QTest::newRow("locale") << QTextCodec::codecForLocale()->fromUnicode(one) << one << 0;
        QTest::newRow("ASCII") << QByteArray("1,abc,x\n") << QStringLiteral("1,abc,x\n") << 0;
        QTest::newRow("UTF-8, one byte inserted") << withBadByte(utf8, 3) << QString() << 3;
        QTest::newRow("UTF-8, one byte lost") << withLostByte(utf8, 4) << QString() << 4;
        QTest::newRow("UTF-8, one line, one byte lost") << withLostByte(one.toUtf8(), 1) << QString() << 1;
        QTest::newRow("UTF-8 with mark, one byte inserted")
            << QByteArray("\xEF\xBB\xBF") + withBadByte(utf8, 2) << QString() << 2;
        QTest::newRow("UTF-8 cut inside the last character") << utf8.left(utf8.size() - 2) << QString() << 4;
        QTest::newRow("text in no encoding") << QByteArray("1,a,b\n2,\xFF\xFF,c\n") << QString() << 2;
    }
    void decodingPicksTheEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, badLine);
        int bad = -1;
        // One call gives both results: the text, empty on refusal, and the bad line through the
        // pointer.
        QCOMPARE(csv::decode(bytes, &bad), text);
        QCOMPARE(bad, badLine);
    }

    // A file is read a block at a time: a line end, a quote, a line break
    // inside quotes or a character whose bytes a block's end cuts reads as
    // if the file were read whole, in the encoding it is written in.
    void blockEndsCutNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // `pieceLine` and `pieceFields` say where the piece must land and what it must read as
        // once records are read block by block.
        QTest::addColumn<int>("pieceLine");
        QTest::addColumn<QStringList>("pieceFields");
        QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
        QTextCodec *gb18030 = QTextCodec::codecForName("GB18030");
        const struct {
            const char *name;
            QString piece;
            int cut;  // the byte of the piece the block's end comes before
            QTextCodec *codec;
            QStringList fields;
        } pieces[] = {
            {"line end \\r\\n", QStringLiteral("4,a\r\n"), 4, utf8, {"4", "a"}},
            {"doubled quote", QStringLiteral("5,\"a\"\"b\"\n"), 5, utf8, {"5", "a\"b"}},
            {"closing quote", QStringLiteral("7,\"ab\"\n"), 6, utf8, {"7", "ab"}},
            {"line break inside quotes", QStringLiteral("6,\"a\r\nb\"\n"), 5, utf8, {"6", "a\r\nb"}},
            {"UTF-8 character", QStringLiteral("8,苹果\n"), 3, utf8, {"8", QStringLiteral("苹果")}},
            {"GB18030 character", QStringLiteral("9,苹果\n"), 3, gb18030, {"9", QStringLiteral("苹果")}},
            {"GB18030 four-byte character", QStringLiteral("10,™\n"), 4, gb18030, {"10", QStringLiteral("™")}},
        };
        // Shifts -1 to 2 move the block end from one byte before the chosen byte to two after it,
        // so every piece is cut at four nearby offsets: 7 pieces make 28 rows.
        for (const auto &p : pieces)
            for (int shift : {-1, 0, 1, 2}) {
                QString text;
                int line = 0;
                const QByteArray bytes = cutByTheBlockEnd(p.piece, p.cut, shift, p.codec, &text, &line);
                QTest::addRow("%s, %+d", p.name, shift) << bytes << text << line << p.fields;
            }
    }
    void blockEndsCutNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, pieceLine);
        QFETCH(QStringList, pieceFields);
        int bad = -1;
        // The whole bytes are decoded first, with no bad line, to check that the built input is
        // sound before it is read in blocks.
        QCOMPARE(csv::decode(bytes, &bad), text);
        QCOMPARE(bad, 0);
        QBuffer file;
        file.setData(bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The encoding is found from the device and must have a codec. The reader then reads with
        // it one block at a time.
        const csv::Encoding encoding = csv::encoding_of(&file);
        QVERIFY(encoding.codec);
        csv::RecordReader reader(&file, encoding);
        // Records of the whole decoded text are the reference that the block-by-block reading must
        // match record for record.
        const QVector<csv::Record> whole = csv::records(text);
        QVector<csv::Record> read;
        csv::Record record;
        while (reader.next(&record))
            read << record;
        // The loop ends on `next` returning false, and `failed` tells a normal end from a stop.
        QVERIFY(!reader.failed());
        QCOMPARE(read.size(), whole.size());
        // Each record is checked for both its line and its fields. The message names the first
        // record that differs, so a block-end slip shows where it happened.
        for (int i = 0; i < read.size(); ++i)
            if (read.at(i).line != whole.at(i).line || read.at(i).fields != whole.at(i).fields)
                QFAIL(qPrintable(QStringLiteral("record %1 (line %2) reads as line %3: %4")
                                     .arg(i)
                                     .arg(whole.at(i).line)
                                     .arg(read.at(i).line)
                                     .arg(read.at(i).fields.join(QLatin1Char('|')))));
        // The piece is the second-to-last record and "3,end" is the last, so these checks place
        // the piece at the line the builder counted.
        QCOMPARE(read.at(read.size() - 2).line, pieceLine);
        QCOMPARE(read.at(read.size() - 2).fields, pieceFields);
        QCOMPARE(read.last().fields, (QStringList{"3", "end"}));
    }

    void importValuesPerVariant_data()
    {
        QTest::addColumn<ImportVariant>("variant");
        QTest::addColumn<QStringList>("fields");
        // `problem` is the exact message a refused record gives. `values` is checked only when the
        // record is accepted.
        QTest::addColumn<QString>("problem");  // empty for a good record
        QTest::addColumn<sql::Row>("values");
        // Each field is trimmed and the name loses its apostrophe and hyphen. The last field only
        // loses its trailing '\r' and keeps its leading space, as " 东区" shows.
        QTest::newRow("customer") << ImportVariant::Customer << QStringList{" 12 ", " A'-B ", " 短 ", " 东区\r"} << ""
                                  << sql::Row{12, "AB", "短", " 东区"};
        // Missing trailing fields become empty strings, so a record with only a code and a name is
        // accepted.
        QTest::newRow("customer short line") << ImportVariant::Customer << QStringList{"3", "甲"} << ""
                                             << sql::Row{3, "甲", "", ""};
        // A name of spaces only counts as missing.
        QTest::newRow("customer without name") << ImportVariant::Customer << QStringList{"3", " ", "甲"}
                                               << "缺少客户名称" << sql::Row{};
        // A name made only of removed characters is empty once they go, so it is refused the same
        // way.
        QTest::newRow("customer name of removed characters only") << ImportVariant::Customer << QStringList{"3", "'-"}
                                                                  << "缺少客户名称" << sql::Row{};
        QTest::newRow("customer code only") << ImportVariant::Customer << QStringList{"3"} << "缺少客户名称"
                                            << sql::Row{};
        QTest::newRow("code missing") << ImportVariant::Customer << QStringList{"", "x"} << "缺少客户编码" << sql::Row{};
        // The code must parse wholly as an integer above 0. "0", "-3" and "12a" each give the same
        // message.
        QTest::newRow("code 0") << ImportVariant::Customer << QStringList{"0", "x"} << "客户编码须为大于 0 的整数"
                                << sql::Row{};
        QTest::newRow("code negative") << ImportVariant::Customer << QStringList{"-3", "x"}
                                       << "客户编码须为大于 0 的整数" << sql::Row{};
        QTest::newRow("code with letters") << ImportVariant::Customer << QStringList{"12a", "x"}
                                           << "客户编码须为大于 0 的整数" << sql::Row{};
        // Both prices become doubles: "12345.67" and the trimmed " 3 " turn into 12345.67 and 3.0.
        QTest::newRow("goods") << ImportVariant::Goods << QStringList{"7", "米", "袋", "12345.67", " 3 ", "粮"} << ""
                               << sql::Row{7, "米", "袋", 12345.67, 3.0, "粮"};
        QTest::newRow("goods without category") << ImportVariant::Goods << QStringList{"7", "米", "袋", "1", "2"} << ""
                                                << sql::Row{7, "米", "袋", 1.0, 2.0, ""};
        QTest::newRow("goods without name") << ImportVariant::Goods << QStringList{"7", "", "袋", "1", "3", "粮"}
                                            << "缺少商品名称" << sql::Row{};
        QTest::newRow("goods without unit") << ImportVariant::Goods << QStringList{"7", "米", " ", "1", "3", "粮"}
                                            << "缺少单位" << sql::Row{};
        // With only three fields the first missing required one, the sale price, is named.
        QTest::newRow("goods short line") << ImportVariant::Goods << QStringList{"7", "米", "袋"} << "缺少销售价格"
                                          << sql::Row{};
        QTest::newRow("goods price no number") << ImportVariant::Goods << QStringList{"7", "米", "袋", "1x", "3", "粮"}
                                               << "销售价格“1x”有误：不是数字" << sql::Row{};
        // A spreadsheet's 1/3 is a number, refused for its decimals: the reason is given.
        QTest::newRow("goods price of too many decimals")
            << ImportVariant::Goods << QStringList{"7", "米", "袋", " 0.333333333333333 ", "3", "粮"}
            << "销售价格“0.333333333333333”有误：最多4位小数" << sql::Row{};
        QTest::newRow("goods price empty") << ImportVariant::Goods << QStringList{"7", "米", "袋", "1", "", "粮"}
                                           << "缺少采购价格" << sql::Row{};
        // A price list keeps fields 0, 2, 5 and 6: the code, the goods code, the price and the
        // trimmed remark. The other fields are ignored.
        QTest::newRow("price list") << ImportVariant::SupplierPrice
                                    << QStringList{"5", "x", "9", "y", "z", "2.5", " 备注 ", "1", ""} << ""
                                    << sql::Row{5, 9, 2.5, "备注"};
        // A header-like word where the goods code goes is refused as not an integer above 0.
        QTest::newRow("price list goods code") << ImportVariant::CustomerPrice
                                               << QStringList{"5", "x", "商品编码", "y", "z", "2.5"}
                                               << "商品编码须为大于 0 的整数" << sql::Row{};
        QTest::newRow("price list without price") << ImportVariant::CustomerPrice << QStringList{"5", "x", "9"}
                                                  << "缺少报价" << sql::Row{};
        // For a field that is stored, the NUL message gives the field's name and its 1-based
        // column.
        QTest::newRow("customer NUL in the name") << ImportVariant::Customer
                                                  << QStringList{"3", QStringLiteral("苹%1果").arg(QChar(0)), "甲"}
                                                  << "客户名称（第 2 列）含有空字符（NUL）" << sql::Row{};
        QTest::newRow("goods NUL in a field stored as written")
            << ImportVariant::Goods << QStringList{"7", "米", "袋", "1", "3", QString(QChar(0))}
            << "类别（第 6 列）含有空字符（NUL）" << sql::Row{};
        // Field 2 of a price list is not stored, so its message gives the column number only.
        QTest::newRow("price list NUL in a field not stored")
            << ImportVariant::CustomerPrice << QStringList{"5", QStringLiteral("客%1户").arg(QChar(0)), "9", "y", "z", "2.5"}
            << "第 2 列含有空字符（NUL）" << sql::Row{};
        // Dates are rewritten as yyyy-MM-dd, from "2026-1-5 00:00:00" with the time dropped and
        // from "2026/02/28". An empty amount becomes 0.0, the '\r' goes, and the operator comes
        // from `g_user_name`.
        QTest::newRow("ledger") << ImportVariant::Ledger << QStringList{"2026-1-5 00:00:00", "2026/02/28", " 1-甲 ", "", "货款\r"}
                                << "" << sql::Row{"2026-01-05", "2026-02-28", "1-甲", 0.0, "货款", "admin"};
        // Month 13 is refused. The message names the start date, the first of the two date fields.
        QTest::newRow("ledger bad date") << ImportVariant::Ledger << QStringList{"2026-13-01", "2026-02-28", "1-甲", "5"}
                                         << "开始日期须为年-月-日" << sql::Row{};
        // A five-digit year is refused, here for the end date.
        QTest::newRow("ledger five-digit year") << ImportVariant::Ledger
                                                << QStringList{"2026-01-01", "10000-1-1", "1-甲", "5"}
                                                << "结束日期须为年-月-日" << sql::Row{};
        QTest::newRow("ledger without company") << ImportVariant::Ledger << QStringList{"2026-01-01", "2026-02-28", "", "5"}
                                                << "缺少往来单位" << sql::Row{};
    }
    void importValuesPerVariant()
    {
        QFETCH(ImportVariant, variant);
        QFETCH(QStringList, fields);
        QFETCH(QString, problem);
        QFETCH(sql::Row, values);
        // Set before each row so the ledger row's last value, the operator, is known.
        g_user_name = QStringLiteral("admin");
        sql::Row got;
        QString why;
        // The return is true exactly when the record is accepted, and `why` must be empty then.
        QCOMPARE(csv::import_values(variant, fields, &got, &why), problem.isEmpty());
        QCOMPARE(why, problem);
        if (problem.isEmpty())
            QCOMPARE(got, values);
    }

    // A refused file imports nothing, and the message names the first line at fault.
    void importRefusesAndNamesTheLine_data()
    {
        QTest::addColumn<ImportVariant>("variant");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Several messages end with this shared suffix, which says nothing was imported.
        const QString nothing = QStringLiteral("，未导入任何记录！");
        const auto customers = [](const char *text) { return QString::fromUtf8(text).toUtf8(); };
        QTest::newRow("damaged UTF-8") << ImportVariant::Customer << withBadByte(kCustomers.toUtf8(), 3)
                                       << int(csv::ImportResult::BadEncoding)
                                       << QStringLiteral("第 3 行含有无法识别的字符（文件不是有效的 UTF-8 或 GB18030 "
                                                         "文本，可能已损坏）") + nothing;
        QTest::newRow("quote left open") << ImportVariant::Customer << customers("1,甲,甲,华东\n2,\"乙,乙,华北\n3,丙\n")
                                         << int(csv::ImportResult::OpenQuote)
                                         << QStringLiteral("第 2 行的引号到文件末尾都没有结束") + nothing;
        // The message opens with the bad lines, then gives the first bad line's own problem.
        QTest::newRow("customer without name") << ImportVariant::Customer << customers("1,甲,甲,华东\n2,,乙,华北\n")
                                               << int(csv::ImportResult::BadRecords)
                                               << QStringLiteral("第 2 行内容有误，未导入任何记录！\n第 2 行：缺少客户名称");
        QTest::newRow("goods without unit") << ImportVariant::Goods << customers("1,米,袋,1,1,粮\n2,面,,1,1,粮\n3,油\n")
                                            << int(csv::ImportResult::BadRecords)
                                            << QStringLiteral("第 2、3 行内容有误，未导入任何记录！\n第 2 行：缺少单位");
        // An empty file, blank lines only and a header only all end as having nothing to import.
        QTest::newRow("empty file") << ImportVariant::Customer << QByteArray() << int(csv::ImportResult::NoRecords)
                                    << QStringLiteral("文件中没有可导入的记录！");
        QTest::newRow("blank lines only") << ImportVariant::Goods << QByteArray("\n\r\n  \n")
                                          << int(csv::ImportResult::NoRecords)
                                          << QStringLiteral("文件中没有可导入的记录！");
        QTest::newRow("header only") << ImportVariant::Customer << customers("客户编码,客户名称,简称,所属区域,流水号\n")
                                     << int(csv::ImportResult::NoRecords) << QStringLiteral("文件中没有可导入的记录！");
        QTest::newRow("customer code twice") << ImportVariant::Customer << customers("1,甲\n2,乙\n\n01,丙\n2,丁\n")
                                             << int(csv::ImportResult::RepeatedCode)
                                             << QStringLiteral("第 4 行的编码 1 与第 1 行重复") + nothing;
        QTest::newRow("goods code twice") << ImportVariant::Goods << customers("7,米,袋,1,1,粮\n7,面,袋,1,1,粮\n")
                                          << int(csv::ImportResult::RepeatedCode)
                                          << QStringLiteral("第 2 行的编码 7 与第 1 行重复") + nothing;
        QTest::newRow("customer code exists") << ImportVariant::Customer << customers("4,甲\n6,乙\n5,丙\n")
                                              << int(csv::ImportResult::ExistingCode)
                                              << QStringLiteral("第 3 行的编码 5 已存在") + nothing;
        QTest::newRow("goods price of too many decimals")
            << ImportVariant::Goods << customers("1,米,袋,1,1,粮\n2,面,袋,0.333333333333333,1,粮\n")
            << int(csv::ImportResult::BadRecords)
            << QStringLiteral("第 2 行内容有误，未导入任何记录！\n第 2 行：销售价格“0.333333333333333”有误：最多4位小数");
        QTest::newRow("customer NUL in the name")
            << ImportVariant::Customer << QByteArray("1,\xE7\x94\xB2,,\n2,\xE8\x8B\xB9\0\xE6\x9E\x9C,,\n", 20)
            << int(csv::ImportResult::BadRecords)
            << QStringLiteral("第 2 行内容有误，未导入任何记录！\n第 2 行：客户名称（第 2 列）含有空字符（NUL）");
        // The length of 16 keeps the NUL. Inside quotes it is still refused in the category
        // column.
        QTest::newRow("goods NUL in a quoted category")
            << ImportVariant::Goods << QByteArray("1,m,b,1,1,\"a\0b\"\n", 16) << int(csv::ImportResult::BadRecords)
            << QStringLiteral("第 1 行内容有误，未导入任何记录！\n第 1 行：类别（第 6 列）含有空字符（NUL）");
        // Each line "n," has a code and no name, so all 12 lines are bad. The message lists the
        // first ten and then the total.
        QByteArray twelveBad;
        for (int i = 1; i <= 12; ++i)
            twelveBad += QByteArray::number(i) + ",\n";
        QTest::newRow("twelve bad lines") << ImportVariant::Customer << twelveBad << int(csv::ImportResult::BadRecords)
                                          << QStringLiteral("第 1、2、3、4、5、6、7、8、9、10 等共 12 行内容有误，"
                                                            "未导入任何记录！\n第 1 行：缺少客户名称");
        // Goods 5 is seeded by the test, so the only line is refused as existing.
        QTest::newRow("goods code exists") << ImportVariant::Goods << customers("5,米,袋,1,1,粮\n")
                                           << int(csv::ImportResult::ExistingCode)
                                           << QStringLiteral("第 1 行的编码 5 已存在") + nothing;
    }
    void importRefusesAndNamesTheLine()
    {
        QFETCH(ImportVariant, variant);
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, message);
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        // These two seeded rows give the "exists" cases something to hit. They also make 1 the row
        // count left in the target table when nothing is imported.
        fixtures::add_customer(5, QStringLiteral("老户"));
        fixtures::add_goods(5, QStringLiteral("老货"));
        const QString table = csv::import_target(variant).table;
        const QString path = fixtures::write_file("in.csv", bytes);
        const QStringList header{"客户编码", "客户名称", "简称", "所属区域", "流水号"};
        // `import_file` reports the status without any dialog. `import_csv` below then shows it to
        // the user.
        QCOMPARE(int(csv::import_file(path, variant, header).status), status);
        // The queued path answers the open-file dialog that `import_csv` shows.
        s->answers.openNames << path;
        QVERIFY(!csv::import_csv(nullptr, variant, header));
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("导入提示"));
        QCOMPARE(s->answers.lastText(), message);
        // Only the seeded row is left, so nothing from the file went in.
        QCOMPARE(fixtures::count(QStringLiteral("select count(*) from %1").arg(table)), 1);
    }

    // A file of many batches goes in whole, or, with a fault on a line after
    // the first batches, not at all: the rows there before stay as they were
    // and the message names the line.
    void lateFaultsImportNothing_data()
    {
        QTest::addColumn<ImportVariant>("variant");
        // `at` is the line replaced by `line`, and 0 means no line is replaced.
        QTest::addColumn<int>("at");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        // 7000 lines is enough for the faults to sit on lines after the first batches.
        const int rows = 7000;
        const QString nothing = QStringLiteral("，未导入任何记录！");
        const auto bad = [](int line, const QString &problem) {
            return QStringLiteral("第 %1 行内容有误，未导入任何记录！\n第 %1 行：%2").arg(line).arg(problem);
        };
        // With no fault every line goes in and the plain success message is shown.
        QTest::newRow("no fault, goods") << ImportVariant::Goods << 0 << QByteArray() << QStringLiteral("导入成功！");
        QTest::newRow("no fault, customer prices")
            << ImportVariant::CustomerPrice << 0 << QByteArray() << QStringLiteral("导入成功！");
        QTest::newRow("a price that is no number") << ImportVariant::Goods << 6500 << QByteArray("6600,m,b,x,1,c")
                                                  << bad(6500, QStringLiteral("销售价格“x”有误：不是数字"));
        QTest::newRow("a NUL in a name") << ImportVariant::Customer << 6600 << QByteArray("6700,a\0b,c,d", 12)
                                         << bad(6600, QStringLiteral("客户名称（第 2 列）含有空字符（NUL）"));
        // This line is longer than `kLongestRecord`, and the message gives that limit.
        QTest::newRow("a line too long")
            << ImportVariant::Goods << 6700 << QByteArray("6800,m,b,1,1,") + QByteArray(csv::kLongestRecord, 'c')
            << bad(6700, QStringLiteral("长度超过 %1 个字符").arg(csv::kLongestRecord));
        // The open quote is on the last line, 7000, and runs to the end of the file.
        QTest::newRow("a quote that never closes, of a megabyte")
            << ImportVariant::Customer << rows << QByteArray("7100,\"a,b,") + QByteArray(csv::kLongestRecord, 'c')
            << QStringLiteral("第 %1 行的引号到文件末尾都没有结束").arg(rows) + nothing;
        QTest::newRow("a code of an earlier batch") << ImportVariant::Goods << 6800 << QByteArray("110,m,b,1,1,c")
                                                   << QStringLiteral("第 6800 行的编码 110 与第 10 行重复") + nothing;
        QTest::newRow("a code of the same batch")
            << ImportVariant::Customer << 6990 << QByteArray("7089,a,b,c")
            << QStringLiteral("第 6990 行的编码 7089 与第 6989 行重复") + nothing;
        // Code 5 is the seeded goods.
        QTest::newRow("a code in the table") << ImportVariant::Goods << 6900 << QByteArray("5,m,b,1,1,c")
                                            << QStringLiteral("第 6900 行的编码 5 已存在") + nothing;
        // Price 500 breaks the table's price check, so the insert fails. The message ends at its
        // line break because the text after it is not fixed, and only that prefix is compared.
        QTest::newRow("a price the database refuses") << ImportVariant::CustomerPrice << 6000
                                                     << QByteArray("1,,2,,,500,b")
                                                     << QStringLiteral("导入失败，未导入任何记录！\n");
    }
    void lateFaultsImportNothing()
    {
        QFETCH(ImportVariant, variant);
        QFETCH(int, at);
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        const int rows = 7000;
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        fixtures::add_customer(5, QStringLiteral("老户"));
        fixtures::add_goods(5, QStringLiteral("老货"));
        const csv::ImportSpec spec = csv::import_target(variant);
        // The price table is rebuilt with `price < 100` so one row can fail in the database. The
        // seed row gives it the same starting count of 1 as the other tables.
        if (variant == ImportVariant::CustomerPrice) {
            // A price list whose prices stay under 100.
            QVERIFY(sql::exec("drop table customer_price"));
            QVERIFY(sql::exec("create table customer_price (id integer, customer_id integer, food_id integer not null,"
                              " price real, remarks text, check (price < 100))"));
            QVERIFY(sql::exec("insert into customer_price (customer_id,food_id,price) values (1,1,1)"));
        }
        const QString count = QStringLiteral("select count(*) from ") + spec.table;
        // The file has `rows` lines with codes from 101, and line `at` replaced.
        const QString path = fixtures::write_file("many.csv", csv::import_lines(variant, rows, 101, at, line));
        // Only the refused-insert row expects SQL failures, and they are marked as expected here.
        if (message.startsWith(QStringLiteral("导入失败")))
            testenv::expect_sql_failures();
        s->answers.openNames << path;
        // The import succeeds only when no line was replaced.
        QCOMPARE(csv::import_csv(nullptr, variant), at == 0);
        QCOMPARE(s->answers.messages.size(), 1);
        QVERIFY2(s->answers.lastText().startsWith(message), qPrintable(s->answers.lastText()));
        // The whole message is compared unless the expected text stops at a line break.
        if (!message.endsWith(QLatin1Char('\n')))
            QCOMPARE(s->answers.lastText(), message);
        // On success the seed row plus 7000 rows are there. Otherwise only the seed row is.
        QCOMPARE(fixtures::count(count), at == 0 ? rows + 1 : 1);
        if (at == 0)  // the last line's goods are there
            QCOMPARE(fixtures::count(count + QStringLiteral(" where food_id=?"), {101 + rows - 1}), 1);
    }

    // A failure met before on this thread (a save whose answer was lost) is
    // not the import's: an import that stops on a line of its own, or is
    // stopped by the user, says so.
    void importStopsForItsOwnReasons_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("line");
        QTest::newRow("a code twice") << QByteArray("1,a\n2,b\n1,c\n") << false << int(csv::ImportResult::RepeatedCode)
                                      << 3;
        QTest::newRow("a code in the table") << QByteArray("1,a\n5,b\n") << false
                                             << int(csv::ImportResult::ExistingCode) << 2;
        // The import is stopped, so no line is named.
        QTest::newRow("stopped") << QByteArray("1,a\n2,b\n") << true << int(csv::ImportResult::Cancelled) << 0;
    }
    void importStopsForItsOwnReasons()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, stop);
        QFETCH(int, status);
        QFETCH(int, line);
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        fixtures::add_customer(5, QStringLiteral("老户"));
        {
            // A failed, unsettled commit is recorded under the guard before the import starts. The
            // import's status must come from its own work, not from this earlier record.
            testenv::ExpectSqlFailures earlier;
            sql::record(QStringLiteral("commit"), sql::ErrorKind::Unsettled, QStringLiteral("无法确认"));
        }
        const QString path = fixtures::write_file("in.csv", bytes);
        // The callback gets a done count and a total, and returning false stops the import. With
        // `stop` set it lets only the first report, at 0, go on.
        const csv::ImportResult r = csv::import_file(path, ImportVariant::Customer, {}, [&](int done, int) {
            return !stop || done == 0;
        });
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.line, line);
        // Only the seeded customer is left, whether the import stopped on a line or was stopped.
        QCOMPARE(fixtures::count("select count(*) from customer"), 1);
    }

    // Another workstation adds one of the file's codes while the import runs:
    // nothing is imported and the line is named.
    void importLosesTheRaceForACode()
    {
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        const QString path = fixtures::write_file("in.csv", QStringLiteral("1,甲\n2,乙\n3,丙\n").toUtf8());
        // The insert that collides with the other workstation's row fails in the database, so SQL
        // failures are expected for the rest of the test.
        testenv::ExpectSqlFailures guard;
        csv::ImportResult r;
        fixtures::while_another_workstation_writes(
            "insert into customer (customer_id,customer_name,short_name,area) values (2,'别家','别家','华东')", {},
            [&] { r = csv::import_file(path, ImportVariant::Customer); });
        QCOMPARE(r.status, csv::ImportResult::ExistingCode);
        QCOMPARE(r.line, 2);
        QCOMPARE(fixtures::texts("select customer_name from customer"), QStringList{QStringLiteral("别家")});
    }

    // Several quotes of one party for one goods item are allowed: a price
    // list file holding a pair twice goes in whole.
    void priceListsKeepRepeatedPairs()
    {
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        // The table already holds one quote for supplier 1 and goods 2.
        fixtures::add_quote("purchar_price", 1, 2, 4);
        // Both lines repeat that pair. A price list does not treat this as a repeated code, so the
        // count becomes 3.
        const QString path = fixtures::write_file("p.csv", "1,,2,,,5,a\n1,,2,,,6,b\n");
        const csv::ImportResult r = csv::import_file(path, ImportVariant::SupplierPrice);
        QCOMPARE(r.status, csv::ImportResult::Imported);
        QCOMPARE(fixtures::count("select count(*) from purchar_price where supplier_id=1 and food_id=2"), 3);
    }

    // A file made on Chinese Windows (GB18030, CRLF, no final line break) with
    // our own header goes in whole; one bad line keeps everything out.
    void importIsAllOrNothing()
    {
        s.reset(new fixtures::Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
        testenv::Answerer &answers = s->answers;
        const QStringList header{"商品编码", "商品名称", "单位", "销售价格", "采购价格", "类别", "流水号", "选择"};
        // The data has the header line, CRLF line ends, a blank line, a row of empty fields, a
        // quoted field with a comma and a final row of empty fields with no line break.
        const QByteArray good = QTextCodec::codecForName("GB18030")->fromUnicode(
            header.join(',') + "\r\n1,大米,袋,12.50,10,粮油,3,\r\n\r\n,,,,,,,\r\n2,\"食用油,5L\",桶,60,50,粮油,4,\r\n,,,,,,,");
        const QString goodPath = fixtures::write_file("goods.csv", good);
        answers.openNames << goodPath;
        QVERIFY(csv::import_csv(nullptr, ImportVariant::Goods, header));
        // Success uses the title and text checked here. A refusal uses the title "导入提示", as
        // checked at the end of this test.
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("导入成功！"));
        const QVector<sql::Row> rows =
            sql::rows("select food_id,food_name,unit,customer_price,category from food_info order by food_id");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(1).toString(), QStringLiteral("大米"));
        // "12.50" is stored as the number 12.5.
        QCOMPARE(rows.at(0).at(3).toDouble(), 12.5);
        // The quoted comma stays in the name.
        QCOMPARE(rows.at(1).at(1).toString(), QStringLiteral("食用油,5L"));
        QCOMPARE(rows.at(1).at(4).toString(), QStringLiteral("粮油"));

        const QString bad = fixtures::write_file("bad.csv", "3,a,b,1,1,c\n0,a,b,1,1,c\n4,a,b,x,1,c\n5,a,b,1,1,c\n");
        const csv::ImportResult r = csv::import_file(bad, ImportVariant::Goods);
        QCOMPARE(r.status, csv::ImportResult::BadRecords);
        QCOMPARE(r.badLines, (QVector<int>{2, 3}));
        answers.openNames << bad;
        QVERIFY(!csv::import_csv(nullptr, ImportVariant::Goods, header));
        QVERIFY(answers.lastText().contains(QStringLiteral("第 2、3 行")));
        QCOMPARE(sql::scalar("select count(*) from food_info").toInt(), 2);

        // A row the database refuses rolls back the rows before it.
        testenv::expect_sql_failures();
        QVERIFY(sql::exec("drop table customer_price"));
        QVERIFY(sql::exec("create table customer_price (id integer, customer_id integer, food_id integer not null,"
                          " price real, remarks text, check (price < 100))"));
        const QString refused = fixtures::write_file("p.csv", "1,,2,,,5,a\n1,,3,,,500,b\n");
        QCOMPARE(csv::import_file(refused, ImportVariant::CustomerPrice).status, csv::ImportResult::Failed);
        QCOMPARE(sql::scalar("select count(*) from customer_price").toInt(), 0);

        // A path that does not exist is refused with the error title rather than reported as a
        // success.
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
        fixtures::add_customer(1, QStringLiteral("甲"));
        QVERIFY(sql::exec("insert into inout_category (name) values ('货款')"));
        const QString path = fixtures::write_file("r.csv", "2026-01-01,2026-01-31,1-甲,100,货款\n");
        // Two paths are queued, but the two refused calls must not use either.
        answers.openNames << path << path;
        // Without the rights callback, and with one that answers false, the ledger import is
        // refused before any dialog. Each refusal shows one permission message.
        QVERIFY(!csv::import_csv(nullptr, ImportVariant::Ledger));
        QVERIFY(!csv::import_csv(nullptr, ImportVariant::Ledger, {}, [] { return false; }));
        QCOMPARE(answers.messages.size(), 2);
        QCOMPARE(answers.lastTitle(), QStringLiteral("权限提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("无此权限"));
        QCOMPARE(answers.openNames.size(), 2);  // no dialog was opened
        // With the callback answering true, one queued path is used and the row goes in.
        QVERIFY(csv::import_csv(nullptr, ImportVariant::Ledger, {}, [] { return true; }));
        const sql::Row r = sql::rows("select company,money,inout_category,operator from receivable").value(0);
        // The money is read back as a double.
        QCOMPARE(r, (sql::Row{"1-甲", 100.0, "货款", "admin"}));
    }

    void exportWritesTheVariantsRows()
    {
        // The grid is 2 by 3, and only columns 0 and 1 get items below.
        QTableWidget t(2, 3);
        t.setHorizontalHeaderLabels({"编码", "名称", "选择"});
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                t.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1%2").arg(r).arg(c)));
        t.setItem(1, 1, new QTableWidgetItem("东区,北"));
        // row 0 column 2 has no item at all
        QCOMPARE(csv::grid_lines(&t, csv::ExportVariant::Base), (QStringList{"编码,名称", "00,01", "10,\"东区,北\""}));
        // AllColumns keeps the last column and writes an empty field where a cell has no item.
        QCOMPARE(csv::grid_lines(&t, csv::ExportVariant::AllColumns),
                 (QStringList{"编码,名称,选择", "00,01,", "10,\"东区,北\","}));
        // AllButLastRow keeps every column but drops the last row.
        QCOMPARE(csv::grid_lines(&t, csv::ExportVariant::AllButLastRow), (QStringList{"编码,名称,选择", "00,01,"}));
        QTableWidget empty(0, 3);
        // A grid with no rows gives no lines, not even the header.
        QVERIFY(csv::grid_lines(&empty, csv::ExportVariant::AllButLastRow).isEmpty());

        QTemporaryDir dir;
        testenv::Answerer answers;
        const QString path = dir.filePath("out.csv");
        // The three answers are a writable path, a path in a folder that does not exist, and an
        // empty name for a cancelled dialog.
        answers.saveNames << path << dir.filePath("no/such/dir/out.csv") << QString();
        QVERIFY(csv::export_csv(nullptr, &t, csv::ExportVariant::Base));
        // The file is read back with the locale's codec, and every line ends in '\n', the last one
        // too.
        QCOMPARE(QTextCodec::codecForLocale()->toUnicode(fixtures::read_file(path)),
                 QStringLiteral("编码,名称\n00,01\n10,\"东区,北\"\n"));
        QVERIFY(answers.messages.isEmpty());
        // The unwritable path gives false and one warning.
        QVERIFY(!csv::export_csv(nullptr, &t, csv::ExportVariant::Base));
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().icon, dlg::Icon::Warning);
        // A cancelled dialog gives false and no message, so the count stays at 1.
        QVERIFY(!csv::export_csv(nullptr, &t, csv::ExportVariant::Base));  // cancelled: nothing
        QCOMPARE(answers.messages.size(), 1);

        QStandardItemModel m(2, 3);
        m.setHorizontalHeaderLabels({"开始日期", "金额", "id"});
        m.setItem(0, 0, new QStandardItem("2026-01-01"));
        m.setItem(0, 1, new QStandardItem("5"));
        // With false the last column, "id", is left out. Row 1 has no items and becomes a lone
        // comma.
        QCOMPARE(csv::model_lines(&m, false), (QStringList{"开始日期,金额", "2026-01-01,5", ","}));
        // With true every header column is written, "id" included.
        QCOMPARE(csv::model_lines(&m, true).first(), QStringLiteral("开始日期,金额,id"));
    }
};

TOVAN_TEST_MAIN(tst_csv)
#include "tst_csv.moc"
