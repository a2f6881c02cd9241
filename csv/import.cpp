#include "csv/csv.h"

#include "common/busy.h"
#include "common/dates.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "common/wholefile.h"

#include "core/globals.h"
#include "core/dialogs.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>

namespace csv {

QString quote_field(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString join_line(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields)
        quoted << quote_field(f);
    return quoted.join(QLatin1Char(','));
}

// Reads one record from `text` at `pos`: fields up to a line break outside
// quotes (consumed) or the end of the text. `lines` counts the line breaks
// passed, those inside quoted fields included. A quote that never closes gets
// the line it opened on into `openQuoteLine` (when given).
static QStringList readRecord(const QString &text, int &pos, int &lines, int *openQuoteLine = nullptr)
{
    QStringList fields;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field began with a quote
    const int n = text.size();
    const int start = pos;
    const int linesBefore = lines;
    int quoteLine = 0;        // the line the current quoted field opened on
    for (; pos < n; ++pos) {
        const QChar ch = text.at(pos);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (pos + 1 < n && text.at(pos + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++pos;
                } else {
                    quoted = false;
                }
            } else {
                if (ch == QLatin1Char('\n'))
                    ++lines;
                field += ch;
            }
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (ch == QLatin1Char('\n')) {
            ++pos;
            ++lines;
            break;
        } else if (ch == QLatin1Char('\r') && pos + 1 < n && text.at(pos + 1) == QLatin1Char('\n')) {
            // the carriage return of a "\r\n" line end
        } else if (ch == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            quoteLine = lines + 1;
        } else {
            field += ch;
        }
    }
    if (quoted) {
        // A quote that never closes is not a quoted field: the line is read
        // as it stands, so it cannot swallow the lines after it.
        if (openQuoteLine)
            *openQuoteLine = quoteLine;
        pos = start;
        lines = linesBefore;
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        QString line = text.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')) && end < n)
            line.chop(1);
        pos = end < n ? end + 1 : n;
        if (end < n)
            ++lines;
        return line.split(QLatin1Char(','));
    }
    fields << field;
    return fields;
}

QStringList split_line(const QString &line)
{
    int pos = 0;
    int lines = 0;
    return readRecord(line, pos, lines);
}

// The columns an export writes: every one but the last (the 选择 box) for Base.
static int exportedColumns(const QAbstractItemModel *model, ExportVariant variant)
{
    return variant == ExportVariant::Base ? model->columnCount() - 1 : model->columnCount();
}

QStringList header_fields(const QAbstractItemModel *model, ExportVariant variant)
{
    QStringList header;
    const int columns = exportedColumns(model, variant);
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    return header;
}

QStringList header_fields(const QTableWidget *grid, ExportVariant variant)
{
    return header_fields(grid->model(), variant);
}

// Tells `progress` (when given) of `done` rows every kProgressStep rows and
// at the end; false when it says to stop.
static bool report(const RowsDone &progress, int done, int total)
{
    if (!progress || (done % kProgressStep != 0 && done != total) || done == 0)
        return true;
    return progress(done, total);
}

// The lines of the first `columns` columns of `model` (header first), every
// row but, with `dropLastRow`, the last (a total row): all rows are fetched first.
static QStringList modelLines(const QAbstractItemModel *model, int columns, bool dropLastRow, QProgressBar *bar,
                              const RowsDone &progress)
{
    if (columns < 0 || columns > model->columnCount())
        columns = model->columnCount();
    const int all = sql::fetch_all(model);
    QStringList lines;
    if (dropLastRow && all == 0)
        return lines;  // an empty grid gives an empty file
    const int rows = dropLastRow ? all - 1 : all;
    if (bar) {
        bar->setRange(0, rows);
        bar->setValue(0);
        bar->show();
    }
    lines.reserve(rows + 1);
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    lines << join_line(header);
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        fields.reserve(columns);
        for (int c = 0; c < columns; ++c)
            fields << model->index(r, c).data(Qt::DisplayRole).toString();
        lines << join_line(fields);
        if (bar && (r % 200 == 0 || r + 1 == rows)) {
            bar->setValue(r + 1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (!report(progress, r + 1, rows))
            break;
    }
    return lines;
}

QStringList model_lines(const QAbstractItemModel *model, ExportVariant variant, QProgressBar *bar,
                        const RowsDone &progress)
{
    return modelLines(model, exportedColumns(model, variant), variant == ExportVariant::AllButLastRow, bar, progress);
}

QStringList model_lines(const QAbstractItemModel *model, bool allColumns, QProgressBar *bar, const RowsDone &progress)
{
    return model_lines(model, allColumns ? ExportVariant::AllColumns : ExportVariant::Base, bar, progress);
}

QStringList model_column_lines(const QAbstractItemModel *model, int columns, QProgressBar *bar,
                               const RowsDone &progress)
{
    return modelLines(model, columns, false, bar, progress);
}

QStringList grid_lines(const QTableWidget *grid, ExportVariant variant, const RowsDone &progress)
{
    return model_lines(grid->model(), variant, nullptr, progress);
}

bool write_lines(const QString &path, const QStringList &lines, QString *error)
{
    return write_whole_file(
        path,
        [&lines](QIODevice *file) {
            QTextStream out(file);
            out.setCodec(QTextCodec::codecForLocale());
            for (const QString &line : lines)
                out << line << '\n';
            out.flush();
            return out.status() == QTextStream::Ok;
        },
        error);
}

// The save dialog of an export: it starts in the working directory.
static QString askFile(QWidget *parent)
{
    return dlg::save_file_name(parent, QStringLiteral("excel file"), QString(), QStringLiteral("files(*.csv)"));
}

static bool writeOrWarn(QWidget *parent, const QString &path, const QStringList &lines)
{
    QString error;
    if (write_lines(path, lines, &error))
        return true;
    warn_not_written(parent, QStringLiteral("导出提示"), path, error);
    return false;
}

// One export: the file asked for, then the lines built with the busy cursor
// and, for many rows, a progress dialog that can cancel it (then nothing is
// written), then the file written.
static bool exportTo(QWidget *parent, int rows, QProgressBar *bar,
                     const std::function<QStringList(const RowsDone &)> &build)
{
    const QString path = askFile(parent);
    if (path.isEmpty())
        return false;
    QStringList lines;
    bool stopped = false;
    {
        BusyCursor busy;
        std::unique_ptr<dlg::Progress> shown = row_progress(parent, QStringLiteral("导出"), rows);
        lines = build([&](int done, int) {
            stopped = !shown->advance(done);
            return !stopped;
        });
    }
    if (bar)
        bar->hide();
    return !stopped && writeOrWarn(parent, path, lines);
}

bool export_csv(QWidget *parent, const QAbstractItemModel *model, ExportVariant variant, QProgressBar *bar)
{
    return exportTo(parent, sql::fetch_all(model), bar,
                    [&](const RowsDone &progress) { return model_lines(model, variant, bar, progress); });
}

bool export_csv(QWidget *parent, const QTableWidget *grid, ExportVariant variant)
{
    return export_csv(parent, grid->model(), variant);
}

bool export_csv(QWidget *parent, const QAbstractItemModel *model, bool allColumns, QProgressBar *bar)
{
    return export_csv(parent, model, allColumns ? ExportVariant::AllColumns : ExportVariant::Base, bar);
}

bool export_model_csv(QWidget *parent, const QAbstractItemModel *model, int columns, QProgressBar *bar)
{
    return exportTo(parent, sql::fetch_all(model), bar,
                    [&](const RowsDone &progress) { return model_column_lines(model, columns, bar, progress); });
}

// ---- Import ----------------------------------------------------------------

namespace {

// How well bytes read as UTF-8: complete sequences of three or four bytes
// (Chinese characters take three bytes in UTF-8, and GB18030 text seldom
// forms such a sequence by chance), bytes that start no valid sequence, and
// the offset of the first of those.
struct Utf8Scan {
    int wide = 0;
    int bad = 0;
    int firstBad = -1;
};

Utf8Scan scanUtf8(const QByteArray &bytes, int from)
{
    Utf8Scan scan;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = bytes.size();
    for (int i = from; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead byte: length of the sequence and the range of its second byte.
        int len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing beyond U+10FFFF
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned d = p[i + k];
            ok = k == 1 ? d >= lo && d <= hi : d >= 0x80 && d <= 0xBF;
        }
        if (ok) {
            if (len >= 3)
                ++scan.wide;
            i += len;
        } else {
            if (scan.bad++ == 0)
                scan.firstBad = i;
            ++i;
        }
    }
    return scan;
}

// The line (1 = first) of the byte at `offset`.
int lineOf(const QByteArray &bytes, int offset)
{
    return 1 + int(std::count(bytes.constBegin(), bytes.constBegin() + offset, '\n'));
}

// The offset of the first byte that does not belong to a GB18030 character,
// -1 when there is none. (Qt's GB18030 codec replaces such bytes silently.)
int firstBadGb18030(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = bytes.size();
    const auto lead = [](unsigned c) { return c >= 0x81 && c <= 0xFE; };
    const auto trail = [](unsigned c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); };
    const auto digit = [](unsigned c) { return c >= 0x30 && c <= 0x39; };
    for (int i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (lead(c) && i + 1 < n && trail(p[i + 1])) {
            i += 2;  // two bytes
        } else if (lead(c) && i + 3 < n && digit(p[i + 1]) && lead(p[i + 2]) && digit(p[i + 3])) {
            i += 4;  // four bytes
        } else {
            return i;
        }
    }
    return -1;
}

// The text of `bytes` in a locale's 8-bit code page, or false when they are
// not valid there.
bool decodeIn(QTextCodec *codec, const QByteArray &bytes, QString *text)
{
    QTextCodec::ConverterState state;
    *text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 && !text->contains(QChar::ReplacementCharacter);
}

} // namespace

