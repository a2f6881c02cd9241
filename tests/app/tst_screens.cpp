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
#include "grids/grid.h"
#include "admin/baseset.h"
#include "admin/company.h"
#include "admin/fm1.h"
#include "admin/mohu.h"
#include "admin/power_edit.h"
#include "admin/pwd_update.h"
#include "admin/rizhi.h"
#include "admin/user_edit.h"
#include "app/login.h"
#include "app/dispatch.h"
#include "app/vemo.h"
#include "app/placement.h"
#include "process/clock.h"
#include "documents/document_window.h"
#include "documents/writeoff_window.h"
#include "print/printer.h"
#include "print/report_pages.h"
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
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>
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

// The frame a window system puts around a window: a title bar and thin borders.
const QMargins kFrame(4, 30, 4, 4);

// The available area of a screen of this size: the screen less a task bar.
QRect availableArea(const QSize &screen)
{
    return QRect(QPoint(0, 0), QSize(screen.width(), screen.height() - 40));
}

// A new window of the list, by its name (null for none).
std::unique_ptr<QWidget> makeWindow(const QString &name)
{
    for (const WindowCase &c : windows())
        if (name == QLatin1String(c.name))
            return std::unique_ptr<QWidget>(c.make());
    return nullptr;
}

// Client area of a maximised window on a screen of this size: the available
// area less the window's title bar.
QSize maximisedSize(const QSize &screen)
{
    return QSize(screen.width(), availableArea(screen).height() - kFrame.top());
}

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

// The texts of a view's column headers.
QString headerText(const QAbstractItemView *view, int column)
{
    return view->model() ? view->model()->headerData(column, Qt::Horizontal).toString() : QString();
}

