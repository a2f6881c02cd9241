#include "csv/import.h"

#include "common/busy.h"
#include "common/dates.h"
#include "common/numbers.h"
#include "process/dialogs.h"
#include "process/process.h"
#include "waits/waits.h"
#include "settling/settling.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

#include <limits>
#include <memory>

namespace csv {

namespace {

// A code: a whole number above 0.
bool codeOf(const QStringRef &field, QVariant *value)
{
    bool ok = false;
    const int code = field.toInt(&ok, 10);
    if (!ok || code <= 0)
        return false;
    *value = code;
    return true;
}

// A number as the number reader reads typed ones; when refused, `why` says
// what is wrong with it.
bool numberOf(const QString &field, QVariant *value, QString *why)
{
    double number = 0;
    if (!read_number(field, &number, why))
        return false;
    *value = number;
    return true;
}

// A date, read as the ledger's date cells read theirs; stored as yyyy-MM-dd.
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
    if (name.contains(QLatin1Char('\'')))
        name.remove(QLatin1Char('\''));
    if (name.contains(QLatin1Char('-')))
        name.remove(QLatin1Char('-'));
    return name;
}

// The value of `column` in a record of `fields`; false when the field is
// refused, and then `why` says what is wrong.
bool columnValue(const ImportColumn &column, const QStringList &fields, QVariant *value, QString *why)
{
    static const QString absent;
    const QString &field = column.field >= 0 && column.field < fields.size() ? fields.at(column.field) : absent;
    const QStringRef trimmed = field.midRef(0).trimmed();
    const auto missing = [&] { return QStringLiteral("缺少%1").arg(column.what); };
    switch (column.kind) {
    case ImportField::Code:
        if (trimmed.isEmpty())
            *why = missing();
        else if (!codeOf(trimmed, value))
            *why = QStringLiteral("%1须为大于 0 的整数").arg(column.what);
        break;
    case ImportField::Name:
        *value = nameOf(field);
        if (value->toString().isEmpty())
            *why = missing();
        break;
    case ImportField::Text:
    case ImportField::OptionalText:
        *value = trimmed.size() == field.size() ? field : trimmed.toString();
        if (column.kind == ImportField::Text && trimmed.isEmpty())
            *why = missing();
        break;
    case ImportField::AsWritten:
        *value = field.contains(QLatin1Char('\r')) ? QString(field).remove(QLatin1Char('\r')) : field;
        break;
    case ImportField::Number:
    case ImportField::NumberOrZero: {
        QString reason;
        if (trimmed.isEmpty() && column.kind == ImportField::NumberOrZero)
            *value = 0.0;
        else if (trimmed.isEmpty())
            *why = missing();
        else if (!numberOf(field, value, &reason))
            *why = QStringLiteral("%1“%2”有误：%3").arg(column.what, trimmed.toString(), reason);
        break;
    }
    case ImportField::Date:
        if (trimmed.isEmpty())
            *why = missing();
        else if (!dateOf(trimmed.toString(), value))
            *why = QStringLiteral("%1须为年-月-日").arg(column.what);
        break;
    case ImportField::User:
        *value = g_user_name;
        break;
    }
    return why->isEmpty();
}

// What is wrong with field `field` (0 = first) holding a NUL character:
// no text has one, so the file is damaged, or it is no list.
QString nulProblem(const ImportSpec &spec, int field)
{
    const QString place = QStringLiteral("第 %1 列").arg(field + 1);
    for (const ImportColumn &column : spec.columns)
        if (column.field == field && !column.what.isEmpty())
            return QStringLiteral("%1（%2）含有空字符（NUL）").arg(column.what, place);
    return place + QStringLiteral("含有空字符（NUL）");
}

} // namespace

bool import_values(const ImportSpec &spec, const QStringList &fields, sql::Row *values, QString *problem)
{
    for (int f = 0; f < fields.size(); ++f)
        if (fields.at(f).contains(QChar(0))) {
            if (problem)
                *problem = nulProblem(spec, f);
            return false;
        }
    // The values go into `values` in place when it is a list of their number
    // that no one else holds (a caller reading record after record into one
    // list makes no list for each).
    const int n = spec.columns.size();
    if (values->size() != n || !values->isDetached()) {
        sql::Row row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row << QVariant();
        *values = row;
    }
    for (int c = 0; c < n; ++c) {
        QString why;
        if (!columnValue(spec.columns.at(c), fields, &(*values)[c], &why)) {
            if (problem)
                *problem = why;
            return false;
        }
    }
    return true;
}

