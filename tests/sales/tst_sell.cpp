// The delivery-note window: numbering, price proposal, line entry, saving and deleting.
#include "fixtures.h"
#include "proposal_cases.h"
#include "statements.h"
#include "testenv.h"
#include "workstation.h"

#include "sql/opening.h"
#include "app/dispatch.h"
#include "process/process.h"
#include "documents/docno.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sql_checks.h"
#include "sql/backend.h"
#include "common/goods_list.h"
#include "common/numbers.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "ui_sell.h"

#include <QCheckBox>
#include <QSemaphore>
#include <thread>
#include <memory>

using namespace fixtures;

// Qt Test suite for the sell window. init gives each test function a fresh session, then each test
// builds its own windows and checks both the widgets and the rows stored in sell.
class tst_sell : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

    // The window has no parent, so the returned unique_ptr owns it and destroys it when the test's
    // variable goes out of scope.
    std::unique_ptr<sell> openWindow()
    {
        auto w = std::make_unique<sell>(nullptr);
        return w;
    }
    // A fresh note for `customer` on the window's new-note date.
    static void startNote(sell *w, const QString &customer)
    {
        // The customer text is typed into the box rather than chosen from its list, so any text
        // can be tried. pushButton_4 then starts the note, and newNoteRefusesBadCustomer shows it
        // refusing texts that match no listed customer.
        w->form()->comboBox_2->setEditText(customer);
        QTest::mouseClick(w->form()->pushButton_4, Qt::LeftButton);
    }
    // Picks the goods through the window's own picker and fails if the text is not accepted, then
    // fills quantity and remarks and adds the line. Remarks default to an empty string, which
    // clears whatever an earlier line left. A failing QVERIFY returns only from this helper, not
    // from the calling test.
    static void enterLine(sell *w, const QString &goods, const QString &quantity, const QString &remarks = QString())
    {
        QVERIFY(w->pickGoods(goods));
        w->form()->lineEdit_3->setText(quantity);
        w->form()->lineEdit_4->setText(remarks);
        w->add_line();
    }
    // Each row of sell is one line of a note, so this is the note's line count; 0 means nothing
    // was stored under that number.
    static int lineCount(const QString &number)
    {
        return sql::scalar(QStringLiteral("select count(*) from sell where sell_no=?"), {number}).toInt();
    }
    // A real mouse click on a row of the note list (the window must be shown).
    static void clickNote(sell *w, int row)
    {
        QTableView *notes = w->form()->tableWidget_2;
        // visualRect is given in viewport coordinates, which is why the click goes to the
        // viewport, at the centre of column 0 of the row.
        const QRect rect = notes->visualRect(notes->model()->index(row, 0));
        QTest::mouseClick(notes->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // Used by the tests that depend on focus moves, key presses or real mouse clicks on the note
    // list; it waits until the window is exposed before going on.
    static void showWindow(sell *w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

private slots:
    // Runs before every test function: a session fixed at 2026-03-05, three customers with ids 1,
    // 2 and 12, and two goods, 10 at price 4.0 and 11 at price 3.0.
    void init()
    {
        // This date is the one the window opens on (dateEdit_3 in opensFromMenuAndPanel) and the
        // date part of every expected note number, such as shd20260305-12-1.
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_customer(1, QStringLiteral("东方超市"));
        add_customer(2, QStringLiteral("西城食堂"));
        add_customer(12, QStringLiteral("南苑酒店"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
        add_goods(11, QStringLiteral("梨"), QStringLiteral("个"), 3.0);
    }
    // Dropping the session after each test lets the next init start from nothing.
    void cleanup()
    {
        session.reset();
    }

    // The goods list is read once and kept; any change of the goods, by any
    // workstation, shows in the next window and on 刷新.
    void goodsListFollowsChangesElsewhere()
    {
        // Starts at index 1, skipping the box's first item, and keeps the rest in list order.
        auto goodsTexts = [](sell *w) {
            QStringList texts;
            for (int i = 1; i < w->form()->comboBox_3->count(); ++i)
                texts << w->form()->comboBox_3->itemText(i);
            return texts;
        };
        auto first = openWindow();
        // Item texts are built as id-name-unit and ordered by id.
        QCOMPARE(goodsTexts(first.get()), (QStringList{QStringLiteral("10-苹果-斤"), QStringLiteral("11-梨-个")}));
        OtherWorkstation other;
        // OtherWorkstation runs statements on a connection of its own, the way another workstation
        // would change the table.
        QVERIFY(other.exec("update food_info set food_name='红苹果' where food_id=10"));
        QVERIFY(other.exec("insert into food_info (food_id,food_name,unit,customer_price) values (9,'桃','斤',5)"));
        auto second = openWindow();
        // A window opened after the changes sees the renamed apple and the new peach, and peach
        // sorts first because its id is 9.
        QCOMPARE(goodsTexts(second.get()), (QStringList{QStringLiteral("9-桃-斤"), QStringLiteral("10-红苹果-斤"),
                                                        QStringLiteral("11-梨-个")}));
        QVERIFY(other.exec("delete from food_info where food_id=11"));
        // The first window was built before the delete and sees it only after 刷新 (pushButton_8).
        QTest::mouseClick(first->form()->pushButton_8, Qt::LeftButton);  // 刷新
        QCOMPARE(goodsTexts(first.get()), (QStringList{QStringLiteral("9-桃-斤"), QStringLiteral("10-红苹果-斤")}));
        // An update that leaves every count alone (a unit) shows too.
        QVERIFY(other.exec("update food_info set unit='箱' where food_id=9"));
        // A changed unit alone must still be noticed by a window opened afterwards.
        auto third = openWindow();
        // value(0) gives an empty string on an empty list, so a missing list fails the compare
        // instead of crashing.
        QCOMPARE(goodsTexts(third.get()).value(0), QStringLiteral("9-桃-箱"));
    }

    // The goods are read while a window builds itself (begun, then taken).
    // A reading let go of untaken, by a window that was never built, leaves
    // the list to be read again; a reading begun while another is still out
    // (a window built as another waits) reads too, not just looks.
    void goodsReadWhileAWindowIsBuilt()
    {
        const QString apple = QStringLiteral("10-苹果-"), pear = QStringLiteral("11-梨-");
        // Called with no argument, with_units gives the list, read now or kept from before. Here
        // it is the first read.
        QCOMPARE(goods_list::with_units(), (QStringList{apple + "斤", pear + "个"}));
        OtherWorkstation other;
        QVERIFY(other.exec("update food_info set unit='箱' where food_id=11"));
        // A reading that is begun and then dropped untaken, as by a window that was never built.
        // The plain call after it must read again, so it shows the pear's new unit 箱.
        goods_list::begin_with_units();
        QCOMPARE(goods_list::with_units(), (QStringList{apple + "斤", pear + "箱"}));
        QVERIFY(other.exec("update food_info set unit='袋' where food_id=10"));
        // This reading stays out in `out` while the plain call on the next line runs. That call
        // must still read, which is why it shows the apple's new unit 袋.
        auto out = goods_list::begin_with_units();
        QCOMPARE(goods_list::with_units(), (QStringList{apple + "袋", pear + "箱"}));
        // Taking the reading that was held out gives the same list, and a plain call afterwards
        // keeps returning it.
        QCOMPARE(goods_list::with_units(std::move(out)), (QStringList{apple + "袋", pear + "箱"}));
        QCOMPARE(goods_list::with_units(), (QStringList{apple + "袋", pear + "箱"}));
    }

    void customerListFollowsChangesElsewhere()
    {
        // Collects every item of the customer box and drops the empty ones before comparing.
        auto customers = [](sell *w) {
            QStringList texts;
            for (int i = 0; i < w->form()->comboBox_2->count(); ++i)
                texts << w->form()->comboBox_2->itemText(i);
            texts.removeAll(QString());
            return texts;
        };
        const QStringList before{QStringLiteral("1-东方超市"), QStringLiteral("2-西城食堂"), QStringLiteral("12-南苑酒店")};
        auto first = openWindow();
        QCOMPARE(customers(first.get()), before);
        // A second window opened with no change in between lists the same customers.
        QCOMPARE(customers(openWindow().get()), before);  // kept, not read again
        OtherWorkstation other;
        QVERIFY(other.exec("update customer set customer_name='东方超市二店' where customer_id=1"));
        auto second = openWindow();
        // The renamed customer shows in a window opened after the update.
        QCOMPARE(customers(second.get()).value(0), QStringLiteral("1-东方超市二店"));
        QVERIFY(other.exec("delete from customer where customer_id=2"));
        QVERIFY(other.exec("insert into customer (customer_id,customer_name) values (3,'北站餐厅')"));
        // After the delete and the insert, customer 3 lists between 1 and 12. The order is by id
        // as a number; text order would put 12 before 3.
        QCOMPARE(customers(openWindow().get()), (QStringList{QStringLiteral("1-东方超市二店"), QStringLiteral("3-北站餐厅"),
                                                            QStringLiteral("12-南苑酒店")}));
    }

    // A list that could not be read is not kept as an empty one: every 刷新
    // says so until it can be read again.
    void failedListReadIsNotKept_data()
    {
        // Each row names a table, a column of it that will be renamed away so the next read fails,
        // and an insert that changes the table so that a read is due.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("insert");
        QTest::newRow("customers") << "customer" << "customer_name"
                                   << "insert into customer (customer_id,customer_name) values (5,'北站餐厅')";
        QTest::newRow("goods") << "food_info" << "food_name"
                               << "insert into food_info (food_id,food_name,unit,customer_price) values (9,'桃','斤',5)";
    }
    void failedListReadIsNotKept()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, insert);
        auto w = openWindow();
        // The session's Answerer records the messages the window shows, which are read back
        // through messages and lastText.
        testenv::Answerer &answers = session->answers;
        OtherWorkstation other;
        // The table changes, so the list is read again; and that read fails.
        QVERIFY(other.exec(insert));
        // With the column gone, reading that list fails until the rename is undone below.
        QVERIFY(other.exec(QStringLiteral("alter table %1 rename column %2 to gone").arg(table, column)));
        // Marks the SQL failures that follow as expected ones for the test environment.
        testenv::expect_sql_failures();
        // Two attempts in a row. If the failed read were kept as an empty list, the second 刷新
        // would find nothing to read and show no message.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            answers.clear();
            QTest::mouseClick(w->form()->pushButton_8, Qt::LeftButton);  // 刷新
            QCOMPARE(answers.messages.size(), 1);
            QVERIFY2(answers.lastText().startsWith(QStringLiteral("刷新失败")), qPrintable(answers.lastText()));
        }
        // The failures leave the lists the window already had in place; both boxes still hold
        // their earlier items.
        QCOMPARE(w->form()->comboBox_2->findText(QStringLiteral("1-东方超市")) >= 0, true);
        QCOMPARE(w->form()->comboBox_3->findText(QStringLiteral("10-苹果-斤")) >= 0, true);
        // With the column restored, the next 刷新 can read the list again.
        QVERIFY(other.exec(QStringLiteral("alter table %1 rename column gone to %2").arg(table, column)));
        answers.clear();
        QTest::mouseClick(w->form()->pushButton_8, Qt::LeftButton);
        // The successful read reports nothing, and both lists still hold their items.
        QCOMPARE(answers.messages.size(), 0);
        QVERIFY(w->form()->comboBox_2->findText(QStringLiteral("1-东方超市")) >= 0);
        QVERIFY(w->form()->comboBox_3->findText(QStringLiteral("10-苹果-斤")) >= 0);
    }

    void opensFromMenuAndPanel()
    {
        QWidget owner;
        // Each case looks up an entry by its text in the menu or panel table, together with the
        // class the opened window must inherit.
        const struct { const QVector<DispatchEntry> &table; QString text; const char *cls; } cases[] = {
            {menu_entries(), QStringLiteral("送货录入|查询|打印"), "sell"},
            {panel_entries(), QStringLiteral("送货单据"), "sell"},
            {menu_entries(), QStringLiteral("应收账款"), "sell_ispay"},
        };
        // Every opened widget must be of the named class and a top-level window, even though
        // `owner` is passed to it.
        for (const auto &c : cases) {
            const DispatchEntry *e = find_entry(c.table, c.text);
            QVERIFY(e);
            QWidget *w = open_entry(*e, &owner);
            QVERIFY2(w && w->inherits(c.cls), qPrintable(c.text));
            QVERIFY(w->isWindow());
        }
        auto w = openWindow();
        // A window opened directly shows this title, 全联 in comboBox_4, and the session date in
        // dateEdit_3.
        QCOMPARE(w->windowTitle(), QStringLiteral("送货单查询/录入/打印"));
        QCOMPARE(w->form()->comboBox_4->currentText(), QStringLiteral("全联"));
        QCOMPARE(w->form()->dateEdit_3->date(), QDate(2026, 3, 5));
        // With these windows opened, the operator table holds exactly three rows for 送货单.
        QCOMPARE(sql::scalar("select count(*) from operator where operator='送货单'").toInt(), 3);
    }

    void numbering_data()
    {
        // A number is shd, then the date as yyyyMMdd, then the customer id, then a sequence. The
        // next sequence is one more than the highest stored one compared as a number: with 1, 2
        // and 10 stored, 10 is highest and 11 follows, while a text comparison would pick 2 and
        // give 3.
        QTest::addColumn<QStringList>("stored");  // numbers stored for customer 12 on 2026-03-05
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of the day") << QStringList{} << "shd20260305-12-1";
        QTest::newRow("after 1") << QStringList{"shd20260305-12-1"} << "shd20260305-12-2";
        QTest::newRow("after 1, 2, 10") << QStringList{"shd20260305-12-1", "shd20260305-12-2", "shd20260305-12-10"}
                                        << "shd20260305-12-11";
    }
    void numbering()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        // add_sell_line takes the number, date, customer id, goods id, quantity and price.
        for (const QString &n : stored)
            add_sell_line(n, "2026-03-05", 12, 10, 1, 1);
        // Other dates and other customers do not count.
        add_sell_line("shd20260304-12-7", "2026-03-04", 12, 10, 1, 1);
        add_sell_line("shd20260305-1-9", "2026-03-05", 1, 10, 1, 1);
        // make_document_no is checked directly first, then through the window.
        QCOMPARE(make_document_no(party_side::customers, "12-南苑酒店", QDate(2026, 3, 5)), expected);

        auto w = openWindow();
        startNote(w.get(), "12-南苑酒店");
        QTableView *notes = w->form()->tableWidget_2;
        // The fresh note is listed at once as the only row, with its number, its date, 0 in column
        // 3 where the line count goes (250 in saveFreshNote), and the operator admin.
        QCOMPARE(notes->model()->rowCount(), 1);
        QCOMPARE(cell(notes, 0, 0), expected);
        QCOMPARE(cell(notes, 0, 1), QStringLiteral("2026-03-05"));
        QCOMPARE(cell(notes, 0, 3), QStringLiteral("0"));
        QCOMPARE(cell(notes, 0, 5), QStringLiteral("admin"));
        // Starting the note makes it the window's document, of kind Fresh.
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Fresh);
    }

    void newNoteRefusesBadCustomer_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("message");
        // Texts that are not in id-name form get the format message. Texts in that form that match
        // no listed customer exactly, including a cut-off listed text, get the message to choose
        // from the list.
        QTest::newRow("empty") << "" << "内容为空或格式不正确！";
        QTest::newRow("name only") << "南苑酒店" << "内容为空或格式不正确！";
        QTest::newRow("no such customer") << "9999-不存在客户" << "请从列表中选择！";
        QTest::newRow("code of another name") << "12-东方超市" << "请从列表中选择！";
        QTest::newRow("part of a listed text") << "12-南苑" << "请从列表中选择！";
    }
    void newNoteRefusesBadCustomer()
    {
        QFETCH(QString, customer);
        QFETCH(QString, message);
        auto w = openWindow();
        // The refusal must leave no document and an empty note list.
        startNote(w.get(), customer);
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(session->answers.lastText(), message);
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::None);
        QCOMPARE(w->form()->tableWidget_2->model()->rowCount(), 0);
    }

    void unknownGoodsIsRefused_data()
    {
        QTest::addColumn<QString>("goods");
        // Each text looks like goods but matches no listed text exactly. The name must belong to
        // the id, and the unit is part of the match.
        QTest::newRow("no such goods") << "9999-假货-个";
        QTest::newRow("code of another name") << "10-梨-个";
        QTest::newRow("without unit") << "10-苹果";
    }
    void unknownGoodsIsRefused()
    {
        QFETCH(QString, goods);
        auto w = openWindow();
        // The window is shown because Return and focus changes are sent through the widgets.
        showWindow(w.get());
        startNote(w.get(), "1-东方超市");
        QComboBox *box = w->form()->comboBox_3;
        box->setFocus();
        box->setEditText(goods);
        // Return in the goods box tries to pick the typed text.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("请从列表中选择！"));
        // lineEdit_5 holds the picked goods id, as goodsPickerKeys shows, and here it stays empty.
        QVERIFY(w->form()->lineEdit_5->text().isEmpty());
        // Leaving the field picks nothing either, silently; no line can be added.
        w->form()->lineEdit_3->setFocus();
        // Moving focus away shows no second message.
        QCOMPARE(session->answers.messages.size(), 1);
        w->form()->lineEdit_3->setText("2");
        // Without a goods id, add_line refuses with the input format message.
        w->add_line();
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), 0);
        QCOMPARE(session->answers.lastText(), QStringLiteral("输入格式不正确，请检查！"));
    }

    // Number shd20260305-12-1 is taken after the note is started but before the save. The save
    // then stores the line under -2, tells the new number in its first message, and 保存成功！ comes
    // last.
    void collisionAtSave()
    {
        auto w = openWindow();
        startNote(w.get(), "12-南苑酒店");
        enterLine(w.get(), "10-苹果-斤", "2");
        // Another workstation saves its note under the same number meanwhile.
        add_sell_line("shd20260305-12-1", "2026-03-05", 12, 11, 1, 1);
        // The save must succeed under the next free number.
        QVERIFY(w->save());
        QCOMPARE(lineCount("shd20260305-12-1"), 1);
        QCOMPARE(lineCount("shd20260305-12-2"), 1);
        QCOMPARE(session->answers.messages.size(), 2);
        QVERIFY(session->answers.messages.at(0).text.contains("shd20260305-12-2"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
    }

    void collisionWhileAnotherWorkstationSaves()
    {
        // The other workstation is in the middle of saving the same number when
        // this one saves: this save waits for it, then takes the next number.
        auto w = openWindow();
        startNote(w.get(), "12-南苑酒店");
        enterLine(w.get(), "10-苹果-斤", "2");
        // holding tells the test that the other thread has taken the key and inserted its row.
        // release would end the thread's wait, but the thread waits at most 300 ms, and that
        // timeout is what lets it commit while save is still blocked, since release.release() only
        // runs after save returns.
        QSemaphore holding, release;
        std::thread other([&] {
            const QString name = QStringLiteral("other_workstation");
            {
                // The thread opens its own connection under its own name, because a QSqlDatabase
                // connection may only be used in the thread that created it.
                QSqlDatabase db = add_configured_database(name);
                configure_and_open(db, g_db_name);
                {
                    sql::Transaction tx(db);
                    // The key is built from the table, the date and the customer. Holding it
                    // inside the open transaction makes this window's save wait until the commit.
                    Backend::of(db).serializeKey(QStringLiteral("sell:2026-03-05:12"), nullptr, db);
                    sql::exec(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price) "
                                             "values ('shd20260305-12-1','2026-03-05',12,11,1,1)"),
                              {}, nullptr, db);
                    holding.release();
                    release.tryAcquire(1, 300);
                    // Committing makes -1 visible and frees the key.
                    tx.commit();
                }
                // The QSqlDatabase handle goes out of scope before removeDatabase, so the
                // connection is no longer in use when it is removed.
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        // The save starts only once the other row is inserted and the key is held.
        holding.acquire();
        // Blocks on the key until the other thread times out and commits, then finds -1 taken and
        // uses -2.
        const bool saved = w->save();
        release.release();
        // The thread is joined before any check, so a failing check cannot leave it running.
        other.join();
        QVERIFY(saved);
        QCOMPARE(lineCount("shd20260305-12-1"), 1);
        QCOMPARE(lineCount("shd20260305-12-2"), 1);
    }

    // The rows come from the shared price proposal cases.
    void priceProposal_data() { price_proposal_rows(); }
    void priceProposal()
    {
        // proposal_side(true) gives the shared settings. The test adds how to open a sell window,
        // the first customer text, and goods 12, whose price argument is a null QVariant followed
        // by 9.0.
        ProposalSide side = proposal_side(true);
        side.open = [] { return std::make_unique<sell>(nullptr); };
        side.firstParty = QStringLiteral("1-东方超市");
        side.addGoodsWithoutPrice = [] { add_goods(12, QStringLiteral("白菜"), QStringLiteral("棵"), QVariant(), 9.0); };
        check_price_proposal(side);
    }

    void goodsPickerKeys()
    {
        auto w = openWindow();
        w->show();
        QApplication::setActiveWindow(w.get());
        // Focus checks below need the window to be active, not just shown.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QComboBox *goods = w->form()->comboBox_3;
        goods->setFocus();
        goods->setEditText("白菜");  // no "-": the key passes on, nothing is filled
        QTest::keyClick(goods, Qt::Key_Return);
        QVERIFY(w->form()->lineEdit_5->text().isEmpty());
        goods->setEditText("11-梨-个");
        // Keypad Enter picks the same way Return does.
        QTest::keyClick(goods, Qt::Key_Enter);
        QCOMPARE(w->form()->lineEdit_5->text(), QStringLiteral("11"));
        // Picking fills the goods id and the price, 3 shown as 3.00, and moves focus on to
        // quantity.
        QCOMPARE(w->form()->lineEdit_6->text(), QStringLiteral("3.00"));
        QCOMPARE(QApplication::focusWidget(), w->form()->lineEdit_3);
        // Leaving the field with a goods text picks it as well.
        goods->setFocus();
        goods->setEditText("10-苹果-斤");
        // Focus is sent to remarks, yet the pick moves it back to quantity, as the check below
        // shows.
        w->form()->lineEdit_4->setFocus();
        QCOMPARE(w->form()->lineEdit_5->text(), QStringLiteral("10"));
        QCOMPARE(QApplication::focusWidget(), w->form()->lineEdit_3);
        // Return in the quantity field moves on; Return in remarks adds the line.
        QTest::keyClicks(w->form()->lineEdit_3, "2");
        // Return in the quantity field moves focus to remarks without adding anything.
        QTest::keyClick(w->form()->lineEdit_3, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->form()->lineEdit_4);
        QTest::keyClick(w->form()->lineEdit_4, Qt::Key_Return);
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), 1);
        // The added line's amount in column 5 is 2 × 4.00 = 8.00.
        QCOMPARE(cell(w->form()->tableWidget, 0, 5), QStringLiteral("8.00"));
    }

    void addLineRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("price");
        // Each row gives the goods id, quantity and price typed into the fields, and whether a
        // line is added. Negative quantities are accepted, including the full-width －２. Empty
        // text, letters, trailing letters, a thousands separator, an exponent, nan, inf, and
        // values beyond the range are refused in either field.
        QTest::newRow("no goods") << "" << "2" << false << "0.00";
        QTest::newRow("quantity 0") << "10" << "0" << false << "0.00";
        QTest::newRow("quantity letters") << "10" << "abc" << false << "0.00";
        QTest::newRow("quantity empty") << "10" << "" << false << "0.00";
        QTest::newRow("quantity nan") << "10" << "nan" << false << "0.00";
        QTest::newRow("quantity inf") << "10" << "inf" << false << "0.00";
        QTest::newRow("quantity 1e3") << "10" << "1e3" << false << "0.00";
        QTest::newRow("quantity 1,000") << "10" << "1,000" << false << "0.00";
        QTest::newRow("quantity 12abc") << "10" << "12abc" << false << "0.00";
        QTest::newRow("quantity beyond the range") << "10" << "100000000000000" << false << "0.00";
        QTest::newRow("negative quantity") << "10" << "-2" << true << "0.00";
        QTest::newRow("full-width quantity") << "10" << QStringLiteral("－２") << true << "0.00";
        QTest::newRow("price letters") << "10" << "2" << false << "abc";
        QTest::newRow("price nan") << "10" << "2" << false << "nan";
        QTest::newRow("price beyond the range") << "10" << "2" << false << "1e15";
    }
    void addLineRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(bool, added);
        QFETCH(QString, price);
        auto w = openWindow();
        // The fields are filled directly, bypassing the goods picker, so the id may be empty and
        // the price may be any text.
        w->form()->lineEdit_5->setText(code);
        w->form()->lineEdit_6->setText(price);
        w->form()->lineEdit_3->setText(quantity);
        // pushButton_5 adds the line, the same as add_line.
        QTest::mouseClick(w->form()->pushButton_5, Qt::LeftButton);
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), added ? 1 : 0);
        if (added) {
            QVERIFY(session->answers.messages.isEmpty());
            // The quantity -2 is shown as -2.00, and column 4, the price, is drawn red.
            QCOMPARE(cell(w->form()->tableWidget, 0, 3), QStringLiteral("-2.00"));
            QCOMPARE(text_colour(w->form()->tableWidget, 0, 4), QColor(Qt::red));
            // Column 7 holds the stored row id, 0 for a line not yet saved, and the goods id field
            // is emptied after the add.
            QCOMPARE(cell(w->form()->tableWidget, 0, 7), QStringLiteral("0"));
            QVERIFY(w->form()->lineEdit_5->text().isEmpty());
        } else {
            QCOMPARE(session->answers.lastTitle(), QStringLiteral("输入提示"));
            QCOMPARE(session->answers.lastText(), QStringLiteral("输入格式不正确，请检查！"));
            QCOMPARE(w->form()->lineEdit_3->text(), quantity);  // entry fields keep their contents
        }
    }

    void recomputeEditedLine()
    {
        auto w = openWindow();
        startNote(w.get(), "1-东方超市");
        enterLine(w.get(), "10-苹果-斤", "2");
        QTableView *t = w->form()->tableWidget;
        // Typing 5 as the quantity shows 5.00 and recomputes the amount as 5 × 4.00 = 20.00, and
        // the price stays black.
        type_cell(t, 0, 3, "5");
        QCOMPARE(cell(t, 0, 3), QStringLiteral("5.00"));
        QCOMPARE(cell(t, 0, 5), QStringLiteral("20.00"));
        QCOMPARE(text_colour(t, 0, 4), QColor(Qt::black));
        // A text that is no number stays as typed, with no amount (the save refuses it).
        type_cell(t, 0, 4, "abc");
        QCOMPARE(cell(t, 0, 4), QStringLiteral("abc"));
        QCOMPARE(cell(t, 0, 5), QString());
        QCOMPARE(text_colour(t, 0, 4), QColor(Qt::red));
        // Full-width digits and point are read as 1.5, giving 5 × 1.5 = 7.50.
        type_cell(t, 0, 4, QStringLiteral("１．５"));
        QCOMPARE(cell(t, 0, 4), QStringLiteral("1.50"));
        QCOMPARE(cell(t, 0, 5), QStringLiteral("7.50"));
        type_cell(t, 0, 4, "1.5");
        QCOMPARE(cell(t, 0, 5), QStringLiteral("7.50"));
        QCOMPARE(text_colour(t, 0, 4), QColor(Qt::black));
        // The amount and row id columns open no editor.
        QVERIFY(!opens_editor(t, 0, 5));
        QVERIFY(!opens_editor(t, 0, 7));
    }

    void saveFreshNote()
    {
        auto w = openWindow();
        startNote(w.get(), "1-东方超市");
        // The remarks contain a quote character, which must be stored exactly as typed.
        enterLine(w.get(), "10-苹果-斤", "2", "it's fresh");
        // One apple line of 2 × 4 and 249 pear lines of 1 × 3 make 250 lines worth 8 + 747 =
        // 755.00.
        for (int i = 0; i < 249; ++i)
            enterLine(w.get(), "11-梨-个", "1");
        QVERIFY(w->save());
        QCOMPARE(lineCount("shd20260305-1-1"), 250);
        // Ordering by id gives the first inserted line, the apple one.
        const sql::Row first = sql::rows("select date,customer_id,food_id,quantity,price,remarks,input from sell "
                                         "where sell_no='shd20260305-1-1' order by id").value(0);
        QCOMPARE(first.value(0).toString(), QStringLiteral("2026-03-05"));
        QCOMPARE(first.value(1).toInt(), 1);
        QCOMPARE(first.value(2).toInt(), 10);
        QCOMPARE(first.value(3).toDouble(), 2.0);
        QCOMPARE(first.value(4).toDouble(), 4.0);
        QCOMPARE(first.value(5).toString(), QStringLiteral("it's fresh"));
        QCOMPARE(first.value(6).toString(), QStringLiteral("admin"));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
        // After a successful save the line grid is empty.
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), 0);
        // The note is listed by the query that follows the save.
        QTableView *notes = w->form()->tableWidget_2;
        // The note's row and a total row 合计：, both at 755.00.
        QCOMPARE(notes->model()->rowCount(), 2);
        QCOMPARE(cell(notes, 0, 3), QStringLiteral("250"));
        QCOMPARE(cell(notes, 0, 4), QStringLiteral("755.00"));
        QCOMPARE(cell(notes, 1, 3), QStringLiteral("合计："));
        QCOMPARE(cell(notes, 1, 4), QStringLiteral("755.00"));
        // Nothing is being edited now: saving again is refused and writes nothing.
        session->answers.clear();
        // After the save there is no note number left to save under.
        QVERIFY(!w->save());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("没有订单号,无法保存！"));
        // The refused save writes nothing: still the 250 rows.
        QCOMPARE(sql::scalar("select count(*) from sell").toInt(), 250);
    }

    void saveEditedNoteIntoTheLoadedNote()
    {
        // add_sell_line returns the id of the inserted row, which the grid shows in column 7.
        const int a1 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 11, 1, 3);
        auto w = openWindow();
        w->query_notes();
        QTableView *notes = w->form()->tableWidget_2;
        // Two notes and the total row.
        QCOMPARE(notes->model()->rowCount(), 3);
        notes->setCurrentIndex(notes->model()->index(0, 0));
        // Row 0 is made current, then that note is loaded into the grid.
        w->loadNote(0);
        QTableView *t = w->form()->tableWidget;
        QCOMPARE(t->model()->rowCount(), 1);
        QCOMPARE(cell(t, 0, 7), QString::number(a1));
        type_cell(t, 0, 3, "6");
        // Column 6 holds the remarks.
        type_cell(t, 0, 6, "改");
        enterLine(w.get(), "11-梨-个", "1");
        // Another row made current: the loaded note still receives the lines.
        notes->setCurrentIndex(notes->model()->index(1, 0));
        QVERIFY(w->save());
        // The loaded note now has 2 lines and the other note still has 1.
        QCOMPARE(lineCount("shd20260305-1-1"), 2);
        QCOMPARE(lineCount("shd20260305-2-1"), 1);
        const sql::Row edited = sql::rows("select quantity,remarks from sell where id=?", {a1}).value(0);
        QCOMPARE(edited.value(0).toDouble(), 6.0);
        QCOMPARE(edited.value(1).toString(), QStringLiteral("改"));
        const sql::Row added = sql::rows("select date,customer_id,food_id from sell where sell_no='shd20260305-1-1' "
                                         "and id<>?", {a1}).value(0);
        QCOMPARE(added.value(0).toString(), QStringLiteral("2026-03-05"));
        QCOMPARE(added.value(1).toInt(), 1);
        QCOMPARE(added.value(2).toInt(), 11);
        // Clicking the total row loads nothing and leaves no note to save into.
        w->loadNote(w->form()->tableWidget_2->model()->rowCount() - 1);
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::None);
    }

    // The party comes from the note's lines (its list text is empty), read
    // with them in one statement.
    void linesAddedToANoteOfAVanishedCustomerKeepItsParty()
    {
        add_sell_line("shd20260305-99-1", "2026-03-05", 99, 10, 2, 4);  // customer 99 no longer exists
        auto w = openWindow();
        w->query_notes();
        {
            // StatementCount counts statements on sell while it lives. Where counting is not
            // available, the check is skipped.
            StatementCount reads("sell");
            w->loadNote(0);
            if (reads.available())
                QCOMPARE(reads.count(), 1);
        }
        // The party id comes from the stored lines, even though no listed customer has id 99.
        QCOMPARE(w->document().partyId, 99);
        enterLine(w.get(), "11-梨-个", "1");
        QVERIFY(w->save());
        // The added line is stored under customer 99 too.
        QCOMPARE(sql::scalar("select count(*) from sell where sell_no='shd20260305-99-1' and customer_id=99").toInt(), 2);
    }

    void failingSaveKeepsTheGrid()
    {
        const int a1 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        auto w = openWindow();
        w->query_notes();
        w->loadNote(0);
        type_cell(w->form()->tableWidget, 0, 3, "9");
        enterLine(w.get(), "11-梨-个", "1");
        // While this object lives, updates of sell fail, so the edit of the loaded line cannot be
        // written.
        RefusedWrites refused("sell", "update");
        QVERIFY(refused.ok());
        QVERIFY(!w->save());
        // All or nothing: the insert that ran before the failing update is rolled back.
        QCOMPARE(lineCount("shd20260305-1-1"), 1);
        QCOMPARE(sql::scalar("select quantity from sell where id=?", {a1}).toDouble(), 2.0);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("保存失败")));
        // The failed save leaves both lines in the grid, the edit shown as 9.00, and the note
        // still Stored.
        QCOMPARE(w->form()->tableWidget->model()->rowCount(), 2);
        QCOMPARE(cell(w->form()->tableWidget, 0, 3), QStringLiteral("9.00"));
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Stored);
    }

    void deleteLines()
    {
        const int a1 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        const int a2 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 11, 1, 3);
        auto w = openWindow();
        w->query_notes();
        w->loadNote(0);
        enterLine(w.get(), "11-梨-个", "1");
        QTableView *t = w->form()->tableWidget;
        // pushButton_2 deletes ticked lines; with none ticked it asks for a choice.
        QTest::mouseClick(w->form()->pushButton_2, Qt::LeftButton);
        QCOMPARE(session->answers.lastText(), QStringLiteral("请先选择一项！"));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
        // Column 8 holds the tick box of each line.
        tick(t, 0, 8);
        tick(t, 2, 8);  // unsaved
        {
            // Deletes on sell fail until the end of this scope.
            RefusedWrites refused("sell", "delete");
            QVERIFY(refused.ok());
            w->deleteLines();
            QCOMPARE(t->model()->rowCount(), 3);  // failed delete: the lines stay
            QVERIFY(session->answers.lastText().startsWith(QStringLiteral("删除失败")));
        }
        // Deletes go through now. a1 leaves the table and the grid, the ticked unsaved line leaves
        // the grid, and only a2 remains.
        w->deleteLines();
        QCOMPARE(session->answers.lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(t->model()->rowCount(), 1);
        QCOMPARE(cell(t, 0, 7), QString::number(a2));
        QCOMPARE(sql::scalar("select count(*) from sell where id=?", {a1}).toInt(), 0);
        QCOMPARE(lineCount("shd20260305-1-1"), 1);
    }

    void lineNumberRefusals_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        // Both the quantity and price columns get the same texts. Each one is refused by
        // read_number, as the test checks.
        for (const int column : {3, 4})
            for (const char *bad : {"abc", "12abc", "1,000", "nan", "inf", "1e308", "", "100000000000000", "1.23456"})
                QTest::newRow(qPrintable(QStringLiteral("%1 \"%2\"").arg(column == 3 ? "quantity" : "price", bad)))
                    << column << QString::fromLatin1(bad);
    }
    void lineNumberRefusals()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        const int a1 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        auto w = openWindow();
        w->query_notes();
        w->loadNote(0);
        QTableView *t = w->form()->tableWidget;
        enterLine(w.get(), "11-梨-个", "1");
        type_cell(t, 1, column, text);
        type_cell(t, 0, 6, QStringLiteral("改"));
        QVERIFY(!w->save());
        QString why;
        // read_number reports why it refuses, and that reason is used to build the expected
        // message.
        QVERIFY(!read_number(text, nullptr, &why));
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        // number_problem builds the expected text from line number 2, the column's title, the text
        // and the reason.
        QCOMPARE(session->answers.lastText(),
                 number_problem(2, column == 3 ? QStringLiteral("送货数量") : QStringLiteral("单价"), text, why));
        // Nothing written, the grid and the note as they were.
        QCOMPARE(lineCount("shd20260305-1-1"), 1);
        QCOMPARE(sql::scalar("select coalesce(remarks,'') from sell where id=?", {a1}).toString(), QString());
        QCOMPARE(t->model()->rowCount(), 2);
        // The refused text stays in the cell exactly as typed.
        QCOMPARE(cell(t, 1, column), text);
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Stored);
    }

    void linesChangedElsewhere_data()
    {
        QTest::addColumn<QString>("other");   // a second window or another workstation
        QTest::addColumn<QString>("change");  // what it does to line 1 or 2 of the note
        QTest::addColumn<bool>("saved");
        // Each kind of change is made both by a second window and by another workstation. A change
        // to another line lets the save through; editing or deleting the line this window also
        // edits stops it.
        for (const QString other : {"window", "workstation"}) {
            QTest::newRow(qPrintable(other + ": another line edited")) << other << "edit 2" << true;
            QTest::newRow(qPrintable(other + ": same line edited")) << other << "edit 1" << false;
            QTest::newRow(qPrintable(other + ": same line deleted")) << other << "delete 1" << false;
        }
    }
    void linesChangedElsewhere()
    {
        QFETCH(QString, other);
        QFETCH(QString, change);
        QFETCH(bool, saved);
        const int a1 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        const int a2 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 11, 1, 3);
        auto mine = openWindow();
        mine->query_notes();
        mine->loadNote(0);
        const int line = change.endsWith('1') ? 0 : 1;
        // A second window in this process changes the line through its own save or delete.
        if (other == "window") {
            auto theirs = openWindow();
            theirs->query_notes();
            theirs->loadNote(0);
            QTableView *t = theirs->form()->tableWidget;
            if (change.startsWith("delete")) {
                tick(t, line, 8);
                theirs->deleteLines();
                QCOMPARE(session->answers.lastText(), QStringLiteral("删除成功！"));
            } else {
                type_cell(t, line, 3, "9");
                QVERIFY(theirs->save());
            }
        } else {
            // Otherwise a plain statement on another connection changes the row, without going
            // through any window.
            fixtures::OtherWorkstation ws;
            QVERIFY(ws.ok());
            const int id = line == 0 ? a1 : a2;
            if (change.startsWith("delete"))
                ws.exec(QStringLiteral("delete from sell where id=?"), {id});
            else
                ws.exec(QStringLiteral("update sell set quantity=9 where id=?"), {id});
        }
        // The other window's messages are cleared, so only this save's answer is checked below.
        session->answers.clear();

        // This window edits line 1 and adds a line.
        QTableView *t = mine->form()->tableWidget;
        type_cell(t, 0, 3, "6");
        enterLine(mine.get(), "11-梨-个", "5");
        // A snapshot of every row, to prove that a refused save wrote nothing.
        const QVector<sql::Row> before = sql::rows("select id,quantity from sell order by id");
        const bool ok = mine->save();
        QCOMPARE(ok, saved);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        if (saved) {
            QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(sql::scalar("select quantity from sell where id=?", {a1}).toDouble(), 6.0);
            QCOMPARE(sql::scalar("select quantity from sell where id=?", {a2}).toDouble(), 9.0);  // kept
            QCOMPARE(lineCount("shd20260305-1-1"), 3);
        } else {
            const QString text = session->answers.lastText();
            QVERIFY2(text.contains(QStringLiteral("第1行（10-苹果）")), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("第2行")) && !text.contains(QStringLiteral("第3行")));
            QVERIFY(text != QStringLiteral("保存成功！"));
            // Nothing written, not even the new line; the grid and the note as typed.
            QCOMPARE(sql::rows("select id,quantity from sell order by id"), before);
            // The grid keeps the typed 6.00, the untouched 1.00 and the new 5.00, and the edits
            // are still unsaved.
            QCOMPARE(column(mine->form()->tableWidget, 3), (QStringList{"6.00", "1.00", "5.00"}));
            QCOMPARE(mine->document().kind, DocumentWindow::DocKind::Stored);
            QVERIFY(mine->hasUnsaved());
        }
    }

    void deleteLineChangedElsewhere()
    {
        const int a1 = add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 11, 1, 3);
        auto w = openWindow();
        w->query_notes();
        w->loadNote(0);
        fixtures::OtherWorkstation ws;
        QVERIFY(ws.ok());
        ws.exec(QStringLiteral("update sell set price=5 where id=?"), {a1});
        QTableView *t = w->form()->tableWidget;
        tick(t, 0, 8);
        tick(t, 1, 8);
        w->deleteLines();
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
        QVERIFY(session->answers.lastText().contains(QStringLiteral("第1行（10-苹果）")));
        QCOMPARE(lineCount("shd20260305-1-1"), 2);
        QCOMPARE(t->model()->rowCount(), 2);
        // Ticking is no edit: nothing unsaved.
        QVERIFY(!w->hasUnsaved());
    }

    void freshNoteRowLoadsNoLines()
    {
        auto w = openWindow();
        showWindow(w.get());
        startNote(w.get(), "12-南苑酒店");
        enterLine(w.get(), "10-苹果-斤", "2");
        // Another workstation saves two lines under the same number meanwhile.
        fixtures::OtherWorkstation ws;
        QVERIFY(ws.ok());
        // Two lines go in under -1, the number the fresh note holds, while it is still unsaved.
        for (int i = 0; i < 2; ++i)
            ws.exec(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price) "
                                   "values ('shd20260305-12-1','2026-03-05',12,11,7,1)"));
        // Clicking the fresh note's row asks nothing and keeps the lines entered here.
        clickNote(w.get(), 0);
        // loadNote is also called directly on row 0, the fresh note's row.
        w->loadNote(0);
        QVERIFY(session->answers.messages.isEmpty());
        QCOMPARE(column(w->form()->tableWidget, 0), QStringList{"10"});
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Fresh);
        // The save finds -1 taken and renumbers to -2.
        QVERIFY(w->save());
        // Only the line entered here went into the renumbered note.
        QCOMPARE(sql::rows("select food_id,quantity from sell where sell_no='shd20260305-12-2'"),
                 (QVector<sql::Row>{{10, 2.0}}));
        QCOMPARE(sql::rows("select food_id,quantity from sell where sell_no='shd20260305-12-1'"),
                 (QVector<sql::Row>{{11, 7.0}, {11, 7.0}}));
    }

    void nothingToSave()
    {
        auto w = openWindow();
        startNote(w.get(), "1-东方超市");
        // A fresh note without lines is refused and writes nothing.
        QVERIFY(!w->save());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("本单还没有明细，没有可保存的内容！"));
        QCOMPARE(sql::scalar("select count(*) from sell").toInt(), 0);
        // The fresh note stays: a line entered now is saved into it.
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Fresh);
        enterLine(w.get(), "10-苹果-斤", "2");
        QVERIFY(w->save());
        QCOMPARE(lineCount("shd20260305-1-1"), 1);

        // A stored note loaded and left as it was: nothing is written.
        session->answers.clear();
        // The saved note is now row 0. Loading it and saving with no change writes nothing.
        w->query_notes();
        w->loadNote(0);
        QVERIFY(!w->save());
        QCOMPARE(session->answers.lastText(), QStringLiteral("没有需要保存的修改！"));
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Stored);
        // ver is still 0 in every row, so no row was rewritten.
        QCOMPARE(sql::scalar("select max(ver) from sell").toInt(), 0);
    }

    void discardQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("discard");
        // Each action would leave the edited note, and the discard question is answered Yes or No.
        for (const QString action : {"close", "another note", "new", "query"}) {
            QTest::newRow(qPrintable(action + ": yes")) << action << true;
            QTest::newRow(qPrintable(action + ": no")) << action << false;
        }
    }
    void discardQuestion()
    {
        QFETCH(QString, action);
        QFETCH(bool, discard);
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_sell_line("shd20260305-2-1", "2026-03-05", 2, 11, 1, 3);
        auto w = openWindow();
        showWindow(w.get());
        QTableView *notes = w->form()->tableWidget_2;
        // pushButton_3 queries the notes: two notes and the total row.
        QTest::mouseClick(w->form()->pushButton_3, Qt::LeftButton);
        QCOMPARE(notes->model()->rowCount(), 3);
        // A real click on row 0 loads that note into the grid.
        clickNote(w.get(), 0);
        QCOMPARE(column(w->form()->tableWidget, 0), QStringList{"10"});
        // Nothing edited yet: clicking the other note and back asks nothing.
        clickNote(w.get(), 1);
        clickNote(w.get(), 0);
        QVERIFY(session->answers.messages.isEmpty());

        type_cell(w->form()->tableWidget, 0, 3, "6");
        QVERIFY(w->hasUnsaved());
        // This answer is given to the discard question; Yes discards the edit.
        session->answers.buttons << (discard ? QMessageBox::Yes : QMessageBox::No);
        bool closed = false;
        if (action == "close") {
            // close returns false when the answer keeps the edit.
            closed = w->close();
        } else if (action == "another note") {
            clickNote(w.get(), 1);
        } else if (action == "new") {
            startNote(w.get(), "2-西城食堂");
        } else {
            QTest::mouseClick(w->form()->pushButton_3, Qt::LeftButton);
        }
        QCOMPARE(session->answers.messages.size(), 1);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        if (discard) {
            if (action == "close") {
                QVERIFY(closed);
                QVERIFY(!w->isVisible());
            } else if (action == "another note") {
                QCOMPARE(column(w->form()->tableWidget, 0), QStringList{"11"});
                QCOMPARE(w->document().number, QStringLiteral("shd20260305-2-1"));
            } else if (action == "new") {
                QCOMPARE(w->document().kind, DocumentWindow::DocKind::Fresh);
                // The new note for customer 2 gets -2, because -1 is stored for it.
                QCOMPARE(w->document().number, QStringLiteral("shd20260305-2-2"));
                QCOMPARE(w->form()->tableWidget->model()->rowCount(), 0);
            } else {
                QCOMPARE(w->document().kind, DocumentWindow::DocKind::None);
                QCOMPARE(w->form()->tableWidget->model()->rowCount(), 0);
                // Querying again lists the same three rows.
                QCOMPARE(notes->model()->rowCount(), 3);
            }
            // After close the unsaved state is not checked.
            QVERIFY(action == "close" || !w->hasUnsaved());
        } else {
            // Exactly as it was: the note, its edited line, the list and its current row.
            QVERIFY(!closed);
            QVERIFY(w->isVisible());
            QCOMPARE(w->document().kind, DocumentWindow::DocKind::Stored);
            QCOMPARE(w->document().number, QStringLiteral("shd20260305-1-1"));
            QCOMPARE(column(w->form()->tableWidget, 3), QStringList{"6.00"});
            QCOMPARE(notes->model()->rowCount(), 3);
            QCOMPARE(notes->currentIndex().row(), 0);
            QVERIFY(w->hasUnsaved());
            session->answers.clear();
            QVERIFY(w->save());
            QCOMPARE(sql::scalar("select quantity from sell where sell_no='shd20260305-1-1'").toDouble(), 6.0);
        }
        // Quantity 6 is stored only where the edit was kept and saved.
        QCOMPARE(sql::scalar("select count(*) from sell where quantity=6").toInt(), discard ? 0 : 1);
    }

    void noteListAndSelectAll()
    {
        // Each line is 1 × 1.004 and counts as 1.00 at two decimals, so the note shows 2.00, where
        // summing first would give 2.008 and round to 2.01.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 1, 1.004);
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 1, 1.004);
        // Customer 99 is in no list, so its note shows an empty party text.
        add_sell_line("shd20260305-99-1", "2026-03-05", 99, 10, 1, 2);  // customer no longer listed
        // A note on the 1st, before the default range, is not listed.
        add_sell_line("shd20260301-2-1", "2026-03-01", 2, 10, 1, 2);   // outside the range
        auto w = openWindow();
        w->query_notes();
        QTableView *notes = w->form()->tableWidget_2;
        QCOMPARE(notes->model()->rowCount(), 3);
        QCOMPARE(cell(notes, 0, 2), QStringLiteral("1-东方超市"));
        QCOMPARE(cell(notes, 0, 4), QStringLiteral("2.00"));  // lines count at two decimals
        QCOMPARE(cell(notes, 1, 2), QString());
        // The total row holds 2.00 + 2.00 = 4.00.
        QCOMPARE(cell(notes, 2, 4), QStringLiteral("4.00"));
        // The total row carries a 全选 check box in column 6.
        auto *all = qobject_cast<QCheckBox *>(notes->indexWidget(notes->model()->index(2, 6)));
        QVERIFY(all);
        QCOMPARE(all->text(), QStringLiteral("全选"));
        // Clicking it ticks every note row. The total row itself has no check state, and a second
        // click clears the ticks.
        all->click();
        QVERIFY(is_ticked(notes, 0, 6));
        QVERIFY(is_ticked(notes, 1, 6));
        QVERIFY(!notes->model()->index(2, 6).data(Qt::CheckStateRole).isValid());
        all->click();
        QVERIFY(!is_ticked(notes, 0, 6));
        // One customer only.
        w->form()->comboBox->setEditText("2-西城食堂");
        w->form()->dateEdit->setDate(QDate(2026, 3, 1));
        w->query_notes();
        QCOMPARE(notes->model()->rowCount(), 2);
        QCOMPARE(cell(notes, 0, 0), QStringLiteral("shd20260301-2-1"));
    }
};

TOVAN_TEST_MAIN(tst_sell)
#include "tst_sell.moc"
