#include "core/dbconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QHash>

QString DbConfig::sqliteFile(const QString &name) const
{
    return QDir(path).absoluteFilePath(name + QStringLiteral(".db"));
}

namespace {

// One value as typed after "=": up to a ";" or "#" that starts a comment,
// blanks around it dropped; or, when it starts with a double quote, up to
// the closing quote, with a quote inside written twice. Nothing else is
// special: commas, backslashes and "@" stay as they are.
QString iniValue(const QString &text)
{
    const QString v = text.trimmed();
    if (v.startsWith(QLatin1Char('"'))) {
        QString out;
        for (int i = 1; i < v.size(); ++i) {
            if (v.at(i) == QLatin1Char('"')) {
                if (i + 1 < v.size() && v.at(i + 1) == QLatin1Char('"')) {
                    out += QLatin1Char('"');
                    ++i;
                    continue;
                }
                break;
            }
            out += v.at(i);
        }
        return out;
    }
    int end = v.size();
    for (int i = 0; i < v.size(); ++i)
        if (v.at(i) == QLatin1Char(';') || v.at(i) == QLatin1Char('#')) {
            end = i;
            break;
        }
    return v.left(end).trimmed();
}

// "section/key" (lower case) -> value of an ini file in UTF-8: [section]
// lines, key=value lines, and lines starting with ";" or "#" as comments.
QHash<QString, QString> readIni(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString section;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        values.insert(section + QLatin1Char('/') + line.left(eq).trimmed().toLower(), iniValue(line.mid(eq + 1)));
    }
    return values;
}

} // namespace

DbConfig DbConfig::fromFile(const QString &iniPath)
{
    DbConfig c;
    if (!QFileInfo::exists(iniPath))
        return c;
    const QHash<QString, QString> ini = readIni(iniPath);
    auto value = [&](const char *key, const QString &fallback) {
        return ini.value(QLatin1String(key), fallback);
    };
    c.driver = value("database/driver", c.driver).trimmed().toUpper();
    if (c.driver != QLatin1String("QPSQL"))
        c.driver = QStringLiteral("QSQLITE");
    c.path = value("database/path", c.path).trimmed();
    c.host = value("database/host", c.host).trimmed();
    bool portOk = false;
    const int port = value("database/port", QString()).toInt(&portOk);
    if (portOk)
        c.port = port;
    c.user = value("database/user", c.user);
    c.password = value("database/password", c.password);
    c.prefix = value("database/prefix", c.prefix).trimmed();
    const QString support = value("support/contact", QString()).trimmed();
    if (!support.isEmpty())
        c.support = support;
    if (c.path.isEmpty())
        c.path = QStringLiteral("data");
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
