// The delivery-note window: numbering, price proposal, line entry, saving and deleting.
#include "sales_fixtures.h"
#include "testenv.h"

#include "core/connection.h"
#include "app/dispatch.h"
#include "core/globals.h"
#include "core/clock.h"
#include "common/docno.h"
#include "core/sqlutil.h"
#include "core/backend.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "ui_sell.h"

#include <QCheckBox>
#include <QSemaphore>
#include <thread>
#include <memory>

using namespace sales_fixtures;

class tst_sell : public QObject {
    Q_OBJECT

    Session session;
    const DocNumbering kNumbering{QStringLiteral("shd"), QStringLiteral("sell"), QStringLiteral("sell_no"),
                                 QStringLiteral("customer_id")};

    std::unique_ptr<sell> openWindow()
    {
        auto w = std::make_unique<sell>(nullptr);
        return w;
    }
    // A fresh note for `customer` on the window's new-note date.
    static void startNote(sell *w, const QString &customer)
    {
        w->form()->comboBox_2->setEditText(customer);
        QTest::mouseClick(w->form()->pushButton_4, Qt::LeftButton);
    }
    static void enterLine(sell *w, const QString &goods, const QString &quantity, const QString &remarks = QString())
    {
        QVERIFY(w->pick_goods(goods));
        w->form()->lineEdit_3->setText(quantity);
        w->form()->lineEdit_4->setText(remarks);
        w->add_line();
    }
    static int lineCount(const QString &number)
    {
        return sql::scalar(QStringLiteral("select count(*) from sell where sell_no=?"), {number}).toInt();
    }

private slots:
    void init()
    {
        session.open(QDate(2026, 3, 5));
        QVERIFY(!QTest::currentTestFailed());
        add_customer(1, QStringLiteral("东方超市"));
        add_customer(2, QStringLiteral("西城食堂"));
        add_customer(12, QStringLiteral("南苑酒店"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
        add_goods(11, QStringLiteral("梨"), QStringLiteral("个"), 3.0);
    }
    void cleanup()
    {
        session.close();
    }

    void opensFromMenuAndPanel()
    {
        QWidget owner;
        const struct { const QVector<DispatchEntry> &table; QString text; const char *cls; } cases[] = {
            {menu_entries(), QStringLiteral("送货录入|查询|打印"), "sell"},
            {panel_entries(), QStringLiteral("送货单据"), "sell"},
            {menu_entries(), QStringLiteral("应收账款"), "sell_ispay"},
        };
        for (const auto &c : cases) {
            const DispatchEntry *e = find_entry(c.table, c.text);
            QVERIFY(e);
            QWidget *w = open_entry(*e, &owner);
            QVERIFY2(w && w->inherits(c.cls), qPrintable(c.text));
            QVERIFY(w->isWindow());
        }
        auto w = openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("送货单查询/录入/打印"));
        QCOMPARE(w->form()->comboBox_4->currentText(), QStringLiteral("全联"));
        QCOMPARE(w->form()->dateEdit_3->date(), QDate(2026, 3, 5));
        QCOMPARE(sql::scalar("select count(*) from operator where operator='送货单'").toInt(), 3);
    }

    void numbering_data()
    {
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
        for (const QString &n : stored)
            add_line(n, "2026-03-05", 12, 10, 1, 1);
        // Other dates and other customers do not count.
        add_line("shd20260304-12-7", "2026-03-04", 12, 10, 1, 1);
        add_line("shd20260305-1-9", "2026-03-05", 1, 10, 1, 1);
        QCOMPARE(make_document_no(kNumbering, "12-南苑酒店", QDate(2026, 3, 5)), expected);

        auto w = openWindow();
        startNote(w.get(), "12-南苑酒店");
        QTableWidget *notes = w->form()->tableWidget_2;
        QCOMPARE(notes->rowCount(), 1);
        QCOMPARE(notes->item(0, 0)->text(), expected);
        QCOMPARE(notes->item(0, 1)->text(), QStringLiteral("2026-03-05"));
        QCOMPARE(notes->item(0, 3)->text(), QStringLiteral("0"));
        QCOMPARE(notes->item(0, 5)->text(), QStringLiteral("admin"));
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Fresh);
    }

