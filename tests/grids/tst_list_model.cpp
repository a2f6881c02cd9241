// The model under the big list grids, and the shared grid services (row
// tracking, number check, delete of ticked rows, CSV export) over it.
#include "testenv.h"
#include "fixtures.h"

#include "csv/export.h"
#include "grids/ticked_deletion.h"
#include "grids/list_model.h"
#include "grids/text_rows.h"
#include "common/numbers.h"
#include "grids/row_tracker.h"
#include "sql/sql.h"
#include "sql_checks.h"

#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>

using namespace fixtures;
using grid_window::Cell;

namespace {

enum Column { Code, Name, Price, RowId, Tick };
const QVector<Cell> kCells = {Cell::ReadOnly, Cell::Editable, Cell::Money, Cell::ReadOnly, Cell::Check};

// Code, name, price, row id and row version of the goods, in code order; a
// code above 100 lists its row as not saved yet (row id 0).
QString statement()
{
    return QStringLiteral("select food_id,food_name,customer_price,"
                          "case when food_id>100 then 0 else id end,ver from food_info order by food_id");
}

QStringList columnOf(const ListModel &m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, column).data().toString();
    return out;
}

} // namespace

class tst_listmodel : public QObject {
    Q_OBJECT

    QScopedPointer<Session> s;

private slots:
    void init()
    {
        s.reset(new Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanup() { s.reset(); }

    // Each kind of cell shows its value as a table widget's item of that kind does.
    void showsEachKind()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 12.5);
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 1234567.891);
        QVERIFY(sql::exec("insert into food_info (food_id,food_name,customer_price) values (3,null,null)"));
        ListModel m(kCells, RowId);
        QVERIFY(m.fill(statement()));
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.columnCount(), 5);
        QCOMPARE(columnOf(m, Code), (QStringList{"1", "2", "3"}));
        QCOMPARE(columnOf(m, Name), (QStringList{QStringLiteral("米"), QStringLiteral("面"), ""}));
        QCOMPARE(columnOf(m, Price), (QStringList{"12.50", "1234567.89", "0.00"}));
        QCOMPARE(columnOf(m, Tick), (QStringList{"", "", ""}));
        QCOMPARE(m.index(0, Tick).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!m.index(0, Name).data(Qt::CheckStateRole).isValid());
        QVERIFY(m.value(2, Name).isNull());
        QCOMPARE(m.index(0, Code).flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QVERIFY(m.index(0, Name).flags() & Qt::ItemIsEditable);
        QVERIFY(m.index(0, Price).flags() & Qt::ItemIsEditable);
        QVERIFY(m.index(0, Tick).flags() & Qt::ItemIsUserCheckable);
        QVERIFY(!(m.index(0, Tick).flags() & Qt::ItemIsEditable));
        const int id = sql::scalar("select id from food_info where food_id=2").toInt();
        QCOMPARE(m.index(1, RowId).data(row_tracker::IdRole).toInt(), id);
        QCOMPARE(m.index(1, RowId).data(row_tracker::VersionRole).toInt(), 0);
        QVERIFY(!m.index(1, Name).data(row_tracker::VersionRole).isValid());
    }

    // A typed text shows as typed and is signalled once; the same text again is no edit.
    void typedTexts()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3);
        ListModel m(kCells, RowId);
        QVERIFY(m.fill(statement()));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(m.setData(m.index(0, Price), "3.00"));
        QVERIFY(m.setData(m.index(0, Name), QStringLiteral("米")));
        QCOMPARE(changed.count(), 0);
        QVERIFY(m.setData(m.index(0, Price), "3.0"));
        QVERIFY(m.setData(m.index(0, Name), QStringLiteral("大米")));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m.text(0, Price), QStringLiteral("3.0"));  // as typed, not made "3.00"
        QCOMPARE(m.value(0, Name), QVariant(QStringLiteral("大米")));
        QVERIFY(!m.setData(m.index(0, Tick), "x"));
        QVERIFY(!m.setData(m.index(0, Name), true, Qt::CheckStateRole));
        QVERIFY(m.setData(m.index(0, Tick), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m.isChecked(0, Tick));
    }

    // The tracker over the model: edits mark rows, a row with id 0 is new, the
    // model counts both, and removing or refilling rows counts again.
    void trackerAndUnsavedCount()
    {
        add_goods(1, QStringLiteral("甲"));
        add_goods(2, QStringLiteral("乙"));
        add_goods(101, QStringLiteral("新"));
        ListModel m(kCells, RowId);
        row_tracker::RowTracker rows(&m, RowId, {Name, Price});
        QVERIFY(m.fill(statement()));
        QCOMPARE(m.unsavedRowCount(), 1);
        QVERIFY(rows.hasUnsaved());
        QCOMPARE(rows.newRows(), QVector<int>{2});
        QVERIFY(rows.changedRows().isEmpty());
        m.setAllChecked(Tick, true);  // a tick is no edit
        QCOMPARE(m.unsavedRowCount(), 1);
        QVERIFY(m.setData(m.index(1, Price), "7"));
        QCOMPARE(rows.changedRows(), QVector<int>{1});
        QCOMPARE(rows.unsavedRows(), (QVector<int>{1, 2}));
        QCOMPARE(m.unsavedRowCount(), 2);
        QVERIFY(m.setData(m.index(1, Name), QStringLiteral("乙二")));  // the same row again
        QCOMPARE(m.unsavedRowCount(), 2);
        QCOMPARE(rows.rowOfId(sql::scalar("select id from food_info where food_id=2")), 1);
        QVERIFY(m.removeRows(2, 1));
        QCOMPARE(m.unsavedRowCount(), 1);
        QVERIFY(m.removeRows(1, 1));
        QCOMPARE(m.unsavedRowCount(), 0);
        QVERIFY(!rows.hasUnsaved());
        QVERIFY(m.setData(m.index(0, Name), QStringLiteral("甲二")));
        QVERIFY(rows.hasUnsaved());
        QVERIFY(m.fill(statement()));  // a refill forgets the marks
        QCOMPARE(m.unsavedRowCount(), 1);
        QCOMPARE(rows.changedRows(), QVector<int>{});
        QVERIFY(!m.isChecked(0, Tick));
    }

    // The big-list delegate paints what the standard delegate paints: texts,
    // an elided long text, an empty cell, a selected cell, a check box, a
    // text in a colour of its own; and paints it again the same from the
    // texts it keeps laid out.
    void delegatePaintsAsTheStandardOne()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3);
        add_goods(2, QStringLiteral("一个很长很长很长很长很长很长很长很长的商品名称"), QStringLiteral("袋"), 4);
        QVERIFY(sql::exec("insert into food_info (food_id,food_name,customer_price) values (3,null,5)"));
        ListModel m(kCells, RowId);
        m.setForeground(Price, [](const QString &price) { return price == "3.00" ? QColor(Qt::red) : QColor(); });
        QVERIFY(m.fill(statement()));
        QVERIFY(m.setData(m.index(0, Tick), Qt::Checked, Qt::CheckStateRole));
        QStyledItemDelegate standard;
        ListModelDelegate big;
        QTableView v;
        v.setModel(&m);
        v.resize(520, 200);
        v.setColumnWidth(Name, 120);
        v.selectRow(1);
        v.show();
        const auto shot = [&](QAbstractItemDelegate *delegate) {
            v.setItemDelegate(delegate);
            QCoreApplication::processEvents();
            return v.viewport()->grab().toImage();
        };
        const QImage expected = shot(&standard);
        const QImage painted = shot(&big);
        QCOMPARE(painted.size(), expected.size());
        QVERIFY(painted == expected);
        // Painted again from the texts it laid out the first time.
        v.viewport()->repaint();
        QVERIFY(v.viewport()->grab().toImage() == expected);
    }

    // A made column holds what its function makes of the row read, at a fill
    // and for an appended row alike (the statement gives it no value); a
    // shown column shows its value by its function until typed over; an
    // appended row with key 0 is new, inserted at the end, and counted.
    void madeShownAndAppendedRows()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 12.5);
        QVERIFY(sql::exec("insert into food_info (food_id,food_name,customer_price) values (2,'面',null)"));
        enum { Doubled = 3, Key = 4, Ticked = 5 };
        const QVector<Cell> cells = {Cell::ReadOnly, Cell::Editable, Cell::Editable, Cell::ReadOnly, Cell::ReadOnly,
                                     Cell::Check};
        ListModel m(cells, Key);
        m.setMade(Doubled, [](ListModel::Read read) {
            return read[2].isNull() ? QVariant() : QVariant(read[2].toDouble() * 2);
        });
        m.setShown(Price, [](const QVariant &v) { return v.isNull() ? QStringLiteral("-") : plain_number(v.toDouble(), 3); });
        row_tracker::RowTracker rows(&m, Key, {Name, Price});
        QVERIFY(m.fill(QStringLiteral("select food_id,food_name,customer_price,id,ver from food_info order by food_id")));
        QCOMPARE(columnOf(m, Price), (QStringList{"12.5", "-"}));
        QCOMPARE(columnOf(m, Doubled), (QStringList{"25", ""}));
        QCOMPARE(m.value(0, Doubled), QVariant(25.0));
        QCOMPARE(m.index(0, Key).data(row_tracker::VersionRole).toInt(), 0);
        QVERIFY(!rows.hasUnsaved());

        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        m.appendRow({7, QStringLiteral("油"), 1.25, 0, 0});
        m.appendRow({8, QStringLiteral("盐")});  // a short row: the rest empty
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(columnOf(m, Code), (QStringList{"1", "2", "7", "8"}));
        QCOMPARE(columnOf(m, Price), (QStringList{"12.5", "-", "1.25", "-"}));
        QCOMPARE(columnOf(m, Doubled), (QStringList{"25", "", "2.5", ""}));
        QCOMPARE(m.unsavedRowCount(), 2);
        QCOMPARE(rows.newRows(), (QVector<int>{2, 3}));
        QVERIFY(!m.isChecked(2, Ticked));

        // Typed over, a cell shows as typed; a copy of the rows keeps what was made.
        QVERIFY(m.setData(m.index(0, Price), "3.0"));
        QCOMPARE(m.text(0, Price), QStringLiteral("3.0"));
        QCOMPARE(rows.changedRows(), QVector<int>{0});
        ListModel copied(cells, Key);
        copied.fillFrom(m, {2, 0});
        QCOMPARE(columnOf(copied, Doubled), (QStringList{"2.5", "25"}));
    }

    // Rows handed over whole take the place of every row in one reset, as a
    // fill's do: made columns made, new rows counted, typed texts, ticks and
    // marks forgotten, the persistent indexes into the rows before dropped
    // (a removed row moves those below it up).
    void rowsSetAtOnce()
    {
        enum { Doubled = 3, Key = 4, Ticked = 5 };
        const QVector<Cell> cells = {Cell::ReadOnly, Cell::Editable, Cell::Editable, Cell::ReadOnly, Cell::ReadOnly,
                                     Cell::Check};
        ListModel m(cells, Key);
        m.setMade(Doubled, [](ListModel::Read read) { return QVariant(read[2].toDouble() * 2); });
        row_tracker::RowTracker rows(&m, Key, {Name, Price});
        m.setRows({{1, QStringLiteral("米"), "1.5", 11, 3}, {2, QStringLiteral("面"), "2", 0}, {3, QStringLiteral("油")}});
        QCOMPARE(columnOf(m, Name), (QStringList{QStringLiteral("米"), QStringLiteral("面"), QStringLiteral("油")}));
        QCOMPARE(columnOf(m, Price), (QStringList{"1.5", "2", ""}));  // texts as given
        QCOMPARE(columnOf(m, Doubled), (QStringList{"3", "4", "0"}));
        QCOMPARE(m.index(0, Key).data(row_tracker::IdRole).toInt(), 11);
        QCOMPARE(m.index(0, Key).data(row_tracker::VersionRole).toInt(), 3);
        QCOMPARE(rows.newRows(), (QVector<int>{1, 2}));
        QCOMPARE(m.unsavedRowCount(), 2);

        QVERIFY(m.setData(m.index(0, Price), "7"));
        QVERIFY(m.setData(m.index(0, Ticked), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(rows.changedRows(), QVector<int>{0});
        const QPersistentModelIndex last(m.index(2, Key));
        QVERIFY(m.removeRows(0, 1));
        QCOMPARE(last.row(), 1);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        m.setRows({{1, QStringLiteral("米"), "1.5", 11, 4}});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(inserted.count(), 0);
        QVERIFY(!last.isValid());
        QCOMPARE(m.text(0, Price), QStringLiteral("1.5"));
        QVERIFY(!m.isChecked(0, Ticked));
        QVERIFY(!rows.hasUnsaved());
        m.setRows({});
        QCOMPARE(m.rowCount(), 0);
    }

    // A column's text colour follows the text its cell shows, typed or read;
    // other columns leave it to the view.
    void textColourFollowsTheText()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 0);
        add_goods(2, QStringLiteral("面"), QStringLiteral("袋"), 4);
        ListModel m(kCells, RowId);
        m.setForeground(Price, [](const QString &price) {
            return to_number(price) == 0 ? QColor(Qt::red) : QColor(Qt::black);
        });
        QVERIFY(m.fill(statement()));
        const auto colour = [&m](int row, int column) {
            return m.index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
        };
        QCOMPARE(colour(0, Price), QColor(Qt::red));
        QCOMPARE(colour(1, Price), QColor(Qt::black));
        QVERIFY(!m.index(0, Name).data(Qt::ForegroundRole).isValid());
        QVERIFY(m.setData(m.index(0, Price), "2"));
        QVERIFY(m.setData(m.index(1, Price), "abc"));
        QCOMPARE(colour(0, Price), QColor(Qt::black));
        QCOMPARE(colour(1, Price), QColor(Qt::red));
    }

    void distinctRows()
    {
        QVERIFY(sql::exec("insert into food_info (food_id,food_name) values (1,'b'),(2,null),(3,''),(4,'b'),(5,null),"
                          "(6,'a'),(7,'')"));
        ListModel m(kCells, RowId);
        QVERIFY(m.fill(statement()));
        QCOMPARE(m.distinctRows(Name), (QVector<int>{0, 1, 2, 5}));
        QCOMPARE(m.distinctRows(Price), QVector<int>{0});
        QVERIFY(m.distinctRows(Tick).isEmpty());
    }

    // What a fill finds of its rows as it reads them (the distinct values of
    // the columns asked for, the rows not saved yet, the totals a look at the
    // table sees) is what a look through the rows finds, and follows the rows
    // as they are typed over, appended, removed, copied or read again.
    void foundOnTheWay()
    {
        QVERIFY(sql::exec("insert into food_info (food_id,food_name,customer_price) values (1,'b',1),(2,null,1),"
                          "(3,'',2.5),(4,'b',2.5),(5,null,3),(6,'a',3),(101,'',4)"));
        QVERIFY(sql::exec("update food_info set ver=food_id*2"));
        ListModel m(kCells, RowId);
        m.setDistinct({Name, Price});
        const auto totals = [&] {
            const TableLook::Totals t = m.readTotals();
            return QVariantList{t.rows, t.maxId, t.versions};
        };
        const QVariantList read{7, sql::scalar("select max(id) from food_info where food_id<100").toLongLong(), 244};
        QVERIFY(m.fill(statement()));
        QCOMPARE(m.distinctRows(Name), (QVector<int>{0, 1, 2, 5}));
        QCOMPARE(m.distinctRows(Price), (QVector<int>{0, 2, 4, 6}));
        QCOMPARE(m.unsavedRowCount(), 1);
        QCOMPARE(totals(), read);

        QVERIFY(m.setData(m.index(3, Name), QStringLiteral("c")));
        QCOMPARE(m.distinctRows(Name), (QVector<int>{0, 1, 2, 3, 5}));
        QCOMPARE(m.distinctRows(Price), (QVector<int>{0, 2, 4, 6}));
        QVERIFY(m.setData(m.index(0, RowId), 7, row_tracker::VersionRole));
        QCOMPARE(totals(), (QVariantList{read.at(0), read.at(1), 249}));
        QVERIFY(m.removeRows(0, 1));
        QCOMPARE(m.distinctRows(Name), (QVector<int>{0, 1, 2, 4}));
        QCOMPARE(m.distinctRows(Price), (QVector<int>{0, 1, 3, 5}));
        QCOMPARE(m.unsavedRowCount(), 1);
        QCOMPARE(totals(), (QVariantList{6, read.at(1), 242}));
        m.appendRow({7, QStringLiteral("d"), 9, 0, 0});
        QCOMPARE(m.distinctRows(Name), (QVector<int>{0, 1, 2, 4, 6}));
        QCOMPARE(m.distinctRows(Price), (QVector<int>{0, 1, 3, 5, 6}));
        QCOMPARE(m.unsavedRowCount(), 2);
        QCOMPARE(totals(), (QVariantList{7, read.at(1), 242}));

        ListModel copied(kCells, RowId);
        row_tracker::RowTracker rows(&copied, RowId, {Name});
        copied.fillFrom(m);
        QCOMPARE(copied.distinctRows(Name), (QVector<int>{0, 1, 2, 4, 6}));
        QCOMPARE(copied.unsavedRowCount(), 2);
        QVERIFY(copied.setData(copied.index(1, Name), QStringLiteral("c")));
        QCOMPARE(copied.distinctRows(Name), (QVector<int>{0, 1, 4, 5, 6}));
        QCOMPARE(copied.unsavedRowCount(), 3);
        copied.fillFrom(m, {5, 4});
        QCOMPARE(copied.distinctRows(Name), (QVector<int>{0, 1}));
        QCOMPARE(copied.unsavedRowCount(), 1);

        QVERIFY(m.fill(statement()));
        QCOMPARE(m.distinctRows(Name), (QVector<int>{0, 1, 2, 5}));
        QCOMPARE(m.unsavedRowCount(), 1);
        QCOMPARE(totals(), read);
    }

    // Rows copied from another model show and hold what a fill of them would:
    // texts, NULLs, numbers, other values, row ids and versions.
    void fillFromAnotherModel()
    {
        add_goods(1, QStringLiteral("米"), QString(), 12.5);
        add_goods(2, QString(), QString(), QVariant());
        add_goods(3, QStringLiteral("油"), QString(), 7);
        const QString withDate = QStringLiteral("select food_id,food_name,customer_price,id,ver,"
                                                "cast('2026-01-0'||food_id as date) from food_info order by food_id");
        const QVector<Cell> cells = kCells + QVector<Cell>{Cell::ReadOnly};
        ListModel all(cells, RowId), read(cells, RowId), copied(cells, RowId);
        QVERIFY(all.fill(withDate));
        QVERIFY(read.fill(withDate + QStringLiteral(" desc")));
        copied.fillFrom(all, {2, 1, 0});
        QCOMPARE(copied.rowCount(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < cells.size(); ++c) {
                QCOMPARE(copied.text(r, c), read.text(r, c));
                QCOMPARE(copied.value(r, c), read.value(r, c));
                QCOMPARE(copied.index(r, RowId).data(row_tracker::VersionRole), read.index(r, RowId).data(row_tracker::VersionRole));
            }
        QVERIFY(copied.value(1, Name).isNull());
        copied.fillFrom(all);
        QCOMPARE(copied.rowCount(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < cells.size(); ++c)
                QCOMPARE(copied.value(r, c), all.value(r, c));
        copied.fillFrom(all, {});
        QCOMPARE(copied.rowCount(), 0);
    }

    void failedFillEmptiesTheList()
    {
        add_goods(1, QStringLiteral("米"));
        ListModel m(kCells, RowId);
        QVERIFY(m.fill(statement()));
        QCOMPARE(m.rowCount(), 1);
        testenv::ExpectSqlFailures guard;
        QString error;
        QVERIFY(!m.fill(QStringLiteral("select nothing from nowhere"), {}, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(m.rowCount(), 0);
    }

    // The shared services of the widget grids serve the model as well.
    void sharedServices()
    {
        add_goods(1, QStringLiteral("米"), QStringLiteral("袋"), 3);
        add_goods(2, QStringLiteral("面,粉"), QStringLiteral("袋"), 4);
        add_goods(3, QStringLiteral("油"), QStringLiteral("桶"), 5);
        testenv::Answerer &answers = s->answers;
        ListModel m(kCells, RowId);
        QVERIFY(m.fill(statement()));
        for (int c = 0; c < 5; ++c)
            m.setHeaderData(c, Qt::Horizontal, QStringList{"编码", "名称", "价格", "流水号", "选择"}.at(c));

        // Export: the header, every cell as shown, a check box as an empty field.
        QCOMPARE(csv::model_lines(&m, csv::ExportVariant::AllColumns),
                 (QStringList{"编码,名称,价格,流水号,选择", "1,米,3.00,1,", "2,\"面,粉\",4.00,2,", "3,油,5.00,3,"}));
        QCOMPARE(csv::header_fields(&m, csv::ExportVariant::Base), (QStringList{"编码", "名称", "价格", "流水号"}));

        // The number check names the row and the header, and makes the cell current.
        QTableView v;
        v.setModel(&m);
        QVERIFY(m.setData(m.index(2, Price), "5x"));
        QVERIFY(!row_tracker::check_numbers(nullptr, &v, {0, 2}, {Price}));
        QCOMPARE(answers.lastText(), number_problem(3, QStringLiteral("价格"), "5x", QStringLiteral("不是数字")));
        QCOMPARE(v.currentIndex(), m.index(2, Price));
        QVERIFY(row_tracker::check_numbers(nullptr, &v, {0, 1}, {Price}));

        // Delete of ticked rows: bottom to top, only the removed rows leave.
        answers.clear();
        QVERIFY(m.setData(m.index(0, Tick), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m.setData(m.index(2, Tick), Qt::Checked, Qt::CheckStateRole));
        QStringList asked;
        ticked_deletion::delete_ticked(nullptr, &m, Tick, [&](int row, QString *why) {
            asked << m.text(row, Code);
            if (row == 0) {
                *why = QStringLiteral("1 米（留下）");
                return ticked_deletion::Deleted::Kept;
            }
            return ticked_deletion::Deleted::Removed;
        });
        QCOMPARE(asked, (QStringList{"3", "1"}));
        QCOMPARE(columnOf(m, Code), (QStringList{"1", "2"}));
        QCOMPARE(answers.lastText(), QStringLiteral("已删除 1 项。\n以下 1 项不能删除，仍留在列表中：\n1 米（留下）"));
    }

    // The texts of a document list, kept in one pool: a replaced cell (a
    // party with its title) leaves its neighbours as they were, and a cell
    // outside the rows reads empty.
    void textRowsKeepEachCell()
    {
        TextRows rows(3);
        for (const char *t : {"shd1", "1-东方超市", "", "shd2", "2-西城食堂", "12.50"})
            rows.add(QString::fromUtf8(t));
        QCOMPARE(rows.rows(), 2);
        rows.replace(0, 1, QStringLiteral("1-东方超市(早班)"));
        rows.replace(1, 2, QString());
        QCOMPARE(rows.text(0, 1), QStringLiteral("1-东方超市(早班)"));
        QCOMPARE((QStringList{rows.text(0, 0), rows.text(0, 2), rows.text(1, 0), rows.text(1, 1), rows.text(1, 2)}),
                 (QStringList{"shd1", "", "shd2", "2-西城食堂", ""}));
        QVERIFY(rows.at(2, 0).isEmpty() && rows.at(0, 3).isEmpty() && rows.at(-1, 0).isEmpty());
    }
};

TOVAN_TEST_MAIN(tst_listmodel)
#include "tst_list_model.moc"
