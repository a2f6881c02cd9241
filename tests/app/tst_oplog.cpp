// The operation log: rows written by log_operation, the viewer's date range,
// and windows that open while another workstation writes.
#include "testenv.h"
#include "fixtures.h"

#include "workstation.h"

#include "admin/rizhi.h"
#include "app/dispatch.h"
#include "app/vemo.h"
#include "sql/backend.h"
#include "process/process.h"
#include "process/clock.h"
#include "common/oplog.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sales/sell.h"
#include "ui_sell.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>

namespace {

// The bound on waiting while these tests run (the program's is 10 s).
constexpr int kBound = 2000;

// The log's words, oldest first.
QStringList logged()
{
    return fixtures::texts(QStringLiteral("select operator from operator order by id"));
}

// Opens the menu entry `text` as the main window does, and how long that took.
QWidget *openTimed(const QString &text, QWidget *owner, qint64 *ms)
{
    QElapsedTimer timer;
    timer.start();
    QWidget *w = open_entry(*find_entry(menu_entries(), text), owner);
    *ms = timer.elapsed();
    return w;
}

} // namespace

class tst_oplog : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;


private slots:
    void initTestCase() { Backend::setWaitBound(kBound); }
    void init()
    {
        session = std::make_unique<fixtures::Session>();
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    void cleanup() { session.reset(); }

    void rowsAreWritten()
    {
        g_user_name = QStringLiteral("o'brien");  // a quote is stored as typed
        clock_seam::set_fixed(QDateTime(QDate(2026, 3, 1), QTime(8, 5, 9)));
        log_operation(QStringLiteral("用户管理"));
        log_operation(QStringLiteral("客户资料"));
        const QVector<sql::Row> rows = sql::rows("select ip,date,user_name,operator from operator order by id");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(0).toString(), QSysInfo::machineHostName());
        QCOMPARE(rows[0].value(1).toString(), QStringLiteral("2026-03-01 08:05:09"));
        QCOMPARE(rows[0].value(2).toString(), QStringLiteral("o'brien"));
        QCOMPARE(rows[1].value(3).toString(), QStringLiteral("客户资料"));
    }

    void viewerListsTheRange()
    {
        const QDateTime t0(QDate(2026, 5, 2), QTime(10, 0, 0));
        // Inserted out of date order: the viewer lists by id.
        for (const auto &[secs, word] : {std::pair{120, "送货单"}, std::pair{0, "采购单"}, std::pair{3600, "盈亏单"}}) {
            clock_seam::set_fixed(t0.addSecs(secs));
            log_operation(QString::fromUtf8(word));
        }
        clock_seam::set_fixed(t0);
        rizhi w;
        QCOMPARE(w.windowTitle(), QStringLiteral("操作日志"));
        auto *table = w.findChild<QTableWidget *>("tableWidget");
        auto *from = w.findChild<QDateTimeEdit *>("dateTimeEdit");
        auto *to = w.findChild<QDateTimeEdit *>("dateTimeEdit_2");
        auto *query = w.findChild<QPushButton *>("pushButton");
        QCOMPARE(from->dateTime(), t0);
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->horizontalHeaderItem(4)->text(), QStringLiteral("流水号"));

        QTest::mouseClick(query, Qt::LeftButton);  // start = end = the opening second
        QCOMPARE(fixtures::column(table, 3), QStringList{"采购单"});

        to->setDateTime(t0.addSecs(3600));
        QTest::mouseClick(query, Qt::LeftButton);
        QCOMPARE(fixtures::column(table, 3), (QStringList{"送货单", "采购单", "盈亏单"}));
        QCOMPARE(fixtures::column(table, 1).at(0), QStringLiteral("2026-05-02 10:02:00"));
        QVERIFY(fixtures::column(table, 4).at(0).toInt() < fixtures::column(table, 4).at(1).toInt());

        from->setDateTime(t0.addSecs(7200));  // start after end
        QTest::mouseClick(query, Qt::LeftButton);
        QCOMPARE(table->rowCount(), 0);
    }

    // Another workstation saves (its transaction holds the write lock of a
    // SQLite file). The note and the stock windows open at once all the same:
    // their log rows do not wait for the lock but are kept, and written, in
    // order and with their own times, with the next row once the lock is
    // gone. A save meanwhile still waits the bound and says so (on a server
    // a save takes only the locks of its own rows, and stores).
    void windowsOpenWhileAnotherWorkstationWrites_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("word");
        QTest::newRow("the note window") << "送货录入|查询|打印" << "送货单";
        QTest::newRow("the stock window") << "盈亏录入|查询" << "盈亏单";
    }
    void windowsOpenWhileAnotherWorkstationWrites()
    {
        QFETCH(QString, entry);
        QFETCH(QString, word);
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        fixtures::add_goods(10, QStringLiteral("苹果"), QStringLiteral("斤"), 4.0);
        const QDateTime nine(QDate(2026, 3, 5), QTime(9, 0));
        testenv::Answerer &answers = session->answers;
        QWidget owner;
        {
            fixtures::OtherWorkstation other;
            QVERIFY(other.ok());
            sql::Transaction save(other.db());
            QVERIFY(save.ok());
            QVERIFY(other.exec(QStringLiteral("insert into sell (sell_no,date,customer_id,food_id,quantity,price) "
                                              "values ('shd20260305-1-1','2026-03-05',1,10,5,4)")));
            clock_seam::set_fixed(nine);
            qint64 ms = 0;
            QWidget *w = openTimed(entry, &owner, &ms);
            QVERIFY2(w, qPrintable(answers.lastText()));
            // (A wait on the other's lock would last the whole bound, as the save's below does.)
            QVERIFY2(ms < kBound * 9 / 10, qPrintable(QString::number(ms)));
            QVERIFY(answers.progresses.isEmpty());
            QVERIFY2(answers.messages.isEmpty(), qPrintable(answers.lastText()));
            auto *notes = qobject_cast<sell *>(w);
            if (notes && !testenv::is_postgres()) {
                notes->form()->comboBox_2->setEditText(QStringLiteral("1-东方超市"));
                QTest::mouseClick(notes->form()->pushButton_4, Qt::LeftButton);
                QVERIFY(notes->pickGoods(QStringLiteral("10-苹果-斤")));
                notes->form()->lineEdit_3->setText(QStringLiteral("2"));
                notes->add_line();
                testenv::ExpectSqlFailures locked;
                QElapsedTimer timer;
                timer.start();
                QVERIFY(!notes->save());
                QVERIFY2(timer.elapsed() >= kBound * 9 / 10, qPrintable(QString::number(timer.elapsed())));
                QVERIFY2(answers.lastText().contains(QStringLiteral("等待超过")), qPrintable(answers.lastText()));
            }
            QVERIFY(save.commit());
        }
        // The next row takes the kept ones with it, in order.
        clock_seam::set_fixed(nine.addSecs(120));
        QVERIFY(log_operation(QStringLiteral("客户资料")));
        QCOMPARE(logged(), (QStringList{word, QStringLiteral("客户资料")}));
        QCOMPARE(fixtures::texts(QStringLiteral("select date from operator order by id")),
                 (QStringList{"2026-03-05 09:00:00", "2026-03-05 09:02:00"}));
        QVERIFY(write_kept_operations());
        QCOMPARE(logged().size(), 2);
    }

    // A row kept while another workstation wrote, with no row after it, is
    // written when the main window goes (the program ends).
    void keptRowsAreWrittenWhenTheProgramEnds()
    {
        auto w = std::make_unique<vemo>();
        QWidget owner;
        {
            fixtures::OtherWorkstation other;
            QVERIFY(other.ok());
            sql::Transaction save(other.db());
            QVERIFY(save.ok());
            QVERIFY(other.exec(QStringLiteral("insert into customer (customer_id,customer_name) values (9,'甲')")));
            qint64 ms = 0;
            QVERIFY(openTimed(QStringLiteral("盈亏录入|查询"), &owner, &ms));
            QVERIFY2(ms < kBound * 9 / 10, qPrintable(QString::number(ms)));  // (not the other's lock's bound)
            QVERIFY(session->answers.progresses.isEmpty());
            QVERIFY(save.commit());
        }
        w.reset();
        QCOMPARE(logged(), QStringList{"盈亏单"});
    }
};

TOVAN_TEST_MAIN(tst_oplog)
#include "tst_oplog.moc"
