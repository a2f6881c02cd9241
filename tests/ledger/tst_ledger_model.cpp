// The ledger table model: bound filters, writes of only what changed, rows
// changed or deleted elsewhere left alone with every edit kept.
#include "ledger_fixtures.h"
#include "proxy.h"

#include "sql/backend.h"
#include "sql/dbconfig.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "ledger/ledger_model.h"

#include <memory>

using namespace fixtures;

class tst_ledger_model : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;

    // Inserts one period dated 1 to 31 March 2026 and returns what add_receivable returns; the
    // tests use that value as the row's id in later queries.
    static int add(const QString &company, double money, const QString &kind = QStringLiteral("投标"))
    {
        return add_receivable({"2026-03-01", "2026-03-31", company, money, kind});
    }
    // Builds a model on the receivable table, sets the filter, selects, and returns the model even
    // if the select failed, so columnsAfterAFirstReadLost can still read selectError and the
    // column count.
    static std::unique_ptr<LedgerModel> load(const sql::Where &where = sql::Where())
    {
        auto m = std::make_unique<LedgerModel>(QStringLiteral("receivable"));
        m->setWhere(where, 0);
        m->select();
        return m;
    }
    // `count` periods of March 2026, companies "0-P", "1-P", …, money 0, 1, ….
    static bool addPeriods(int count)
    {
        // Row i gets company "i-P" and money i, so a row's money tells its position in load order;
        // for example, row 250 shows "250".
        QVector<sql::Row> rows;
        for (int i = 0; i < count; ++i)
            rows << sql::Row{"2026-03-01", "2026-03-31", QStringLiteral("%1-P").arg(i), i, "投标"};
        return sql::insert_rows("receivable", {"date_begin", "date_end", "company", "money", "inout_category"}, rows,
                                100);
    }
    // Reads one column of one row straight from the table, bypassing the model; the column name
    // goes into the SQL text and only the id is bound.
    static QVariant stored(int id, const QString &column)
    {
        return sql::scalar(QStringLiteral("select %1 from receivable where id=?").arg(column), {id});
    }

