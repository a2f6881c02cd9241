#include "app/startup.h"

#include "sql/backend.h"
#include "sql/connection.h"
#include "waits/off_thread.h"
#include "sql/sql.h"
#include "sql/dbconfig.h"
#include "process/private_files.h"
#include "db/databases.h"
#include "purchasing/purchar_linshi.h"
#include "sales/delivered.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QThread>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// A date or number field that the wheel turns only while it has the focus:
// a wheel that passes over it (scrolling down a panel) leaves its value as
// it is and goes on to what holds the field.
class WheelWhenFocused : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        event->ignore();  // (taken here, not accepted: the wheel goes on to the parent)
        return true;
    }
};

QObject *wheelWhenFocused()
{
    static WheelWhenFocused *filter = new WheelWhenFocused;  // for the whole run
    return filter;
}

// Fusion, plus these rules for every window: date fields show yyyy-MM-dd (and
// date-time fields yyyy-MM-dd hh:mm:ss) unless the window chose a format of
// its own; date and number fields change with the wheel only when they have
// the focus; a choice too long for its list's field ends in "…"; a scroll
// bar's handle is the darker part of the bar; a grid's lines and a panel's
// outline come out as Fusion paints them, but drawn in runs of pixels rather
// than pixel by pixel.
class TovanStyle : public QProxyStyle {
public:
    TovanStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // Fusion paints the handle lighter than its groove. Where the handle
        // is most of the bar (the order statistics' grid is a few columns
        // wider than the window), the dark rest of the groove at the right
        // end reads as the handle: the bar seems to run backwards, and
        // dragging that "handle" pages to the end. The handle is painted
        // darker than the groove, as desktop themes do.
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider)
            || bar->minimum == bar->maximum || !(bar->state & State_Enabled))
            return;
        const QRect handle = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        if (handle.isEmpty())
            return;
        const bool active = bar->activeSubControls & SC_ScrollBarSlider;
        const int darker = active && (bar->state & State_Sunken) ? 160 : active && (bar->state & State_MouseOver) ? 145 : 130;
        const QColor base = bar->palette.color(QPalette::Button);
        painter->save();
        painter->setPen(base.darker(darker + 40));
        painter->setBrush(base.darker(darker));
        painter->drawRect(handle.adjusted(1, 1, -2, -2));
        painter->restore();
    }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // A choice list's text that is wider than its field (a long company
        // name in a narrow 送货抬头 list) ends in "…" rather than being cut
        // off in the middle of a character.
        const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (element != CE_ComboBoxLabel || !box || box->editable || box->currentText.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The room the label has, as the style lays it out: the edit field,
        // less the icon and a pixel each side.
        int room = proxy()->subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget).width() - 2;
        if (!box->currentIcon.isNull())
            room -= box->iconSize.width() + 4;
        QStyleOptionComboBox elided(*box);
        elided.currentText = box->fontMetrics.elidedText(box->currentText, Qt::ElideRight, qMax(0, room));
        QProxyStyle::drawControl(element, &elided, painter, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // The one-pixel outline of a styled panel (the frames of the forms'
        // groups, of every grid and list) in Fusion's colour, filled as four
        // bars: Fusion strokes it, which the raster engine does pixel by
        // pixel in an opaque colour (a third of a window's first paint went
        // to its frames). Where the stroke may cover other pixels than the
        // bars (a scaled or antialiased painter, a high-DPI device), with a
        // textured window colour, and for a combo box's popup, Fusion paints
        // it itself.
        if (element == PE_Frame && option && painter && !(widget && widget->inherits("QComboBoxPrivateContainer"))
            && option->palette.window().style() != Qt::TexturePattern
            && painter->transform().type() <= QTransform::TxTranslate && painter->device()
            && painter->device()->devicePixelRatioF() == 1.0
            && !painter->testRenderHint(QPainter::Antialiasing) && option->rect.width() > 1
            && option->rect.height() > 1) {
            const QColor outline = option->palette.window().color().darker(140).lighter(108);
            const QRect r = option->rect;
            painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), outline);
            painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), outline);
            painter->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), outline);
            painter->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), outline);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        const int value = QProxyStyle::styleHint(hint, option, widget, returnData);
        if (hint != SH_Table_GridLineColor)
            return value;
        // The grids' lines in Fusion's colour with the least bit of
        // transparency: the raster engine draws an opaque one-pixel line
        // pixel by pixel and a translucent one in runs (the lines of a
        // 1400-pixel-wide grid took 4 ms of its every paint, as long as all
        // its texts; now a tenth of a millisecond). The pixels painted are
        // the same (compared one by one on a grid with alternate rows and a
        // selected row).
        QColor color = QColor::fromRgba(static_cast<QRgb>(value));
        if (color.alpha() == 255)
            color.setAlpha(254);
        return static_cast<int>(color.rgba());
    }
    void polish(QWidget *w) override
    {
        QProxyStyle::polish(w);
        if (auto *field = qobject_cast<QAbstractSpinBox *>(w)) {
            // Nor does the wheel give it the focus on its way.
            if (field->focusPolicy() == Qt::WheelFocus)
                field->setFocusPolicy(Qt::StrongFocus);
            field->installEventFilter(wheelWhenFocused());
        }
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
    void unpolish(QWidget *w) override
    {
        if (qobject_cast<QAbstractSpinBox *>(w))
            w->removeEventFilter(wheelWhenFocused());
        QProxyStyle::unpolish(w);
    }
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
};

