// Payables write-off: supplier and order lists, write-off and revoke, export.
#include "fixtures.h"
#include "testenv.h"

#include "core/globals.h"
#include "core/sqlutil.h"
#include "sql_checks.h"
#include "purchasing/purchar_ispay.h"
#include "ui_purchar_ispay.h"

#include <QCheckBox>
#include <QFile>

using namespace fixtures;

class tst_purchar_ispay : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

private slots:
    void init()
    {
        session = std::make_unique<Session>(QDate(2026, 3, 10));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_supplier(1, QStringLiteral("华北农场"));
        add_supplier(2, QStringLiteral("南方果业"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 9.0, 3.0);
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 1, 1.504);
        add_purchar_line("cgd20260309-1-1", "2026-03-09", 1, 10, 1, 3);
        add_purchar_line("cgd20260310-1-1", "2026-03-10", 1, 10, 2, 2);
        add_purchar_line("cgd20260311-1-1", "2026-03-11", 1, 10, 1, 1);  // dated after today
        add_purchar_line("cgd20260201-1-1", "2026-02-01", 1, 10, 9, 9);  // outside the range
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 50, 50);       // a delivery note counts nowhere here
    }
    void cleanup()
    {
        session.reset();
    }

    void writeOffAndRevoke()
    {
        purchar_ispay w;
        QCOMPARE(w.windowTitle(), QStringLiteral("应付账款"));
        QCOMPARE(w.form()->label_3->text(), QStringLiteral("供 应 商"));
        QCOMPARE(w.form()->comboBox->itemText(1), QStringLiteral("1-华北农场"));
        QTableWidget *suppliers = w.form()->tableWidget_2;
        QCOMPARE(suppliers->horizontalHeaderItem(2)->text(), QStringLiteral("采购单数量"));
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.form()->dateEdit_2->setDate(QDate(2026, 3, 31));
        QTest::mouseClick(w.form()->pushButton_3, Qt::LeftButton);
        QCOMPARE(fixtures::column(suppliers, 0), (QStringList{"1", "2", ""}));
        QCOMPARE(fixtures::column(suppliers, 1), (QStringList{"华北农场", "南方果业", ""}));
        QCOMPARE(fixtures::column(suppliers, 2), (QStringList{"4", "0", "合计："}));
        QCOMPARE(fixtures::column(suppliers, 3), (QStringList{"17.50", "0.00", "17.50"}));

        w.query_orders(1);
        QTableWidget *orders = w.form()->tableWidget;
        QCOMPARE(orders->horizontalHeaderItem(4)->text(), QStringLiteral("未付款天数"));
        QCOMPARE(fixtures::column(orders, 0),
                 (QStringList{"cgd20260305-1-1", "cgd20260309-1-1", "cgd20260310-1-1", "cgd20260311-1-1", ""}));
        QCOMPARE(fixtures::column(orders, 2), (QStringList{"2", "1", "1", "1", ""}));
        QCOMPARE(fixtures::column(orders, 3), (QStringList{"9.50", "3.00", "4.00", "1.00", ""}));
        // Days unpaid: 5, yesterday 1, today 0, tomorrow -1.
        QCOMPARE(fixtures::column(orders, 4), (QStringList{"5", "1", "0", "-1", ""}));
        QVERIFY(!(orders->item(0, 0)->flags() & Qt::ItemIsEditable));  // numbers cannot be edited

        w.write_off(false);  // nothing ticked
        QCOMPARE(session->answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(session->answers.lastText(), QStringLiteral("请先选择一项！"));
        w.write_off(true);
        QCOMPARE(session->answers.lastText(), QStringLiteral("请先选择一项！"));
        QCOMPARE(sql::scalar("select count(*) from purchar_ispay").toInt(), 0);

        orders->item(0, 6)->setCheckState(Qt::Checked);
        QTest::mouseClick(w.form()->pushButton, Qt::LeftButton);
        QCOMPARE(session->answers.lastText(), QStringLiteral("核销成功！"));
        QCOMPARE(sql::rows("select purchar_no,date,input from purchar_ispay"),
                 (QVector<sql::Row>{{"cgd20260305-1-1", "2026-03-10", "admin"}}));
        // The list shows the new state at once.
        QCOMPARE(fixtures::column(orders, 4), (QStringList{"0", "1", "0", "-1", ""}));
        QCOMPARE(fixtures::column(orders, 5), (QStringList{"admin", "", "", "", ""}));

        // Paid and unpaid filters.
        w.form()->comboBox_2->setCurrentText("已收款");
        w.query_suppliers();
        QCOMPARE(fixtures::column(suppliers, 0), (QStringList{"1", ""}));
        QCOMPARE(fixtures::column(suppliers, 3), (QStringList{"9.50", "9.50"}));
        w.query_orders(1);
        QCOMPARE(fixtures::column(orders, 0), (QStringList{"cgd20260305-1-1", ""}));
        w.form()->comboBox_2->setCurrentText("未收款");
        w.query_suppliers();
        QCOMPARE(fixtures::column(suppliers, 0), (QStringList{"1", "2", ""}));
        QCOMPARE(fixtures::column(suppliers, 2), (QStringList{"3", "0", "合计："}));
        w.query_orders(1);
        QCOMPARE(fixtures::column(orders, 0), (QStringList{"cgd20260309-1-1", "cgd20260310-1-1", "cgd20260311-1-1", ""}));

        // Written off twice: listed once, and one revoke takes both back.
        w.form()->comboBox_2->setCurrentText("");
        w.query_orders(1);
        auto *all = qobject_cast<QCheckBox *>(orders->cellWidget(4, 6));
        QVERIFY(all && all->text() == QStringLiteral("全选"));
        all->click();
        QCOMPARE(orders->item(3, 6)->checkState(), Qt::Checked);
        QVERIFY(!orders->item(4, 6));
        w.write_off(false);
        QCOMPARE(sql::scalar("select count(*) from purchar_ispay where purchar_no='cgd20260305-1-1'").toInt(), 2);
        QCOMPARE(fixtures::column(orders, 0).size(), 5);
        QCOMPARE(fixtures::column(orders, 4), (QStringList{"0", "0", "0", "0", ""}));
        all = qobject_cast<QCheckBox *>(orders->cellWidget(4, 6));
        orders->item(0, 6)->setCheckState(Qt::Checked);
        QTest::mouseClick(w.form()->pushButton_2, Qt::LeftButton);
        QCOMPARE(session->answers.lastText(), QStringLiteral("撤销成功！"));
        QCOMPARE(sql::scalar("select count(*) from purchar_ispay where purchar_no='cgd20260305-1-1'").toInt(), 0);
        QCOMPARE(fixtures::column(orders, 4), (QStringList{"5", "0", "0", "0", ""}));
    }

    void clickingTheTotalRowListsNoOrders()
    {
        purchar_ispay w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.query_suppliers();
        QTableWidget *suppliers = w.form()->tableWidget_2;
        const QModelIndex total = suppliers->model()->index(suppliers->rowCount() - 1, 0);
        emit suppliers->clicked(total);
        QCOMPARE(fixtures::column(w.form()->tableWidget, 0), QStringList{""});
    }

    void failingWriteOffChangesNothing()
    {
        purchar_ispay w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.query_orders(1);
        QTableWidget *orders = w.form()->tableWidget;
        orders->item(0, 6)->setCheckState(Qt::Checked);
        orders->item(1, 6)->setCheckState(Qt::Checked);
        {
            RefusedWrites refused("purchar_ispay", "insert");
            QVERIFY(refused.ok());
            QVERIFY(!w.write_off(false));
        }
        QVERIFY(session->answers.lastText().startsWith(QStringLiteral("核销失败")));
        QCOMPARE(sql::scalar("select count(*) from purchar_ispay").toInt(), 0);
    }

    void exportOrders()
    {
        purchar_ispay w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.query_orders(1);
        const QString path = session->env.dir() + "/orders.csv";
        session->answers.saveNames << path;
        QTest::mouseClick(w.form()->pushButton_4, Qt::LeftButton);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{"送货单号,日期,品种数量,金额,未付款天数,经办人,选择",
                                     "cgd20260305-1-1,2026-03-05,2,9.50,5,,", "cgd20260309-1-1,2026-03-09,1,3.00,1,,",
                                     "cgd20260310-1-1,2026-03-10,1,4.00,0,,"}));
    }
};

TOVAN_TEST_MAIN(tst_purchar_ispay)
#include "tst_purchar_ispay.moc"