QString decode(const QByteArray &bytes, int *badLine)
{
    int bad = 0;
    QString text;
    static const QByteArray bom("\xEF\xBB\xBF");
    const int start = bytes.startsWith(bom) ? bom.size() : 0;
    const Utf8Scan utf8 = scanUtf8(bytes, start);
    if (utf8.bad == 0) {
        text = QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
    } else if (start > 0 || utf8.wide > utf8.bad) {
        // Marked as UTF-8, or mostly valid UTF-8 with a few bad bytes: a
        // damaged UTF-8 file. Read as GB18030 it would come in garbled.
        bad = lineOf(bytes, utf8.firstBad);
    } else {
        // Not UTF-8: the locale's code page when it is another one (and not a
        // Chinese one, which GB18030 covers), else GB18030.
        QTextCodec *locale = QTextCodec::codecForLocale();
        const int mib = locale ? locale->mibEnum() : 106;
        const bool other = mib != 106 && mib != 114 && mib != 113 && mib != 2025;  // UTF-8, GB18030, GBK, GB2312
        if (!other || !decodeIn(locale, bytes, &text)) {
            const int at = firstBadGb18030(bytes);
            if (at < 0) {
                text = QTextCodec::codecForName("GB18030")->toUnicode(bytes);
            } else {
                // Text in none of them: named where it looks most like UTF-8 or GB18030.
                text.clear();
                bad = lineOf(bytes, utf8.wide > 0 ? utf8.firstBad : at);
            }
        }
    }
    if (badLine)
        *badLine = bad;
    return text;
}

