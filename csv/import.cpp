#include "csv/import.h"

#include "common/busy.h"
#include "common/dates.h"
#include "common/numbers.h"
#include "core/dialogs.h"
#include "core/globals.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace csv {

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
    name.remove(QLatin1Char('\''));
    name.remove(QLatin1Char('-'));
    return name;
}

// The value of `column` in a record of `fields`; false when the field is
// refused, and then `why` says what is wrong.
bool columnValue(const ImportColumn &column, const QStringList &fields, QVariant *value, QString *why)
{
    const QString field = fields.value(column.field);
    const QString missing = QStringLiteral("缺少%1").arg(column.what);
    switch (column.kind) {
    case ImportField::Code:
        if (field.trimmed().isEmpty())
            *why = missing;
        else if (!codeOf(field, value))
            *why = QStringLiteral("%1须为大于 0 的整数").arg(column.what);
        break;
    case ImportField::Name:
        *value = nameOf(field);
        if (value->toString().isEmpty())
            *why = missing;
        break;
    case ImportField::Text:
    case ImportField::OptionalText:
        *value = field.trimmed();
        if (column.kind == ImportField::Text && value->toString().isEmpty())
            *why = missing;
        break;
    case ImportField::AsWritten:
        *value = QString(field).remove(QLatin1Char('\r'));
        break;
    case ImportField::Number:
    case ImportField::NumberOrZero: {
        const bool zero = column.kind == ImportField::NumberOrZero && field.trimmed().isEmpty();
        const QString text = zero ? QStringLiteral("0") : field;
        QString reason;
        if (text.trimmed().isEmpty())
            *why = missing;
        else if (!numberOf(text, value, &reason))
            *why = QStringLiteral("%1“%2”有误：%3").arg(column.what, text.trimmed(), reason);
        break;
    }
    case ImportField::Date:
        if (field.trimmed().isEmpty())
            *why = missing;
        else if (!dateOf(field.trimmed(), value))
            *why = QStringLiteral("%1须为年-月-日").arg(column.what);
        break;
    case ImportField::User:
        *value = g_user_name;
        break;
    }
    return why->isEmpty();
}

} // namespace

bool import_values(const ImportSpec &spec, const QStringList &fields, sql::Row *values, QString *problem)
{
    sql::Row row;
    row.reserve(spec.columns.size());
    for (const ImportColumn &column : spec.columns) {
        QVariant value;
        QString why;
        if (!columnValue(column, fields, &value, &why)) {
            if (problem)
                *problem = why;
            return false;
        }
        row << value;
    }
    *values = row;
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

// Step 1, the file: its records, or false with the status saying why there are none.
bool readFile(const QString &path, const QStringList &header, QVector<Record> *recs, ImportResult *result)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result->status = ImportResult::Unreadable;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result->status = ImportResult::Unreadable;
        return false;
    }
    const QString text = decode(bytes, &result->line);
    if (result->line > 0) {
        result->status = ImportResult::BadEncoding;
        return false;
    }
    *recs = records(text, header, &result->line);
    if (result->line > 0) {
        result->status = ImportResult::OpenQuote;
        return false;
    }
    if (recs->isEmpty()) {
        result->status = ImportResult::NoRecords;
        return false;
    }
    return true;
}

// The first record whose code repeats an earlier record's; false when one does.
bool codesOnce(const QVector<Record> &recs, const QVector<sql::Row> &rows, ImportResult *result)
{
    QHash<int, int> seen;  // code -> the first line holding it
    for (int i = 0; i < rows.size(); ++i) {
        const int code = rows.at(i).value(0).toInt();
        const auto earlier = seen.constFind(code);
        if (earlier != seen.constEnd()) {
            result->status = ImportResult::RepeatedCode;
            result->line = recs.at(i).line;
            result->otherLine = earlier.value();
            result->code = code;
            return false;
        }
        seen.insert(code, recs.at(i).line);
    }
    return true;
}

// Step 2, every line checked: the values of each record (parallel to `recs`),
// or false with the status naming the bad lines, the repeated code or the
// list that could not be read.
bool checkLines(const ImportSpec &spec, const QVector<Record> &recs, QVector<sql::Row> *rows, ImportResult *result)
{
    Choices choices;
    if (!choices.load(spec, &result->error)) {
        result->status = ImportResult::Failed;
        return false;
    }
    rows->reserve(recs.size());
    for (const Record &r : recs) {
        sql::Row values;
        QString problem;
        if (import_values(spec, r.fields, &values, &problem) && choices.accepts(spec, values, &problem)) {
            *rows << values;
        } else {
            if (result->badLines.isEmpty())
                result->problem = problem;
            result->badLines << r.line;
        }
    }
    if (!result->badLines.isEmpty()) {
        result->status = ImportResult::BadRecords;
        return false;
    }
    return !spec.uniqueCode || codesOnce(recs, *rows, result);
}

