// Long work shows progress: the busy cursor while a query, a report, a save,
// an import, an export or a registration runs, and a progress dialog
// counting the rows of big imports and exports, whose cancel leaves nothing
// imported.
#include "fixtures.h"
#include "testenv.h"
#include "window_imports.h"

#include "admin/add_db.h"
#include "admin/registration.h"
#include "admin/rizhi.h"
#include "common/busy.h"
#include "csv/export.h"
#include "csv/import.h"
#include "sql/sql.h"
#include "ledger/ledger_model.h"
#include "ledger/receivable.h"
#include "masterdata/goods.h"
#include "purchasing/erp.h"
#include "purchasing/profit.h"
#include "purchasing/purchar_info.h"
#include "sales/sell_total.h"

#include <QCursor>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <memory>

namespace {

// The override cursor's shape now, -1 when there is none.
int cursorNow()
{
    // Qt keeps override cursors as a stack and this reads only the active one, so nested guards
    // that set the same shape cannot be told apart here; the tests compare the result with
    // int(Qt::WaitCursor).
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? int(c->shape()) : -1;
}

// A comma-separated file of `rows` records of an import variant.
QString importFile(csv::ImportVariant variant, int rows, int firstCode = 1)
{
    // Every call writes the same file name, so a returned path holds only the latest records; each
    // caller here uses a file before writing the next. With firstCode 1 the codes run from 1 to
    // rows, and 90001 keeps a second set well away from them.
    return fixtures::write_file(QStringLiteral("import.csv"), csv::import_lines(variant, rows, firstCode));
}

QString tableOf(csv::ImportVariant variant)
{
    // The table the variant imports into, pasted into the count and select statements below.
    return csv::import_target(variant).table;
}

} // namespace

// QTest::addColumn and QFETCH need the enum registered as a metatype to carry it through the data
// rows.
Q_DECLARE_METATYPE(csv::ImportVariant)

class tst_longwork : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;
    // The session's answerer, as used here: openNames and saveNames queue the paths the file
    // dialogs return, cancelAtRows sets where a progress dialog cancels, and progresses and
    // messages record what was shown.
    testenv::Answerer &answers() { return session->answers; }