QVector<Record> records(const QString &text, const QStringList &header, int *openQuoteLine)
{
    QVector<Record> out;
    int pos = 0;
    int lines = 0;
    if (openQuoteLine)
        *openQuoteLine = 0;
    while (pos < text.size()) {
        const int first = lines + 1;
        int openQuote = 0;
        const QStringList fields = readRecord(text, pos, lines, &openQuote);
        if (openQuote && openQuoteLine && *openQuoteLine == 0)
            *openQuoteLine = openQuote;
        if (std::all_of(fields.cbegin(), fields.cend(), [](const QString &f) { return f.trimmed().isEmpty(); }))
            continue;  // a blank line, or one of empty fields only (",,,", as spreadsheets write empty rows)
        if (!header.isEmpty() && fields == header)
            continue;  // our own export's header
        out.push_back({first, fields});
    }
    return out;
}

ImportTarget import_target(ImportVariant variant)
{
    switch (variant) {
    case ImportVariant::Customer:
        return {QStringLiteral("customer"), {"customer_id", "customer_name", "short_name", "area"}, 100,
                QStringLiteral("customer_id")};
    case ImportVariant::Goods:
        return {QStringLiteral("food_info"),
                {"food_id", "food_name", "unit", "customer_price", "purchar_price", "category"}, 300,
                QStringLiteral("food_id")};
    case ImportVariant::CustomerPrice:
        return {QStringLiteral("customer_price"), {"customer_id", "food_id", "price", "remarks"}, 300, QString()};
    case ImportVariant::SupplierPrice:
        return {QStringLiteral("purchar_price"), {"supplier_id", "food_id", "price", "remarks"}, 300, QString()};
    case ImportVariant::Ledger:
        return {QStringLiteral("receivable"),
                {"date_begin", "date_end", "company", "money", "inout_category", "operator"}, 100, QString()};
    }
    return {};
}

