#include "app/startup.h"

#include "core/dbconfig.h"
#include "db/databases.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>

static void init_resources()
{
    Q_INIT_RESOURCE(resources);
}

static QString installed(const QStringList &families)
{
    const QStringList have = QFontDatabase().families();
    for (const QString &f : families)
        if (have.contains(f, Qt::CaseInsensitive))
            return f;
    return QString();
}

void init_application(QApplication &app)
{
    init_resources();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString sans = installed({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                    QStringLiteral("Droid Sans Fallback")});
    const QString serif = installed({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
    if (!sans.isEmpty()) {
        QFont::insertSubstitution(QStringLiteral("微软雅黑"), sans);
        QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), sans);
        QFont::insertSubstitution(QStringLiteral("Aharoni"), sans);
        QFont f = app.font();
        f.setFamily(sans);
        app.setFont(f);
    }
    const QString song = serif.isEmpty() ? sans : serif;
    if (!song.isEmpty()) {
        QFont::insertSubstitution(QStringLiteral("宋体"), song);
        QFont::insertSubstitution(QStringLiteral("SimSun"), song);
    }
}

bool init_databases(QString *error)
{
    db_config() = DbConfig::fromFile(QStringLiteral("database.ini"));
    return databases::ensure_system_databases(error);
}
