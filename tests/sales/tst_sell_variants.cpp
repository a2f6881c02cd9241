// The temporary and urgent delivery-note windows: line amounts with extras,
// the refusal of two extras on one line, the adjustment box, note titles,
// numbering and saving, and printing under a letterhead.
#include "fixtures.h"
#include "testenv.h"

#include "app/dispatch.h"
#include "common/numbers.h"
#include "print/printer.h"
#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "sales/delivered.h"
#include "sales/note_titles.h"
#include "sales/sell.h"
#include "sales/sell_linshi.h"
#include "sales/sell_teshu.h"
#include "ui_sell_linshi.h"
#include "ui_sell_teshu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>

#include <memory>

using namespace fixtures;

namespace {

// Returns the lines grid, found by the list_view helper.
QTableView *lines(QWidget *w) { return list_view(w); }
// The notes list is the child named tableWidget_2 in every window variant.
QTableView *notes(QWidget *w) { return child<QTableView>(w, "tableWidget_2"); }

// The texts of one note-list row, the 选择 column left out.
QStringList noteRow(QWidget *w, int row)
{
    QStringList out;
    QTableView *t = notes(w);
    // Stops one short of the last column, the 选择 tick column.
    for (int c = 0; c + 1 < t->model()->columnCount(); ++c)
        out << cell(t, row, c);
    return out;
}

} // namespace

