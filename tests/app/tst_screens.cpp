// Screens of every size: on a 1366 x 768 office laptop and a 1024 x 768
// screen every field of every window can be reached (side panels scroll when
// the window is short), and the registration window opens over the login.
//
// With TOVAN_SCREENSHOTS set to a folder, every window checked is also saved
// there as <window>-<width>x<height>.png, to be looked at.
#include "fixtures.h"
#include "ledger_fixtures.h"
#include "testenv.h"

#include "admin/add_db.h"
#include "common/grid.h"
#include "admin/baseset.h"
#include "admin/company.h"
#include "admin/fm1.h"
#include "admin/mohu.h"
#include "admin/power_edit.h"
#include "admin/pwd_update.h"
#include "admin/rizhi.h"
#include "admin/user_edit.h"
#include "app/login.h"
#include "app/vemo.h"
#include "ledger/commision.h"
#include "ledger/invoice.h"
#include "ledger/payment.h"
#include "ledger/payment_info.h"
#include "ledger/receivable.h"
#include "ledger/receivable_info.h"
#include "masterdata/category.h"
#include "masterdata/customer.h"
#include "masterdata/customer_price.h"
#include "masterdata/employee.h"
#include "masterdata/goods.h"
#include "masterdata/purchar_price.h"
#include "masterdata/supplier.h"
#include "purchasing/erp.h"
#include "purchasing/inventory.h"
#include "purchasing/profit.h"
#include "purchasing/purchar.h"
#include "purchasing/purchar_info.h"
#include "purchasing/purchar_ispay.h"
#include "purchasing/purchar_linshi.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "sales/sell_linshi.h"
#include "sales/sell_teshu.h"
#include "sales/sell_title.h"
#include "sales/sell_total.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTabBar>
#include <QTextEdit>
#include <functional>
#include <memory>

namespace {

using Factory = std::function<QWidget *()>;

struct WindowCase {
    const char *name;
    bool maximised;  // shown maximised (else at its own size)
    Factory make;
};

template <class W>
Factory make()
{
    return [] { return new W(nullptr); };
}

QVector<WindowCase> windows()
{
    return {
        {"vemo", true, make<vemo>()},
        {"login", false, make<login>()},
        {"add_db", false, make<add_db>()},
        {"user_edit", false, make<user_edit>()},
        {"pwd_update", false, make<pwd_update>()},
        {"baseset", false, make<baseset>()},
        {"company", true, make<company>()},
        {"rizhi", true, make<rizhi>()},
        {"customer", true, make<customer>()},
        {"supplier", true, make<supplier>()},
        {"goods", true, make<goods>()},
        {"customer_price", true, make<customer_price>()},
        {"purchar_price", true, make<purchar_price>()},
        {"category_customer", false, make<category_customer>()},
        {"category_supplier", false, make<category_supplier>()},
        {"category_cash", false, make<category_cash>()},
        {"employee", false, make<employee>()},
        {"power_edit", true, make<power_edit>()},
        {"sell", true, make<sell>()},
        {"sell_ispay", true, make<sell_ispay>()},
        {"sell_linshi", true, make<sell_linshi>()},
        {"sell_teshu", true, make<sell_teshu>()},
        {"sell_title", true, make<sell_title>()},
        {"sell_total", true, make<sell_total>()},
        {"purchar", true, make<purchar>()},
        {"purchar_linshi", true, make<purchar_linshi>()},
        {"purchar_ispay", true, make<purchar_ispay>()},
        {"inventory", true, make<inventory>()},
        {"erp", true, make<erp>()},
        {"profit", true, make<profit>()},
        {"purchar_info", true, make<purchar_info>()},
        {"receivable", true, [] { return new receivable(nullptr, QStringLiteral("货款")); }},
        {"payment", true, [] { return new payment(nullptr, QStringLiteral("货款")); }},
        {"invoice", true, make<invoice>()},
        {"receivable_info", true, make<receivable_info>()},
        {"payment_info", true, make<payment_info>()},
        {"commision", true, make<commision>()},
        {"fm1", false, make<fm1>()},
        {"mohu", false, make<mohu>()},
    };
}

// Client area of a maximised window on a screen of this size: the screen less
// a task bar and the window's title bar.
const int kDesktopChrome = 70;

// A field the user works with (not a part of another control: the line edit
// inside a combo box, a view's scroll bars, a calendar's buttons).
bool isField(QWidget *w, QWidget *window)
{
    if (!(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
          || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
          || qobject_cast<QAbstractItemView *>(w)))
        return false;
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QAbstractItemView *>(p)
            || qobject_cast<QCalendarWidget *>(p) || qobject_cast<QTabBar *>(p) || qobject_cast<QMenu *>(p)
            || qobject_cast<QScrollBar *>(p))
            return false;
    }
    return w->isVisibleTo(window);
}

// The scroll area whose viewport `w` is, or null.
QAbstractScrollArea *scrollAreaOf(QWidget *viewport)
{
    auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport ? area : nullptr;
}