namespace {

// A code: a whole number above 0.
bool codeOf(const QString &field, QVariant *value)
{
    bool ok = false;
    const int code = field.trimmed().toInt(&ok, 10);
    if (!ok || code <= 0)
        return false;
    *value = code;
    return true;
}

// A price or amount: a number as the number reader reads typed ones; when
// refused, `why` says what is wrong with it.
bool numberOf(const QString &field, QVariant *value, QString *why)
{
    double number = 0;
    if (!read_number(field, &number, why))
        return false;
    *value = number;
    return true;
}

// A ledger date, read as the ledger's date cells read theirs; stored as yyyy-MM-dd.
bool dateOf(const QString &field, QVariant *value)
{
    const QDate d = dates::read(field);
    if (!d.isValid())
        return false;
    *value = dates::text(d);
    return true;
}

// A name as imported: trimmed, without "'" and "-".
QString nameOf(const QString &field)
{
    QString name = field.trimmed();
    name.remove(QLatin1Char('\''));
    name.remove(QLatin1Char('-'));
    return name;
}

} // namespace

bool import_values(ImportVariant variant, const QStringList &fields, sql::Row *values, QString *problem)
{
    const auto f = [&fields](int i) { return fields.value(i); };
    // The checks below stop at the first problem, which `why` keeps.
    QString why;
    const auto needed = [&why](const QString &text, const QString &what) {
        if (why.isEmpty() && text.isEmpty())
            why = QStringLiteral("缺少%1").arg(what);
        return why.isEmpty();
    };
    const auto code = [&](int i, const QString &what, QVariant *v) {
        if (needed(f(i).trimmed(), what) && !codeOf(f(i), v))
            why = QStringLiteral("%1须为大于 0 的整数").arg(what);
    };
    const auto number = [&](const QString &text, const QString &what, QVariant *v) {
        QString reason;
        if (needed(text.trimmed(), what) && !numberOf(text, v, &reason))
            why = QStringLiteral("%1“%2”有误：%3").arg(what, text.trimmed(), reason);
    };
    const auto date = [&](int i, const QString &what, QVariant *v) {
        if (needed(f(i).trimmed(), what) && !dateOf(f(i).trimmed(), v))
            why = QStringLiteral("%1须为年-月-日").arg(what);
    };
    QVariant a, b, c;
    sql::Row row;
    switch (variant) {
    case ImportVariant::Customer: {
        const QString name = nameOf(f(1));
        code(0, QStringLiteral("客户编码"), &a);
        needed(name, QStringLiteral("客户名称"));
        row = {a, name, f(2).trimmed(), f(3).remove(QLatin1Char('\r'))};
        break;
    }
    case ImportVariant::Goods: {
        const QString name = nameOf(f(1));
        const QString unit = f(2).trimmed();
        code(0, QStringLiteral("商品编码"), &a);
        needed(name, QStringLiteral("商品名称"));
        needed(unit, QStringLiteral("单位"));
        number(f(3), QStringLiteral("销售价格"), &b);
        number(f(4), QStringLiteral("采购价格"), &c);
        row = {a, name, unit, b, c, f(5).remove(QLatin1Char('\r'))};
        break;
    }
    case ImportVariant::CustomerPrice:
    case ImportVariant::SupplierPrice:
        code(0, variant == ImportVariant::CustomerPrice ? QStringLiteral("客户编码") : QStringLiteral("供应商编码"), &a);
        code(2, QStringLiteral("商品编码"), &b);
        number(f(5), QStringLiteral("报价"), &c);
        row = {a, b, c, f(6).trimmed()};
        break;
    case ImportVariant::Ledger: {
        // An empty amount is 0.
        const QString money = f(3).trimmed().isEmpty() ? QStringLiteral("0") : f(3);
        const QString company = f(2).trimmed();
        date(0, QStringLiteral("开始日期"), &a);
        date(1, QStringLiteral("结束日期"), &b);
        needed(company, QStringLiteral("往来单位"));
        number(money, QStringLiteral("金额"), &c);
        row = {a, b, company, c, f(4).remove(QLatin1Char('\r')), g_user_name};
        break;
    }
    }
    if (!why.isEmpty()) {
        if (problem)
            *problem = why;
        return false;
    }
    *values = row;
    return true;
}

