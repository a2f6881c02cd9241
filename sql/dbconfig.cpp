#include "sql/dbconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QHash>
#include <QTextCodec>

QString DbConfig::sqliteFile(const QString &name) const
{
    return QDir(path).absoluteFilePath(name + QStringLiteral(".db"));
}

namespace {

// A settings file is a few short lines: a file or a line far longer is no
// settings file (binary data, a file saved under the wrong name).
constexpr qint64 kMostBytes = 64 * 1024;
constexpr int kLongestLine = 1000;  // characters

// The settings the program's sections hold; other sections are left alone.
const QHash<QString, QStringList> &knownSettings()
{
    static const QHash<QString, QStringList> known{
        {QStringLiteral("database"),
         {QStringLiteral("driver"), QStringLiteral("path"), QStringLiteral("host"), QStringLiteral("port"),
          QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("prefix")}},
        {QStringLiteral("support"), {QStringLiteral("contact")}}};
    return known;
}

// What the file is refused for: a line (0: the file as a whole) and what is wrong with it.
struct Refusal {
    int line = 0;
    QString what;
};

// A value as typed and the line it stands on (0: not in the file).
struct Setting {
    QString value;
    int line = 0;
};

// The file as read: "section/setting" (lower case) of the program's
// sections, and the line of every section.
struct Ini {
    QHash<QString, Setting> settings;
    QHash<QString, int> sections;
};

bool isComment(QChar ch)
{
    return ch == QLatin1Char(';') || ch == QLatin1Char('#');
}

// One value of the setting `key` as typed after "=", read as
// docs/postgresql.md says (a comment after a blank, a double-quoted value).
// A ";" or "#" glued to the value is refused: the value may well hold it (a
// password "ab#12" read as "ab" only fails later, at the server). Empty with
// `what` said when it is not understood.
std::optional<QString> iniValue(const QString &key, const QString &text, QString *what)
{
    const QString v = text.trimmed();
    if (v.startsWith(QLatin1Char('"'))) {
        QString out;
        for (int i = 1; i < v.size(); ++i) {
            if (v.at(i) != QLatin1Char('"')) {
                out += v.at(i);
                continue;
            }
            if (i + 1 < v.size() && v.at(i + 1) == QLatin1Char('"')) {
                out += QLatin1Char('"');
                ++i;
                continue;
            }
            const QString rest = v.mid(i + 1).trimmed();
            if (!rest.isEmpty() && !isComment(rest.at(0))) {
                *what = QStringLiteral("引号后面还有“%1”（值中的引号要写两次）").arg(rest);
                return std::nullopt;
            }
            return out;
        }
        *what = QStringLiteral("引号没有结束");
        return std::nullopt;
    }
    for (int i = 0; i < text.size(); ++i) {
        if (!isComment(text.at(i)))
            continue;
        if (i == 0 || !text.at(i - 1).isSpace()) {
            // The value as it would stand in quotes: up to a comment after a blank.
            int end = i + 1;
            while (end < text.size() && !(isComment(text.at(end)) && text.at(end - 1).isSpace()))
                ++end;
            QString quoted = text.left(end).trimmed();
            *what = QStringLiteral("值中的“%1”前面没有空格，不知道它是值的一部分还是注释的开始：它若是值的一部分，"
                                   "请把整个值写在双引号中（%2=\"%3\"）；若是注释，请在它前面加一个空格")
                        .arg(text.at(i))
                        .arg(key, quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"")));
            return std::nullopt;
        }
        return text.left(i).trimmed();
    }
    return v;
}