QString describe(QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text();
    return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

// The fields of `window` that cannot be brought into view, and the tick
// columns (选择) of its grids that are not wholly in sight.
QStringList outOfReach(QWidget *window)
{
    QStringList hidden;
    for (QWidget *child : window->findChildren<QWidget *>())
        if (isField(child, window) && !reachable(child, window))
            hidden << describe(child);
    for (QTableView *view : window->findChildren<QTableView *>()) {
        if (!isField(view, window) || !view->model())
            continue;
        const QHeaderView *header = view->horizontalHeader();
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            if (header->isSectionHidden(c) || headerText(view, c) != QStringLiteral("选择"))
                continue;
            const int left = view->columnViewportPosition(c);
            if (left < 0 || left + view->columnWidth(c) > view->viewport()->width())
                hidden << QStringLiteral("%1 column %2 at %3 of %4").arg(describe(view)).arg(c).arg(left)
                              .arg(view->viewport()->width());
        }
    }
    return hidden;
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
        // Today's tenth note of a customer and order of a supplier, and a
        // stock gain, whose lines' serial numbers are as long as a million
        // lines make them.
        const QString today = clock_seam::today().toString(Qt::ISODate);
        const QString day = clock_seam::today().toString(QStringLiteral("yyyyMMdd"));
        for (const auto &line : {qMakePair(QStringLiteral("sell"), fixtures::add_sell_line(
                                     QStringLiteral("shd%1-2-10").arg(day), today, 2, 1, 1, 50)),
                                 qMakePair(QStringLiteral("purchar"), fixtures::add_purchar_line(
                                     QStringLiteral("cgd%1-1-10").arg(day), today, 1, 1, 1, 40)),
                                 qMakePair(QStringLiteral("inventory"), fixtures::add_inventory_line(today, 1, 2))})
            fixtures::exec(QStringLiteral("update %1 set id=id+1000000 where id=?").arg(line.first), {line.second});
    }
    void cleanupTestCase() { session.reset(); }
    void cleanup() { set_fixed_available_area(QRect()); }

    // A window opens at a size that fits the screen's available area with its
    // frame, whatever size it was designed with, before any window manager
    // maximises it (or where none does); there and maximised, every field
    // can be reached and every tick column is in sight.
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
        const QRect area = availableArea(screen);
        set_fixed_available_area(area);
        std::unique_ptr<QWidget> w(c.make());
        fit_to_screen(w.get(), c.maximised);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        saveScreenshot(w.get(), QLatin1String(c.name) + QStringLiteral("-first"), screen);
        const QRect first(w->pos(), w->size().grownBy(kFrame));
        QVERIFY2(area.contains(first), qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                                      .arg(first.x()).arg(first.y())
                                                      .arg(first.width()).arg(first.height())));
        QVERIFY2(outOfReach(w.get()).isEmpty(), qPrintable(outOfReach(w.get()).join(QStringLiteral("; "))));
        if (!c.maximised)
            return;
        w->resize(maximisedSize(screen));
        QCoreApplication::processEvents();
        saveScreenshot(w.get(), QLatin1String(c.name), screen);
        QVERIFY2(outOfReach(w.get()).isEmpty(), qPrintable(outOfReach(w.get()).join(QStringLiteral("; "))));
    }

    // Every window of the menus opens through the dispatcher at a size that
    // fits the screen with its frame (the offscreen platform maximises to its
    // own screen: the size before that is the one a desktop without a
    // maximising window manager shows).
    void dispatchedWindowsFitTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("screen");
        for (const QSize screen : {QSize(1366, 768), QSize(1024, 768)})
            for (const DispatchEntry &e : menu_entries())
                if (e.factory)
                    QTest::addRow("%s %dx%d", qPrintable(e.text), screen.width(), screen.height()) << e.text << screen;
    }
    void dispatchedWindowsFitTheScreen()
    {
        QFETCH(QString, text);
        QFETCH(QSize, screen);
        const QRect area = availableArea(screen);
        set_fixed_available_area(area);
        vemo main;
        const DispatchEntry *entry = find_entry(menu_entries(), text);
        QVERIFY(entry);
        QWidget *w = open_entry(*entry, &main);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const bool maximised = entry->mode == ShowMode::Maximised;
        QCOMPARE(w->isMaximized(), maximised);
        const QRect first = maximised ? w->normalGeometry() : QRect(w->pos(), w->size());
        const QRect framed(first.topLeft(), first.size().grownBy(kFrame));
        QVERIFY2(area.contains(framed), qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                                       .arg(framed.x()).arg(framed.y())
                                                       .arg(framed.width()).arg(framed.height())));
        // A window asked to be maximised fills the area even where it is not.
        if (maximised)
            QCOMPARE(framed.size(), area.size());
    }

    // Maximised on a 1366 x 768 screen, the side panels of the note and
    // order windows show every field without scrolling (the urgent notes'
    // has a fourth box and scrolls).
    void sidePanelNeedsNoScrolling_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"sell", "sell_linshi", "purchar", "purchar_linshi"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void sidePanelNeedsNoScrolling()
    {
        QFETCH(QString, window);
        std::unique_ptr<QWidget> w = makeWindow(window);
        QVERIFY(w);
        w->resize(maximisedSize(QSize(1366, 768)));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        auto *area = w->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        QVERIFY(area);
        QVERIFY(!area->verticalScrollBar()->isVisible());
        for (QWidget *field : area->widget()->findChildren<QWidget *>())
            if (isField(field, w.get()))
                QVERIFY2(area->viewport()->rect().contains(QRect(field->mapTo(area->viewport(), QPoint()), field->size())),
                         qPrintable(describe(field)));
    }

    // While a grid is too narrow for its columns, its names and numbers give
    // up width and the tick column at its end stays in sight; they grow back
    // as it widens, never below their narrowest; a column the user resized
    // keeps the user's width.
    void tickColumnStaysInSight()
    {
        QTableWidget t;
        grid::set_columns(&t, {QStringLiteral("单号"), QStringLiteral("客户"), QStringLiteral("金额"), QStringLiteral("选择")},
                          {150, 200, 80, 50});
        grid::keep_columns_in_view(&t, {{0, 110}, {1, 80}});
        const auto widths = [&t] {
            return QVector<int>{t.columnWidth(0), t.columnWidth(1), t.columnWidth(2), t.columnWidth(3)};
        };
        const auto tickInSight = [&t] {
            QCoreApplication::processEvents();
            return t.columnViewportPosition(3) + t.columnWidth(3) <= t.viewport()->width();
        };
        t.resize(700, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QVERIFY(tickInSight());
        QCOMPARE(widths(), (QVector<int>{150, 200, 80, 50}));

        t.resize(400, 300);
        QVERIFY(tickInSight());
        QCOMPARE(t.columnWidth(2), 80);
        QVERIFY(t.columnWidth(0) >= 110 && t.columnWidth(0) < 150);
        QVERIFY(t.columnWidth(1) >= 80 && t.columnWidth(1) < 200);
        // Rows enough for a scroll bar: the narrower view still shows the ticks.
        const int before = t.viewport()->width();
        t.setRowCount(100);
        QTRY_VERIFY(t.verticalScrollBar()->isVisible());
        QVERIFY(t.viewport()->width() < before);
        QVERIFY(tickInSight());

        t.resize(250, 300);
        QCoreApplication::processEvents();
        QCOMPARE(widths(), (QVector<int>{110, 80, 80, 50}));

        t.resize(700, 300);
        QVERIFY(tickInSight());
        QCOMPARE(widths(), (QVector<int>{150, 200, 80, 50}));

        t.horizontalHeader()->resizeSection(1, 260);
        t.resize(400, 300);
        QCoreApplication::processEvents();
        QCOMPARE(t.columnWidth(1), 260);
    }

    // What keeps a grid's columns in sight watches the grid's viewport and
    // is gone before that viewport's last event: a grid being destroyed (its
    // window with it) is never looked at half destroyed.
    void columnKeeperGoesBeforeTheGrid()
    {
        const auto left = [](QTableView *view, const std::function<void()> &keep) {
            const QList<QObject *> before = view->findChildren<QObject *>();
            keep();
            QList<QPointer<QObject>> made;
            for (QObject *o : view->findChildren<QObject *>())
                if (!before.contains(o))
                    made << o;
            return made;
        };
        // Records, at the viewport's last event, which of `watched` are still there.
        struct LastEvent : QObject {
            QList<QPointer<QObject>> watched;
            int alive = -1;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Destroy)
                    alive = int(std::count_if(watched.begin(), watched.end(), [](const QPointer<QObject> &o) { return !o.isNull(); }));
                return false;
            }
        };
        LastEvent spy;
        {
            auto *t = new QTableWidget;
            grid::set_columns(t, {QStringLiteral("单号"), QStringLiteral("选择")}, {150, 50});
            spy.watched = left(t, [t] { grid::keep_columns_in_view(t, {{0, 110}}); });
            QVERIFY(!spy.watched.isEmpty());
            t->viewport()->installEventFilter(&spy);
            t->resize(300, 200);
            t->show();
            QVERIFY(QTest::qWaitForWindowExposed(t));
            delete t;
        }
        QCOMPARE(spy.alive, 0);
    }

    // Maximised on a 1024 x 768 screen, the columns that identify a row (a
    // note's or an order's number, a party's or goods item's code, a line's
    // serial number) show each of their texts whole, not cut with "…", also
    // when the lists hold today's tenth note of a party and serial numbers
    // of seven digits: the clerk ticks and picks the rows by them. The 选择
    // boxes stay in sight (everyFieldIsReachable).
    void identifyingColumnsShowTheirTextWhole_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"sell", "sell_linshi", "sell_teshu", "purchar", "purchar_linshi", "sell_ispay",
                                 "purchar_ispay", "inventory"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void identifyingColumnsShowTheirTextWhole()
    {
        QFETCH(QString, window);
        const QSize screen(1024, 768);
        set_fixed_available_area(availableArea(screen));
        std::unique_ptr<QWidget> w = makeWindow(window);
        QVERIFY(w);
        w->resize(maximisedSize(screen));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Today's lists, the long note or order loaded, the parties' notes listed.
        if (auto *d = qobject_cast<DocumentWindow *>(w.get())) {
            d->queryNotes();
            QTableView *notes = w->findChild<QTableView *>(QStringLiteral("tableWidget_2"));
            QVERIFY(notes);
            const int row = fixtures::column(notes, 0).indexOf(QRegularExpression(QStringLiteral(".*-10")));
            QVERIFY(row >= 0);
            d->loadNote(row);
        } else if (auto *o = qobject_cast<WriteOffWindow *>(w.get())) {
            o->queryParties();
            o->queryDocuments(window == QLatin1String("sell_ispay") ? 2 : 1);
        } else if (auto *i = qobject_cast<inventory *>(w.get())) {
            QVERIFY(i->list_rows());
        }
        QCoreApplication::processEvents();
        saveScreenshot(w.get(), window + QStringLiteral("-identifying"), screen);
        const QStringList identifying{QStringLiteral("送货单号"), QStringLiteral("采购单号"), QStringLiteral("客户编号"),
                                      QStringLiteral("供应商编号"), QStringLiteral("商品编码"), QStringLiteral("流水号")};
        QStringList cut;
        int looked = 0;
        for (QTableView *view : w->findChildren<QTableView *>()) {
            if (!view->isVisible() || !view->model())
                continue;
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                if (view->isColumnHidden(c) || !identifying.contains(headerText(view, c)))
                    continue;
                for (int r = 0; r < view->model()->rowCount(); ++r) {
                    const QModelIndex cell = view->model()->index(r, c);
                    const QString text = cell.data().toString();
                    if (text.isEmpty())
                        continue;
                    ++looked;
                    // (What the cell's delegate needs to draw the text uncut.)
                    const int needs = view->sizeHintForIndex(cell).width();
                    if (needs > view->columnWidth(c))
                        cut << QStringLiteral("%1 %2 \"%3\": %4 wide, needs %5")
                                   .arg(view->objectName(), headerText(view, c), text)
                                   .arg(view->columnWidth(c))
                                   .arg(needs);
                }
            }
        }
        QVERIFY(looked > 0);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QVERIFY2(outOfReach(w.get()).isEmpty(), qPrintable(outOfReach(w.get()).join(QStringLiteral("; "))));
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
        std::unique_ptr<QWidget> w = makeWindow(window);
        QVERIFY(w);
        w->resize(1024, height);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        saveScreenshot(w.get(), window + QStringLiteral("-short"), QSize(1024, height));
        QCOMPARE(w->height(), height);
        QVERIFY2(outOfReach(w.get()).isEmpty(), qPrintable(outOfReach(w.get()).join(QStringLiteral("; "))));
        // The panel scrolls exactly when it is shorter than its content.
        auto *area = w->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        QVERIFY(area);
        QCOMPARE(area->verticalScrollBar()->isVisible(), area->widget()->minimumSizeHint().height() > area->viewport()->height());
    }

    // The print preview (the real dialog, with a note's half sheet and a
    // report's A4 page) opens over the screen's available area where no
    // window manager maximises it: not as a strip of its tool bar with the
    // print button behind its » and the page at a tenth of its size.
    void printPreviewFillsTheScreen_data()
    {
        QTest::addColumn<int>("heightMm");  // the note's paper height, 0 for a report's A4 page
        QTest::newRow("note") << 139;
        QTest::newRow("report") << 0;
    }
    void printPreviewFillsTheScreen()
    {
        QFETCH(int, heightMm);
        QPrinter printer(QPrinter::ScreenResolution);
        QVERIFY(heightMm ? print::setup_printer(printer, nullptr, print::pdf_entry(), heightMm, false)
                         : print::setup_report_printer(printer, nullptr, false));
        auto dialog = print::make_preview(nullptr, printer, [](QPagedPaintDevice *d) {
            QPainter p(d);
            p.drawText(100, 100, QStringLiteral("应收明细"));
        });
        dialog->show();  // as where no window manager maximises it
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCoreApplication::processEvents();
        saveScreenshot(dialog.get(), QStringLiteral("print-preview-%1").arg(heightMm), dialog->size());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect framed(dialog->pos(), dialog->size().grownBy(kFrame));
        QVERIFY2(area.contains(framed), qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                                       .arg(framed.x()).arg(framed.y())
                                                       .arg(framed.width()).arg(framed.height())));
        QVERIFY2(dialog->width() >= area.width() * 9 / 10 && dialog->height() >= area.height() * 8 / 10,
                 qPrintable(QStringLiteral("%1 x %2").arg(dialog->width()).arg(dialog->height())));
        // The print button stands in the tool bar, not behind its ».
        QAction *printAction = nullptr;
        for (QAction *a : dialog->findChildren<QAction *>())
            if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
                printAction = a;
        QVERIFY(printAction);
        QToolBar *bar = dialog->findChild<QToolBar *>();
        QVERIFY(bar);
        QWidget *button = bar->widgetForAction(printAction);
        QVERIFY(button && button->isVisible());
        QVERIFY(bar->rect().contains(QRect(button->mapTo(bar, QPoint()), button->size())));
        QVERIFY(reachable(button, dialog.get()));
        // The whole page in view, at a size one can read.
        auto *view = dialog->findChild<QPrintPreviewWidget *>();
        QVERIFY(view);
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitInView);
        QVERIFY2(view->zoomFactor() >= 0.3, qPrintable(QString::number(view->zoomFactor())));
    }
};

TOVAN_TEST_MAIN(tst_screens)
#include "tst_screens.moc"
