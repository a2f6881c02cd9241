#include "csv/import.h"

#include "common/busy.h"
#include "common/dates.h"
#include "common/idname.h"
#include "common/numbers.h"
#include "core/dialogs.h"
#include "core/globals.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace csv {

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
