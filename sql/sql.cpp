// What the user is told of a failed statement, the record of failures, and
// the conditions of a filtered query.
#include "sql/sql.h"

#include "sql/backend.h"

#include <QDir>

Q_LOGGING_CATEGORY(lcSql, "tovan.sql")

namespace sql {

namespace {
thread_local ErrorKind t_lastKind = ErrorKind::None;
thread_local int t_failures = 0;
thread_local QString t_lastFailure;
// The texts of the last failures, failure n at n % kKeptFailures.
constexpr int kKeptFailures = 16;
thread_local QString t_keptFailures[kKeptFailures];
thread_local ErrorKind t_keptKinds[kKeptFailures];

// What a failure that is no fault of the statement adds: the window keeps
// what it showed.
const QString kKept = QStringLiteral("，窗口中的内容仍保留。");

// The driver's text as describe() gives it (sqlerror.h).
QString tidied(const QString &driverText)
{
    QStringList lines;
    for (QString line : driverText.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.endsWith(QLatin1String("()")))
            line = line.chopped(2).trimmed();
        if (line.isEmpty())
            continue;
        // The server's error code, alone on its line, goes after the text it codes.
        if (!lines.isEmpty() && line.size() == 7 && line.startsWith(QLatin1Char('(')) && line.endsWith(QLatin1Char(')')))
            lines.last() += QLatin1Char(' ') + line;
        else
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// What the user is told first, before the driver's text, of a failure that
// is no fault of the statement: each names what happened (the failures of
// the database file itself name the file, `database`).
QString leadOf(ErrorKind kind, const QString &database)
{
    const QString kept = QStringLiteral("请稍后再试") + kKept;
    const QString file = database.isEmpty()
        ? QString()
        : QStringLiteral("“%1”").arg(QDir::toNativeSeparators(database));
    switch (kind) {
    case ErrorKind::Unreachable:
        return QStringLiteral("无法连接数据库服务器（连接已断开或服务器未启动），") + kept;
    case ErrorKind::NoAnswer:
        return QStringLiteral("数据库服务器没有回应（服务器已停止或网络已中断），已不再等待，") + kept;
    case ErrorKind::Locked:
        return QStringLiteral("等待超过%1秒仍未完成：所需的数据正被其他工作站使用，").arg(qMax(1, qRound(Backend::waitBound() / 1000.0))) + kept;
    case ErrorKind::Cancelled:
        return QStringLiteral("已取消：操作在完成之前被停止。");
    case ErrorKind::Unsettled:
        return QStringLiteral("提交时与数据库服务器的连接中断，现在还无法确认这次修改是否已经写入。窗口中的内容仍保留；"
                              "服务器恢复后请再次保存：程序会先向服务器确认上次的结果，不会重复写入。");
    case ErrorKind::DiskFull:
        return QStringLiteral("磁盘空间已满，数据库文件%1写不下：请腾出磁盘空间后再试").arg(file) + kKept;
    case ErrorKind::ReadOnly:
        return QStringLiteral("数据库文件%1或它所在的文件夹是只读的，程序不能写入：请让管理员检查文件和文件夹的权限后再试")
                   .arg(file)
            + kKept;
    case ErrorKind::CannotOpen:
        return QStringLiteral("无法打开数据库文件%1（文件或文件夹不存在、没有访问权限，或磁盘不可用）：请让管理员检查后再试")
                   .arg(file)
            + kKept;
    case ErrorKind::Damaged:
        return QStringLiteral("数据库文件%1已损坏，程序不再写入它。请在所有工作站上关闭程序，"
                              "按说明书“备份与恢复”一节从最近一次的备份中取回这个文件，再启动程序。").arg(file);
    default:
        return QString();
    }
}

} // namespace

QString describe(ErrorKind kind, const QString &text, const QString &database)
{
    const QString driverText = tidied(text);
    const QString lead = leadOf(kind, database);
    if (lead.isEmpty())
        return driverText.isEmpty() ? QStringLiteral("数据库语句执行失败") : driverText;
    return driverText.isEmpty() ? lead : lead + QLatin1Char('\n') + driverText;
}

QString without_kept(const QString &text)
{
    QString out = text;
    return out.replace(kKept, QStringLiteral("。"));
}

ErrorKind last_error_kind()
{
    return t_lastKind;
}

int failure_count()
{
    return t_failures;
}

QString last_failure()
{
    return t_lastFailure;
}

QString failure_text(int number)
{
    if (number < 1 || number > t_failures)
        return QString();
    return t_keptFailures[qMax(number, t_failures - kKeptFailures + 1) % kKeptFailures];
}

ErrorKind failure_kind(int number)
{
    if (number < 1 || number > t_failures)
        return ErrorKind::None;
    return t_keptKinds[qMax(number, t_failures - kKeptFailures + 1) % kKeptFailures];
}

void record(const QString &statement, ErrorKind kind, const QString &text)
{
    // (What became of a save is not known: said as such, also after 取消.)
    if (kind == ErrorKind::Unsettled)
        action::keep_own_words();
    t_lastKind = kind;
    ++t_failures;
    t_lastFailure = text;
    t_keptFailures[t_failures % kKeptFailures] = text;
    t_keptKinds[t_failures % kKeptFailures] = kind;
    // Multi-row statements repeat one tuple hundreds of times: the head says enough.
    QString shown = statement.simplified();
    if (shown.size() > 400)
        shown = shown.left(400) + QStringLiteral("…");
    qCWarning(lcSql, "%s -- %s", qUtf8Printable(shown), qUtf8Printable(text));
}

QString placeholders(int n)
{
    QString s = QStringLiteral("(");
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s + QLatin1Char(')');
}

Where &Where::add(const QString &condition, const QVariantList &values)
{
    m_parts << condition;
    m_values += values;
    return *this;
}

Where &Where::addIf(bool when, const QString &condition, const QVariantList &values)
{
    return when ? add(condition, values) : *this;
}

Where &Where::contains(const QString &expr, const QString &keyword)
{
    if (keyword.isEmpty())
        return *this;
    return add(Backend::configured().likeCondition(expr), {like_pattern(keyword)});
}

QString Where::sql(const QString &lead) const
{
    if (m_parts.isEmpty())
        return QString();
    return QLatin1Char(' ') + lead + QLatin1Char(' ') + m_parts.join(QStringLiteral(" and "));
}

} // namespace sql