    void newNoteRefusesBadCustomer()
    {
        auto w = openWindow();
        startNote(w.get(), "南苑酒店");
        QCOMPARE(session.answers->lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(session.answers->lastText(), QStringLiteral("内容为空或格式不正确！"));
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::None);
    }

    void collisionAtSave()
    {
        auto w = openWindow();
        startNote(w.get(), "12-南苑酒店");
        enterLine(w.get(), "10-苹果-斤", "2");
        // Another workstation saves its note under the same number meanwhile.
        add_line("shd20260305-12-1", "2026-03-05", 12, 11, 1, 1);
        QVERIFY(w->save());
        QCOMPARE(lineCount("shd20260305-12-1"), 1);
        QCOMPARE(lineCount("shd20260305-12-2"), 1);
        QCOMPARE(session.answers->messages.size(), 2);
        QVERIFY(session.answers->messages.at(0).text.contains("shd20260305-12-2"));
        QCOMPARE(session.answers->lastText(), QStringLiteral("保存成功！"));
    }

    void collisionWhileAnotherWorkstationSaves()
    {
        // The other workstation is in the middle of saving the same number when
        // this one saves: this save waits for it, then takes the next number.
        auto w = openWindow();
        startNote(w.get(), "12-南苑酒店");
        enterLine(w.get(), "10-苹果-斤", "2");
        QSemaphore holding, release;
        std::thread other([&] {
            const QString name = QStringLiteral("other_workstation");
            {
                QSqlDatabase db = add_configured_database(name);
                configure_and_open(db, g_db_name);
                {
                    sql::Transaction tx(db);
                    Backend::of(db).serializeKey(QStringLiteral("sell:2026-03-05:12"), nullptr, db);
                    sql::exec(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price) "
                                             "values ('shd20260305-12-1','2026-03-05',12,11,1,1)"),
                              {}, nullptr, db);
                    holding.release();
                    release.tryAcquire(1, 300);
                    tx.commit();
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        holding.acquire();
        const bool saved = w->save();
        release.release();
        other.join();
        QVERIFY(saved);
        QCOMPARE(lineCount("shd20260305-12-1"), 1);
        QCOMPARE(lineCount("shd20260305-12-2"), 1);
    }

    void priceProposal_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("price");
        QTest::newRow("highest of several quotes") << "fresh" << "10-苹果-斤" << "7.25";
        QTest::newRow("no quote: default price") << "fresh" << "11-梨-个" << "3.00";
        QTest::newRow("stored note of customer 2") << "stored" << "11-梨-个" << "2.50";
        QTest::newRow("total row current") << "total" << "10-苹果-斤" << "4.00";
    }
    void priceProposal()
    {
        QFETCH(QString, state);
        QFETCH(QString, goods);
        QFETCH(QString, price);
        add_quote(1, 10, 5.5);
        add_quote(1, 10, 7.25);
        add_quote(2, 11, 2.5);
        add_quote(2, 10, 9.0);
        add_line("shd20260305-2-1", "2026-03-05", 2, 10, 3, 2);
        auto w = openWindow();
        if (state == "fresh") {
            startNote(w.get(), "1-东方超市");
        } else {
            w->query_notes();
            QTableWidget *notes = w->form()->tableWidget_2;
            QCOMPARE(notes->rowCount(), 2);
            notes->setCurrentCell(state == "stored" ? 0 : 1, 0);
        }
        QVERIFY(w->pick_goods(goods));
        QCOMPARE(w->form()->lineEdit_6->text(), price);
        QCOMPARE(w->form()->lineEdit_5->text(), goods.section('-', 0, 0));
        QCOMPARE(w->form()->lineEdit_2->text(), goods.section('-', 2, 2));
    }

    void goodsPickerKeys()
    {
        auto w = openWindow();
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QComboBox *goods = w->form()->comboBox_3;
        goods->setFocus();
        goods->setEditText("白菜");  // no "-": the key passes on, nothing is filled
        QTest::keyClick(goods, Qt::Key_Return);
        QVERIFY(w->form()->lineEdit_5->text().isEmpty());
        goods->setEditText("11-梨-个");
        QTest::keyClick(goods, Qt::Key_Enter);
        QCOMPARE(w->form()->lineEdit_5->text(), QStringLiteral("11"));
        QCOMPARE(w->form()->lineEdit_6->text(), QStringLiteral("3.00"));
        QCOMPARE(QApplication::focusWidget(), w->form()->lineEdit_3);
        // Leaving the field with a goods text picks it as well.
        goods->setFocus();
        goods->setEditText("10-苹果-斤");
        w->form()->lineEdit_4->setFocus();
        QCOMPARE(w->form()->lineEdit_5->text(), QStringLiteral("10"));
        QCOMPARE(QApplication::focusWidget(), w->form()->lineEdit_3);
        // Return in the quantity field moves on; Return in remarks adds the line.
        QTest::keyClicks(w->form()->lineEdit_3, "2");
        QTest::keyClick(w->form()->lineEdit_3, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->form()->lineEdit_4);
        QTest::keyClick(w->form()->lineEdit_4, Qt::Key_Return);
        QCOMPARE(w->form()->tableWidget->rowCount(), 1);
        QCOMPARE(w->form()->tableWidget->item(0, 5)->text(), QStringLiteral("8.00"));
    }

    void addLineRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("added");
        QTest::newRow("no goods") << "" << "2" << false;
        QTest::newRow("quantity 0") << "10" << "0" << false;
        QTest::newRow("quantity letters") << "10" << "abc" << false;
        QTest::newRow("quantity empty") << "10" << "" << false;
        QTest::newRow("negative quantity") << "10" << "-2" << true;
    }
    void addLineRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(bool, added);
        auto w = openWindow();
        w->form()->lineEdit_5->setText(code);
        w->form()->lineEdit_6->setText("0.00");
        w->form()->lineEdit_3->setText(quantity);
        QTest::mouseClick(w->form()->pushButton_5, Qt::LeftButton);
        QCOMPARE(w->form()->tableWidget->rowCount(), added ? 1 : 0);
        if (added) {
            QVERIFY(session.answers->messages.isEmpty());
            QCOMPARE(w->form()->tableWidget->item(0, 3)->text(), QStringLiteral("-2.00"));
            QCOMPARE(w->form()->tableWidget->item(0, 4)->foreground().color(), QColor(Qt::red));
            QCOMPARE(w->form()->tableWidget->item(0, 7)->text(), QStringLiteral("0"));
            QVERIFY(w->form()->lineEdit_5->text().isEmpty());
        } else {
            QCOMPARE(session.answers->lastTitle(), QStringLiteral("输入提示"));
            QCOMPARE(session.answers->lastText(), QStringLiteral("输入格式不正确，请检查！"));
            QCOMPARE(w->form()->lineEdit_3->text(), quantity);  // entry fields keep their contents
        }
    }

    void recomputeEditedLine()
    {
        auto w = openWindow();
        startNote(w.get(), "1-东方超市");
        enterLine(w.get(), "10-苹果-斤", "2");
        QTableWidget *t = w->form()->tableWidget;
        t->item(0, 3)->setText("5");
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("5.00"));
        QCOMPARE(t->item(0, 5)->text(), QStringLiteral("20.00"));
        QCOMPARE(t->item(0, 4)->foreground().color(), QColor(Qt::black));
        t->item(0, 4)->setText("abc");
        QCOMPARE(t->item(0, 4)->text(), QStringLiteral("0.00"));
        QCOMPARE(t->item(0, 5)->text(), QStringLiteral("0.00"));
        QCOMPARE(t->item(0, 4)->foreground().color(), QColor(Qt::red));
        t->item(0, 4)->setText("1.5");
        QCOMPARE(t->item(0, 5)->text(), QStringLiteral("7.50"));
        QCOMPARE(t->item(0, 4)->foreground().color(), QColor(Qt::black));
        QVERIFY(!(t->item(0, 5)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(t->item(0, 7)->flags() & Qt::ItemIsEditable));
    }

    void saveFreshNote()
    {
        auto w = openWindow();
        startNote(w.get(), "1-东方超市");
        enterLine(w.get(), "10-苹果-斤", "2", "it's fresh");
        for (int i = 0; i < 249; ++i)
            enterLine(w.get(), "11-梨-个", "1");
        QVERIFY(w->save());
        QCOMPARE(lineCount("shd20260305-1-1"), 250);
        const sql::Row first = sql::rows("select date,customer_id,food_id,quantity,price,remarks,input from sell "
                                         "where sell_no='shd20260305-1-1' order by id").value(0);
        QCOMPARE(first.value(0).toString(), QStringLiteral("2026-03-05"));
        QCOMPARE(first.value(1).toInt(), 1);
        QCOMPARE(first.value(2).toInt(), 10);
        QCOMPARE(first.value(3).toDouble(), 2.0);
        QCOMPARE(first.value(4).toDouble(), 4.0);
        QCOMPARE(first.value(5).toString(), QStringLiteral("it's fresh"));
        QCOMPARE(first.value(6).toString(), QStringLiteral("admin"));
        QCOMPARE(session.answers->lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session.answers->lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(w->form()->tableWidget->rowCount(), 0);
        // The note is listed by the query that follows the save.
        QTableWidget *notes = w->form()->tableWidget_2;
        QCOMPARE(notes->rowCount(), 2);
        QCOMPARE(notes->item(0, 3)->text(), QStringLiteral("250"));
        QCOMPARE(notes->item(0, 4)->text(), QStringLiteral("755.00"));
        QCOMPARE(notes->item(1, 3)->text(), QStringLiteral("合计："));
        QCOMPARE(notes->item(1, 4)->text(), QStringLiteral("755.00"));
        // Nothing is being edited now: saving again is refused and writes nothing.
        session.answers->clear();
        QVERIFY(!w->save());
        QCOMPARE(session.answers->lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session.answers->lastText(), QStringLiteral("没有订单号,无法保存！"));
        QCOMPARE(sql::scalar("select count(*) from sell").toInt(), 250);
    }

    void saveEditedNoteIntoTheLoadedNote()
    {
        const int a1 = add_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_line("shd20260305-2-1", "2026-03-05", 2, 11, 1, 3);
        auto w = openWindow();
        w->query_notes();
        QTableWidget *notes = w->form()->tableWidget_2;
        QCOMPARE(notes->rowCount(), 3);
        notes->setCurrentCell(0, 0);
        w->load_note(0);
        QTableWidget *t = w->form()->tableWidget;
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 7)->text(), QString::number(a1));
        t->item(0, 3)->setText("6");
        t->item(0, 6)->setText("改");
        enterLine(w.get(), "11-梨-个", "1");
        // The list is queried again and another row made current: the loaded note still receives the lines.
        w->query_notes();
        notes->setCurrentCell(1, 0);
        QVERIFY(w->save());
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
        w->load_note(w->form()->tableWidget_2->rowCount() - 1);
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::None);
    }

    void linesAddedToANoteOfAVanishedCustomerKeepItsParty()
    {
        add_line("shd20260305-99-1", "2026-03-05", 99, 10, 2, 4);  // customer 99 no longer exists
        auto w = openWindow();
        w->query_notes();
        w->load_note(0);
        enterLine(w.get(), "11-梨-个", "1");
        QVERIFY(w->save());
        QCOMPARE(sql::scalar("select count(*) from sell where sell_no='shd20260305-99-1' and customer_id=99").toInt(), 2);
    }

    void failingSaveKeepsTheGrid()
    {
        const int a1 = add_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        auto w = openWindow();
        w->query_notes();
        w->load_note(0);
        w->form()->tableWidget->item(0, 3)->setText("9");
        enterLine(w.get(), "11-梨-个", "1");
        BlockedWrites block("update");
        QVERIFY(block.ok());
        QVERIFY(!w->save());
        // All or nothing: the insert that ran before the failing update is rolled back.
        QCOMPARE(lineCount("shd20260305-1-1"), 1);
        QCOMPARE(sql::scalar("select quantity from sell where id=?", {a1}).toDouble(), 2.0);
        QCOMPARE(session.answers->lastTitle(), QStringLiteral("保存提示"));
        QVERIFY(session.answers->lastText().startsWith(QStringLiteral("保存失败")));
        QCOMPARE(w->form()->tableWidget->rowCount(), 2);
        QCOMPARE(w->form()->tableWidget->item(0, 3)->text(), QStringLiteral("9.00"));
        QCOMPARE(w->document().kind, DocumentWindow::DocKind::Stored);
    }

    void deleteLines()
    {
        const int a1 = add_line("shd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        const int a2 = add_line("shd20260305-1-1", "2026-03-05", 1, 11, 1, 3);
        auto w = openWindow();
        w->query_notes();
        w->load_note(0);
        enterLine(w.get(), "11-梨-个", "1");
        QTableWidget *t = w->form()->tableWidget;
        QTest::mouseClick(w->form()->pushButton_2, Qt::LeftButton);
        QCOMPARE(session.answers->lastText(), QStringLiteral("请先选择一项！"));
        QCOMPARE(session.answers->lastTitle(), QStringLiteral("操作提示"));
        t->item(0, 8)->setCheckState(Qt::Checked);
        t->item(2, 8)->setCheckState(Qt::Checked);  // unsaved
        {
            BlockedWrites block("delete");
            QVERIFY(block.ok());
            w->delete_lines();
            QCOMPARE(t->rowCount(), 3);  // failed delete: the lines stay
            QVERIFY(session.answers->lastText().startsWith(QStringLiteral("删除失败")));
        }
        w->delete_lines();
        QCOMPARE(session.answers->lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 7)->text(), QString::number(a2));
        QCOMPARE(sql::scalar("select count(*) from sell where id=?", {a1}).toInt(), 0);
        QCOMPARE(lineCount("shd20260305-1-1"), 1);
    }

    void noteListAndSelectAll()
    {
        add_line("shd20260305-1-1", "2026-03-05", 1, 10, 1, 1.004);
        add_line("shd20260305-1-1", "2026-03-05", 1, 10, 1, 1.004);
        add_line("shd20260305-99-1", "2026-03-05", 99, 10, 1, 2);  // customer no longer listed
        add_line("shd20260301-2-1", "2026-03-01", 2, 10, 1, 2);   // outside the range
        auto w = openWindow();
        w->query_notes();
        QTableWidget *notes = w->form()->tableWidget_2;
        QCOMPARE(notes->rowCount(), 3);
        QCOMPARE(notes->item(0, 2)->text(), QStringLiteral("1-东方超市"));
        QCOMPARE(notes->item(0, 4)->text(), QStringLiteral("2.00"));  // lines count at two decimals
        QCOMPARE(notes->item(1, 2)->text(), QString());
        QCOMPARE(notes->item(2, 4)->text(), QStringLiteral("4.00"));
        auto *all = qobject_cast<QCheckBox *>(notes->cellWidget(2, 6));
        QVERIFY(all);
        QCOMPARE(all->text(), QStringLiteral("全选"));
        all->click();
        QCOMPARE(notes->item(0, 6)->checkState(), Qt::Checked);
        QCOMPARE(notes->item(1, 6)->checkState(), Qt::Checked);
        QVERIFY(!notes->item(2, 6));
        all->click();
        QCOMPARE(notes->item(0, 6)->checkState(), Qt::Unchecked);
        // One customer only.
        w->form()->comboBox->setEditText("2-西城食堂");
        w->form()->dateEdit->setDate(QDate(2026, 3, 1));
        w->query_notes();
        QCOMPARE(notes->rowCount(), 2);
        QCOMPARE(notes->item(0, 0)->text(), QStringLiteral("shd20260301-2-1"));
    }
};

TOVAN_TEST_MAIN(tst_sell)
#include "tst_sell.moc"