namespace {

// The first line of `recs` (parallel to `rows`) whose code (the first value)
// is in the target table already, with that code; `line` 0 when none is.
// Runs in the caller's transaction.
bool existingCodeLine(const ImportTarget &target, const QVector<Record> &recs, const QVector<sql::Row> &rows,
                      int *line, QVariant *code, QString *error)
{
    QSet<int> found;
    const int batch = 500;
    for (int start = 0; start < rows.size(); start += batch) {
        QVariantList codes;
        for (int i = start; i < rows.size() && i < start + batch; ++i)
            codes << rows.at(i).value(0);
        QSqlQuery q;
        q.setForwardOnly(true);
        if (!sql::exec(q, QStringLiteral("select %1 from %2 where %1 in %3")
                              .arg(target.codeColumn, target.table, sql::placeholders(codes.size())),
                       codes, error))
            return false;
        while (q.next())
            found.insert(q.value(0).toInt());
    }
    *line = 0;
    for (int i = 0; i < rows.size(); ++i)
        if (found.contains(rows.at(i).value(0).toInt())) {
            *line = recs.at(i).line;
            *code = rows.at(i).value(0);
            break;
        }
    return true;
}

// The listed choices of a receivable: its company is a customer's id-name
// text and its kind a ledger kind.
struct LedgerChoices {
    QSet<QString> customers;
    QSet<QString> kinds;

    bool load(QString *error)
    {
        QString err;
        for (const sql::Row &r : sql::rows(QStringLiteral("select %1 from customer")
                                               .arg(idname::sql(QStringLiteral("customer_id"),
                                                                QStringLiteral("customer_name"))),
                                           {}, QSqlDatabase::database(), &err))
            customers.insert(r.value(0).toString());
        for (const sql::Row &r : sql::rows(QStringLiteral("select name from inout_category"), {},
                                           QSqlDatabase::database(), err.isEmpty() ? &err : nullptr))
            kinds.insert(r.value(0).toString());
        if (!err.isEmpty())
            *error = err;
        return err.isEmpty();
    }