// True when the whole of `w` can be brought into view inside `window`:
// clipped by no ancestor, except by a scroll area that can scroll it in.
bool reachable(QWidget *w, QWidget *window)
{
    QRect r(QPoint(0, 0), w->size());
    for (QWidget *cur = w; cur != window; cur = cur->parentWidget()) {
        QWidget *parent = cur->parentWidget();
        if (!parent)
            return false;
        r.translate(cur->pos());
        if (QAbstractScrollArea *area = scrollAreaOf(parent)) {
            // The content scrolls: any part of it fits into the viewport when
            // it is not larger than the viewport and the bar is not switched off.
            const QRect view = parent->rect();
            if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && r.height() <= view.height()) {
                if (r.top() < 0)
                    r.moveTop(0);
                if (r.bottom() > view.bottom())
                    r.moveBottom(view.bottom());
            }
            if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && r.width() <= view.width()) {
                if (r.left() < 0)
                    r.moveLeft(0);
                if (r.right() > view.right())
                    r.moveRight(view.right());
            }
        }
        r &= parent->rect();
        if (r.isEmpty())
            return false;
    }
    return r.size() == w->size();
}

QString describe(QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text();
    return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

void saveScreenshot(QWidget *w, const QString &name, const QSize &screen)
{
    const QString dir = qEnvironmentVariable("TOVAN_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString path =
        QDir(dir).filePath(QStringLiteral("%1-%2x%3.png").arg(name).arg(screen.width()).arg(screen.height()));
    QVERIFY2(w->grab().save(path), qPrintable(path));
}

} // namespace

class tst_screens : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;

private slots:
    // One company for every case: looking at windows changes nothing in it.
    void initTestCase()
    {
        // The login and the registration windows are among them: with the registry.
        session = std::make_unique<fixtures::Session>(QDate(), testenv::Environment::Databases::RegistryOnly);
        QVERIFY2(session->ok(), qPrintable(session->error()));
        // A few rows, so the grids look as they do at work.
        fixtures::add_customer(1, QStringLiteral("东方超市"), QStringLiteral("华东"));
        fixtures::add_customer(2, QStringLiteral("西城食堂"), QStringLiteral("华东"));
        fixtures::add_supplier(1, QStringLiteral("粮油公司"), QStringLiteral("粮油"));
        fixtures::add_goods(1, QStringLiteral("大米"), QStringLiteral("袋"), 50, 40, QStringLiteral("食品"));
        fixtures::add_goods(2, QStringLiteral("面粉"), QStringLiteral("袋"), 30, 25, QStringLiteral("食品"));
        fixtures::add_sell_line("", QStringLiteral("2026-03-05"), 1, 1, 1, 50);
        fixtures::add_quote(QStringLiteral("customer_price"), 1, 1, 52);
        fixtures::add_kinds();
    }
    void cleanupTestCase() { session.reset(); }

    void everyFieldIsReachable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("screen");
        const QVector<WindowCase> all = windows();
        for (const QSize screen : {QSize(1366, 768), QSize(1024, 768)})
            for (int i = 0; i < all.size(); ++i)
                QTest::addRow("%s %dx%d", all.at(i).name, screen.width(), screen.height()) << i << screen;
    }
    void everyFieldIsReachable()
    {
        QFETCH(int, index);
        QFETCH(QSize, screen);
        const WindowCase c = windows().at(index);
        std::unique_ptr<QWidget> w(c.make());
        const QSize area(screen.width(), screen.height() - kDesktopChrome);
        if (c.maximised) {
            w->resize(area);
            w->show();
        } else {
            w->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        saveScreenshot(w.get(), QLatin1String(c.name), screen);
        // The window fits on the screen.
        QVERIFY2(w->width() <= area.width() && w->height() <= area.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(w->width()).arg(w->height())));
        QStringList hidden;
        for (QWidget *child : w->findChildren<QWidget *>())
            if (isField(child, w.get()) && !reachable(child, w.get()))
                hidden << describe(child);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));
    }

    // Tick-box and narrow columns are as wide as the window sets them, not
    // as wide as the header's font would make them.
    void narrowColumnsKeepTheirWidths_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("width");
        QTest::newRow("goods 选择") << "goods" << "tableWidget" << 7 << 30;
        QTest::newRow("goods 单位") << "goods" << "tableWidget" << 2 << 50;
        QTest::newRow("customer 选择") << "customer" << "tableWidget" << 5 << 30;
        QTest::newRow("supplier 选择") << "supplier" << "tableWidget" << 5 << 30;
        QTest::newRow("customer_price 选择") << "customer_price" << "tableWidget" << 8 << 50;
        QTest::newRow("user_edit 选择") << "user_edit" << "tableWidget" << 0 << 30;
        QTest::newRow("category_customer 选择") << "category_customer" << "tableWidget" << 0 << 30;
        QTest::newRow("employee 选择") << "employee" << "tableWidget" << 0 << 30;
        QTest::newRow("sell notes 选择") << "sell" << "tableWidget_2" << 6 << 50;
        QTest::newRow("sell lines 选择") << "sell" << "tableWidget" << 8 << 50;
        QTest::newRow("sell lines 单位") << "sell" << "tableWidget" << 2 << 50;
    }
    void narrowColumnsKeepTheirWidths()
    {
        QFETCH(QString, window);
        QFETCH(QString, grid);
        QFETCH(int, column);
        QFETCH(int, width);
        for (const WindowCase &c : windows()) {
            if (window != QLatin1String(c.name))
                continue;
            std::unique_ptr<QWidget> w(c.make());
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            auto *view = w->findChild<QTableView *>(grid);
            QVERIFY(view);
            QCOMPARE(view->horizontalHeader()->sectionSize(column), width);
            QCOMPARE(view->columnWidth(column), width);
            return;
        }
        QFAIL("no such window");
    }

    // Whatever the font: a large one makes the header's own minimum wider
    // than 50; the widths given still hold, on a table widget and a view.
    void narrowColumnsWhateverTheFont()
    {
        QTableWidget t;
        QFont big = t.font();
        big.setPixelSize(40);
        t.setFont(big);
        t.horizontalHeader()->setFont(big);
        QVERIFY(t.horizontalHeader()->minimumSectionSize() > 50);
        grid::set_columns(&t, {QStringLiteral("选择"), QStringLiteral("单位"), QStringLiteral("名称")}, {30, 50, 200});
        QCOMPARE(t.columnWidth(0), 30);
        QCOMPARE(t.columnWidth(1), 50);
        QCOMPARE(t.columnWidth(2), 200);

        QStandardItemModel model(2, 2);
        QTableView view;
        view.setFont(big);
        view.horizontalHeader()->setFont(big);
        view.setModel(&model);
        grid::allow_narrow_columns(&view);
        view.setColumnWidth(0, 30);
        QCOMPARE(view.columnWidth(0), 30);
    }

    // 注册账套 in the login dialog opens the registration window over the
    // dialog, wherever the dialog stands, never off the screen.
    void registrationOpensOverTheLogin_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("middle") << QPoint(200, 150);
        QTest::newRow("top left") << QPoint(0, 0);
        QTest::newRow("bottom right") << QPoint(600, 500);
    }
    void registrationOpensOverTheLogin()
    {
        QFETCH(QPoint, at);
        login dialog;
        dialog.move(at);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("registerButton"));
        QVERIFY(button);
        button->click();
        auto *registration = dialog.findChild<add_db *>();
        QVERIFY(registration);
        QVERIFY(QTest::qWaitForWindowExposed(registration));
        const QRect screen = dialog.screen()->availableGeometry();
        const QRect placed = registration->frameGeometry();
        QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(placed.x()).arg(placed.y())
                                                         .arg(placed.width()).arg(placed.height())));
        // Centred over the dialog, unless the screen's edge is in the way.
        const QRect over = dialog.frameGeometry();
        const QRect wanted(over.center() - QPoint(placed.width() / 2, placed.height() / 2), placed.size());
        if (screen.contains(wanted))
            QVERIFY((placed.center() - over.center()).manhattanLength() <= 2);
        else
            QVERIFY(placed.intersects(over));
        QVERIFY(placed.topLeft() != QPoint(0, 0) || at == QPoint(0, 0));
        registration->close();
    }

    // Shorter than any maximised window: the side panels of the delivery-note,
    // write-off and ledger windows still reach every field, by scrolling.
    void shortWindowScrollsItsPanel_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("height");
        for (const char *name : {"sell", "sell_ispay", "sell_linshi", "sell_teshu", "purchar", "purchar_linshi", "receivable", "payment"})
            for (int height : {1000, 660, 600, 480, 300})
                QTest::addRow("%s %d", name, height) << QString::fromLatin1(name) << height;
    }
    void shortWindowScrollsItsPanel()
    {
        QFETCH(QString, window);
        QFETCH(int, height);
        std::unique_ptr<QWidget> w;
        for (const WindowCase &c : windows())
            if (window == QLatin1String(c.name))
                w.reset(c.make());
        QVERIFY(w);
        w->resize(1024, height);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        saveScreenshot(w.get(), window + QStringLiteral("-short"), QSize(1024, height));
        QCOMPARE(w->height(), height);
        QStringList hidden;
        for (QWidget *child : w->findChildren<QWidget *>())
            if (isField(child, w.get()) && !reachable(child, w.get()))
                hidden << describe(child);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));
        // The panel scrolls exactly when it is shorter than its content.
        auto *area = w->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        QVERIFY(area);
        QCOMPARE(area->verticalScrollBar()->isVisible(), area->widget()->minimumSizeHint().height() > area->viewport()->height());
    }
};

TOVAN_TEST_MAIN(tst_screens)
#include "tst_screens.moc"
