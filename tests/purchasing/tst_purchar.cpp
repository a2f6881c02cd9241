// The purchase-order window: opening, numbering, price proposal, saving into
// table purchar, and printing through the purchase-order print form.
#include "fixtures.h"
#include "proposal_cases.h"
#include "testenv.h"

#include "app/dispatch.h"
#include "app/vemo.h"
#include "documents/docno.h"
#include "print/printer.h"
#include "print/printform.h"
#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "purchasing/purchar.h"
#include "purchasing/purchar_ispay.h"
#include "purchasing/purchar_linshi.h"
#include "ui_purchar.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QToolButton>
#include <memory>

using namespace fixtures;

// Every test starts from a fresh Session dated 2026-03-05 with suppliers 1, 2 and 12 and goods 10,
// 11 and 12, so order numbers begin with cgd20260305. cleanup drops the session before the next
// test builds its own.
class tst_purchar : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

    // Typing the supplier and clicking pushButton_4 opens a new, unsaved order. It shows up in the
    // order list tableWidget_2 with a freshly made number, as numbering checks.
    static void startOrder(purchar *w, const QString &supplier)
    {
        w->form()->comboBox_2->setEditText(supplier);
        QTest::mouseClick(w->form()->pushButton_4, Qt::LeftButton);
    }
    // Goods are picked by their "id-name-unit" text, the same form the goods combo lists. The
    // quantity and remarks go into lineEdit_3 and lineEdit_4, and pushButton_5 appends the line to
    // the edit grid tableWidget.
    static void enterLine(purchar *w, const QString &goods, const QString &quantity, const QString &remarks = QString())
    {
        QVERIFY(w->pickGoods(goods));
        w->form()->lineEdit_3->setText(quantity);
        w->form()->lineEdit_4->setText(remarks);
        QTest::mouseClick(w->form()->pushButton_5, Qt::LeftButton);
    }
    // Each saved line is one purchar row, so this counts the lines of one order. For example,
    // saveFreshOrder expects 300 after entering 1 apple line and 299 pear lines.
    static int lineCount(const QString &number)
    {
        return sql::scalar(QStringLiteral("select count(*) from purchar where purchar_no=?"), {number}).toInt();
    }
    // Lists the orders, ticks those of `numbers` and chooses the PDF entry and `format`.
    static void tickForPdf(purchar *w, const QStringList &numbers, const QString &format)
    {
        // Requerying first rebuilds the list, so the row indexes below match the current orders.
        w->queryOrders();
        QTableView *orders = w->form()->tableWidget_2;
        // The list's last row is the total row, whose number column is empty, so r + 1 < rowCount
        // leaves it unticked. Column 0 holds the order number and column 6 holds the print tick.
        for (int r = 0; r + 1 < orders->model()->rowCount(); ++r)
            if (numbers.contains(cell(orders, r, 0)))
                tick(orders, r, 6);
        QComboBox *printers = w->form()->comboBox_5;
        // The PDF entry is added only when missing, so calling this twice does not list it twice.
        if (printers->findText(print::pdf_entry()) < 0)
            printers->addItem(print::pdf_entry());
        printers->setCurrentText(print::pdf_entry());
        // comboBox_4 holds the sheet format and offers 半联 and 全联.
        w->form()->comboBox_4->setCurrentText(format);
    }

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_supplier(1, QStringLiteral("华北农场"));
        add_supplier(2, QStringLiteral("南方果业"));
        add_supplier(12, QStringLiteral("西山菜园"));
        // The fourth value is the price a purchase line takes: saveFreshOrder stores 4.0 for
        // apples, and a pear line stores 3.0.
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 9.0, 4.0, QStringLiteral("水果"));
        add_goods(11, QStringLiteral("梨"), QStringLiteral("个"), 9.0, 3.0, QStringLiteral("水果"));
        add_goods(12, QStringLiteral("白菜"), QStringLiteral("棵"), 9.0);  // no purchase price
    }
    void cleanup()
    {
        session.reset();
    }

    void opensFromMenuAndPanel()
    {
        // Triggering the three menu actions and then clicking the panel button should open two
        // separate purchar windows rather than reuse one.
        vemo main;
        for (QAction *a : main.findChildren<QAction *>())
            if (QStringList{"采购录入|查询|打印", "临时采购单", "应付账款"}.contains(a->text()))
                a->trigger();
        for (QToolButton *b : main.findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("采购单据") && !b->isHidden())
                b->click();
        const QList<purchar *> orders = main.findChildren<purchar *>();
        QCOMPARE(orders.size(), 2);  // from the menu and from the home panel
        QCOMPARE(main.findChildren<purchar_linshi *>().size(), 1);
        QCOMPARE(main.findChildren<purchar_ispay *>().size(), 1);
        for (QWidget *w : {static_cast<QWidget *>(orders.first()), static_cast<QWidget *>(main.findChild<purchar_linshi *>()),
                           static_cast<QWidget *>(main.findChild<purchar_ispay *>())}) {
            QVERIFY(w->isWindow() && w->isVisible());
            QVERIFY(w->windowState() & Qt::WindowMaximized);
        }
        QCOMPARE(main.findChild<purchar_linshi *>()->windowTitle(), QStringLiteral("临时采购单查询/录入/打印"));
        QCOMPARE(main.findChild<purchar_ispay *>()->windowTitle(), QStringLiteral("应付账款"));
        const DispatchEntry *linshi = find_entry(panel_entries(), QStringLiteral("临时采购单"));
        QVERIFY(!linshi);  // no home-panel button for the temporary orders

        purchar *w = orders.first();
        QCOMPARE(w->windowTitle(), QStringLiteral("采购单查询/录入/打印"));
        // The window starts on the half-sheet format, and the format combo has two entries.
        QCOMPARE(w->form()->comboBox_4->currentText(), QStringLiteral("半联"));
        QCOMPARE(w->form()->comboBox_4->count(), 2);
        // The filter combo starts with an all-suppliers entry, while the entry combo starts with
        // an empty item.
        QCOMPARE(w->form()->comboBox->itemText(0), QStringLiteral("---全部---"));
        QCOMPARE(w->form()->comboBox->itemText(1), QStringLiteral("1-华北农场"));
        QCOMPARE(w->form()->comboBox_2->itemText(0), QString());
        QCOMPARE(w->form()->comboBox_3->itemText(1), QStringLiteral("10-苹果-斤"));
        QCOMPARE(w->form()->dateEdit_3->date(), QDate(2026, 3, 5));
        QVERIFY(!w->form()->lineEdit_6->isEnabled());
        QCOMPARE(w->form()->tableWidget->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("采购数量"));
        QCOMPARE(w->form()->tableWidget_2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("采购单号"));
        QCOMPARE(w->form()->tableWidget_2->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("供应商"));
        // Both purchase-order windows log under one word; the write-off logs nothing.
        QCOMPARE(sql::scalar("select count(*) from operator where operator='采购单'").toInt(), 3);
        // Three rows come from the two purchar windows plus the temporary-order window, and a
        // total equal to that count leaves room for nothing else.
        QCOMPARE(sql::scalar("select count(*) from operator").toInt(), 3);
    }

    // Numbers take the form cgd + date + supplier id + sequence. After 1, 2 and 10 the expected
    // number is 11, one more than the highest sequence. A count of stored orders would give 4, and
    // a text-sorted maximum ("2" above "10") would give 3.
    void numbering_data()
    {
        QTest::addColumn<QStringList>("stored");  // numbers stored for supplier 12 on 2026-03-05
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of the day") << QStringList{} << "cgd20260305-12-1";
        QTest::newRow("after 1, 2, 10") << QStringList{"cgd20260305-12-1", "cgd20260305-12-2", "cgd20260305-12-10"}
                                        << "cgd20260305-12-11";
    }
    void numbering()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        for (const QString &n : stored)
            add_purchar_line(n, "2026-03-05", 12, 10, 1, 1);
        // Other dates, other suppliers and delivery notes do not count.
        add_purchar_line("cgd20260304-12-7", "2026-03-04", 12, 10, 1, 1);
        add_purchar_line("cgd20260305-1-9", "2026-03-05", 1, 10, 1, 1);
        add_sell_line("shd20260305-12-20", "2026-03-05", 12, 10, 1, 1);
        // The number function and the window must agree, so the same expectation is checked for
        // both.
        QCOMPARE(make_document_no(party_side::suppliers, "12-西山菜园", QDate(2026, 3, 5)), expected);
        purchar w;
        startOrder(&w, "12-西山菜园");
        QTableView *orders = w.form()->tableWidget_2;
        // A new order lists as a single row with no total row. Its line count (column 3) and
        // amount (column 4) are 0, and column 5 names the input user, admin.
        QCOMPARE(orders->model()->rowCount(), 1);
        QCOMPARE(column(orders, 0), QStringList{expected});
        QCOMPARE(cell(orders, 0, 2), QStringLiteral("12-西山菜园"));
        QCOMPARE(cell(orders, 0, 3), QStringLiteral("0"));
        QCOMPARE(cell(orders, 0, 4), QStringLiteral("0"));
        QCOMPARE(cell(orders, 0, 5), QStringLiteral("admin"));
        // A second new order before the first is saved gets the same number.
        startOrder(&w, "12-西山菜园");
        // An unsaved number is not stored in purchar, so asking again yields the same sequence.
        QCOMPARE(column(orders, 0), QStringList{expected});
    }

    // The window took cgd20260305-12-1 when the order was opened. Once that number exists in the
    // table, save moves to -12-2 and keeps the new line out of the other order. Its first message
    // names the new number, and the second reports success.
    void collisionAtSave()
    {
        purchar w;
        startOrder(&w, "12-西山菜园");
        enterLine(&w, "10-苹果-斤", "2");
        // Another workstation saves an order under the same number meanwhile.
        add_purchar_line("cgd20260305-12-1", "2026-03-05", 12, 11, 1, 1);
        QVERIFY(w.save());
        QCOMPARE(lineCount("cgd20260305-12-1"), 1);
        QCOMPARE(lineCount("cgd20260305-12-2"), 1);
        QCOMPARE(session->answers.messages.size(), 2);
        QVERIFY(session->answers.messages.at(0).text.contains("cgd20260305-12-2"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
    }

    void priceProposal_data() { price_proposal_rows(); }
    // Each row of the shared proposal cases runs against a freshly opened purchar window.
    void priceProposal()
    {
        ProposalSide side = proposal_side(false);
        side.open = [] { return std::make_unique<purchar>(); };
        side.firstParty = QStringLiteral("1-华北农场");
        // An empty hook is enough here, because goods 12 already has no purchase price.
        side.addGoodsWithoutPrice = [] {};  // goods 12 of the fixture has a sell price only
        check_price_proposal(side);
    }

    void saveFreshOrder()
    {
        purchar w;
        startOrder(&w, "1-华北农场");
        enterLine(&w, "10-苹果-斤", "2", "it's fresh");
        // 299 pears at 3.0 and 2 apples at 4.0 give 897 + 8 = 905.00, the amount the list shows
        // below.
        for (int i = 0; i < 299; ++i)
            enterLine(&w, "11-梨-个", "1");
        QVERIFY(w.save());
        QCOMPARE(lineCount("cgd20260305-1-1"), 300);
        const sql::Row first = sql::rows("select date,supplier_id,food_id,quantity,price,remarks,input from purchar "
                                         "where purchar_no='cgd20260305-1-1' order by id").value(0);
        QCOMPARE(first, (sql::Row{"2026-03-05", 1, 10, 2.0, 4.0, "it's fresh", "admin"}));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
        // A successful save empties the edit grid, which leaves nothing being edited.
        QCOMPARE(w.form()->tableWidget->model()->rowCount(), 0);
        // Listed by the query that follows the save, with its total row.
        QTableView *orders = w.form()->tableWidget_2;
        QCOMPARE(column(orders, 0), (QStringList{"cgd20260305-1-1", ""}));
        QCOMPARE(column(orders, 3), (QStringList{"300", "合计："}));
        QCOMPARE(column(orders, 4), (QStringList{"905.00", "905.00"}));
        // Nothing is being edited now: saving again is refused and writes nothing.
        session->answers.clear();
        QVERIFY(!w.save());
        QCOMPARE(session->answers.lastText(), QStringLiteral("没有订单号,无法保存！"));
        QCOMPARE(sql::scalar("select count(*) from purchar").toInt(), 300);
        // Nor with the total row current.
        orders->setCurrentIndex(orders->model()->index(1, 0));
        w.loadNote(1);
        QVERIFY(!w.save());
        QCOMPARE(session->answers.lastText(), QStringLiteral("没有订单号,无法保存！"));
    }

    void saveEditedOrder()
    {
        const int a1 = add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_purchar_line("cgd20260305-2-1", "2026-03-05", 2, 11, 1, 3);
        purchar w;
        // The two orders list in number order, followed by the total row with an empty number.
        w.queryOrders();
        QTableView *orders = w.form()->tableWidget_2;
        QCOMPARE(column(orders, 0), (QStringList{"cgd20260305-1-1", "cgd20260305-2-1", ""}));
        orders->setCurrentIndex(orders->model()->index(0, 0));
        w.loadNote(0);
        QTableView *t = w.form()->tableWidget;
        // Grid column 7 carries the purchar row id, which is what lets save update this line
        // instead of inserting it.
        QCOMPARE(column(t, 7), QStringList{QString::number(a1)});
        type_cell(t, 0, 3, "6");
        // A zero price gives a 0.00 amount and turns the price cell red. A real price, 6 × 4.5 =
        // 27.00, turns it back to black.
        type_cell(t, 0, 4, "0");
        QCOMPARE(cell(t, 0, 5), QStringLiteral("0.00"));
        QCOMPARE(text_colour(t, 0, 4), QColor(Qt::red));
        type_cell(t, 0, 4, "4.5");
        QCOMPARE(cell(t, 0, 5), QStringLiteral("27.00"));
        QCOMPARE(text_colour(t, 0, 4), QColor(Qt::black));
        // The apostrophe checks that the remark is stored exactly as typed.
        type_cell(t, 0, 6, QStringLiteral("改'了"));
        // The added pear line takes the goods price of 3.0 and the order's date and supplier, as
        // the second query checks.
        enterLine(&w, "11-梨-个", "1");
        QVERIFY(w.save());
        QCOMPARE(lineCount("cgd20260305-1-1"), 2);
        // The other order's single line is left untouched.
        QCOMPARE(lineCount("cgd20260305-2-1"), 1);
        QCOMPARE(sql::rows("select quantity,price,remarks from purchar where id=?", {a1}).value(0),
                 (sql::Row{6.0, 4.5, QStringLiteral("改'了")}));
        QCOMPARE(sql::rows("select date,supplier_id,food_id,price from purchar where purchar_no='cgd20260305-1-1' "
                           "and id<>?", {a1}).value(0),
                 (sql::Row{"2026-03-05", 1, 11, 3.0}));
    }

    void failingSaveKeepsTheGrid()
    {
        const int a1 = add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        purchar w;
        w.queryOrders();
        w.loadNote(0);
        type_cell(w.form()->tableWidget, 0, 3, "9");
        enterLine(&w, "11-梨-个", "1");
        // From here on, updates to purchar fail, while inserts still run.
        RefusedWrites refused("purchar", "update");
        QVERIFY(refused.ok());
        QVERIFY(!w.save());
        // All or nothing: the insert that ran before the failing update is rolled back.
        QCOMPARE(lineCount("cgd20260305-1-1"), 1);
        QCOMPARE(sql::scalar("select quantity from purchar where id=?", {a1}).toDouble(), 2.0);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("保存失败")));
        // The grid keeps both the edited quantity and the new line, and the document stays Stored,
        // so the user can retry the save.
        QCOMPARE(column(w.form()->tableWidget, 3), (QStringList{"9.00", "1.00"}));
        QCOMPARE(w.document().kind, DocumentWindow::DocKind::Stored);
    }

    void deleteLines()
    {
        const int a1 = add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        const int a2 = add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 11, 1, 3);
        purchar w;
        w.queryOrders();
        w.loadNote(0);
        QTableView *t = w.form()->tableWidget;
        // Clicking delete with nothing ticked only prompts and deletes nothing.
        QTest::mouseClick(w.form()->pushButton_2, Qt::LeftButton);
        QCOMPARE(session->answers.lastText(), QStringLiteral("请先选择一项！"));
        // The delete tick sits in grid column 8. Deleting removes the line from both the grid and
        // the table, leaving only a2.
        tick(t, 0, 8);
        QTest::mouseClick(w.form()->pushButton_2, Qt::LeftButton);
        QCOMPARE(session->answers.lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(column(t, 7), QStringList{QString::number(a2)});
        QCOMPARE(sql::scalar("select count(*) from purchar where id=?", {a1}).toInt(), 0);
    }

    void orderListAndFilter()
    {
        purchar w;
        w.queryOrders();
        QTableView *orders = w.form()->tableWidget_2;
        // No orders in the range: the total row alone.
        QCOMPARE(column(orders, 3), QStringList{"合计："});
        QCOMPARE(column(orders, 4), QStringList{"0.00"});
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 1, 1.004);
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 1, 1.004);
        add_purchar_line("cgd20260305-2-1", "2026-03-05", 2, 10, 1, 2);
        add_purchar_line("cgd20260301-2-1", "2026-03-01", 2, 10, 1, 2);  // outside the range
        w.queryOrders();
        QCOMPARE(column(orders, 0), (QStringList{"cgd20260305-1-1", "cgd20260305-2-1", ""}));
        QCOMPARE(column(orders, 2), (QStringList{"1-华北农场", "2-南方果业", ""}));
        // The 1.004 prices show as 2.00 for the first order. Two orders of 2.00 each make a 4.00
        // total.
        QCOMPARE(column(orders, 4), (QStringList{"2.00", "2.00", "4.00"}));
        // The total row carries a 全选 checkbox in the tick column instead of a tick of its own.
        // Clicking it ticks the order rows and leaves the total row without a check state.
        auto *all = qobject_cast<QCheckBox *>(orders->indexWidget(orders->model()->index(2, 6)));
        QVERIFY(all && all->text() == QStringLiteral("全选"));
        all->click();
        QVERIFY(is_ticked(orders, 1, 6));
        QVERIFY(!orders->model()->index(2, 6).data(Qt::CheckStateRole).isValid());
        w.form()->comboBox->setEditText("2-南方果业");
        // Moving the start date back to 03-01 and filtering on supplier 2 brings in the earlier
        // order, listed ahead of the later one.
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.queryOrders();
        QCOMPARE(column(orders, 0), (QStringList{"cgd20260301-2-1", "cgd20260305-2-1", ""}));
    }

    void goodsBySupplierRecency()
    {
        add_purchar_line("cgd20260301-2-1", "2026-03-01", 2, 12, 1, 1);
        add_purchar_line("cgd20260302-2-1", "2026-03-02", 2, 11, 1, 1);
        add_purchar_line("cgd20260302-1-1", "2026-03-02", 1, 10, 1, 1);  // another supplier
        // With g_fast_set at 是, a new order lists only that supplier's goods, the one bought on
        // 03-02 ahead of the one bought on 03-01. Supplier 1's apples are left out.
        g_fast_set = QStringLiteral("是");
        purchar w;
        startOrder(&w, "2-南方果业");
        QComboBox *goods = w.form()->comboBox_3;
        QCOMPARE(goods->itemText(1), QStringLiteral("11-梨-个"));
        QCOMPARE(goods->itemText(2), QStringLiteral("12-白菜-棵"));
        g_fast_set = QStringLiteral("否");
        // With g_fast_set at 否, refilling lists every goods item from goods 10 on.
        // loadGoodsBySupplier then narrows the list back to supplier 2's goods.
        w.refillLists();
        QCOMPARE(goods->itemText(1), QStringLiteral("10-苹果-斤"));
        w.loadGoodsBySupplier(2);
        QCOMPARE(goods->itemText(1), QStringLiteral("11-梨-个"));
    }

    // Ticked orders print into one PDF, on half and full sheets; the preview shows the first.
    void printsTickedOrders()
    {
        // Eleven lines need two half sheets of 10 slots each, or one full sheet of 29. The
        // one-line order adds one page in either format.
        for (int i = 0; i < 11; ++i)
            add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 1, 2);
        add_purchar_line("cgd20260305-2-1", "2026-03-05", 2, 11, 3, 1.5);
        purchar w;
        // A fresh order is the list's last row: it cannot be ticked for printing.
        startOrder(&w, "1-华北农场");
        // Ticking the fresh order row does not count as a selection, so preview answers 先选择一行.
        tick(w.form()->tableWidget_2, 0, 6);
        w.preview();
        QCOMPARE(session->answers.lastText(), QStringLiteral("先选择一行"));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));

        tickForPdf(&w, {"cgd20260305-1-1", "cgd20260305-2-1"}, "半联");
        session->answers.previewPdf = session->env.dir() + "/preview.pdf";
        // The preview holds only the first ticked order, hence two pages, and the print globals
        // name that order and its supplier.
        QTest::mouseClick(w.form()->pushButton_6, Qt::LeftButton);
        QCOMPARE(session->answers.previews, 1);
        QCOMPARE(pdf_pages(session->answers.previewPdf), 2);
        QCOMPARE(g_print_no, QStringLiteral("cgd20260305-1-1"));
        QCOMPARE(g_party_name, QStringLiteral("1-华北农场"));
        QCOMPARE(g_print_height_mm, 139);

        const QString half = session->env.dir() + "/half.pdf";
        session->answers.saveNames << half;
        QTest::mouseClick(w.form()->pushButton_7, Qt::LeftButton);
        // Both orders go into one file in list order. Afterwards the globals name the last order
        // printed, and no print form stays attached to the window.
        QCOMPARE(pdf_pages(half), 3);  // 2 + 1
        const QString text = pdf_text(half);
        QVERIFY(text.indexOf("cgd20260305-1-1") >= 0 && text.indexOf("cgd20260305-2-1") > text.indexOf("cgd20260305-1-1"));
        QVERIFY(text.contains(QStringLiteral("采购清单")));
        QVERIFY(text.contains(QStringLiteral("供货单位:2-南方果业")));
        QCOMPARE(g_print_no, QStringLiteral("cgd20260305-2-1"));
        QVERIFY(w.findChildren<PrintForm *>().isEmpty());

        tickForPdf(&w, {"cgd20260305-1-1", "cgd20260305-2-1"}, "全联");
        const QString full = session->env.dir() + "/full.pdf";
        session->answers.saveNames << full;
        // printTicked prints the same way the print button does, here on full sheets.
        w.printTicked();
        QCOMPARE(pdf_pages(full), 2);  // 1 + 1
        QCOMPARE(g_print_height_mm, 279);
        QCOMPARE(g_print_rows, 30);
        QCOMPARE(g_print_extent, 820);
    }

    // The printer chosen when printing is the one used, not the one of construction.
    void printerChosenAtPrintTime()
    {
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 1, 2);
        purchar w;
        const QString atStart = g_printer_name;
        w.queryOrders();
        QComboBox *printers = w.form()->comboBox_5;
        printers->addItem(QStringLiteral("仓库打印机"));
        printers->setCurrentText(QStringLiteral("仓库打印机"));
        // printJob reads comboBox_5 each time it is called, and it does not write g_printer_name.
        QCOMPARE(w.printJob(0).printer, QStringLiteral("仓库打印机"));
        QCOMPARE(g_printer_name, atStart);
        printers->setCurrentText(print::pdf_entry());
        QCOMPARE(w.printJob(0).printer, print::pdf_entry());
        // The job also carries the half-sheet default format and the current company name.
        QCOMPARE(w.printJob(0).format->name, QStringLiteral("半联"));
        QCOMPARE(w.printJob(0).company, g_company_name);
    }
};

TOVAN_TEST_MAIN(tst_purchar)
#include "tst_purchar.moc"