// Reads the text of an ini file in UTF-8: [section] lines, setting=value
// lines, and lines starting with ";" or "#" as comments. `cut`: the file
// goes on beyond `bytes`. The first line not understood refuses the file.
std::optional<Refusal> readIni(const QByteArray &bytes, bool cut, Ini *ini)
{
    QTextCodec *utf8 = QTextCodec::codecForMib(106);
    const QList<QByteArray> lines = bytes.split('\n');
    QString section;
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        QByteArray raw = lines.at(i);
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (i == 0 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        const QString tooLong = QStringLiteral("这一行太长（一行最多%1个字符）").arg(kLongestLine);
        if (raw.size() > 4 * kLongestLine)
            return Refusal{number, tooLong};
        if (cut && i == lines.size() - 1)
            return Refusal{number, QStringLiteral("文件太大（超过%1KB），不是数据库设置文件").arg(kMostBytes / 1024)};
        QTextCodec::ConverterState state;
        const QString line = utf8->toUnicode(raw.constData(), raw.size(), &state);
        if (state.invalidChars > 0)
            return Refusal{number, QStringLiteral("不是UTF-8文本（数据库设置文件须以UTF-8保存，UTF-16等其他编码读不懂）")};
        if (line.size() > kLongestLine)
            return Refusal{number, tooLong};
        for (const QChar ch : line)
            if ((ch.unicode() < 0x20 && ch != QLatin1Char('\t')) || ch.unicode() == 0x7f)
                return Refusal{number, QStringLiteral("含有控制字符（U+%1），不是文本")
                                           .arg(ch.unicode(), 4, 16, QLatin1Char('0'))
                                           .toUpper()};
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('['))) {
            // A comment may follow the name: "[database] ; the server".
            const int close = t.indexOf(QLatin1Char(']'));
            if (close < 0)
                return Refusal{number, QStringLiteral("节名后缺少“]”")};
            const QString after = t.mid(close + 1).trimmed();
            if (!after.isEmpty() && !isComment(after.at(0)))
                return Refusal{number, QStringLiteral("“%1”后面还有“%2”（一行只写一个节名，注释要以“;”或“#”开始）")
                                           .arg(t.left(close + 1), after)};
            section = t.mid(1, close - 1).trimmed().toLower();
            if (section.isEmpty())
                return Refusal{number, QStringLiteral("节名是空的")};
            if (knownSettings().contains(section) && ini->sections.contains(section))
                return Refusal{number, QStringLiteral("[%1] 一节在第%2行已经有了").arg(section).arg(ini->sections.value(section))};
            ini->sections.insert(section, number);
            continue;
        }
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return Refusal{number, QStringLiteral("既不是“[节名]”，也不是“名称=值”")};
        const QString key = t.left(eq).trimmed().toLower();
        if (section.isEmpty())
            return Refusal{number, QStringLiteral("“%1”不在任何一节中（数据库的设置要写在“[database]”一行之后）").arg(key)};
        const auto known = knownSettings().constFind(section);
        if (known == knownSettings().constEnd())
            continue;  // a section of its own: left alone
        if (!known->contains(key))
            return Refusal{number, QStringLiteral("[%1] 一节中没有“%2”这一项（可写的有 %3）")
                                       .arg(section, key, known->join(QStringLiteral("、")))};
        const QString full = section + QLatin1Char('/') + key;
        if (ini->settings.contains(full))
            return Refusal{number, QStringLiteral("%1 在第%2行已经写过").arg(key).arg(ini->settings.value(full).line)};
        QString what;
        const std::optional<QString> value = iniValue(key, t.mid(eq + 1), &what);
        if (!value)
            return Refusal{number, what};
        ini->settings.insert(full, Setting{*value, number});
    }
    return std::nullopt;
}