// The first line of `recs` (parallel to `rows`) whose code (the first value)
// is in the table already, with that code; `line` 0 when none is. Runs in
// the caller's transaction.
bool existingCodeLine(const ImportSpec &spec, const QVector<Record> &recs, const QVector<sql::Row> &rows, int *line,
                      QVariant *code, QString *error)
{
    const QString codeColumn = spec.columns.value(0).name;
    QSet<int> found;
    const int batch = 500;
    for (int start = 0; start < rows.size(); start += batch) {
        QVariantList codes;
        for (int i = start; i < rows.size() && i < start + batch; ++i)
            codes << rows.at(i).value(0);
        if (!sql::read(QStringLiteral("select %1 from %2 where %1 in %3")
                           .arg(codeColumn, spec.table, sql::placeholders(codes.size())),
                       codes, [&](const QSqlQuery &q) { found.insert(q.value(0).toInt()); }, error))
            return false;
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

// Step 3, all or nothing: every row inserted in one transaction, after the
// check that no code is in the table already; the status says how it ended.
void insertAll(const ImportSpec &spec, const QVector<Record> &recs, const QVector<sql::Row> &rows,
               const RowsDone &progress, ImportResult *result, sql::Save *save)
{
    if (progress && !progress(0, rows.size())) {
        result->status = ImportResult::Cancelled;
        return;
    }
    QStringList columns;
    for (const ImportColumn &column : spec.columns)
        columns << column.name;
    bool exists = false;
    bool cancelled = false;
    const bool ok = sql::transact([&](QString *err) {
        if (spec.uniqueCode) {
            if (!existingCodeLine(spec, recs, rows, &result->line, &result->code, err))
                return false;
            if (result->line > 0) {
                exists = true;
                return false;
            }
        }
        // Whole batches between two reports; the last report comes before
        // the commit, so a stop there still imports nothing.
        const int step = progress ? qMax(spec.batch, kProgressStep / spec.batch * spec.batch) : rows.size();
        for (int start = 0; start < rows.size(); start += step) {
            if (!sql::insert_rows(spec.table, columns, rows.mid(start, step), spec.batch, err))
                return false;
            if (progress && !progress(qMin(start + step, rows.size()), rows.size())) {
                cancelled = true;
                return false;
            }
        }
        return true;
    }, &result->error, sql::connection(), save);
    if (save && save->storedBefore) {
        result->status = ImportResult::ImportedBefore;
        return;
    }
    if (!ok && sql::last_error_kind() == sql::ErrorKind::Unsettled) {
        result->status = ImportResult::Unsettled;
        return;
    }
    if (cancelled) {
        result->status = ImportResult::Cancelled;
        result->error.clear();
        result->line = 0;
        return;
    }
    if (!ok && !exists && spec.uniqueCode && sql::last_error_kind() == sql::ErrorKind::Duplicate) {
        // Another workstation added one of the codes after the check: name its line.
        QString ignored;
        exists = existingCodeLine(spec, recs, rows, &result->line, &result->code, &ignored) && result->line > 0;
    }
    if (exists) {
        result->status = ImportResult::ExistingCode;
        result->error.clear();
    } else if (!ok) {
        result->status = ImportResult::Failed;
    } else {
        result->line = 0;
        result->rows = rows.size();
    }
}

} // namespace

ImportResult import_file(const QString &path, const ImportSpec &spec, const QStringList &header,
                         const RowsDone &progress, sql::Save *save)
{
    ImportResult result;
    QVector<Record> recs;
    QVector<sql::Row> rows;
    if (readFile(path, header, &recs, &result) && checkLines(spec, recs, &rows, &result))
        insertAll(spec, recs, rows, progress, &result, save);
    return result;
}

namespace {

// The digest of a file's bytes (empty when it cannot be read).
QString file_digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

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
    case ImportResult::Unsettled:
        dlg::warning(parent, title, r.error);
        break;
    case ImportResult::ImportedBefore:
        dlg::information(parent, QStringLiteral("操作提示"),
                         QStringLiteral("上次的导入已经写入数据库，本次没有重复导入！"));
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
        // Known by its file's content: the same file imported again after an
        // import whose outcome was not known is not stored twice.
        sql::Save save;
        save.owner = parent;
        save.what = QStringLiteral("文件“%1”的导入").arg(QFileInfo(path).fileName());
        save.content = spec.table + QLatin1Char('\n') + file_digest(path);
        std::unique_ptr<dlg::Progress> shown;
        r = import_file(path, spec, header, [&](int done, int total) {
            if (!shown)
                shown = row_progress(parent, QStringLiteral("导入"), total);
            return shown->advance(done);
        }, &save);
    }
    report(parent, spec.title, path, r);
    return r.status == ImportResult::Imported || r.status == ImportResult::ImportedBefore;
}

} // namespace csv