namespace {

// The listed values of the spec's columns that take listed ones only.
class Choices {
public:
    // Reads the lists; false when one cannot be read, and then `error` says why.
    bool load(const ImportSpec &spec, QString *error)
    {
        QString err;
        m_allowed.resize(spec.columns.size());
        for (int c = 0; c < spec.columns.size(); ++c) {
            const QString &select = spec.columns.at(c).choices;
            if (select.isEmpty())
                continue;
            for (const sql::Row &r : sql::rows(select, {}, sql::connection(), err.isEmpty() ? &err : nullptr))
                m_allowed[c].insert(r.value(0).toString());
        }
        if (!err.isEmpty())
            *error = err;
        return err.isEmpty();
    }

    // Whether the values of a record (as import_values made them) are among
    // the choices; else `problem` says which is not, the first column first.
    bool accepts(const ImportSpec &spec, const sql::Row &values, QString *problem) const
    {
        for (int c = 0; c < spec.columns.size(); ++c) {
            const ImportColumn &column = spec.columns.at(c);
            if (column.choices.isEmpty())
                continue;
            const QString value = values.value(c).toString();
            if (value.isEmpty())
                *problem = QStringLiteral("缺少%1").arg(column.what);
            else if (!m_allowed.at(c).contains(value))
                *problem = column.notListed.arg(value);
            else
                continue;
            return false;
        }
        return true;
    }

private:
    QVector<QSet<QString>> m_allowed;  // per column; empty for a column without choices
};

// Rows whose codes are checked against the table by one statement.
constexpr int kCheckedRows = 3000;

// The file being imported, read again for each step that needs its records:
// once to check every line, once to insert, and once more to name the line
// of a code that turns up twice. Only a record at a time is held.
class Source {
public:
    Source(const QString &path, const QStringList &header) : m_file(path), m_header(header) {}

    // Step 1: the file opened and its encoding known; false with the status
    // saying why it cannot be read.
    bool open(ImportResult *result)
    {
        if (!m_file.open(QIODevice::ReadOnly)) {
            result->status = ImportResult::Unreadable;
            return false;
        }
        m_encoding = encoding_of(&m_file);
        if (m_encoding.unreadable) {
            result->status = ImportResult::Unreadable;
            return false;
        }
        if (!m_encoding.codec) {
            result->status = ImportResult::BadEncoding;
            result->line = m_encoding.badLine;
            return false;
        }
        return true;
    }

    // A reader from the first record on (one at a time: they share the file).
    std::unique_ptr<RecordReader> records() { return std::make_unique<RecordReader>(&m_file, m_encoding, m_header); }

    // Whether `reader` came to the end of the file without a fault; else
    // the status says what it met.
    static bool readWhole(const RecordReader &reader, ImportResult *result)
    {
        if (reader.failed()) {
            result->status = ImportResult::Unreadable;
        } else if (reader.openQuoteLine() > 0) {
            result->status = ImportResult::OpenQuote;
            result->line = reader.openQuoteLine();
        } else {
            return true;
        }
        return false;
    }

private:
    QFile m_file;
    QStringList m_header;
    Encoding m_encoding;
};

// The values of a record, with its listed values checked; false when the
// record is bad, and then `problem` says why.
bool recordValues(const ImportSpec &spec, const Choices &choices, const Record &record, sql::Row *values,
                  QString *problem)
{
    if (record.tooLong) {
        *problem = QStringLiteral("长度超过 %1 个字符").arg(kLongestRecord);
        return false;
    }
    return import_values(spec, record.fields, values, problem) && choices.accepts(spec, *values, problem);
}

// Notes a bad record: its line among the first ones named, its problem when
// it is the first.
void noteBad(const Record &record, const QString &problem, ImportResult *result)
{
    if (result->badCount++ == 0)
        result->problem = problem;
    if (result->badLines.size() < ImportResult::kNamedLines)
        result->badLines << record.line;
    result->status = ImportResult::BadRecords;
}

// Step 2, every line checked: the number of records, or false with the
// status naming the bad lines, the quote left open or the file's fault.
bool checkLines(const ImportSpec &spec, const Choices &choices, Source &source, int *total, ImportResult *result)
{
    const std::unique_ptr<RecordReader> reader = source.records();
    Record record;
    sql::Row values;
    int count = 0;
    while (reader->next(&record)) {
        ++count;
        QString problem;
        if (!recordValues(spec, choices, record, &values, &problem))
            noteBad(record, problem, result);
    }
    if (!Source::readWhole(*reader, result))
        return false;
    if (count == 0)
        result->status = ImportResult::NoRecords;
    *total = count;
    return count > 0 && result->badCount == 0;
}

// The codes of `rows` (their first values) that are in the table. Codes
// close together (a file in the order of its codes) are looked up as one
// range, others one by one. Runs in the caller's transaction.
bool codesInTable(const ImportSpec &spec, const QVector<sql::Row> &rows, QSet<int> *found, QString *error)
{
    qint64 low = std::numeric_limits<qint64>::max();
    qint64 high = std::numeric_limits<qint64>::min();
    for (const sql::Row &row : rows) {
        const qint64 code = row.value(0).toLongLong();
        low = qMin(low, code);
        high = qMax(high, code);
    }
    QString where = QStringLiteral("between ? and ?");
    QVariantList values{low, high};
    if (high - low >= 4 * qint64(rows.size())) {
        values.clear();
        for (const sql::Row &row : rows)
            values << row.value(0);
        where = QStringLiteral("in ") + sql::placeholders(values.size());
    }
    const QString column = spec.columns.value(0).name;
    return sql::read(QStringLiteral("select %1 from %2 where %1 ").arg(column, spec.table) + where, values,
                     [&](const QSqlQuery &q) { found->insert(q.value(0).toInt()); }, error);
}

// The first of `rows` (read from `lines`) whose code is in the table
// already (stored before, or by an earlier batch of the same import) or
// repeats one of an earlier row: its line, 0 when none is.
bool firstTakenCode(const ImportSpec &spec, const QVector<sql::Row> &rows, const QVector<int> &lines, int *line,
                    QVariant *code, QString *error)
{
    QSet<int> taken;
    if (!codesInTable(spec, rows, &taken, error))
        return false;
    *line = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const int c = rows.at(i).value(0).toInt();
        if (taken.contains(c)) {
            *line = lines.at(i);
            *code = c;
            break;
        }
        taken.insert(c);
    }
    return true;
}

