// The delivery-note title list: adding, editing, saving and deleting titles.
#include "fixtures.h"
#include "testenv.h"
#include "workstation.h"

#include "sql/sql.h"
#include "sql_checks.h"
#include "sales/sell_title.h"
#include "ui_sell_title.h"

#include <QLineEdit>
#include <QTableWidget>

#include <memory>

using namespace fixtures;

// Tests the title window against the sell_title table, each test on a fresh Session dated
// 2026-03-05.
class tst_sell_title : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

    // Writes a title straight to the table, giving rows that are stored before the window opens.
    static void addTitle(int customer, int sequence, const QString &title)
    {
        QVERIFY(sql::exec("insert into sell_title (customer_id,order_id,title) values (?,?,?)",
                          {customer, sequence, title}));
    }
    // Types a customer code, a sequence and a title into the three fields, then clicks pushButton
    // to add them as a grid row.
    static void typeRow(sell_title *w, const QString &customer, const QString &sequence, const QString &title)
    {
        w->form()->lineEdit->setText(customer);
        w->form()->lineEdit_2->setText(sequence);
        w->form()->lineEdit_3->setText(title);
        QTest::mouseClick(w->form()->pushButton, Qt::LeftButton);
    }
    // The grid's first three columns, row by row.
    static QStringList shown(sell_title *w)
    {
        QStringList out;
        QTableWidget *t = w->form()->tableWidget;
        for (int r = 0; r < t->rowCount(); ++r)
            out << QStringLiteral("%1/%2/%3").arg(t->item(r, 0)->text(), t->item(r, 1)->text(), t->item(r, 2)->text());
        return out;
    }
    static QVector<sql::Row> stored()
    {
        // Ordered by id, the rows come back in the order they were written.
        return sql::rows("select customer_id,order_id,title from sell_title order by id");
    }

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    void cleanup()
    {
        session.reset();
    }

    void listsByCustomerAndSequence()
    {
        addTitle(12, 2, "午班");
        addTitle(3, 1, "门店");
        addTitle(12, 1, "早班");
        addTitle(12, 1, "早班二");  // two rows for one pair are both kept and listed
        sell_title w;
        QCOMPARE(w.windowTitle(), QStringLiteral("送货单标题"));
        QTableWidget *t = w.form()->tableWidget;
        QCOMPARE(t->columnCount(), 5);
        QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("送货单序号"));
        // The grid sorts numerically by customer and then by sequence, so 3 comes before 12. Rows
        // that share one pair keep their id order.
        QCOMPARE(shown(&w), (QStringList{"3/1/门店", "12/1/早班", "12/1/早班二", "12/2/午班"}));
        // Column 3 holds the stored id and cannot be edited, while the title column can be edited
        // in place. Column 4 is the tick box for deletion.
        QVERIFY(!(t->item(0, 3)->flags() & Qt::ItemIsEditable));
        QVERIFY(t->item(0, 2)->flags() & Qt::ItemIsEditable);
        QCOMPARE(t->item(0, 4)->checkState(), Qt::Unchecked);
    }

    void addAndSave()
    {
        addTitle(5, 1, "旧");
        sell_title w;
        typeRow(&w, "12", "3", "it's 午班");
        // A customer that is not a whole number is refused with an input prompt, and no row is
        // added.
        typeRow(&w, "abc", "2", "");
        QCOMPARE(session->answers.lastText(), QStringLiteral("客户编号必须是大于0的整数！"));
        typeRow(&w, "7", "x", "A");
        QCOMPARE(session->answers.lastText(), QStringLiteral("送货单序号必须是大于0的整数！"));
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("输入提示"));
        // Spaces around the code are accepted and the title may be empty. The grid now holds the
        // stored row and the two accepted rows, 3 in all.
        typeRow(&w, " 7 ", "2", "");
        QCOMPARE(w.form()->tableWidget->rowCount(), 3);
        QCOMPARE(w.form()->lineEdit_3->text(), QString());  // the fields keep what was typed
        QCOMPARE(w.form()->lineEdit->text(), QStringLiteral(" 7 "));
        QVERIFY(w.hasUnsaved());
        // The stored row edited in place as well.
        w.form()->tableWidget->item(0, 2)->setText("新");
        session->answers.clear();
        // One save writes the edited stored row and both new rows.
        QVERIFY(w.save());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("保存成功！"));
        // New rows are stored after the existing row, in the order they were typed.
        QCOMPARE(stored(), (QVector<sql::Row>{{5, 1, "新"}, {12, 3, "it's 午班"}, {7, 2, ""}}));
        // Reloaded in order, with the new ids.
        QCOMPARE(shown(&w), (QStringList{"5/1/新", "7/2/", "12/3/it's 午班"}));
        QVERIFY(w.form()->tableWidget->item(1, 3)->text().toInt() > 0);
        QVERIFY(!w.hasUnsaved());
        // Saving again writes nothing and says so.
        QVERIFY(!w.save());
        QCOMPARE(session->answers.lastText(), QStringLiteral("没有需要保存的修改！"));
        // A max ver of 1 shows that the second save left every row's ver where the first save put
        // it.
        QCOMPARE(sql::scalar("select max(ver) from sell_title").toInt(), 1);
    }

    void manyRowsInOneSave()
    {
        sell_title w;
        // Builds 101 rows for a single save; all of them must be stored and all listed again.
        for (int i = 1; i <= 101; ++i)
            typeRow(&w, QString::number(i), "1", QStringLiteral("标题%1").arg(i));
        QVERIFY(w.save());
        QCOMPARE(sql::scalar("select count(*) from sell_title").toInt(), 101);
        QCOMPARE(w.form()->tableWidget->rowCount(), 101);
    }

    void editedNumbersAreChecked_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        // Each row puts a text that is not a whole number above 0 into the customer or sequence
        // column of the stored row.
        QTest::newRow("customer letters") << 0 << "abc";
        QTest::newRow("customer empty") << 0 << "";
        QTest::newRow("customer 0") << 0 << "0";
        QTest::newRow("sequence decimal") << 1 << "1.5";
        QTest::newRow("sequence negative") << 1 << "-2";
    }
    void editedNumbersAreChecked()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        addTitle(5, 1, "旧");
        sell_title w;
        typeRow(&w, "6", "1", "新");
        // Row 0 is the stored 5/1 row, which the message names as row 1.
        w.form()->tableWidget->item(0, column)->setText(text);
        QVERIFY(!w.save());
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(session->answers.lastText(),
                 QStringLiteral("第1行“%1”的内容“%2”不是大于0的整数，未保存！")
                     .arg(column == 0 ? QStringLiteral("客户编号") : QStringLiteral("送货单序号"), text));
        // Nothing written, not even the new row.
        QCOMPARE(stored(), (QVector<sql::Row>{{5, 1, "旧"}}));
        // The grid keeps both rows, the edited one and the typed 6/1, so the user can correct them
        // and save again.
        QCOMPARE(w.form()->tableWidget->rowCount(), 2);
    }

    void rowChangedElsewhere()
    {
        addTitle(5, 1, "旧");
        addTitle(6, 1, "另");
        sell_title w;
        // A second connection changes row 5/1 after the window has loaded it.
        fixtures::OtherWorkstation ws;
        QVERIFY(ws.ok());
        ws.exec("update sell_title set title='他' where customer_id=5");
        w.form()->tableWidget->item(0, 2)->setText("我");
        typeRow(&w, "7", "1", "新");
        // The whole save is refused: the message names the changed row as 第1行（5-1）. The new 7/1
        // row is not inserted either, and the other workstation's title stays.
        QVERIFY(!w.save());
        QVERIFY2(session->answers.lastText().contains(QStringLiteral("第1行（5-1）")),
                 qPrintable(session->answers.lastText()));
        QCOMPARE(stored(), (QVector<sql::Row>{{5, 1, "他"}, {6, 1, "另"}}));
        // The grid keeps the user's own edit of the row.
        QCOMPARE(w.form()->tableWidget->item(0, 2)->text(), QStringLiteral("我"));
    }

    void deleteTicked()
    {
        addTitle(5, 1, "甲");
        addTitle(6, 1, "乙");
        sell_title w;
        typeRow(&w, "7", "1", "新");
        QTableWidget *t = w.form()->tableWidget;
        // Clicking pushButton_3 with nothing ticked only prompts.
        QTest::mouseClick(w.form()->pushButton_3, Qt::LeftButton);
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("请先选择一项！"));
        // Only an unsaved row ticked: removed from the grid, nothing deleted.
        t->item(2, 4)->setCheckState(Qt::Checked);
        w.delete_ticked();
        QCOMPARE(session->answers.lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(stored().size(), 2);
        // Row 0 is the stored 5/1 row; deleting it removes it from both the table and the grid.
        t->item(0, 4)->setCheckState(Qt::Checked);
        w.delete_ticked();
        QCOMPARE(session->answers.lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(stored(), (QVector<sql::Row>{{6, 1, "乙"}}));
        QCOMPARE(shown(&w), QStringList{"6/1/乙"});
    }
};

TOVAN_TEST_MAIN(tst_sell_title)
#include "tst_sell_title.moc"