private slots:
    // Each test gets a fresh Session, so rows from one test never reach the next; QVERIFY2 reports
    // the session's own error if it could not start.
    void init()
    {
        session.reset(new fixtures::Session);
        QVERIFY2(session->ok(), qPrintable(session->error()));
    }
    void cleanup() { session.reset(); }

    // The quote in "1-A'B" and the "%" in "2-%" would disturb a filter spliced into SQL text;
    // bound as a parameter, only the exact company matches. Money 1 then reads back as "1". Of the
    // 15 columns, the id is at 13 and the version at 14.
    void boundFilter()
    {
        add("1-A'B", 1);
        add("1-A", 2);
        add("2-%", 3);
        sql::Where w;
        w.add(QStringLiteral("company=?"), {QStringLiteral("1-A'B")});
        auto m = load(w);
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->text(0, 3), QStringLiteral("1"));
        QCOMPARE(m->columnCount(), 15);
        QCOMPARE(m->idColumn(), 13);
        QCOMPARE(m->versionColumn(), 14);
    }

    void writesOnlyWhatChanged()
    {
        const int a = add("1-A", 1), b = add("2-B", 2), c = add("3-C", 3);
        // Another workstation changes row c's remarks: a save that does not touch c goes through.
        auto m = load();
        // Row c is changed after the load, so its cached version is stale; the write must still
        // succeed because c carries no edit.
        QVERIFY(sql::exec("update receivable set remarks='elsewhere' where id=?", {c}));
        const int verB = version_of("receivable", b);
        m->setCell(0, 3, 10.0);
        // Setting a cell to the value it already holds leaves the row clean, so b's version must
        // be the same after the write.
        m->setCell(1, 3, 2.0);  // the value it holds: no change
        QVERIFY(!m->isRowDirty(1));
        QVERIFY(m->isRowDirty(0));
        const LedgerModel::WriteResult r = m->writeChanges();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(stored(a, "money").toDouble(), 10.0);
        QCOMPARE(version_of("receivable", b), verB);
        QCOMPARE(stored(c, "remarks").toString(), QStringLiteral("elsewhere"));
        // Reloaded: the versions are the new ones, so a second edit saves too.
        QVERIFY(!m->isDirty());
        // After the write the model has reloaded, so row a is found by its id rather than assumed
        // to be at row 0.
        m->setCell(m->rowOfId(a), 8, QStringLiteral("again"));
        QVERIFY(m->writeChanges().ok);
        QCOMPARE(stored(a, "remarks").toString(), QStringLiteral("again"));
    }

    void insertsLeaveDefaultsToTheDatabase()
    {
        auto m = load();
        for (int i = 0; i < 3; ++i) {
            const int row = m->rowCount();
            m->insertRow(row);
            m->setCell(row, 0, QStringLiteral("2026-03-01"));
            m->setCell(row, 1, QStringLiteral("2026-03-02"));
            m->setCell(row, 2, QStringLiteral("%1-X").arg(i));
            m->setCell(row, 3, 1.0 + i);
            if (i == 1)
                m->setCell(row, 8, QStringLiteral("备注"));
        }
        // An inserted row stays marked as inserted until the write.
        QVERIFY(m->isInserted(2));
        QVERIFY(m->writeChanges().ok);
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(fixtures::count("select count(*) from receivable where discount=0 and invoice_id=0 and info_id=0 "
                                 "and interest=0 and date_commision='2001-01-01' and auditor is null and ver=0"),
                 3);
        QCOMPARE(fixtures::count("select count(*) from receivable where remarks=?", {QStringLiteral("备注")}), 1);
        // In the order they were entered.
        QCOMPARE(fixtures::texts("select company from receivable order by id"), (QStringList{"0-X", "1-X", "2-X"}));
    }

    // Rows 1 and 3 are changed or deleted elsewhere, and row 3 is either edited or removed here,
    // which gives four cases.
    void conflictsWriteNothing_data()
    {
        QTest::addColumn<bool>("deleteElsewhere");
        QTest::addColumn<bool>("removeHere");
        QTest::newRow("edited here, changed elsewhere") << false << false;
        QTest::newRow("edited here, deleted elsewhere") << true << false;
        QTest::newRow("removed here, changed elsewhere") << false << true;
        QTest::newRow("removed here, deleted elsewhere") << true << true;
    }
    void conflictsWriteNothing()
    {
        QFETCH(bool, deleteElsewhere);
        QFETCH(bool, removeHere);
        QVector<int> ids;
        for (int i = 0; i < 5; ++i)
            ids << add(QStringLiteral("%1-P").arg(i), i);
        auto m = load();
        // Every stored row gets the remark except row 3 when it is removed, since that row is only
        // removed.
        for (int r = 0; r < 5; ++r)
            if (!(removeHere && r == 3))
                m->setCell(r, 8, QStringLiteral("mine"));
        if (removeHere)
            QVERIFY(m->removeRow(3));
        QVERIFY(m->isRemoved(3) == removeHere);
        // A pending insert goes with the batch; the row count after the write proves it was not
        // stored either.
        m->insertRow(5);
        m->setCell(5, 2, QStringLiteral("9-N"));
        for (int r : {1, 3}) {
            if (deleteElsewhere)
                QVERIFY(sql::exec("delete from receivable where id=?", {ids.at(r)}));
            else
                QVERIFY(sql::exec("update receivable set money=99 where id=?", {ids.at(r)}));
        }
        const LedgerModel::WriteResult r = m->writeChanges();
        // The write is all or nothing: no remark is stored and no insert happens. conflicts names
        // the model rows 1 and 3, and an empty error separates a conflict from a failed write.
        QVERIFY(!r.ok);
        QCOMPARE(r.conflicts, (QVector<int>{1, 3}));
        QVERIFY(r.error.isEmpty());
        QCOMPARE(fixtures::count("select count(*) from receivable where remarks is not null"), 0);
        // Only the deletes done elsewhere change the count: 5 rows less the 2 deleted gives 3.
        QCOMPARE(fixtures::count("select count(*) from receivable"), deleteElsewhere ? 3 : 5);
        // Every edit is still pending.
        QCOMPARE(m->rowCount(), 6);
        QVERIFY(m->isInserted(5));
        QCOMPARE(m->isRemoved(3), removeHere);
        QCOMPARE(m->text(0, 8), QStringLiteral("mine"));
        // Given up, the conflicting rows no longer stand in the way.
        m->revertRow(1);
        m->revertRow(3);
        QVERIFY(!m->isRemoved(3));
        const LedgerModel::WriteResult again = m->writeChanges();
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(fixtures::count("select count(*) from receivable where remarks='mine'"), 3);
    }

    // All 250 rows change the auditor, and every third row also changes money, so the update
    // statements come with two different column lists.
    void manyRowsInBatches()
    {
        QVERIFY(addPeriods(250));
        auto m = load();
        QCOMPARE(m->rowCount(), 250);
        for (int r = 0; r < 250; ++r) {
            m->setCell(r, 12, QStringLiteral("admin"));
            if (r % 3 == 0)
                m->setCell(r, 3, 1000.0 + r);  // another set of changed columns
        }
        // Rows are removed from the end, from 249 down to 130, leaving 130. Each surviving update
        // raises the version from 0 to 1. Rows 0, 3, …, 129 with a money change number 44.
        for (int r = 0; r < 120; ++r)
            QVERIFY(m->removeRow(249 - r));
        QVERIFY(m->writeChanges().ok);
        QCOMPARE(fixtures::count("select count(*) from receivable"), 130);
        QCOMPARE(fixtures::count("select count(*) from receivable where auditor='admin' and ver=1"), 130);
        QCOMPARE(fixtures::count("select count(*) from receivable where money>=1000"), 44);
    }

    // Among many rows written in one statement, exactly those changed or deleted elsewhere are named.
    void staleRowsAmongManyAreNamed()
    {
        // Row 17 is changed elsewhere, row 120 is removed here and changed elsewhere, and row 203
        // is deleted elsewhere. All three are named and no money edit is written; only the outside
        // delete lowers the count to 249.
        QVERIFY(addPeriods(250));
        auto m = load();
        QVector<int> ids;
        for (int r = 0; r < 250; ++r) {
            ids << m->data(m->index(r, m->idColumn())).toInt();
            m->setCell(r, 3, 1000.0 + r);
        }
        QVERIFY(m->removeRow(120));
        QVERIFY(sql::exec("update receivable set remarks='elsewhere' where id in (?,?)", {ids.at(17), ids.at(120)}));
        QVERIFY(sql::exec("delete from receivable where id=?", {ids.at(203)}));
        const LedgerModel::WriteResult r = m->writeChanges();
        QVERIFY(!r.ok);
        QCOMPARE(r.conflicts, (QVector<int>{17, 120, 203}));
        QCOMPARE(fixtures::count("select count(*) from receivable where money>=1000"), 0);
        QCOMPARE(fixtures::count("select count(*) from receivable"), 249);
        // Edits on rows that did not conflict survive the failed write: row 16 still shows 1000 +
        // 16.
        QCOMPARE(m->text(16, 3), QStringLiteral("1016"));
        QVERIFY(m->isRemoved(120));
    }

    // A whole column written in place: the rows show as written, with the
    // versions the database gave them, so the next write goes through.
    void columnWrittenInPlace()
    {
        // writeColumn stores one value in one column for the listed rows, here rows 0, 2, …, 18,
        // which is 10 rows, without a pending edit.
        QVERIFY(addPeriods(20));
        auto m = load();
        QVector<int> rows;
        for (int r = 0; r < 20; r += 2)
            rows << r;
        const LedgerModel::WriteResult r = m->writeColumn(rows, 12, QStringLiteral("boss"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(fixtures::count("select count(*) from receivable where auditor='boss' and ver=1"), 10);
        QCOMPARE(m->text(2, 12), QStringLiteral("boss"));
        QVERIFY(m->text(3, 12).isEmpty());
        QCOMPARE(m->text(2, m->versionColumn()).toInt(), 1);
        QVERIFY(!m->isDirty());
        m->setCell(2, 3, 77.0);
        QVERIFY(m->writeChanges().ok);
        QCOMPARE(fixtures::count("select count(*) from receivable where money=77 and auditor='boss'"), 1);
        // Changed elsewhere meanwhile: nothing written, the row named.
        const int id = m->data(m->index(5, m->idColumn())).toInt();
        QVERIFY(sql::exec("update receivable set remarks='elsewhere' where id=?", {id}));
        const LedgerModel::WriteResult stale = m->writeColumn({1, 5, 7}, 12, QStringLiteral("boss"));
        QVERIFY(!stale.ok);
        QCOMPARE(stale.conflicts, (QVector<int>{5}));
        QCOMPARE(fixtures::count("select count(*) from receivable where auditor='boss'"), 10);
    }

    void rowCountFollowsEveryChangeOfTheRows()
    {
        // More rows than SQLite fetches at once, so fetching adds rows too.
        QVERIFY(addPeriods(300));
        auto m = load();
        // Checks the model's rowCount against the base QSqlTableModel count after each step.
        const auto same = [&m](int expected) {
            QCOMPARE(m->rowCount(), expected);
            QCOMPARE(m->rowCount(), m->QSqlTableModel::rowCount());
        };
        same(300);
        for (int r = 0; r < 200; ++r)
            m->setCell(r, 3, 1000.0 + r);
        same(300);
        QCOMPARE(m->text(199, 3), QStringLiteral("1199"));  // edited
        QCOMPARE(m->text(250, 3), QStringLiteral("250"));   // as stored
        QVERIFY(m->insertRows(300, 2));
        same(302);
        // The insert lands at 5, so the edited old row 5 (money 1005) moves to 6 and stored row
        // 250 moves to 251.
        QVERIFY(m->insertRow(5));  // among stored rows: the rows below it move down
        same(303);
        QCOMPARE(m->text(6, 3), QStringLiteral("1005"));
        QCOMPARE(m->text(251, 3), QStringLiteral("250"));
        QVERIFY(m->isInserted(5));
        QVERIFY(!m->isInserted(6));
        QVERIFY(m->index(302, 0).isValid());
        QVERIFY(!m->index(303, 0).isValid());
        // Reverting an inserted row deletes it, so the rows below move back up.
        m->revertRow(5);  // an appended row reverted goes
        same(302);
        QCOMPARE(m->text(5, 3), QStringLiteral("1005"));
        QCOMPARE(m->text(250, 3), QStringLiteral("250"));
        // After the revert there are 300 stored rows and 2 appended at 300 and 301; removing 301
        // deletes it outright.
        QVERIFY(m->removeRow(301));  // so does an appended row removed
        same(301);
        QVERIFY(m->removeRow(0));  // a stored row stays, marked
        same(301);
        QVERIFY(m->isRemoved(0));
        m->revertAll();
        same(300);
        QVERIFY(!m->isDirty());
        // Money 0 to 9 meet money<10, which gives 10 rows. The edit to 9.5 and the new row with
        // money 5 both still meet it, so the reload after the write shows 11.
        sql::Where w;
        w.add(QStringLiteral("money<?"), {10});
        m->setWhere(w, 0);
        QVERIFY(m->select());
        same(10);
        m->setCell(0, 3, 9.5);
        QVERIFY(m->insertRow(10));
        m->setCell(10, 0, QStringLiteral("2026-04-01"));
        m->setCell(10, 1, QStringLiteral("2026-04-30"));
        m->setCell(10, 2, QStringLiteral("1-New"));
        m->setCell(10, 3, 5.0);
        m->setCell(10, 10, QStringLiteral("投标"));
        same(11);
        QVERIFY(m->writeChanges().ok);  // reloaded with the same filter, which both rows still meet
        same(11);
        m->clear();
        same(0);
    }

    // A first read whose answer the network lost: the table's columns are
    // read all the same (through the runner, on a new session), so the
    // empty grid keeps its shape.
    void columnsAfterAFirstReadLost()
    {
        // Needs a server reached over the network so that the proxy can sit between them.
        if (!testenv::is_postgres())
            QSKIP("a network between the program and its server");
        Proxy proxy(db_config().host, db_config().port);
        QVERIFY(proxy.ok());
        QSqlDatabase db = sql::connection();
        // Cached statements of the shared connection are dropped before it is closed and reopened
        // on the proxy's port.
        sql::forget_statements(db.connectionName());
        db.close();
        db.setPort(proxy.port());
        QVERIFY(db.open());
        const int bound = Backend::waitBound();
        // A short wait bound lets the lost answer end the select quickly; the old bound is
        // restored afterwards.
        Backend::setWaitBound(2000);
        proxy.loseAnswerTo("from receivable");
        std::unique_ptr<LedgerModel> m;
        {
            // The expected SQL failures are declared only for the select inside this scope.
            testenv::ExpectSqlFailures failing;
            m = load();
        }
        Backend::setWaitBound(bound);
        // Exactly one answer was lost, yet the grid reports the error, has 0 rows and still has
        // all 15 columns.
        QCOMPARE(proxy.lost.load(), 1);
        QVERIFY(!m->selectError().isEmpty());
        QCOMPARE(m->rowCount(), 0);
        QCOMPARE(m->columnCount(), 15);
    }

    void failureKeepsEverything()
    {
        const int a = add("1-A", 1);
        auto m = load();
        m->setCell(0, 3, 5.0);
        // Writes to receivable are refused while this object lives, so writeChanges fails with an
        // error and no conflicts.
        fixtures::RefusedWrites refused(QStringLiteral("receivable"));
        QVERIFY(refused.ok());
        const LedgerModel::WriteResult r = m->writeChanges();
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.conflicts.isEmpty());
        // The stored money stays 1, while the model still shows the edit and stays dirty, so it
        // can be saved again.
        QCOMPARE(stored(a, "money").toDouble(), 1.0);
        QCOMPARE(m->text(0, 3), QStringLiteral("5"));
        QVERIFY(m->isDirty());
    }
};

TOVAN_TEST_MAIN(tst_ledger_model)
#include "tst_ledger_model.moc"