// The first line before `line` holding `code`; 0 when none does.
int earlierLineOf(const ImportSpec &spec, Source &source, const QVariant &code, int line)
{
    const std::unique_ptr<RecordReader> reader = source.records();
    Record record;
    while (reader->next(&record) && record.line < line) {
        sql::Row values;
        if (import_values(spec, record.fields, &values) && values.value(0) == code)
            return record.line;
    }
    return 0;
}

// The first line of the file whose code is in the table (or repeats one
// of an earlier line of its batch), with that code; `line` 0 when none is.
bool firstExistingCode(const ImportSpec &spec, Source &source, int *line, QVariant *code, QString *error)
{
    const std::unique_ptr<RecordReader> reader = source.records();
    const int batch = 500;
    QVector<sql::Row> rows;
    QVector<int> lines;
    Record record;
    *line = 0;
    bool more = true;
    while (more && *line == 0) {
        rows.clear();
        lines.clear();
        while (rows.size() < batch && (more = reader->next(&record))) {
            sql::Row values;
            if (import_values(spec, record.fields, &values)) {
                rows << values;
                lines << record.line;
            }
        }
        if (!rows.isEmpty() && !firstTakenCode(spec, rows, lines, line, code, error))
            return false;
    }
    return true;
}

// Step 3, all or nothing: the records read again and inserted in batches in
// one transaction, each batch after the check that none of its codes is
// taken; the status says how it ended.
void insertAll(const ImportSpec &spec, const Choices &choices, Source &source, int total, const RowsDone &progress,
               ImportResult *result, sql::Save *save)
{
    if (progress && !progress(0, total)) {
        result->status = ImportResult::Cancelled;
        return;
    }
    QStringList columns;
    for (const ImportColumn &column : spec.columns)
        columns << column.name;
    // Whole statements between two reports; the last report comes before
    // the commit, so a stop there still imports nothing. The codes are
    // checked for several reports' rows at a time.
    const int step = qMax(spec.batch, kProgressStep / spec.batch * spec.batch);
    const int chunk = step * qMax(1, kCheckedRows / step);
    bool cancelled = false;
    bool fault = false;  // the file read differently this time (it was changed): the status says how
    int taken = 0;       // the line of a code that is taken
    QVariant takenCode;
    int done = 0;
    const bool ok = sql::transact([&](QString *err) {
        const std::unique_ptr<RecordReader> reader = source.records();
        QVector<sql::Row> rows;
        QVector<int> lines;
        rows.reserve(chunk);
        lines.reserve(chunk);
        const auto insert = [&] {
            if (spec.uniqueCode && (!firstTakenCode(spec, rows, lines, &taken, &takenCode, err) || taken > 0))
                return false;
            for (int start = 0; start < rows.size(); start += step) {
                const QVector<sql::Row> part = rows.mid(start, step);
                if (!sql::insert_rows(spec.table, columns, part, spec.batch, err))
                    return false;
                done += part.size();
                cancelled = progress && !progress(qMin(done, total), total);
                if (cancelled)
                    return false;
            }
            rows.clear();
            lines.clear();
            return true;
        };
        Record record;
        while (reader->next(&record)) {
            sql::Row values;
            QString problem;
            if (!recordValues(spec, choices, record, &values, &problem)) {
                noteBad(record, problem, result);
                fault = true;
                return false;
            }
            rows << values;
            lines << record.line;
            if (rows.size() == chunk && !insert())
                return false;
        }
        if (!Source::readWhole(*reader, result)) {
            fault = true;
            return false;
        }
        return rows.isEmpty() || insert();
    }, &result->error, sql::connection(), save);
    if (cancelled || fault) {
        if (cancelled)
            result->status = ImportResult::Cancelled;
        result->error.clear();
        return;
    }
    // (A stop of the import's own is no failure of the database: the kind
    // of failure is looked at only when the database failed.)
    if (!ok && taken == 0 && sql::last_error_kind() == sql::ErrorKind::Unsettled) {
        result->status = ImportResult::Unsettled;
        return;
    }
    if (!ok && taken == 0 && spec.uniqueCode && sql::last_error_kind() == sql::ErrorKind::Duplicate) {
        // Another workstation added one of the codes after the check: name its line.
        QString ignored;
        if (!firstExistingCode(spec, source, &taken, &takenCode, &ignored))
            taken = 0;
    }
    if (taken > 0) {
        result->line = taken;
        result->code = takenCode;
        result->otherLine = earlierLineOf(spec, source, takenCode, taken);
        result->status = result->otherLine > 0 ? ImportResult::RepeatedCode : ImportResult::ExistingCode;
        result->error.clear();
    } else if (!ok) {
        result->status = ImportResult::Failed;
    } else {
        result->rows = done;
    }
}

} // namespace

