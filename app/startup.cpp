#include "app/startup.h"

#include "core/connection.h"
#include "core/dbconfig.h"
#include "db/databases.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>

namespace {

// Fusion, plus one rule for every window: date fields show yyyy-MM-dd (and
// date-time fields yyyy-MM-dd hh:mm:ss) unless the window chose a format of its own.
class TovanStyle : public QProxyStyle {
public:
    TovanStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void polish(QWidget *w) override
    {
        QProxyStyle::polish(w);
        auto *edit = qobject_cast<QDateTimeEdit *>(w);
        if (!edit)
            return;
        const QLocale locale = edit->locale();
        const bool withTime = edit->displayedSections() & QDateTimeEdit::TimeSections_Mask;
        const QString standard = withTime ? locale.dateTimeFormat(QLocale::ShortFormat)
                                          : locale.dateFormat(QLocale::ShortFormat);
        if (edit->displayFormat() == standard)
            edit->setDisplayFormat(withTime ? QStringLiteral("yyyy-MM-dd hh:mm:ss") : QStringLiteral("yyyy-MM-dd"));
    }
    using QProxyStyle::polish;
};

} // namespace

static void init_resources()
{
    Q_INIT_RESOURCE(resources);
}


void init_application(QApplication &app)
{
    init_resources();
    // Chinese everywhere, the standard dialogs of Qt included.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QTranslator qtbase;
    if (qtbase.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtbase);
    app.setStyle(new TovanStyle);
    // The families the windows and print forms name, mapped to Chinese fonts
    // in order of preference; font matching takes the first one installed
    // (listing every installed family would cost more than the rest of the start).
    const QStringList sans{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                           QStringLiteral("Droid Sans Fallback")};
    // 宋体 is the print forms' font: a TrueType Ming face keeps every character
    // in a PDF's text layer (the CFF-based Noto faces lose the digits there).
    const QStringList song{QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei"),
                           QStringLiteral("Droid Sans Fallback"), QStringLiteral("Noto Serif CJK SC")};
    for (const QString &family : {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Aharoni")})
        QFont::insertSubstitutions(family, sans);
    for (const QString &family : {QStringLiteral("宋体"), QStringLiteral("SimSun")})
        QFont::insertSubstitutions(family, song);
    QFont::insertSubstitutions(sans.first(), sans.mid(1));
    QFont f = app.font();
    f.setFamily(sans.first());
    app.setFont(f);
}

static bool configRead = false;

void load_database_config()
{
    db_config() = DbConfig::fromFile(QStringLiteral("database.ini"));
    configRead = true;
    start_driver_load(db_config().driver);
}

bool init_databases(QString *error)
{
    if (!configRead)
        db_config() = DbConfig::fromFile(QStringLiteral("database.ini"));
    configRead = false;
    wait_for_driver_load();
    return databases::open_registry(error);
}
