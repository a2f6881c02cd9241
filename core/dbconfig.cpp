#include "core/dbconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>

QString DbConfig::sqliteFile(const QString &name) const
{
    return QDir(path).absoluteFilePath(name + QStringLiteral(".db"));
}

DbConfig DbConfig::fromFile(const QString &iniPath)
{
    DbConfig c;
    if (!QFileInfo::exists(iniPath))
        return c;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec(QTextCodec::codecForName("UTF-8"));
    ini.beginGroup(QStringLiteral("database"));
    c.driver = ini.value(QStringLiteral("driver"), c.driver).toString().trimmed().toUpper();
    if (c.driver != QLatin1String("QPSQL"))
        c.driver = QStringLiteral("QSQLITE");
    c.path = ini.value(QStringLiteral("path"), c.path).toString().trimmed();
    c.host = ini.value(QStringLiteral("host"), c.host).toString().trimmed();
    c.port = ini.value(QStringLiteral("port"), c.port).toInt();
    c.user = ini.value(QStringLiteral("user"), c.user).toString();
    c.password = ini.value(QStringLiteral("password"), c.password).toString();
    c.prefix = ini.value(QStringLiteral("prefix"), c.prefix).toString().trimmed();
    ini.endGroup();
    const QString support = ini.value(QStringLiteral("support/contact")).toString().trimmed();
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