ImportResult import_file(const QString &path, const ImportSpec &spec, const QStringList &header,
                         const RowsDone &progress, sql::Save *save)
{
    ImportResult result;
    Source source(path, header);
    if (!source.open(&result))
        return result;
    Choices choices;
    int total = 0;
    if (!choices.load(spec, &result.error))
        result.status = ImportResult::Failed;
    else if (checkLines(spec, choices, source, &total, &result))
        insertAll(spec, choices, source, total, progress, &result, save);
    // Stopped (取消) while it waited on the server: as stopped at a report.
    if (result.status == ImportResult::Failed && sql::last_error_kind() == sql::ErrorKind::Cancelled) {
        result.status = ImportResult::Cancelled;
        result.error.clear();
    }
    return result;
}

namespace {

// Step 4, the report: "导入成功！", or why nothing was imported.
void report(QWidget *parent, const QString &title, const QString &path, const ImportResult &r)
{
    switch (r.status) {
    case ImportResult::Imported:
        dlg::information(parent, QStringLiteral("操作提示"), QStringLiteral("导入成功！"));
        break;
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
        QStringList lines;
        for (int line : r.badLines)
            lines << QString::number(line);
        QString list = lines.join(QStringLiteral("、"));
        if (r.badCount > r.badLines.size())
            list += QStringLiteral(" 等共 %1").arg(r.badCount);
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
    case ImportResult::Unsettled:
        dlg::warning(parent, title, r.error);
        break;
    }
}

} // namespace

bool import_csv(QWidget *parent, const ImportSpec &spec, const QStringList &header,
                const std::function<bool()> &allowed)
{
    if ((allowed || spec.needsRight) && !(allowed && allowed())) {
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
        // Its checks read the codes stored: an earlier save whose outcome was
        // not known is settled before (told by name when it was an import).
        QString error;
        if (!sql::settle_before_saving(nullptr, &error)) {
            dlg::warning(parent, spec.title, error);
            return false;
        }
        // An import whose outcome was not known is settled first; the same
        // file imported again is an import of its own (its codes, stored
        // before, are refused as taken).
        sql::Save save;
        save.owner = parent;
        save.what = QStringLiteral("文件“%1”的导入").arg(QFileInfo(path).fileName());
        // (The window shows nothing of it: once known, how it ended is told
        // by name, before the next import would only find its codes taken.)
        save.shown = false;
        // The rows done, in the one busy dialog of the action: its 取消
        // stops the import also while it waits on the server.
        r = import_file(path, spec, header, [&](int done, int total) {
            return sql::action::report_rows(done, [&]() -> std::unique_ptr<dlg::Progress> {
                if (total <= kProgressRows)
                    return nullptr;
                return row_progress(parent, QStringLiteral("导入"), total);
            });
        }, &save);
    }

    report(parent, spec.title, path, r);
    return r.status == ImportResult::Imported;
}

} // namespace csv