// What the configuration is made of a file read whole: nothing, with the
// refusal, when a value is missing or not understood.
std::optional<Refusal> configure(const Ini &ini, DbConfig *c)
{
    const auto database = ini.sections.constFind(QStringLiteral("database"));
    if (database == ini.sections.constEnd())
        return Refusal{0, QStringLiteral("没有“[database]”一节，不知道使用哪一个数据库")};
    const auto setting = [&](const char *key) {
        return ini.settings.value(QStringLiteral("database/") + QLatin1String(key));
    };
    const Setting driver = setting("driver");
    if (driver.line == 0)
        return Refusal{*database, QStringLiteral("[database] 一节缺少 driver=（QSQLITE 或 QPSQL）")};
    c->driver = driver.value.trimmed().toUpper();
    if (c->driver != QLatin1String("QSQLITE") && c->driver != QLatin1String("QPSQL"))
        return Refusal{driver.line,
                       QStringLiteral("不认识的数据库驱动“%1”（只能是 QSQLITE 或 QPSQL）").arg(driver.value)};
    if (c->driver == QLatin1String("QPSQL")) {
        // What a server connection cannot do without.
        for (const auto &[key, what] : {std::pair{"host", "数据库服务器的地址"}, std::pair{"user", "登录服务器的用户名"}}) {
            const Setting s = setting(key);
            if (s.line == 0)
                return Refusal{*database, QStringLiteral("使用 QPSQL 时 [database] 一节须写明 %1=（%2）")
                                              .arg(QLatin1String(key), QString::fromUtf8(what))};
            if (s.value.trimmed().isEmpty())
                return Refusal{s.line, QStringLiteral("%1= 后面是空的（%2）").arg(QLatin1String(key), QString::fromUtf8(what))};
        }
    }
    const Setting port = setting("port");
    if (port.line != 0) {
        bool ok = false;
        const int number = port.value.trimmed().toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return Refusal{port.line, QStringLiteral("端口“%1”不是1到65535之间的整数").arg(port.value)};
        c->port = number;
    }
    const auto value = [&](const char *key, const QString &fallback) {
        const Setting s = setting(key);
        return s.line != 0 ? s.value : fallback;
    };
    c->path = value("path", c->path).trimmed();
    c->host = value("host", c->host).trimmed();
    c->user = value("user", c->user);
    c->password = value("password", c->password);
    c->prefix = value("prefix", c->prefix).trimmed();
    const QString support = ini.settings.value(QStringLiteral("support/contact")).value.trimmed();
    if (!support.isEmpty())
        c->support = support;
    if (c->path.isEmpty())
        c->path = QStringLiteral("data");
    return std::nullopt;
}

} // namespace

std::optional<DbConfig> DbConfig::fromFile(const QString &iniPath, QString *error)
{
    DbConfig c;
    const QFileInfo info(iniPath);
    // Only a file that is not there means the default (a link to nowhere is there).
    if (!info.exists() && !info.isSymLink())
        return c;
    const auto refuse = [&](const Refusal &r) -> std::optional<DbConfig> {
        if (error)
            *error = QStringLiteral("数据库设置文件“%1”%2%3。\n程序没有打开、也没有建立任何数据库：请改正这个文件后再启动"
                                    "（没有这个文件时，程序使用 data 文件夹中的 SQLite 数据库）。")
                         .arg(QDir::toNativeSeparators(info.absoluteFilePath()),
                              r.line > 0 ? QStringLiteral("第%1行：").arg(r.line) : QStringLiteral("："), r.what);
        return std::nullopt;
    };
    if (info.isDir())
        return refuse({0, QStringLiteral("是一个文件夹，不是文件")});
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return refuse({0, QStringLiteral("无法读取（%1）").arg(file.errorString())});
    const QByteArray bytes = file.read(kMostBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse({0, QStringLiteral("无法读取（%1）").arg(file.errorString())});
    Ini ini;
    std::optional<Refusal> refused = readIni(bytes.left(kMostBytes), bytes.size() > kMostBytes, &ini);
    if (!refused)
        refused = configure(ini, &c);
    if (refused)
        return refuse(*refused);
    return c;
}

DbConfig &db_config()
{
    static DbConfig config;
    return config;
}

bool is_valid_db_name(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z][A-Za-z0-9_]{0,31}\\z"));
    return re.match(name).hasMatch();
}
