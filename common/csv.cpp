/*
 * Reads and writes the comma-separated files that the windows export and import. An export asks
 * for a file, turns a table widget or an item model into quoted lines (quote_field, join_line) and
 * writes them in the locale's encoding. An import decodes the file's bytes, splits them into
 * records numbered by their first line (readRecord via records), converts each record's fields for
 * one ImportVariant and inserts the rows into that variant's table through a single sql::transact
 * call. A bad record stops the import before any insert, and the user is told which lines were bad
 * or why the insert failed.
 */
#include "common/csv.h"

#include "common/numbers.h"

#include "core/globals.h"
#include "core/dialogs.h"
#include "common/grid.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextCodec>
#include <QTextStream>

namespace csv {

QString quote_field(const QString &text)
{
    // Only a field holding a comma, quote or line break is quoted, so ab stays ab while a,b
    // becomes "a,b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    // Inner quotes are doubled before wrapping, so say "x" is written as "say ""x""".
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
// passed, those inside quoted fields included.
static QStringList readRecord(const QString &text, int &pos, int &lines)
{
    QStringList fields;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field began with a quote
    const int n = text.size();
    // The start and line count are kept so that an unclosed quote can rewind to them.
    const int start = pos;
    const int linesBefore = lines;
    for (; pos < n; ++pos) {
        const QChar ch = text.at(pos);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // A doubled quote inside a quoted field is one literal quote; any other quote
                // closes the field, and what follows is appended as plain text ("a"b reads as ab).
                if (pos + 1 < n && text.at(pos + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++pos;
                } else {
                    quoted = false;
                }
            } else {
                // A line break inside quotes stays in the field but is still counted, so the next
                // record's first line number stays right.
                if (ch == QLatin1Char('\n'))
                    ++lines;
                field += ch;
            }
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (ch == QLatin1Char('\n')) {
            // The break skips the loop's increment, so pos is moved past the line feed here; the
            // next call starts on the following line.
            ++pos;
            ++lines;
            break;
        } else if (ch == QLatin1Char('\r') && pos + 1 < n && text.at(pos + 1) == QLatin1Char('\n')) {
            // the carriage return of a "\r\n" line end
        } else if (ch == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else {
            field += ch;
        }
    }
    if (quoted) {
        // A quote that never closes is not a quoted field: the line is read
        // as it stands, so it cannot swallow the lines after it.
        pos = start;
        lines = linesBefore;
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        QString line = text.mid(start, end - start);
        // The \r of a \r\n line end is dropped; at the text's end no \n was found, so the line is
        // kept whole.
        if (line.endsWith(QLatin1Char('\r')) && end < n)
            line.chop(1);
        pos = end < n ? end + 1 : n;
        if (end < n)
            ++lines;
        // The fallback splits plainly on commas and keeps the quote: a,"b followed by a line feed
        // gives a and "b, and the next record starts on the following line.
        return line.split(QLatin1Char(','));
    }
    // The last field is always added, so an empty line yields one empty field, which records()
    // treats as blank.
    fields << field;
    return fields;
}

QStringList split_line(const QString &line)
{
    int pos = 0;
    int lines = 0;
    // The line is read as one record from its start; any text after its first unquoted line break
    // is ignored.
    return readRecord(line, pos, lines);
}

static int exportedColumns(const QTableWidget *grid, ExportVariant variant)
{
    // Base leaves out the grid's last column.
    return variant == ExportVariant::Base ? grid->columnCount() - 1 : grid->columnCount();
}

QStringList header_fields(const QTableWidget *grid, ExportVariant variant)
{
    QStringList header;
    const int columns = exportedColumns(grid, variant);
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem *h = grid->horizontalHeaderItem(c);
        header << (h ? h->text() : QString::number(c + 1));
    }
    return header;
}

QStringList grid_lines(const QTableWidget *grid, ExportVariant variant)
{
    const int columns = exportedColumns(grid, variant);
    // AllButLastRow leaves out the last row; the other variants export every row, and those
    // variants always write a header line, even for a grid with no rows.
    const int rows = variant == ExportVariant::AllButLastRow ? grid->rowCount() - 1 : grid->rowCount();
    QStringList lines;
    if (variant == ExportVariant::AllButLastRow && grid->rowCount() == 0)
        return lines;  // an empty grid gives an empty file
    lines << join_line(header_fields(grid, variant));
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        fields.reserve(columns);
        for (int c = 0; c < columns; ++c)
            fields << grid::text(grid, r, c);
        lines << join_line(fields);
    }
    return lines;
}

QStringList model_lines(const QAbstractItemModel *model, bool allColumns, QProgressBar *bar)
{
    auto *m = const_cast<QAbstractItemModel *>(model);
    // Every remaining batch is fetched first so that rowCount counts all rows, not only those
    // loaded for display; fetching changes the model, hence the const_cast.
    while (m->canFetchMore(QModelIndex()))
        m->fetchMore(QModelIndex());
    // Without allColumns the model's last column is left out.
    const int columns = allColumns ? model->columnCount() : model->columnCount() - 1;
    const int rows = model->rowCount();
    if (bar) {
        bar->setRange(0, rows);
        bar->setValue(0);
        bar->show();
    }
    QStringList lines;
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    lines << join_line(header);
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        for (int c = 0; c < columns; ++c)
            fields << model->index(r, c).data(Qt::DisplayRole).toString();
        lines << join_line(fields);
        // The bar moves every 200 rows and on the last row, and events other than user input are
        // processed so that it repaints; 450 rows set it to 1, 201, 401 and 450.
        if (bar && (r % 200 == 0 || r + 1 == rows)) {
            bar->setValue(r + 1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return lines;
}

bool write_lines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    // This is the locale's encoding, the one decode tries when a file has no UTF-8 byte order
    // mark.
    out.setCodec(QTextCodec::codecForLocale());
    for (const QString &line : lines)
        out << line << '\n';
    out.flush();
    // Success needs both the stream and the file to report no error after the flush, so a write
    // that fails after the file opened still returns false.
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

static QString askFile(QWidget *parent)
{
    return dlg::save_file_name(parent, QStringLiteral("excel file"), QCoreApplication::applicationDirPath(),
                               QStringLiteral("files(*.csv)"));
}

static bool writeOrWarn(QWidget *parent, const QString &path, const QStringList &lines)
{
    if (write_lines(path, lines))
        return true;
    dlg::warning(parent, QStringLiteral("导出提示"), QStringLiteral("无法写入文件：%1").arg(path));
    return false;
}

bool export_csv(QWidget *parent, const QTableWidget *grid, ExportVariant variant)
{
    // An empty path from the dialog ends the export with false and no warning.
    const QString path = askFile(parent);
    if (path.isEmpty())
        return false;
    return writeOrWarn(parent, path, grid_lines(grid, variant));
}

bool export_csv(QWidget *parent, const QAbstractItemModel *model, bool allColumns, QProgressBar *bar)
{
    const QString path = askFile(parent);
    if (path.isEmpty())
        return false;
    const QStringList lines = model_lines(model, allColumns, bar);
    // The bar that model_lines showed is hidden whether or not the write succeeded.
    const bool ok = writeOrWarn(parent, path, lines);
    if (bar)
        bar->hide();
    return ok;
}

// ---- Import ----------------------------------------------------------------

QString decode(const QByteArray &bytes)
{
    // A UTF-8 byte order mark means UTF-8 and is cut from the text; otherwise the locale codec is
    // used only when it converts every byte with no invalid or leftover characters, and GB18030
    // decodes the rest.
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.constData() + bom.size(), bytes.size() - bom.size());
    if (QTextCodec *locale = QTextCodec::codecForLocale()) {
        QTextCodec::ConverterState state;
        const QString text = locale->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars == 0 && state.remainingChars == 0)
            return text;
    }
    return QTextCodec::codecForName("GB18030")->toUnicode(bytes);
}

QVector<Record> records(const QString &text, const QStringList &header)
{
    QVector<Record> out;
    int pos = 0;
    int lines = 0;
    while (pos < text.size()) {
        // A record is numbered by its first physical line, counting from 1, even when its quoted
        // fields span several lines.
        const int first = lines + 1;
        const QStringList fields = readRecord(text, pos, lines);
        // A line of only blanks counts as blank too, since its lone field is trimmed before the
        // test.
        if (fields.size() == 1 && fields.first().trimmed().isEmpty())
            continue;  // blank line
        // Only a record equal field for field to the caller's header is dropped, wherever it
        // stands in the file.
        if (!header.isEmpty() && fields == header)
            continue;  // our own export's header
        out.push_back({first, fields});
    }
    return out;
}

ImportTarget import_target(ImportVariant variant)
{
    // Each target gives the table, its columns in the order import_values fills them, and the rows
    // per insert statement.
    switch (variant) {
    case ImportVariant::Customer:
        return {QStringLiteral("customer"), {"customer_id", "customer_name", "short_name", "area"}, 100};
    case ImportVariant::Goods:
        return {QStringLiteral("food_info"),
                {"food_id", "food_name", "unit", "customer_price", "purchar_price", "category"}, 300};
    case ImportVariant::CustomerPrice:
        return {QStringLiteral("customer_price"), {"customer_id", "food_id", "price", "remarks"}, 300};
    case ImportVariant::SupplierPrice:
        return {QStringLiteral("purchar_price"), {"supplier_id", "food_id", "price", "remarks"}, 300};
    case ImportVariant::Ledger:
        return {QStringLiteral("receivable"),
                {"date_begin", "date_end", "company", "money", "inout_category", "operator"}, 100};
    }
    return {};
}

namespace {

// A code: a whole number above 0.
bool codeOf(const QString &field, QVariant *value)
{
    // The field is trimmed and read in base 10; 0, negative numbers and text such as 12a are
    // refused.
    bool ok = false;
    const int code = field.trimmed().toInt(&ok, 10);
    if (!ok || code <= 0)
        return false;
    *value = code;
    return true;
}

// A price or amount: a number as the number reader reads typed ones.
bool numberOf(const QString &field, QVariant *value)
{
    double number = 0;
    if (!read_number(field, &number))
        return false;
    *value = number;
    return true;
}

// A ledger date: the text before the first blank, as year, month and day;
// stored as yyyy-MM-dd.
bool dateOf(const QString &field, QVariant *value)
{
    // Only the first blank-separated word counts, so a time after the date is ignored: 2024/3/5
    // 10:00 is stored as 2024-03-05.
    const QString text = field.section(QLatin1Char(' '), 0, 0);
    for (const char *format : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid()) {
            *value = d.toString(QStringLiteral("yyyy-MM-dd"));
            return true;
        }
    }
    return false;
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

bool import_values(ImportVariant variant, const QStringList &fields, sql::Row *values)
{
    // fields.value gives an empty string for a missing index, so a short record reads its missing
    // fields as empty and fails only where a code, number or date is required.
    const auto f = [&fields](int i) { return fields.value(i); };
    QVariant a, b, c;
    switch (variant) {
    case ImportVariant::Customer:
        if (!codeOf(f(0), &a))
            return false;
        *values = {a, nameOf(f(1)), f(2).trimmed(), f(3).remove(QLatin1Char('\r'))};
        return true;
    case ImportVariant::Goods:
        if (!codeOf(f(0), &a) || !numberOf(f(3), &b) || !numberOf(f(4), &c))
            return false;
        *values = {a, nameOf(f(1)), f(2).trimmed(), b, c, f(5).remove(QLatin1Char('\r'))};
        return true;
    case ImportVariant::CustomerPrice:
    case ImportVariant::SupplierPrice:
        // Price records read fields 0, 2, 5 and 6 into the four columns; fields 1, 3 and 4 are not
        // read.
        if (!codeOf(f(0), &a) || !codeOf(f(2), &b) || !numberOf(f(5), &c))
            return false;
        *values = {a, b, c, f(6).trimmed()};
        return true;
    case ImportVariant::Ledger: {
        QString money = f(3).trimmed();
        // An empty amount is taken as 0 rather than refused.
        if (money.isEmpty())
            money = QStringLiteral("0");
        if (!dateOf(f(0), &a) || !dateOf(f(1), &b) || !numberOf(money, &c))
            return false;
        *values = {a, b, f(2).trimmed(), c, f(4).remove(QLatin1Char('\r')), g_user_name};
        return true;
    }
    }
    return false;
}

ImportResult import_file(const QString &path, ImportVariant variant, const QStringList &header)
{
    ImportResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ImportResult::Unreadable;
        return result;
    }
    // The whole file is read and decoded at once; a read error found afterwards discards all the
    // records.
    const QVector<Record> recs = records(decode(file.readAll()), header);
    if (file.error() != QFileDevice::NoError) {
        result.status = ImportResult::Unreadable;
        return result;
    }
    QVector<sql::Row> rows;
    rows.reserve(recs.size());
    // Every record is converted before anything is written, and each bad record's first line
    // number is kept.
    for (const Record &r : recs) {
        sql::Row values;
        if (import_values(variant, r.fields, &values))
            rows << values;
        else
            result.badLines << r.line;
    }
    // A single bad record stops the import before any insert.
    if (!result.badLines.isEmpty()) {
        result.status = ImportResult::BadRecords;
        return result;
    }
    const ImportTarget target = import_target(variant);
    // All rows go in through one sql::transact call, target.batch rows per statement.
    if (!sql::transact([&](QString *err) { return sql::insert_rows(target.table, target.columns, rows, target.batch, err); },
                       &result.error)) {
        result.status = ImportResult::Failed;
        return result;
    }
    result.rows = rows.size();
    return result;
}

// What a good record of a variant holds, for the warning about bad ones.
static QString recordRule(ImportVariant variant)
{
    switch (variant) {
    case ImportVariant::Customer:
        return QStringLiteral("编码须为大于 0 的整数");
    case ImportVariant::Goods:
        return QStringLiteral("编码须为大于 0 的整数，价格须为数字");
    case ImportVariant::CustomerPrice:
    case ImportVariant::SupplierPrice:
        return QStringLiteral("编码须为大于 0 的整数，报价须为数字");
    case ImportVariant::Ledger:
        return QStringLiteral("日期须为年-月-日，金额须为数字");
    }
    return QString();
}

bool import_csv(QWidget *parent, ImportVariant variant, const QStringList &header,
                const std::function<bool()> &allowed)
{
    // Ledger imports always need a right, so without an allowed callback they are refused; the
    // other variants are refused only when allowed is given and returns false.
    const bool needsRight = variant == ImportVariant::Ledger;
    if ((allowed || needsRight) && !(allowed && allowed())) {
        dlg::warning(parent, QStringLiteral("权限提示"), QStringLiteral("无此权限"));
        return false;
    }
    const QString path = dlg::open_file_name(parent, QStringLiteral("打开文件"), QStringLiteral("."),
                                             QStringLiteral("files(*.csv)"));
    if (path.isEmpty())
        return false;
    const ImportResult r = import_file(path, variant, header);
    const QString title = QStringLiteral("导入提示");
    switch (r.status) {
    case ImportResult::Imported:
        dlg::information(parent, QStringLiteral("操作提示"), QStringLiteral("导入成功！"));
        return true;
    case ImportResult::Unreadable:
        dlg::warning(parent, title, QStringLiteral("无法读取文件：%1\n未导入任何记录！").arg(path));
        break;
    case ImportResult::BadRecords: {
        // At most ten line numbers are listed, followed by the total: 13 bad lines show the first
        // ten and then 13.
        const int shown = 10;
        QStringList lines;
        for (int i = 0; i < r.badLines.size() && i < shown; ++i)
            lines << QString::number(r.badLines.at(i));
        QString list = lines.join(QStringLiteral("、"));
        if (r.badLines.size() > shown)
            list += QStringLiteral(" 等 %1 行").arg(r.badLines.size());
        dlg::warning(parent, title,
                     QStringLiteral("第 %1 行内容有误（%2），未导入任何记录！").arg(list, recordRule(variant)));
        break;
    }
    case ImportResult::Failed:
        dlg::warning(parent, title, QStringLiteral("导入失败，未导入任何记录！\n%1").arg(r.error));
        break;
    }
    return false;
}

} // namespace csv