    // Values as import_values made them: begin, end, company, money, kind, user.
    bool accepts(const sql::Row &values, QString *problem) const
    {
        const QString company = values.value(2).toString();
        const QString kind = values.value(4).toString();
        if (!customers.contains(company))
            *problem = QStringLiteral("往来单位“%1”不是客户").arg(company);
        else if (kind.isEmpty())
            *problem = QStringLiteral("缺少应收类别");
        else if (!kinds.contains(kind))
            *problem = QStringLiteral("应收类别“%1”不存在").arg(kind);
        else
            return true;
        return false;
    }
};

} // namespace

ImportResult import_file(const QString &path, ImportVariant variant, const QStringList &header,
                         const RowsDone &progress)
{
    ImportResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ImportResult::Unreadable;
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = ImportResult::Unreadable;
        return result;
    }
    const QString text = decode(bytes, &result.line);
    if (result.line > 0) {
        result.status = ImportResult::BadEncoding;
        return result;
    }
    const QVector<Record> recs = records(text, header, &result.line);
    if (result.line > 0) {
        result.status = ImportResult::OpenQuote;
        return result;
    }
    if (recs.isEmpty()) {
        result.status = ImportResult::NoRecords;
        return result;
    }
    LedgerChoices choices;
    if (variant == ImportVariant::Ledger && !choices.load(&result.error)) {
        result.status = ImportResult::Failed;
        return result;
    }
    QVector<sql::Row> rows;
    rows.reserve(recs.size());
    for (const Record &r : recs) {
        sql::Row values;
        QString problem;
        if (import_values(variant, r.fields, &values, &problem)
            && (variant != ImportVariant::Ledger || choices.accepts(values, &problem))) {
            rows << values;
        } else {
            if (result.badLines.isEmpty())
                result.problem = problem;
            result.badLines << r.line;
        }
    }
    if (!result.badLines.isEmpty()) {
        result.status = ImportResult::BadRecords;
        return result;
    }
    const ImportTarget target = import_target(variant);
    if (!target.codeColumn.isEmpty()) {
        QHash<int, int> seen;  // code -> the first line holding it
        for (int i = 0; i < rows.size(); ++i) {
            const int code = rows.at(i).value(0).toInt();
            const auto earlier = seen.constFind(code);
            if (earlier != seen.constEnd()) {
                result.status = ImportResult::RepeatedCode;
                result.line = recs.at(i).line;
                result.otherLine = earlier.value();
                result.code = code;
                return result;
            }
            seen.insert(code, recs.at(i).line);
        }
    }
    if (progress && !progress(0, rows.size())) {
        result.status = ImportResult::Cancelled;
        return result;
    }
    bool exists = false;
    bool cancelled = false;
    const bool ok = sql::transact([&](QString *err) {
        if (!target.codeColumn.isEmpty()) {
            if (!existingCodeLine(target, recs, rows, &result.line, &result.code, err))
                return false;
            if (result.line > 0) {
                exists = true;
                return false;
            }
        }
        // Whole batches between two reports; the last report comes before
        // the commit, so a stop there still imports nothing.
        const int step = progress ? qMax(target.batch, kProgressStep / target.batch * target.batch) : rows.size();
        for (int start = 0; start < rows.size(); start += step) {
            if (!sql::insert_rows(target.table, target.columns, rows.mid(start, step), target.batch, err))
                return false;
            if (progress && !progress(qMin(start + step, rows.size()), rows.size())) {
                cancelled = true;
                return false;
            }
        }
        return true;
    }, &result.error);
    if (cancelled) {
        result.status = ImportResult::Cancelled;
        result.error.clear();
        result.line = 0;
        return result;
    }
    if (!ok && !exists && sql::last_error_kind() == sql::ErrorKind::Duplicate) {
        // Another workstation added one of the codes after the check: name its line.
        QString ignored;
        exists = existingCodeLine(target, recs, rows, &result.line, &result.code, &ignored) && result.line > 0;
    }
    if (exists) {
        result.status = ImportResult::ExistingCode;
        result.error.clear();
        return result;
    }
    if (!ok) {
        result.status = ImportResult::Failed;
        return result;
    }
    result.line = 0;
    result.rows = rows.size();
    return result;
}

