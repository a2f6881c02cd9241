// Payables write-off: supplier and order lists, write-off and revoke, export.
#include "fixtures.h"
#include "writeoff_cases.h"
#include "testenv.h"

#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "purchasing/purchar_ispay.h"
#include "ui_purchar_ispay.h"

#include <QCheckBox>
#include <QFile>
#include <memory>

using namespace fixtures;

// Each slot gets its own Session, made in init and dropped in cleanup, so every case starts from
// the same suppliers, goods and purchase lines with nothing written off.
class tst_purchar_ispay : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> session;

private slots:
    void init()
    {
        // The session date 2026-03-10 serves as today, and the day columns count from it: the
        // orders of 03-05, 03-09, 03-10 and 03-11 read 5, 1, 0 and -1 days unpaid.
        session = std::make_unique<Session>(QDate(2026, 3, 10));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        add_supplier(1, QStringLiteral("华北农场"));
        add_supplier(2, QStringLiteral("南方果业"));
        add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 9.0, 3.0);
        // These two lines form one order: 2 × 4 + 1 × 1.504 = 9.504, which is shown as 9.50 with a
        // line count of 2.
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 2, 4);
        add_purchar_line("cgd20260305-1-1", "2026-03-05", 1, 10, 1, 1.504);
        add_purchar_line("cgd20260309-1-1", "2026-03-09", 1, 10, 1, 3);
        add_purchar_line("cgd20260310-1-1", "2026-03-10", 1, 10, 2, 2);
        add_purchar_line("cgd20260311-1-1", "2026-03-11", 1, 10, 1, 1);  // dated after today
        add_purchar_line("cgd20260201-1-1", "2026-02-01", 1, 10, 9, 9);  // outside the range
        // Supplier 2 has only this delivery note, so its row reads 0 orders and 0.00.
        add_sell_line("shd20260305-1-1", "2026-03-05", 1, 10, 50, 50);       // a delivery note counts nowhere here
    }
    void cleanup()
    {
        session.reset();
    }

    void writeOffAndRevoke()
    {
        WriteOffCase c;
        c.open = [] { return std::make_unique<purchar_ispay>(); };
        c.title = QStringLiteral("应付账款");
        c.partyLabel = QStringLiteral("供 应 商");
        c.firstParty = QStringLiteral("1-华北农场");
        c.countHeader = QStringLiteral("采购单数量");
        c.daysHeader = QStringLiteral("未付款天数");
        c.table = QStringLiteral("purchar_ispay");
        c.numberColumn = QStringLiteral("purchar_no");
        c.to = QDate(2026, 3, 31);
        c.partyCodes = QStringList{"1", "2", ""};
        c.partyNames = QStringList{"华北农场", "南方果业", ""};
        // The last row is the total row, where the count column carries the 合计： label. Supplier 1
        // has four orders because the February one is left out; its 9.50 + 3 + 4 + 1 gives 17.50.
        c.partyCounts = QStringList{"4", "0", "合计："};
        c.partyAmounts = QStringList{"17.50", "0.00", "17.50"};
        // In each order list, the trailing empty entry is the total row.
        c.documents = QStringList{"cgd20260305-1-1", "cgd20260309-1-1", "cgd20260310-1-1", "cgd20260311-1-1", ""};
        c.lineCounts = QStringList{"2", "1", "1", "1", ""};
        c.amounts = QStringList{"9.50", "3.00", "4.00", "1.00", ""};
        // Days unpaid: 5, yesterday 1, today 0, tomorrow -1.
        c.days = QStringList{"5", "1", "0", "-1", ""};
        // The day column after each step of the shared check: the ticked order reads 0 once it is
        // paid, then all orders read 0, and after the revoke the first order reads 5 again.
        c.daysPaid = QStringList{"0", "1", "0", "-1", ""};
        c.paidBy = QStringList{"admin", "", "", "", ""};
        c.paidParties = QStringList{"1", ""};
        c.paidAmounts = QStringList{"9.50", "9.50"};
        c.paidDocuments = QStringList{"cgd20260305-1-1", ""};
        c.unpaidParties = QStringList{"1", "2", ""};
        // With the first order paid, supplier 1 is left with three unpaid orders.
        c.unpaidCounts = QStringList{"3", "0", "合计："};
        c.unpaidDocuments = QStringList{"cgd20260309-1-1", "cgd20260310-1-1", "cgd20260311-1-1", ""};
        c.daysAllPaid = QStringList{"0", "0", "0", "0", ""};
        c.daysRevoked = QStringList{"5", "0", "0", "0", ""};
        check_write_off_and_revoke(c, session->answers);
    }

    void clickingTheTotalRowListsNoOrders()
    {
        purchar_ispay w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.query_suppliers();
        QTableView *suppliers = w.form()->tableWidget_2;
        // The last row of the supplier grid is the total row. Clicking it must list no orders,
        // only the empty total row of the order grid.
        const QModelIndex total = suppliers->model()->index(suppliers->model()->rowCount() - 1, 0);
        emit suppliers->clicked(total);
        QCOMPARE(fixtures::column(w.form()->tableWidget, 0), QStringList{""});
    }

    void failingWriteOffChangesNothing()
    {
        purchar_ispay w;
        w.form()->dateEdit->setDate(QDate(2026, 3, 1));
        w.query_orders(1);
        QTableView *orders = w.form()->tableWidget;
        // Column 6 is the 选择 tick column, and two orders are ticked, so a second insert would
        // follow the first.
        tick(orders, 0, 6);
        tick(orders, 1, 6);
        {
            // While `refused` lives, inserts into purchar_ispay fail. The write-off must report
            // 核销失败 and leave no row behind, not even for the first order.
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
        // The queued name answers the save dialog that the export button opens.
        session->answers.saveNames << path;
        QTest::mouseClick(w.form()->pushButton_4, Qt::LeftButton);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
        // The 03-11 order is missing here, while writeOffAndRevoke lists it with an end date of
        // 2026-03-31. Amounts carry two decimals, and the handler and tick cells export empty.
        QCOMPARE(lines, (QStringList{"送货单号,日期,品种数量,金额,未付款天数,经办人,选择",
                                     "cgd20260305-1-1,2026-03-05,2,9.50,5,,", "cgd20260309-1-1,2026-03-09,1,3.00,1,,",
                                     "cgd20260310-1-1,2026-03-10,1,4.00,0,,"}));
    }
};

TOVAN_TEST_MAIN(tst_purchar_ispay)
#include "tst_purchar_ispay.moc"