// Tests the temporary (sell_linshi) and urgent (sell_teshu) windows, often beside the plain sell
// window. Each test uses a fresh Session dated 2026-03-05 with three customers and two goods.
class tst_sell_variants : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

    static std::unique_ptr<DocumentWindow> openWindow(const QString &variant)
    {
        // "sell" opens the plain window and "linshi" the temporary one; any other name opens the
        // urgent one. Each is a DocumentWindow, so one test body can drive all three.
        if (variant == "sell")
            return std::make_unique<sell>(nullptr);
        if (variant == "linshi")
            return std::make_unique<sell_linshi>(nullptr);
        return std::make_unique<sell_teshu>(nullptr);
    }
    // Types the customer text into comboBox_2, then starts a fresh note for that customer.
    static void startNote(DocumentWindow *w, const QString &customer)
    {
        child<QComboBox>(w, "comboBox_2")->setEditText(customer);
        w->newNote();
    }
    // Enters a line with `quantity` and `price` as typed.
    static void enterLine(DocumentWindow *w, const QString &goods, const QString &quantity, const QString &price = {})
    {
        QVERIFY(w->pickGoods(goods));
        child<QLineEdit>(w, "lineEdit_3")->setText(quantity);
        // A null price leaves the price the goods picker proposed; an empty but non-null one
        // clears it.
        if (!price.isNull())
            child<QLineEdit>(w, "lineEdit_6")->setText(price);
        w->addLine();
    }
    static void setCell(QWidget *w, int row, int column, const QString &text)
    {
        type_cell(lines(w), row, column, text);
    }
    // The extras of a stored line: ispay and price_add (null stays null).
    static sql::Row extras(int id)
    {
        // value(0) gives an empty row when no line has the id.
        return sql::rows(QStringLiteral("select ispay,price_add from sell where id=?"), {id}).value(0);
    }
    static void tickAll(QWidget *w)
    {
        QTableView *t = notes(w);
        // The tick box in the last column of the last row, the totals row, ticks or unticks every
        // note.
        auto *box = qobject_cast<QCheckBox *>(t->indexWidget(t->model()->index(t->model()->rowCount() - 1, t->model()->columnCount() - 1)));
        QVERIFY(box);
        box->click();
    }
    static void usePdfPrinter(QWidget *w, const QString &format)
    {
        QComboBox *printers = child<QComboBox>(w, "comboBox_5");
        // Adds the PDF entry to the printer list only when it is missing, so a second call does
        // not add it twice.
        if (printers->findText(print::pdf_entry()) < 0)
            printers->addItem(print::pdf_entry());
        printers->setCurrentText(print::pdf_entry());
        child<QComboBox>(w, "comboBox_4")->setCurrentText(format);
    }

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_customer(2, QStringLiteral("西城食堂"));
        add_customer(12, QStringLiteral("南苑酒店"));
        // Goods 10 costs 5.0 and goods 11 costs 3.5; these are the prices a line takes when
        // enterLine is given no price.
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 5.0);
        add_goods(11, QStringLiteral("梨"), QStringLiteral("个"), 3.5);
    }
    void cleanup()
    {
        session.reset();
    }

    void opensFromTheMenu_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("title");
        QTest::newRow("temporary") << "临时送货单" << "sell_linshi" << "临时送货单查询/录入/打印";
        QTest::newRow("urgent") << "加急送货单" << "sell_teshu" << "加急送货单查询/录入/打印";
        QTest::newRow("titles") << "送货单标题" << "sell_title" << "送货单标题";
        QTest::newRow("statistics") << "订单统计" << "sell_total" << "订单统计";
    }
    void opensFromTheMenu()
    {
        QFETCH(QString, text);
        QFETCH(QString, cls);
        QFETCH(QString, title);
        // Two companies are added so the letterhead list has entries after the login company.
        QVERIFY(sql::exec("insert into company (name) values ('北方配送中心'),('南方配送中心')"));
        // With g_day_add set to 2, the windows open on 2026-03-07.
        g_day_add = 2;
        QWidget owner;
        // Opens each window through the menu entry with the given text.
        const DispatchEntry *e = find_entry(menu_entries(), text);
        QVERIFY(e);
        QWidget *w = open_entry(*e, &owner);
        QVERIFY(w && w->inherits(qPrintable(cls)));
        QVERIFY(w->isWindow());
        QCOMPARE(w->windowTitle(), title);
        // Only the temporary and urgent windows log one 送货单 row to operator on opening; the others
        // log none.
        const int logged = sql::scalar("select count(*) from operator where operator='送货单'").toInt();
        if (!cls.startsWith("sell_linshi") && !cls.startsWith("sell_teshu")) {
            QCOMPARE(logged, 0);
            return;
        }
        QCOMPARE(logged, 1);
        QCOMPARE(notes(w)->model()->rowCount(), 0);
        QCOMPARE(lines(w)->model()->rowCount(), 0);
        const QDate start(2026, 3, 7);
        for (const char *d : {"dateEdit", "dateEdit_2", "dateEdit_3"})
            QCOMPARE(child<QDateEdit>(w, d)->date(), start);
        QComboBox *formats = child<QComboBox>(w, "comboBox_4");
        QCOMPARE(formats->count(), 2);
        QCOMPARE(formats->currentText(), QStringLiteral("全联"));
        QCOMPARE(formats->itemText(1), QStringLiteral("半联"));
        QComboBox *heads = child<QComboBox>(w, "comboBox_6");
        // The list holds the login company first, then the two added companies.
        QCOMPARE(heads->count(), 3);
        QCOMPARE(heads->itemText(0), g_company_name);
        QCOMPARE(heads->itemText(1), QStringLiteral("北方配送中心"));
        // The urgent window has one more column in each grid than the temporary one, for its
        // second extra.
        QCOMPARE(notes(w)->model()->columnCount(), cls == "sell_linshi" ? 8 : 9);
        QCOMPARE(lines(w)->model()->columnCount(), cls == "sell_linshi" ? 10 : 11);
        // The urgent window's adjustment box starts on the same dates, with the first of three
        // customers, 价格 and a ratio of 0.1.
        if (cls == "sell_teshu") {
            QCOMPARE(child<QDateEdit>(w, "dateEdit_4")->date(), start);
            QCOMPARE(child<QDateEdit>(w, "dateEdit_5")->date(), start);
            QCOMPARE(child<QComboBox>(w, "comboBox_7")->currentText(), QStringLiteral("1-东方超市"));
            QCOMPARE(child<QComboBox>(w, "comboBox_7")->count(), 3);
            QCOMPARE(child<QComboBox>(w, "comboBox_8")->currentText(), QStringLiteral("价格"));
            QCOMPARE(child<QComboBox>(w, "comboBox_9")->currentText(), QStringLiteral("0.1"));
        }
    }

    // One line in each window, its extras typed into the grid: the line's
    // amount, then the note as listed after the save.
    void lineAmounts_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QStringList>("extras");  // typed into the extra columns, in order
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("listed");  // the note's count and money columns
        // Plain: 10 × 3.5 = 35.00, with no extras.
        QTest::newRow("plain") << "sell" << "10" << "3.5" << QStringList{} << "35.00" << QStringList{"1", "35.00"};
        // Temporary: an extra quantity of 2 gives (10 + 2) × 3.5 = 42.00. The note lists the
        // extra's money, 2 × 3.5 = 7.00, after the amount.
        QTest::newRow("temporary, delivered 2") << "linshi" << "10" << "3.5" << QStringList{"2"} << "42.00"
                                                << QStringList{"1", "42.00", "7.00"};
        // (3 + 2) × 1.5 = 7.50, of which the extra is 2 × 1.5 = 3.00.
        QTest::newRow("temporary, 3 + 2 at 1.50") << "linshi" << "3" << "1.5" << QStringList{"2"} << "7.50"
                                                  << QStringList{"1", "7.50", "3.00"};
        // An empty quantity counts as 0.
        QTest::newRow("temporary, quantity empty") << "linshi" << "" << "3.5" << QStringList{"0"} << "0.00"
                                                   << QStringList{"1", "0.00", "0.00"};
        // The urgent window lists two extra money columns: one for the extra quantity and one for
        // the extra price.
        QTest::newRow("urgent, no extras") << "teshu" << "10" << "5" << QStringList{"0", "0"} << "50.00"
                                           << QStringList{"1", "50.00", "0.00", "0.00"};
        // (10 + 2) × 5 = 60.00, with the extra quantity worth 2 × 5 = 10.00.
        QTest::newRow("urgent, extra quantity 2") << "teshu" << "10" << "5" << QStringList{"2", "0"} << "60.00"
                                                  << QStringList{"1", "60.00", "10.00", "0.00"};
        // 10 × (5 + 0.5) = 55.00, with the extra price worth 10 × 0.5 = 5.00.
        QTest::newRow("urgent, extra price 0.5") << "teshu" << "10" << "5" << QStringList{"0", "0.5"} << "55.00"
                                                 << QStringList{"1", "55.00", "0.00", "5.00"};
    }
    void lineAmounts()
    {
        QFETCH(QString, variant);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QStringList, extras);
        QFETCH(QString, amount);
        QFETCH(QStringList, listed);
        auto w = openWindow(variant);
        startNote(w.get(), "1-东方超市");
        enterLine(w.get(), "10-苹果-斤", quantity, price);
        QCOMPARE(lines(w.get())->model()->rowCount(), 1);
        // Column 5 is 金额, and the extras start at column 7.
        const int amountColumn = 5, firstExtra = 7;
        for (int i = 0; i < extras.size(); ++i)
            setCell(w.get(), 0, firstExtra + i, extras.at(i));
        QVERIFY(session->answers.messages.isEmpty());
        QCOMPARE(cell(lines(w.get()), 0, amountColumn), amount);
        QVERIFY(w->save());
        // The count and money columns start at column 3 of the note list.
        QCOMPARE(noteRow(w.get(), 0).mid(3, listed.size()), listed);
        // The total row sums the money columns alike.
        QCOMPARE(noteRow(w.get(), 1).mid(3, listed.size()), QStringList{"合计："} + listed.mid(1));
        // Each window writes its own extras, and reads them back as it shows them.
        w->loadNote(0);
        // After loading, each extra shows with two decimals, as fixed2 gives it.
        for (int i = 0; i < extras.size(); ++i)
            QCOMPARE(cell(lines(w.get()), 0, firstExtra + i), fixed2(extras.at(i).toDouble()));
        QCOMPARE(cell(lines(w.get()), 0, amountColumn), amount);
    }

    // A new line shows its extras as "0"; an edit of the line shows its
    // numbers anew with two decimals, the extras included.
    void newLineShowsItsExtrasAsZero_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("extras");
        QTest::newRow("temporary") << "linshi" << 1;
        QTest::newRow("urgent") << "teshu" << 2;
    }
    // A new line shows "0" in its extras while quantity and price already show two decimals.
    // Editing the quantity reformats the whole row.
    void newLineShowsItsExtrasAsZero()
    {
        QFETCH(QString, variant);
        QFETCH(int, extras);
        auto w = openWindow(variant);
        startNote(w.get(), "1-东方超市");
        enterLine(w.get(), "10-苹果-斤", "3", "1.5");
        QTableView *t = lines(w.get());
        const int firstExtra = 7;
        for (int i = 0; i < extras; ++i)
            QCOMPARE(cell(t, 0, firstExtra + i), QStringLiteral("0"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("3.00"));
        QCOMPARE(cell(t, 0, 4), QStringLiteral("1.50"));
        // 3 × 1.5 = 4.50.
        QCOMPARE(cell(t, 0, 5), QStringLiteral("4.50"));
        setCell(w.get(), 0, 3, "4");
        QCOMPARE(cell(t, 0, 3), QStringLiteral("4.00"));
        for (int i = 0; i < extras; ++i)
            QCOMPARE(cell(t, 0, firstExtra + i), QStringLiteral("0.00"));
        // After the edit, 4 × 1.5 = 6.00.
        QCOMPARE(cell(t, 0, 5), QStringLiteral("6.00"));
        QVERIFY(session->answers.messages.isEmpty());
    }

    // Tab and Shift+Tab in the lines grid move over the cells a clerk can
    // type into, in the order of the columns (数量, 单价, 备注, the extras),
    // never onto 金额 or the cells after them, where typed keys would be
    // lost: from the last one of a line Tab goes on to the next line's 数量,
    // from the last line's out of the grid. Typed through, each text lands
    // in its own cell.
    void tabMovesOverTypeableCells_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QVector<int>>("typeable");  // the columns of a line Tab types into, in order
        // 数量, 单价 and 备注 are columns 3, 4 and 6, and 金额 at column 5 is skipped. The temporary
        // window adds its extra at column 7; the urgent window adds its two at 7 and 8.
        QTest::newRow("delivery note") << "sell" << QVector<int>{3, 4, 6};
        QTest::newRow("temporary") << "linshi" << QVector<int>{3, 4, 6, 7};
        QTest::newRow("urgent") << "teshu" << QVector<int>{3, 4, 6, 7, 8};
    }
    void tabMovesOverTypeableCells()
    {
        QFETCH(QString, variant);
        QFETCH(QVector<int>, typeable);
        auto w = openWindow(variant);
        w->show();
        // The window must be active for key events to move focus within it.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        startNote(w.get(), "1-东方超市");
        enterLine(w.get(), "10-苹果-斤", "3", "1.5");
        enterLine(w.get(), "11-梨-个", "2", "3.5");
        QTableView *t = lines(w.get());
        const auto at = [t](int row, int column) { return t->model()->index(row, column); };
        // The typed texts are the quantity row + 4, the price 2.5, the remark r followed by the
        // row, and 0 for each extra so that no two extras clash.
        const auto typed = [](int row, int column) {
            return column == 3 ? QString::number(row + 4) : column == 4 ? QStringLiteral("2.5")
                 : column == 6 ? QStringLiteral("r%1").arg(row) : QStringLiteral("0");
        };
        t->setFocus();
        t->setCurrentIndex(at(0, typeable.first()));
        QTest::keyClick(t, Qt::Key_F2);
        for (int row = 0; row < 2; ++row)
            for (int column : typeable) {
                // Each Tab must land on the next typeable cell with its editor already open.
                QCOMPARE(t->currentIndex(), at(row, column));
                auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                QVERIFY2(editor && t->isAncestorOf(editor), qPrintable(QStringLiteral("no editor at %1,%2").arg(row).arg(column)));
                // Selects the editor's text so the typed text replaces it.
                editor->selectAll();
                QTest::keyClicks(editor, typed(row, column));
                QTest::keyClick(editor, Qt::Key_Tab);
            }
        // Tab from the last cell of the last line leaves the grid altogether.
        QVERIFY(!t->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != t);
        for (int row = 0; row < 2; ++row) {
            // Quantities 4 and 5 come back as 4.00 and 5.00.
            QCOMPARE(cell(t, row, 3), QStringLiteral("%1.00").arg(row + 4));
            QCOMPARE(cell(t, row, 4), QStringLiteral("2.50"));
            QCOMPARE(cell(t, row, 6), QStringLiteral("r%1").arg(row));
        }
        QVERIFY(session->answers.messages.isEmpty());

        // Shift+Tab from the grid itself, back over the same cells; Tab forth.
        t->setFocus();
        t->setCurrentIndex(at(1, typeable.first()));
        for (int i = typeable.size() - 1; i >= 0; --i) {
            QTest::keyClick(t, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(t->currentIndex(), at(0, typeable.at(i)));
        }
        QTest::keyClick(t, Qt::Key_Tab);
        QCOMPARE(t->currentIndex(), at(0, typeable.at(1)));
        QVERIFY(QApplication::focusWidget() == t);
    }

    // A wheel over the urgent window's side panel changes none of the dates
    // it passes over (the 调整 box's end date among them): a date changes
    // with the wheel only once its field has the focus.
    void wheelOverTheSidePanelTurnsNoDate()
    {
        auto w = openWindow("teshu");
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Puts the focus on a line edit so that no date field holds it.
        child<QLineEdit>(w.get(), "lineEdit_3")->setFocus();
        const QList<QDateEdit *> dates = w->findChildren<QDateEdit *>();
        // The urgent window has at least five date fields, including the adjustment range.
        QVERIFY(dates.size() >= 5);
        for (QDateEdit *date : dates) {
            const QDate before = date->date();
            fixtures::turn_wheel(date);
            QVERIFY2(date->date() == before, qPrintable(date->objectName()));
        }
        auto *end = child<QDateEdit>(w.get(), "dateEdit_5");
        const QDate before = end->date();
        // Once focused, the end date does take the wheel.
        end->setFocus();
        fixtures::turn_wheel(end);
        QVERIFY(end->date() != before);
    }

    // A line stored with both extras (as older data may hold) is counted by
    // each window's own amount; the print form and the receivables add both.
    void storedLineCountedByEachWindow_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("listed");
        // Plain: 10 × 5 = 50.00, with both extras ignored.
        QTest::newRow("plain") << "sell" << "50.00";
        // Temporary: only the extra quantity counts, (10 + 2) × 5 = 60.00.
        QTest::newRow("temporary") << "linshi" << "60.00";
        // Urgent: both extras count, 60 + 0.5 × 10 = 65.00.
        QTest::newRow("urgent") << "teshu" << "65.00";
    }
    void storedLineCountedByEachWindow()
    {
        QFETCH(QString, variant);
        QFETCH(QString, listed);
        // Quantity 10 at price 5, with an extra quantity of 2 and an extra price of 0.5.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 10, 5, 2, 0.5);
        // kNull stores null in both extras; this line is worth 4 × 2 = 8.00 in any window.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 11, 4, 2, kNull, kNull);  // extras left empty
        auto w = openWindow(variant);
        w->queryNotes();
        const double plain = 8.0;
        // The note's amount is this window's amount for the first line plus the plain 8.00.
        QCOMPARE(cell(notes(w.get()), 0, 4), fixed2(listed.toDouble() + plain));
        w->loadNote(0);
        QCOMPARE(cell(lines(w.get()), 0, 5), listed);
        QCOMPARE(cell(lines(w.get()), 1, 5), QStringLiteral("8.00"));
        // Extras left empty show as 0, with two decimals as every stored number.
        const int extras = variant == "teshu" ? 2 : variant == "linshi" ? 1 : 0;
        for (int i = 0; i < extras; ++i)
            QCOMPARE(cell(lines(w.get()), 1, 7 + i), QStringLiteral("0.00"));
        // Nothing recomputed, nothing warned on loading.
        QVERIFY(session->answers.messages.isEmpty());
        // Showing nulls as 0.00 must not mark the note as changed.
        QVERIFY(!w->hasUnsaved());
    }

    // The extras count in the note amount, not in the quantities the
    // purchase import reads.
    void extrasLeftOutOfThePurchaseImport()
    {
        // Goods 10 for customer 1: quantity 10 with an extra quantity of 2.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 10, 5, 2, 0);
        // Goods 10 for customer 2: quantity 3 with an extra price of 0.5.
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 10, 3, 5, 0, 0.5);
        const QVector<sql::Row> goods = delivered_goods(QDate(2026, 3, 5), 0, QString());
        QCOMPARE(goods.size(), 1);
        // The fourth column sums the quantities only: 10 + 3 = 13, not 15.
        QCOMPARE(goods.first().value(3).toDouble(), 13.0);
    }

    void bothExtrasRefused()
    {
        auto w = openWindow("teshu");
        startNote(w.get(), "1-东方超市");
        // No price is given, so the line takes goods 10's price of 5.
        enterLine(w.get(), "10-苹果-斤", "10");
        enterLine(w.get(), "11-梨-个", "1");
        QTableView *t = lines(w.get());
        setCell(w.get(), 0, 7, "2");
        QCOMPARE(cell(t, 0, 7), QStringLiteral("2.00"));
        // (10 + 2) × 5 = 60.00.
        QCOMPARE(cell(t, 0, 5), QStringLiteral("60.00"));
        QVERIFY(session->answers.messages.isEmpty());
        // Adds an extra price to a line that already has an extra quantity.
        setCell(w.get(), 0, 8, "0.5");
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("已送1与已送2必须有一项为零！"));
        // The cell keeps what was typed; the line is not recomputed.
        QCOMPARE(cell(t, 0, 8), QStringLiteral("0.5"));
        QCOMPARE(cell(t, 0, 5), QStringLiteral("60.00"));
        // Nor is it saved: the line is named, nothing is written.
        QVERIFY(!w->save());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QVERIFY2(session->answers.lastText().startsWith(QStringLiteral("第1行（10-苹果）")),
                 qPrintable(session->answers.lastText()));
        QVERIFY(session->answers.lastText().contains(QStringLiteral("已送1与已送2必须有一项为零")));
        QCOMPARE(sql::scalar("select count(*) from sell").toInt(), 0);
        // The refused save leaves the note Fresh, with both lines still in the grid.
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Fresh);
        QCOMPARE(t->model()->rowCount(), 2);
        // One extra back to 0: the line is recomputed and saved.
        setCell(w.get(), 0, 7, "0");
        QCOMPARE(cell(t, 0, 7), QStringLiteral("0.00"));
        QCOMPARE(cell(t, 0, 8), QStringLiteral("0.50"));
        // With the extra quantity back at 0, the extra price applies: 10 × (5 + 0.5) = 55.00.
        QCOMPARE(cell(t, 0, 5), QStringLiteral("55.00"));
        QVERIFY(w->save());
        QCOMPARE(sql::rows("select food_id,quantity,price,ispay,price_add from sell order by id"),
                 (QVector<sql::Row>{{10, 10.0, 5.0, 0.0, 0.5}, {11, 1.0, 3.5, 0.0, 0.0}}));
        // Two lines give 55 + 3.5 = 58.50. The extra quantity's money is 0.00 and the extra
        // price's is 10 × 0.5 = 5.00.
        QCOMPARE(noteRow(w.get(), 0).mid(3, 4), (QStringList{"2", "58.50", "0.00", "5.00"}));
    }

    // A stored line of the urgent window keeps its extra price when the
    // temporary window saves it.
    void temporaryWindowKeepsTheExtraPrice()
    {
        // A stored line with only an extra price, as the urgent window writes one.
        const int id = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 10, 5, 0, 0.5);
        auto w = openWindow("linshi");
        w->queryNotes();
        w->loadNote(0);
        // Column 7 is the temporary window's only extra; the extra price has no column in this
        // window.
        setCell(w.get(), 0, 7, "3");
        setCell(w.get(), 0, 3, "8");
        QVERIFY(w->save());
        // The save writes the new quantity and the extra quantity, while price_add keeps its 0.5.
        QCOMPARE(sql::rows("select quantity,ispay,price_add from sell where id=?", {id}).value(0),
                 (sql::Row{8.0, 3.0, 0.5}));
    }

    void adjustment_data()
    {
        QTest::addColumn<QVariant>("ispay");     // of the line in range (null: left empty)
        QTest::addColumn<QVariant>("priceAdd");
        QTest::addColumn<QStringList>("steps");  // "确定 价格 0.1", "撤销 数量 0.2", "price 6"
        QTest::addColumn<QVariant>("expectIspay");
        QTest::addColumn<QVariant>("expectPriceAdd");
        QTest::addColumn<QString>("message");
        // none is a null value of type double: an extra left empty.
        const QVariant zero(0.0), none(QVariant::Double);
        // A ratio of 0.2 on quantity 10 adds an extra quantity of 10 × 0.2 = 2.
        QTest::newRow("quantity 0.2") << zero << zero << QStringList{"确定 数量 0.2"} << QVariant(2.0) << zero
                                      << "更新成功！";
        QTest::newRow("quantity taken back") << zero << zero << QStringList{"确定 数量 0.2", "撤销 数量 0.2"} << zero
                                             << zero << "撤销成功！";
        // Each confirm adds again: 2 + 2 = 4.
        QTest::newRow("quantity twice") << zero << zero << QStringList{"确定 数量 0.2", "确定 数量 0.2"}
                                        << QVariant(4.0) << zero << "更新成功！";
        // A ratio of 0.1 on price 5 adds an extra price of 5 × 0.1 = 0.5.
        QTest::newRow("price 0.1") << zero << zero << QStringList{"确定 价格 0.1"} << zero << QVariant(0.5)
                                   << "更新成功！";
        QTest::newRow("price thrice, taken back thrice")
            << zero << zero << QStringList{"确定 价格 0.1", "确定 价格 0.1", "确定 价格 0.1", "撤销 价格 0.1",
                                           "撤销 价格 0.1", "撤销 价格 0.1"}
            << zero << zero << "撤销成功！";
        // A price adjustment skips a line that already has an extra quantity, and the row below
        // checks the reverse.
        QTest::newRow("price leaves a line with an extra quantity")
            << QVariant(1.0) << zero << QStringList{"确定 价格 0.1"} << QVariant(1.0) << zero
            << "没有符合条件的送货明细，未作任何改动！";
        QTest::newRow("quantity leaves a line with an extra price")
            << zero << QVariant(0.5) << QStringList{"确定 数量 0.2"} << zero << QVariant(0.5)
            << "没有符合条件的送货明细，未作任何改动！";
        // An empty extra is treated as 0 for the adjusted field, while the other extra stays null.
        QTest::newRow("price on empty extras") << none << none << QStringList{"确定 价格 0.1"} << none << QVariant(0.5)
                                               << "更新成功！";
        QTest::newRow("quantity on empty extras") << none << none << QStringList{"确定 数量 0.2"} << QVariant(2.0)
                                                  << none << "更新成功！";
        // After 0.5 is added the price is changed to 6. Taking back then subtracts 6 × 0.1 = 0.6,
        // leaving 0.5 − 0.6 = −0.1.
        QTest::newRow("price changed before taking back")
            << zero << zero << QStringList{"确定 价格 0.1", "price 6", "撤销 价格 0.1"} << zero << QVariant(-0.1)
            << "撤销成功！";
        // Full-width digits and point are read as 0.2.
        QTest::newRow("full-width ratio") << zero << zero << QStringList{QStringLiteral("确定 数量 ０．２")}
                                          << QVariant(2.0) << zero << "更新成功！";
        // A ratio that is not a number, or no ratio at all, is refused with an input prompt and
        // nothing changes.
        QTest::newRow("ratio not a number") << zero << zero << QStringList{"确定 价格 abc"} << zero << zero
                                            << "调整幅度必须是数字";
        QTest::newRow("ratio empty") << zero << zero << QStringList{"确定 数量 "} << zero << zero
                                     << "调整幅度必须是数字";
    }
    void adjustment()
    {
        QFETCH(QVariant, ispay);
        QFETCH(QVariant, priceAdd);
        QFETCH(QStringList, steps);
        QFETCH(QVariant, expectIspay);
        QFETCH(QVariant, expectPriceAdd);
        QFETCH(QString, message);
        // The customer's line in the range, and lines the adjustment must leave alone.
        const int line = add_sell_line("shd20260310-2-1", "2026-03-10", 2, 10, 10, 5, ispay, priceAdd);
        // The next three lines are the same date for another customer, then the same customer
        // before and after the range. All three must keep zero extras.
        const int otherCustomer = add_sell_line("shd20260310-1-1", "2026-03-10", 1, 10, 10, 5, 0, 0);
        const int before = add_sell_line("shd20260228-2-1", "2026-02-28", 2, 10, 10, 5, 0, 0);
        const int after = add_sell_line("shd20260401-2-1", "2026-04-01", 2, 10, 10, 5, 0, 0);
        auto owner = openWindow("teshu");
        auto *w = static_cast<sell_teshu *>(owner.get());
        child<QComboBox>(w, "comboBox_7")->setCurrentText("2-西城食堂");
        // dateEdit_4 and dateEdit_5 bound the adjustment. dateEdit and dateEdit_2 are set to March
        // as well, so the list shown after a write covers the same notes.
        child<QDateEdit>(w, "dateEdit_4")->setDate(QDate(2026, 3, 1));
        child<QDateEdit>(w, "dateEdit_5")->setDate(QDate(2026, 3, 31));
        child<QDateEdit>(w, "dateEdit")->setDate(QDate(2026, 3, 1));
        child<QDateEdit>(w, "dateEdit_2")->setDate(QDate(2026, 3, 31));
        for (const QString &step : steps) {
            // A step is an action, a kind and a ratio. A "price" step instead changes the line's
            // price in the table.
            const QStringList parts = step.split(' ');
            if (parts.at(0) == "price") {
                QVERIFY(sql::exec("update sell set price=? where id=?", {parts.at(1).toDouble(), line}));
                continue;
            }
            child<QComboBox>(w, "comboBox_8")->setCurrentText(parts.at(1));
            // The ratio goes in as edit text, so non-numbers and empty text reach the window as
            // typed.
            child<QComboBox>(w, "comboBox_9")->setEditText(parts.value(2));
            // pushButton_9 confirms and pushButton_10 takes back.
            QTest::mouseClick(child<QPushButton>(w, parts.at(0) == "确定" ? "pushButton_9" : "pushButton_10"),
                              Qt::LeftButton);
        }
        // Ratio errors are input prompts; every other outcome is an operation prompt.
        QCOMPARE(session->answers.lastTitle(),
                 message.startsWith("调整幅度") ? QStringLiteral("输入提示") : QStringLiteral("操作提示"));
        QVERIFY2(session->answers.lastText().startsWith(message), qPrintable(session->answers.lastText()));
        const sql::Row got = extras(line);
        // Nullness is compared apart from the value, since a null reads as 0.
        QCOMPARE(got.value(0).isNull(), expectIspay.isNull());
        QCOMPARE(got.value(1).isNull(), expectPriceAdd.isNull());
        QVERIFY2(qAbs(got.value(0).toDouble() - expectIspay.toDouble()) < 1e-9, qPrintable(got.value(0).toString()));
        QVERIFY2(qAbs(got.value(1).toDouble() - expectPriceAdd.toDouble()) < 1e-9, qPrintable(got.value(1).toString()));
        for (int untouched : {otherCustomer, before, after})
            QCOMPARE(extras(untouched), (sql::Row{0.0, 0.0}));
        // After a write the list shows the query box's notes anew with their totals.
        if (message.endsWith(QStringLiteral("成功！"))) {
            // The list shows the two March notes plus the totals row.
            QCOMPARE(notes(w)->model()->rowCount(), 3);
            const double price = sql::scalar("select price from sell where id=?", {line}).toDouble();
            // For example, a ratio of 0.2 on quantity gives (10 + 2) × 5 + 0 × 10 = 60.00.
            const double total = (10 + expectIspay.toDouble()) * price + expectPriceAdd.toDouble() * 10;
            QCOMPARE(cell(notes(w), 1, 4), fixed2(total));
        }
    }

    void adjustmentAsksAndFailsHonestly()
    {
        const int line = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 10, 5, 0, 0);
        auto owner = openWindow("teshu");
        auto *w = static_cast<sell_teshu *>(owner.get());
        w->queryNotes();
        w->loadNote(0);
        // Editing the loaded line leaves unsaved changes, so the adjustment must ask first.
        setCell(w, 0, 3, "9");
        // Unsaved lines: the question first; No changes nothing.
        session->answers.buttons << QMessageBox::No;
        // With No, the adjustment stops at its question, which is the only message shown.
        QVERIFY(!w->adjust(false));
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(extras(line), (sql::Row{0.0, 0.0}));
        QCOMPARE(cell(lines(w), 0, 3), QStringLiteral("9.00"));
        // A typed customer that is not one of the list is refused.
        child<QComboBox>(w, "comboBox_7")->setEditText("1-东方");
        QVERIFY(!w->adjust(false));
        QCOMPARE(session->answers.lastText(), QStringLiteral("请从列表中选择！"));
        // Returns to the first customer, 1, whose line the next attempts target.
        child<QComboBox>(w, "comboBox_7")->setCurrentIndex(0);
        // The update fails: said so, nothing changed, the lines kept.
        {
            RefusedWrites refused("sell", "update");
            QVERIFY(refused.ok());
            // The user agrees, but the refused update makes the adjustment fail.
            session->answers.buttons << QMessageBox::Yes;
            QVERIFY(!w->adjust(false));
            QCOMPARE(session->answers.lastTitle(), QStringLiteral("错误提示"));
            QVERIFY(session->answers.lastText().startsWith(QStringLiteral("调整失败")));
            QCOMPARE(extras(line), (sql::Row{0.0, 0.0}));
            QCOMPARE(cell(lines(w), 0, 3), QStringLiteral("9.00"));
        }
        // Adjusted: the lines edited here are dropped (the user agreed), the line is stale no more.
        session->answers.buttons << QMessageBox::Yes;
        // The default kind and ratio, 价格 and 0.1, give the line an extra price of 5 × 0.1 = 0.5.
        QVERIFY(w->adjust(false));
        QCOMPARE(session->answers.lastText(), QStringLiteral("更新成功！"));
        QCOMPARE(extras(line), (sql::Row{0.0, 0.5}));
        // The agreed drop empties the grid and clears the open note.
        QCOMPARE(lines(w)->model()->rowCount(), 0);
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::None);
        // A direct call may pass null for both the count and the error.
        QCOMPARE(adjust_extras(Adjustment::Quantity, 0.1, 1, QDate(2026, 3, 5), QDate(2026, 3, 5), nullptr, nullptr),
                 true);
    }

    // Lines loaded before an adjustment are not written over it.
    void adjustmentMakesLoadedLinesStale()
    {
        const int line = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 10, 5, 0, 0);
        // A window loads the line before the adjustment writes to it.
        auto other = openWindow("teshu");
        other->queryNotes();
        other->loadNote(0);
        int changed = 0;
        QString error;
        // A price ratio of 0.1 for customer 1 over March changes the one line.
        QVERIFY(adjust_extras(Adjustment::Price, 0.1, 1, QDate(2026, 3, 1), QDate(2026, 3, 31), &changed, &error));
        QCOMPARE(changed, 1);
        setCell(other.get(), 0, 3, "9");
        // Saving the stale line is refused and the message names it, so the adjustment's 0.5
        // survives.
        QVERIFY(!other->save());
        QVERIFY(session->answers.lastText().contains(QStringLiteral("第1行（10-苹果）")));
        QCOMPARE(extras(line), (sql::Row{0.0, 0.5}));
    }

    void titleLookup_data()
    {
        QTest::addColumn<QVector<sql::Row>>("titles");  // customer, sequence, title, in id order
        QTest::addColumn<QStringList>("numbers");       // notes of 2026-03-05
        QTest::addColumn<QStringList>("shown");         // their customer texts, in number order
        // The title key is the customer and the sequence, read from the number's last two parts.
        // Note 1-2 gets no title although customer 1 has one for sequence 1. The notes are shown
        // in the text order of their numbers, where shd20260305-1-2 comes before shd20260305-12-1.
        QTest::newRow("by customer and sequence")
            << QVector<sql::Row>{{12, 1, "早班"}, {12, 2, "午班"}, {1, 1, "门店"}}
            << QStringList{"shd20260305-12-1", "shd20260305-12-2", "shd20260305-12-3", "shd20260305-1-2"}
            << QStringList{"1-东方超市", "12-南苑酒店(早班)", "12-南苑酒店(午班)", "12-南苑酒店"};
        // Keys must not be matched by joining the two numbers into one text, where customer 1
        // sequence 23 and customer 12 sequence 3 would both read 123.
        QTest::newRow("customer 1 sequence 23 is not customer 12 sequence 3")
            << QVector<sql::Row>{{1, 23, "一号"}}
            << QStringList{"shd20260305-1-23", "shd20260305-12-3"}
            << QStringList{"1-东方超市(一号)", "12-南苑酒店"};
        QTest::newRow("customer 12 sequence 3 is not customer 1 sequence 23")
            << QVector<sql::Row>{{12, 3, "十二"}}
            << QStringList{"shd20260305-1-23", "shd20260305-12-3"}
            << QStringList{"1-东方超市", "12-南苑酒店(十二)"};
        // In text order, 12-103 comes before 12-3.
        QTest::newRow("sequences beyond 99") << QVector<sql::Row>{{12, 3, "三"}, {12, 103, "百零三"}}
                                             << QStringList{"shd20260305-12-103", "shd20260305-12-3"}
                                             << QStringList{"12-南苑酒店(百零三)", "12-南苑酒店(三)"};
        // Of two titles for one pair, the first stored by id wins.
        QTest::newRow("two titles for one pair: the first made")
            << QVector<sql::Row>{{12, 1, "甲"}, {12, 1, "乙"}} << QStringList{"shd20260305-12-1"}
            << QStringList{"12-南苑酒店(甲)"};
        // An empty title adds no brackets.
        QTest::newRow("empty title") << QVector<sql::Row>{{12, 1, ""}} << QStringList{"shd20260305-12-1"}
                                     << QStringList{"12-南苑酒店"};
    }
    void titleLookup()
    {
        QFETCH(QVector<sql::Row>, titles);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, shown);
        for (const sql::Row &t : titles)
            QVERIFY(sql::exec("insert into sell_title (customer_id,order_id,title) values (?,?,?)", t));
        for (const QString &n : numbers)
            add_sell_line(n, "2026-03-05", n.section('-', 1, 1).toInt(), 10, 2, 5, 1, 0);
        for (const QString variant : {"linshi", "teshu"}) {
            auto w = openWindow(variant);
            w->queryNotes();
            QStringList got;
            // The last row is the totals row, which is left out.
            for (int r = 0; r + 1 < notes(w.get())->model()->rowCount(); ++r)
                got << cell(notes(w.get()), r, 2);
            QCOMPARE(got, shown);
            // The notes' totals are not multiplied by the title rows.
            for (int r = 0; r + 1 < notes(w.get())->model()->rowCount(); ++r)
                QCOMPARE(cell(notes(w.get()), r, 4), QStringLiteral("15.00"));
        }
    }

    void titleLookupHelper()
    {
        // The sequence is the third dash-separated part. With only two parts, or a non-numeric
        // third part, it is 0.
        QCOMPARE(note_titles::sequence_of("shd20260305-12-3"), 3);
        QCOMPARE(note_titles::sequence_of("shd20260305-12-103"), 103);
        QCOMPARE(note_titles::sequence_of("shd20260305-12"), 0);
        QCOMPARE(note_titles::sequence_of("shd20260305-12-x"), 0);
        QVERIFY(sql::exec("insert into sell_title (customer_id,order_id,title) values (1,23,'一号'),(12,3,'十二'),"
                          "(12,3,'重复'),(7,2,'A')"));
        QVector<note_titles::Key> keys;
        // Builds 1200 keys with sequence 3; only customer 12 has a title for that sequence.
        for (int c = 1; c <= 1200; ++c)  // several statements' worth of customers
            keys << note_titles::Key(c, 3);
        keys << note_titles::Key(1, 23);
        QString error;
        const QHash<note_titles::Key, QString> found = note_titles::find(keys, &error);
        QVERIFY(error.isEmpty());
        // Only two keys find titles, and (12, 3) gets its first stored title. The (7, 2) title is
        // not asked for.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.value(note_titles::Key(1, 23)), QStringLiteral("一号"));
        QCOMPARE(found.value(note_titles::Key(12, 3)), QStringLiteral("十二"));
        // An empty key list finds nothing, even with no error pointer given.
        QVERIFY(note_titles::find({}).isEmpty());
    }

    // The fresh note shows its title, and so does the stored note after the save.
    void freshNoteTitle_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("temporary") << "linshi";
        QTest::newRow("urgent") << "teshu";
    }
    void freshNoteTitle()
    {
        QFETCH(QString, variant);
        // Customer 7 already has note 1 on 2026-05-03, so the fresh note is numbered 2.
        add_sell_line("shd20260503-7-1", "2026-05-03", 7, 10, 1, 5, 0, 0);
        add_customer(7, QStringLiteral("北街饭店"));
        // Sequence 2 has two titles, of which the first stored, A, is shown; there is also one
        // title for the existing note 1.
        QVERIFY(sql::exec("insert into sell_title (customer_id,order_id,title) values (7,2,'A'),(7,2,'B'),(7,1,'旧')"));
        auto w = openWindow(variant);
        // All three dates are set to 2026-05-03, so the new note and the list share that day.
        child<QDateEdit>(w.get(), "dateEdit_3")->setDate(QDate(2026, 5, 3));
        child<QDateEdit>(w.get(), "dateEdit")->setDate(QDate(2026, 5, 3));
        child<QDateEdit>(w.get(), "dateEdit_2")->setDate(QDate(2026, 5, 3));
        startNote(w.get(), "7-北街饭店");
        QCOMPARE(cell(notes(w.get()), 0, 0), QStringLiteral("shd20260503-7-2"));
        QCOMPARE(cell(notes(w.get()), 0, 2), QStringLiteral("7-北街饭店(A)"));
        // The goods picker proposes the fresh note's customer's prices.
        add_quote("customer_price", 7, 11, 9.25);
        QVERIFY(w->pickGoods("11-梨-个"));
        QCOMPARE(child<QLineEdit>(w.get(), "lineEdit_6")->text(), QStringLiteral("9.25"));
        child<QLineEdit>(w.get(), "lineEdit_3")->setText("2");
        w->addLine();
        QVERIFY(w->save());
        QCOMPARE(sql::scalar("select count(*) from sell where sell_no='shd20260503-7-2' and customer_id=7").toInt(), 1);
        // After the save both notes of the day are listed, each with its own title.
        QCOMPARE(cell(notes(w.get()), 0, 2), QStringLiteral("7-北街饭店(旧)"));
        QCOMPARE(cell(notes(w.get()), 1, 2), QStringLiteral("7-北街饭店(A)"));
    }

    void numberingCollisionAtSave()
    {
        auto w = openWindow("linshi");
        startNote(w.get(), "12-南苑酒店");
        // The fresh note takes the first free number of the day for customer 12.
        QCOMPARE(cell(notes(w.get()), 0, 0), QStringLiteral("shd20260305-12-1"));
        enterLine(w.get(), "10-苹果-斤", "2");
        // Column 7 is the temporary window's extra quantity.
        setCell(w.get(), 0, 7, "1");
        // Another workstation saves a note under the same number meanwhile.
        add_sell_line("shd20260305-12-1", "2026-03-05", 12, 11, 1, 1);
        // The save finds its number taken and stores the note under the next number, extra
        // included.
        QVERIFY(w->save());
        QCOMPARE(sql::rows("select sell_no,ispay from sell where food_id=10"),
                 (QVector<sql::Row>{{"shd20260305-12-2", 1.0}}));
        // First comes a message with the new number, then the success prompt.
        QCOMPARE(session->answers.messages.size(), 2);
        QVERIFY(session->answers.messages.at(0).text.contains("shd20260305-12-2"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
    }

    void failingSaveKeepsTheGrid()
    {
        const int a1 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4, 0, 0);
        auto w = openWindow("teshu");
        w->queryNotes();
        w->loadNote(0);
        // Column 8 is the urgent window's extra price, set here on the stored line.
        setCell(w.get(), 0, 8, "0.5");
        enterLine(w.get(), "11-梨-个", "1");
        // Updates of sell fail from here to the end of the test.
        RefusedWrites refused("sell", "update");
        QVERIFY(refused.ok());
        QVERIFY(!w->save());
        // The new pear line is not inserted either: the failed save writes nothing.
        QCOMPARE(sql::scalar("select count(*) from sell").toInt(), 1);
        QCOMPARE(extras(a1), (sql::Row{0.0, 0.0}));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("保存失败")));
        QCOMPARE(lines(w.get())->model()->rowCount(), 2);
        // The grid keeps the user's edit and the new line for another try.
        QCOMPARE(cell(lines(w.get()), 0, 8), QStringLiteral("0.50"));
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Stored);
    }

    void selectAllLeavesTheTotalRow()
    {
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4, 0, 0);
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 10, 2, 4, 0, 0);
        auto w = openWindow("linshi");
        w->queryNotes();
        QTableView *t = notes(w.get());
        tickAll(w.get());
        // Column 7 is the temporary window's 选择 column.
        QVERIFY(is_ticked(t, 0, 7));
        QVERIFY(is_ticked(t, 1, 7));
        // The totals row has no tick state of its own.
        QVERIFY(!t->model()->index(2, 7).data(Qt::CheckStateRole).isValid());
        // A second click unticks every note.
        tickAll(w.get());
        QVERIFY(!is_ticked(t, 0, 7));
    }

    // A note with extras printed under a letterhead: the letterhead is the
    // issuing company of this print and of every later one.
    // The 送货抬头 list of the temporary and urgent windows, on a screen of
    // 1024 × 768, shows a company name too long for it ending in "…", never
    // cut off in the middle of a character; a short one whole.
    void letterheadListShowsALongNameElided_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("elided");
        // Each row adds its company name to the list, then checks how the box paints it.
        QTest::newRow("temporary, long name") << "linshi" << "华东配送有限公司" << true;
        QTest::newRow("urgent, long name") << "teshu" << "华东配送有限公司" << true;
        QTest::newRow("urgent, short name") << "teshu" << "南方配送" << false;
    }
    void letterheadListShowsALongNameElided()
    {
        QFETCH(QString, variant);
        QFETCH(QString, name);
        QFETCH(bool, elided);
        QVERIFY(sql::exec("insert into company (name) values (?)", {name}));
        auto w = openWindow(variant);
        w->resize(1024, 738);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *box = child<QComboBox>(w.get(), "comboBox_6");
        box->setCurrentText(name);
        QCOMPARE(box->currentText(), name);
        // Records the texts the box paints, so the shown text can be read back.
        RecordingDevice device;
        box->render(&device);
        const QString shown = device.engine.allTexts().join(QString());
        if (elided) {
            // The painted text must be a prefix of the name followed by the ellipsis, and longer
            // than the ellipsis alone.
            QVERIFY2(shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1)) && shown.size() > 1,
                     qPrintable(shown));
            // The painted text must also fit inside the box.
            QVERIFY(box->fontMetrics().horizontalAdvance(shown) < box->width());
        } else {
            QCOMPARE(shown, name);
        }
    }

    void printsUnderALetterhead()
    {
        QVERIFY(sql::exec("insert into company (name) values ('北方配送中心')"));
        QVERIFY(sql::exec("insert into sell_title (customer_id,order_id,title) values (1,1,'早班')"));
        // Note 1-1 has 10 at 3 with an extra quantity of 2.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 10, 3, 2, 0);
        // The same note has 4 at 3 with an extra price of 0.5.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 11, 4, 3, 0, 0.5);
        // A second note, for customer 2.
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 11, 1, 3, 0, 0);
        // Keeps the login company, which must not appear on the printed notes.
        const QString login = g_company_name;
        auto w = openWindow("teshu");
        w->queryNotes();
        // Prints to a PDF in the 半联 format.
        usePdfPrinter(w.get(), "半联");
        // Nothing ticked: refused, the letterhead untouched.
        child<QComboBox>(w.get(), "comboBox_6")->setCurrentText("北方配送中心");
        w->printTicked();
        QCOMPARE(session->answers.lastText(), QStringLiteral("先选择一行"));
        QCOMPARE(g_company_name, login);
        // Column 8 is the urgent window's 选择 column; both notes are ticked.
        tick(notes(w.get()), 0, 8);
        tick(notes(w.get()), 1, 8);
        const QString pdf = session->env.dir() + "/notes.pdf";
        session->answers.saveNames << pdf;
        w->printTicked();
        // The PDF has one page per ticked note.
        QCOMPARE(pdf_pages(pdf), 2);
        const QString text = pdf_text(pdf).simplified();
        QVERIFY2(text.contains(QStringLiteral("送货单位:北方配送中心")), qPrintable(text));
        // The buyer is shown with the note's title, taken from the 1/1 row of sell_title.
        QVERIFY(text.contains(QStringLiteral("购货单位:1-东方超市(早班)")));
        QVERIFY(text.contains(QStringLiteral("12.00")));  // 10 + 2 delivered
        QVERIFY(text.contains(QStringLiteral("3.50")));   // 3 + 0.5 per unit
        QVERIFY(text.contains(QStringLiteral("本页合计:50.00元")));  // 36 + 14
        QVERIFY(!text.contains(login));
        // Printing makes the chosen letterhead the global company name.
        QCOMPARE(g_company_name, QStringLiteral("北方配送中心"));
        // The preview shows the first ticked note only.
        session->answers.previewPdf = session->env.dir() + "/preview.pdf";
        w->preview();
        QCOMPARE(session->answers.previews, 1);
        QCOMPARE(pdf_pages(session->answers.previewPdf), 1);
        QVERIFY(pdf_text(session->answers.previewPdf).contains(QStringLiteral("shd20260305-1-1")));
        // A window opened later offers it first; the plain window prints it too.
        auto later = openWindow("linshi");
        // The new letterhead is now first in the list of a window opened later.
        QCOMPARE(child<QComboBox>(later.get(), "comboBox_6")->itemText(0), QStringLiteral("北方配送中心"));
        auto plain = openWindow("sell");
        plain->queryNotes();
        // The plain window's print job also takes the new company.
        QCOMPARE(plain->printJob(0).company, QStringLiteral("北方配送中心"));
    }
};

TOVAN_TEST_MAIN(tst_sell_variants)
#include "tst_sell_variants.moc"
