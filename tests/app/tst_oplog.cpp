// The operation log: rows written by log_operation and the viewer's date range.
#include "testenv.h"
#include "fixtures.h"

#include "admin/rizhi.h"
#include "core/globals.h"
#include "core/clock.h"
#include "common/oplog.h"
#include "core/sqlutil.h"

#include <QDateTimeEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>

class tst_oplog : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;


private slots:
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
};

TOVAN_TEST_MAIN(tst_oplog)
#include "tst_oplog.moc"