// The two pieces of work of a start that need no window: each runs on a
// thread of its own while the main thread prepares the style and the login.
struct StartWork {
    std::thread fonts;
    std::thread registry;
    bool registryOk = true;
    QString registryError;
    void waitForFonts()
    {
        if (fonts.joinable())
            fonts.join();
    }
    void waitForRegistry()
    {
        if (registry.joinable())
            registry.join();
    }
    ~StartWork()
    {
        waitForFonts();
        waitForRegistry();
    }
};

StartWork &startWork()
{
    static StartWork work;
    return work;
}

// What the start has to say beside its outcome (see start_notice).
QString &startNotice()
{
    static QString notice;
    return notice;
}

bool openRegistry(QString *error)
{
    const QString ini = QStringLiteral("database.ini");
    startNotice().clear();
    // It holds the server's password: readable by its owner only, as
    // system.ini and the data are (also a file an editor made readable by all).
    QString why;
    if (QFileInfo::exists(ini) && !restrict_to_owner(ini, &why))
        startNotice() = QStringLiteral("无法把数据库设置文件“%1”设为只有它的所有者可以读写（%2）：文件中的数据库密码"
                                       "可能被这台电脑的其他用户读到。请让文件的所有者或管理员执行 chmod 600 database.ini。")
                            .arg(QDir::toNativeSeparators(QFileInfo(ini).absoluteFilePath()), why);
    // A file that is there but is not understood stops the start before any
    // database is opened or made.
    const std::optional<DbConfig> config = DbConfig::fromFile(ini, error);
    if (!config)
        return false;
    db_config() = *config;
    // Files where they must not be used (a network share) are not touched.
    if (const QString fault = Backend::configured().placeFault(db_config()); !fault.isEmpty()) {
        if (error)
            *error = fault;
        return false;
    }
    // Said before any window is open: nothing is kept in one.
    if (databases::open_registry(error))
        return true;
    if (error)
        *error = sql::without_kept(*error);
    return false;
}

} // namespace

static void init_resources()
{
    Q_INIT_RESOURCE(resources);
}

// A write past a file-size limit (ulimit -f, as a shared terminal server may
// set it) fails with EFBIG as one on a full disk fails with ENOSPC, and is said
// so; the signal the system sends with it would end the program at once.
static void keepWritesPastTheLimitFromEndingTheProgram()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void init_application(QApplication &app, const std::function<void()> &beforeFonts)
{
    // No wait for the font list here: the first use of a font waits for it
    // (Qt's font database holds its lock while listing), so all that comes
    // before that use overlaps the listing.
    keepWritesPastTheLimitFromEndingTheProgram();
    init_resources();
    // The temporary purchase order imports the day's deliveries through
    // sales' queries, handed over here (purchasing does not include sales).
    set_delivery_reads({&delivered_goods, &delivered_categories});
    // Chinese everywhere, the standard dialogs of Qt included.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QTranslator qtbase;
    if (qtbase.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtbase);
    app.setStyle(new TovanStyle);
    if (beforeFonts)
        beforeFonts();
    // The families the windows and print forms name, mapped to Chinese fonts
    // in order of preference; font matching takes the first one installed.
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

void begin_start()
{
    // (Before anything is written: the registry may be made at once.)
    keepWritesPastTheLimitFromEndingTheProgram();
    StartWork &work = startWork();
    work.waitForFonts();
    work.waitForRegistry();
    work.registryOk = true;
    work.registryError.clear();
    // Listing the installed fonts is the slowest part of a start; Qt's font
    // database holds its lock meanwhile, so a first use of a font on the main
    // thread waits for the list.
    if (QFontDatabase::supportsThreadedFontRendering())
        work.fonts = std::thread([] { QFontDatabase fonts; });
    QThread *main = QThread::currentThread();
    work.registry = std::thread([&work, main] {
        work.registryOk = openRegistry(&work.registryError);
        // The registry connection is the login's: its statements made here
        // are released here, and the connection goes to the main thread.
        const QString name = QStringLiteral("sqldb");
        sql::forget_statements(name);
        if (QSqlDatabase::contains(name))
            QSqlDatabase::database(name, false).driver()->moveToThread(main);
    });
}

bool wait_for_registry(QString *error)
{
    StartWork &work = startWork();
    // The start is over: neither worker outlives it (the font list needs the application).
    work.waitForFonts();
    work.waitForRegistry();
    if (!work.registryOk && error)
        *error = work.registryError;
    return work.registryOk;
}

bool init_databases(QString *error)
{
    return openRegistry(error);
}

QString start_notice()
{
    return startNotice();
}

void end_program(int status)
{
    std::fflush(nullptr);
    if (sql::OffThread::living() > 0)
        std::_Exit(status);
    std::exit(status);
}