private slots:
    void init()
    {
        // Registration is one of the long pieces of work: with the registry.
        session = std::make_unique<fixtures::Session>(QDate(), testenv::Environment::Databases::RegistryOnly);
        // Fails the test with the session's own error text when its databases could not be set up.
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    void cleanup()
    {
        // The session goes first; then every test must end with no override cursor, which catches
        // a busy cursor left set by any of them.
        session.reset();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void guardsNestAndRestore()
    {
        QVERIFY(!QGuiApplication::overrideCursor());
        {
            BusyCursor outer;
            QCOMPARE(cursorNow(), int(Qt::WaitCursor));
            {
                BusyCursor inner;
                QCOMPARE(cursorNow(), int(Qt::WaitCursor));
            }
            // After the inner guard ends the outer one still holds the wait cursor, so each guard
            // removes only the cursor it set, and the last one leaves none.
            QCOMPARE(cursorNow(), int(Qt::WaitCursor));
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Each operation sees the busy cursor from inside, and none is left after.
    void busyWhileWorking_data()
    {
        // Names the branch of busyWhileWorking to run; each branch hooks a signal or step that
        // fires in the middle of the work.
        QTest::addColumn<QString>("operation");
        QTest::newRow("registration") << "registration";
        QTest::newRow("operation log query") << "rizhi";
        QTest::newRow("ledger query") << "ledger";
        QTest::newRow("goods list") << "goods";
        QTest::newRow("stock statistics") << "erp";
        QTest::newRow("gross profit") << "profit";
        QTest::newRow("purchase details") << "purchar_info";
        QTest::newRow("order statistics") << "sell_total";
        QTest::newRow("import") << "import";
        QTest::newRow("export") << "export";
    }
    void busyWhileWorking()
    {
        QFETCH(QString, operation);
        // Cursor shapes sampled from inside the work; it must not end up empty, or the test would
        // pass without looking.
        QList<int> seen;
        const auto look = [&seen] { seen << cursorNow(); };
        if (operation == QLatin1String("registration")) {
            // Samples at the step after the administrator is made, in the middle of registration.
            set_registration_hook([&](RegistrationStep step) {
                if (step == RegistrationStep::AdministratorMade)
                    look();
            });
            add_db w;
            const QStringList texts = {"乙公司", "beta", "李四", "139", "boss", "pw"};
            const QStringList edits = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6"};
            // Fills the six fields by index, pairing texts[i] with edits[i].
            for (int i = 0; i < 6; ++i)
                w.findChild<QLineEdit *>(edits[i])->setText(texts[i]);
            w.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
            // The hook captures the local list by reference, so it must be removed before that
            // list goes out of scope.
            set_registration_hook({});
            QCOMPARE(answers().lastText(), QStringLiteral("注册成功！"));
        } else if (operation == QLatin1String("rizhi")) {
            rizhi w;
            auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            // rowsInserted fires while the query fills the grid, so the sample is taken before the
            // work returns.
            connect(t->model(), &QAbstractItemModel::rowsInserted, this, look);
            w.findChild<QDateTimeEdit *>(QStringLiteral("dateTimeEdit"))->setDateTime(QDateTime(QDate(2000, 1, 1), QTime()));
            w.findChild<QDateTimeEdit *>(QStringLiteral("dateTimeEdit_2"))->setDateTime(QDateTime(QDate(2100, 1, 1), QTime()));
            // One log row dated inside the 2000–2100 range set above, so the query must yield
            // exactly one row.
            sql::exec(QStringLiteral("insert into operator (ip,date,user_name,operator) values ('pc','2026-01-01 08:00:00','a','送货单')"));
            fixtures::click(&w, QStringLiteral("pushButton"));
            QCOMPARE(t->rowCount(), 1);
        } else if (operation == QLatin1String("ledger")) {
            receivable w(nullptr, QStringLiteral("货款"));
            // Sampled when the ledger model is reset with the query's rows; this branch checks
            // only the cursor.
            connect(w.model(), &QAbstractItemModel::modelReset, this, look);
            fixtures::click(&w, QStringLiteral("pushButton_7"));
        } else if (operation == QLatin1String("goods")) {
            fixtures::add_goods(1, QStringLiteral("大米"));
            goods w;
            auto *t = w.findChild<QTableView *>(QStringLiteral("tableWidget"));
            connect(t->model(), &QAbstractItemModel::modelReset, this, look);
            // Typing into the filter field runs the search with no button click; "大" matches 大米,
            // giving one row.
            w.findChild<QLineEdit *>(QStringLiteral("lineEdit_3"))->setText(QStringLiteral("大"));
            QCOMPARE(t->model()->rowCount(), 1);
        } else if (operation == QLatin1String("erp") || operation == QLatin1String("profit")
                   || operation == QLatin1String("purchar_info")) {
            fixtures::add_goods(1, QStringLiteral("大米"));
            fixtures::add_sell_line(QString(), QStringLiteral("2026-03-10"), 1, 1, 2, 3);
            fixtures::add_purchar_line(QString(), QStringLiteral("2026-03-10"), 1, 1, 2, 1);
            std::unique_ptr<ReportWindow> w;
            if (operation == QLatin1String("erp"))
                w = std::make_unique<erp>();
            else if (operation == QLatin1String("profit"))
                w = std::make_unique<profit>();
            else
                w = std::make_unique<purchar_info>();
            // Every date edit gets the date of the sale and purchase lines, so the report range
            // covers them.
            for (QDateEdit *d : w->findChildren<QDateEdit *>())
                d->setDate(QDate(2026, 3, 10));
            // Before the rows are read from the statement and after they are in the grid.
            connect(w->model(), &QAbstractItemModel::modelAboutToBeReset, this, look);
            connect(w->model(), &QAbstractItemModel::modelReset, this, look);
            fixtures::click(w.get(), QStringLiteral("pushButton"));
            QCOMPARE(w->model()->rowCount(), 1);
        } else if (operation == QLatin1String("sell_total")) {
            fixtures::add_goods(1, QStringLiteral("大米"));
            fixtures::add_sell_line(QString(), QStringLiteral("2026-03-10"), 1, 1, 2, 3);
            sell_total w;
            w.findChild<QDateEdit *>(QStringLiteral("dateEdit"))->setDate(QDate(2026, 3, 10));
            auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            // rowsInserted fires as the report writes each row into the grid during the work.
            connect(t->model(), &QAbstractItemModel::rowsInserted, this, look);
            fixtures::click(&w, QStringLiteral("pushButton"));
            QCOMPARE(t->rowCount(), 1);
        } else if (operation == QLatin1String("import")) {
            // One row over kProgressRows, the smallest import that asks for a progress dialog; the
            // answerer records the cursor at each report in p.cursors.
            answers().openNames << importFile(csv::ImportVariant::Customer, kProgressRows + 1);
            QVERIFY(csv::import_csv(nullptr, csv::ImportVariant::Customer));
            for (const testenv::ProgressSeen &p : answers().progresses)
                seen << p.cursors;
        } else if (operation == QLatin1String("export")) {
            // One row over kProgressRows with empty cells is enough to get a progress dialog and
            // its cursor samples.
            QTableWidget t(kProgressRows + 1, 2);
            answers().saveNames << QDir::current().filePath(QStringLiteral("out.csv"));
            QVERIFY(csv::export_csv(nullptr, &t, csv::ExportVariant::AllColumns));
            for (const testenv::ProgressSeen &p : answers().progresses)
                seen << p.cursors;
        }
        QVERIFY(!seen.isEmpty());
        for (int shape : seen)
            QCOMPARE(shape, int(Qt::WaitCursor));
        // Once the work returns, its guard must have removed the cursor.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Imports of more than a few thousand rows report the rows done, from
    // the start to the last one before the commit.
    void bigImportReportsRows_data()
    {
        QTest::addColumn<csv::ImportVariant>("variant");
        QTest::newRow("customers") << csv::ImportVariant::Customer;
        QTest::newRow("goods") << csv::ImportVariant::Goods;
        QTest::newRow("customer prices") << csv::ImportVariant::CustomerPrice;
    }
    void bigImportReportsRows()
    {
        QFETCH(csv::ImportVariant, variant);
        const int rows = 5000;
        answers().openNames << importFile(variant, rows);
        QVERIFY(csv::import_csv(nullptr, variant));
        QCOMPARE(answers().lastText(), QStringLiteral("导入成功！"));
        QCOMPARE(fixtures::count(QStringLiteral("select count(*) from ") + tableOf(variant)), rows);
        QCOMPARE(answers().progresses.size(), 1);
        const testenv::ProgressSeen &p = answers().progresses.first();
        QCOMPARE(p.title, QStringLiteral("导入"));
        QCOMPARE(p.total, rows);
        // The label keeps %1 for rows done and %2 for the total; filled with 1500 and 5000 it must
        // read as shown.
        QCOMPARE(p.label.arg(1500).arg(rows), QStringLiteral("正在导入… 已完成 1500 / 5000 行"));
        QCOMPARE(p.done.first(), 0);
        QCOMPARE(p.done.last(), rows);
        // Reports run from 0 to 5000 and number at least 5000 / 500 = 10, each strictly above the
        // one before.
        QVERIFY(p.done.size() >= rows / 500);
        for (int i = 1; i < p.done.size(); ++i)
            QVERIFY(p.done.at(i) > p.done.at(i - 1));
    }

    // Cancelled at any point before the commit, an import leaves nothing:
    // not the rows inserted so far, and the rows there before stay as they were.
    void cancelledImportLeavesNothing_data()
    {
        QTest::addColumn<csv::ImportVariant>("variant");
        QTest::addColumn<int>("cancelAt");
        for (const auto &v : {qMakePair(QByteArray("customers"), csv::ImportVariant::Customer),
                              qMakePair(QByteArray("goods"), csv::ImportVariant::Goods),
                              qMakePair(QByteArray("customer prices"), csv::ImportVariant::CustomerPrice)}) {
            // Cancel points: 0 at the first report, 2000 mid-way, 5000 at the last report before
            // the commit.
            QTest::addRow("%s, at the start", v.first.constData()) << v.second << 0;
            QTest::addRow("%s, mid-way", v.first.constData()) << v.second << 2000;
            QTest::addRow("%s, before the commit", v.first.constData()) << v.second << 5000;
        }
    }
    void cancelledImportLeavesNothing()
    {
        QFETCH(csv::ImportVariant, variant);
        QFETCH(int, cancelAt);
        const QString table = tableOf(variant);
        // Rows already there (codes far from the imported ones).
        QVERIFY(csv::import_file(importFile(variant, 3, 90001), variant).status == csv::ImportResult::Imported);
        const QStringList before = fixtures::texts(QStringLiteral("select cast(id as text) from ") + table
                                                   + QStringLiteral(" order by id"));
        QCOMPARE(before.size(), 3);

        // The answerer cancels at the first report of at least this many rows.
        answers().cancelAtRows = cancelAt;
        answers().openNames << importFile(variant, 5000);
        QVERIFY(!csv::import_csv(nullptr, variant));
        QCOMPARE(answers().lastTitle(), QStringLiteral("导入提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("导入已取消，未导入任何记录！"));
        QCOMPARE(answers().progresses.size(), 1);
        const testenv::ProgressSeen &p = answers().progresses.first();
        // Cancelled at the first report of at least that many rows.
        QVERIFY(p.done.last() >= cancelAt);
        // The report before the last was below cancelAt; with cancelAt 0 the first report already
        // cancels, leaving a single report, hence the size check.
        QVERIFY(p.done.size() < 2 || p.done.at(p.done.size() - 2) < cancelAt);
        // Only the mid-way case must stop short of the last report; cancelAt 5000 cancels on it
        // and 0 on the first.
        if (cancelAt > 0 && cancelAt < 5000)
            QVERIFY(p.done.last() < 5000);  // mid-way, with rows inserted before
        // Same ids in the same order as before: inserted rows are gone and the old ones are
        // untouched.
        QCOMPARE(fixtures::texts(QStringLiteral("select cast(id as text) from ") + table + QStringLiteral(" order by id")),
                 before);
        // Nothing left half done: the same file imports in full afterwards.
        answers().cancelAtRows = -1;
        QCOMPARE(csv::import_file(importFile(variant, 5000), variant).status, csv::ImportResult::Imported);
        // 3 rows from before plus 5000 imported.
        QCOMPARE(fixtures::count(QStringLiteral("select count(*) from ") + table), 5003);
    }

    // Small imports and exports ask for no progress dialog.
    void smallWorkShowsNoDialog()
    {
        // Exactly kProgressRows rows, one fewer than busyWhileWorking uses, so neither the import
        // nor the export may ask for a dialog.
        answers().openNames << importFile(csv::ImportVariant::Customer, kProgressRows);
        QVERIFY(csv::import_csv(nullptr, csv::ImportVariant::Customer));
        QTableWidget t(kProgressRows, 2);
        answers().saveNames << QDir::current().filePath(QStringLiteral("small.csv"));
        QVERIFY(csv::export_csv(nullptr, &t, csv::ExportVariant::AllColumns));
        QVERIFY(answers().progresses.isEmpty());
    }

    // A big export reports the rows done; cancelled, it writes no file.
    void bigExportReportsRowsAndCancels_data()
    {
        QTest::addColumn<int>("cancelAt");
        // -1 never cancels; 1000 cancels when the report reaches 1000 rows.
        QTest::newRow("runs through") << -1;
        QTest::newRow("cancelled") << 1000;
    }
    void bigExportReportsRowsAndCancels()
    {
        QFETCH(int, cancelAt);
        const int rows = 3000;
        // The third column gets a header but no items.
        QTableWidget t(rows, 3);
        t.setHorizontalHeaderLabels({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("选择")});
        for (int r = 0; r < rows; ++r) {
            t.setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
            t.setItem(r, 1, new QTableWidgetItem(QStringLiteral("商品%1").arg(r + 1)));
        }
        const QString path = QDir::current().filePath(QStringLiteral("goods.csv"));
        answers().cancelAtRows = cancelAt;
        answers().saveNames << path;
        const bool written = csv::export_csv(nullptr, &t, csv::ExportVariant::Base);
        QCOMPARE(answers().progresses.size(), 1);
        const testenv::ProgressSeen &p = answers().progresses.first();
        QCOMPARE(p.title, QStringLiteral("导出"));
        QCOMPARE(p.total, rows);
        if (cancelAt < 0) {
            QVERIFY(written);
            QCOMPARE(p.done.last(), rows);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // One header line plus one line per row, each ending in a newline: 3001 for 3000 rows.
            QCOMPARE(f.readAll().count('\n'), rows + 1);
        } else {
            QVERIFY(!written);
            // Reports land exactly on 1000, and a cancelled export leaves no file and shows no
            // message, unlike a cancelled import.
            QCOMPARE(p.done.last(), cancelAt);
            QVERIFY(!QFile::exists(path));
            QVERIFY(answers().messages.isEmpty());
        }
    }

    // To be looked at (with TOVAN_SCREENSHOTS set to a folder): the real
    // progress dialog of a 50,000-row import over the goods window, saved
    // mid-way as import-progress.png.
    void bigImportUnderTheEyes()
    {
        const QString dir = qEnvironmentVariable("TOVAN_SCREENSHOTS");
        // Runs only when asked for, since it shows a real window and writes an image.
        if (dir.isEmpty())
            QSKIP("TOVAN_SCREENSHOTS not set");
        const int rows = 50000;
        const QString path = importFile(csv::ImportVariant::Goods, rows);
        goods w;
        w.resize(1366, 698);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // With no answerer the real progress dialog is shown; the test answerer is put back before
        // the checks so a failing check does not leave it unset.
        dlg::set_answerer(nullptr);  // the real dialog
        std::unique_ptr<dlg::Progress> shown;
        bool saved = false;
        QElapsedTimer timer;
        timer.start();
        const csv::ImportResult r = csv::import_file(path, csv::ImportVariant::Goods, {}, [&](int done, int total) {
            // The dialog is made at the first report, once the total is known.
            if (!shown)
                shown = row_progress(&w, QStringLiteral("导入"), total);
            // advance reports the rows done and returns false when cancelled; that value goes back
            // to the import to stop it.
            const bool go = shown->advance(done);
            auto *dialog = w.findChild<QProgressDialog *>();
            // Shoots once, from half the rows on, and only when the dialog is visible, since a
            // QProgressDialog may wait before it shows.
            if (!saved && done >= total / 2 && dialog && dialog->isVisible()) {
                QDir().mkpath(dir);
                QPixmap shot = w.grab();
                QPainter painter(&shot);
                // w.grab() does not paint the dialog's own window, so the dialog is grabbed apart
                // and painted at its origin mapped into w's coordinates.
                painter.drawPixmap(w.mapFromGlobal(dialog->mapToGlobal(QPoint())), dialog->grab());
                painter.end();
                saved = shot.save(QDir(dir).filePath(QStringLiteral("import-progress.png")));
                qInfo("dialog shown at %d of %d rows after %lld ms: %s", done, total, timer.elapsed(),
                      qPrintable(dialog->labelText()));
            }
            return go;
        });
        // Closes the real dialog before the test answerer comes back.
        shown.reset();
        dlg::set_answerer(&answers());
        qInfo("50,000 goods imported in %lld ms", timer.elapsed());
        QCOMPARE(r.status, csv::ImportResult::Imported);
        QVERIFY2(saved, "the progress dialog did not show mid-way");
    }
};

// The moc output is included after it because the Q_OBJECT class is declared in this source file.
TOVAN_TEST_MAIN(tst_longwork)
#include "tst_longwork.moc"