bool import_csv(QWidget *parent, ImportVariant variant, const QStringList &header,
                const std::function<bool()> &allowed)
{
    const bool needsRight = variant == ImportVariant::Ledger;
    if ((allowed || needsRight) && !(allowed && allowed())) {
        dlg::warning(parent, QStringLiteral("权限提示"), QStringLiteral("无此权限"));
        return false;
    }
    const QString path = dlg::open_file_name(parent, QStringLiteral("打开文件"), QStringLiteral("."),
                                             QStringLiteral("files(*.csv)"));
    if (path.isEmpty())
        return false;
    ImportResult r;
    {
        BusyCursor busy;
        std::unique_ptr<dlg::Progress> shown;
        r = import_file(path, variant, header, [&](int done, int total) {
            if (!shown)
                shown = row_progress(parent, QStringLiteral("导入"), total);
            return shown->advance(done);
        });
    }
    const QString title = variant == ImportVariant::Ledger ? QStringLiteral("错误提示") : QStringLiteral("导入提示");
    switch (r.status) {
    case ImportResult::Imported:
        dlg::information(parent, QStringLiteral("操作提示"), QStringLiteral("导入成功！"));
        return true;
    case ImportResult::Unreadable:
        dlg::warning(parent, title, QStringLiteral("无法读取文件：%1\n未导入任何记录！").arg(path));
        break;
    case ImportResult::BadEncoding:
        dlg::warning(parent, title,
                     QStringLiteral("第 %1 行含有无法识别的字符（文件不是有效的 UTF-8 或 GB18030 文本，可能已损坏），"
                                    "未导入任何记录！")
                         .arg(r.line));
        break;
    case ImportResult::OpenQuote:
        dlg::warning(parent, title,
                     QStringLiteral("第 %1 行的引号到文件末尾都没有结束，未导入任何记录！").arg(r.line));
        break;
    case ImportResult::NoRecords:
        dlg::warning(parent, title, QStringLiteral("文件中没有可导入的记录！"));
        break;
    case ImportResult::BadRecords: {
        const int shown = 10;
        QStringList lines;
        for (int i = 0; i < r.badLines.size() && i < shown; ++i)
            lines << QString::number(r.badLines.at(i));
        QString list = lines.join(QStringLiteral("、"));
        if (r.badLines.size() > shown)
            list += QStringLiteral(" 等共 %1").arg(r.badLines.size());
        dlg::warning(parent, title,
                     QStringLiteral("第 %1 行内容有误，未导入任何记录！\n第 %2 行：%3")
                         .arg(list)
                         .arg(r.badLines.value(0))
                         .arg(r.problem));
        break;
    }
    case ImportResult::RepeatedCode:
        dlg::warning(parent, title,
                     QStringLiteral("第 %1 行的编码 %2 与第 %3 行重复，未导入任何记录！")
                         .arg(r.line)
                         .arg(r.code.toString())
                         .arg(r.otherLine));
        break;
    case ImportResult::ExistingCode:
        dlg::warning(parent, title,
                     QStringLiteral("第 %1 行的编码 %2 已存在，未导入任何记录！").arg(r.line).arg(r.code.toString()));
        break;
    case ImportResult::Failed:
        dlg::warning(parent, title, QStringLiteral("导入失败，未导入任何记录！\n%1").arg(r.error));
        break;
    case ImportResult::Cancelled:
        dlg::information(parent, title, QStringLiteral("导入已取消，未导入任何记录！"));
        break;
    }
    return false;
}

} // namespace csv
