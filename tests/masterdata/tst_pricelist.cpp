// The customer and supplier price lists (one implementation, tested through both).
#include "testenv.h"
#include "fixtures.h"

#include "common/numbers.h"
#include "sql/sql.h"
#include "masterdata/customer_price.h"
#include "masterdata/purchar_price.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

using namespace fixtures;

namespace {

// Builds the window for the given table name; any name other than "customer_price" yields a
// purchar_price window, so data rows must only pass the two table names. The caller owns the
// window and wraps it in a QScopedPointer.
QMainWindow *openWindow(const QString &table)
{
    if (table == QLatin1String("customer_price"))
        return new customer_price;
    return new purchar_price;
}

// Parties are customers for customer_price and suppliers for any other table, with the same
// fallback as openWindow.
void addParty(const QString &table, int code, const QString &name)
{
    if (table == QLatin1String("customer_price"))
        add_customer(code, name);
    else
        add_supplier(code, name);
}

// Gives the counterpart table, so the fixture can put a quotation there that every test expects to
// stay unseen and unchanged.
QString otherTable(const QString &table)
{
    return table == QLatin1String("customer_price") ? QStringLiteral("purchar_price") : QStringLiteral("customer_price");
}

} // namespace

// Each data-driven slot runs once per table, so one window implementation is checked through both
// customer_price and purchar_price. A new Session is opened in init and dropped in cleanup.
class tst_pricelist : public QObject {
    Q_OBJECT

    QScopedPointer<Session> s;

    // Shared data column for the slots that vary only by table.
    void tables()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("customer") << "customer_price";
        QTest::newRow("supplier") << "purchar_price";
    }

    // Parties 1 and 12, goods 12 (Apple) and 3 (Pear), quotations of party 1
    // for both and for the deleted goods 99, one of party 12, and one of
    // party 1 in the other table.
    void addFixture(const QString &table)
    {
        // Party 1 and party 12 are chosen so that typing "1" must match code 1 only, not code 12.
        addParty(table, 1, QStringLiteral("甲"));
        addParty(table, 12, QStringLiteral("乙"));
        add_goods(12, "Apple", QStringLiteral("个"));
        add_goods(3, "Pear", QStringLiteral("个"));
        // Added first, so goods 12 is the top row of party 1 and carries the only remark.
        add_quote(table, 1, 12, 5, QStringLiteral("老价"));
        add_quote(table, 1, 3, 2);
        // Goods 99 is never added with add_goods, so this row stands for a quotation whose goods
        // record no longer exists.
        add_quote(table, 1, 99, 1);
        // The single quotation of party 12 (goods 3 at 9), used whenever a test switches to party
        // 12.
        add_quote(table, 12, 3, 9);
        // Same party and goods as a row of this table but stored in the counterpart table; counts
        // on that table must stay at 1.
        add_quote(otherTable(table), 1, 3, 4);
    }

private slots:
    void init()
    {
        s.reset(new Session);
        // A session that failed to open stops the test with its own error text.
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanup() { s.reset(); }

    void listsOnePartyWithKeyword_data() { tables(); }
    void listsOnePartyWithKeyword()
    {
        QFETCH(QString, table);
        addFixture(table);
        QScopedPointer<QMainWindow> w(openWindow(table));
        QTableWidget *t = grid(w.data());
        auto *party = child<QComboBox>(w.data(), "comboBox");
        // Both parties are listed in "code-name" form, starting at index 1.
        QCOMPARE(party->count(), 3);
        QCOMPARE(party->itemText(1), QStringLiteral("1-甲"));
        // Goods entries read "code-name-unit".
        QCOMPARE(child<QComboBox>(w.data(), "comboBox_2")->itemText(1), QStringLiteral("3-Pear-个"));
        // The grid stays empty until a party is chosen.
        QCOMPARE(t->rowCount(), 0);

        // Typing the party code selects party 1; rows come in insertion order (12, 3, 99), not
        // sorted by goods code.
        party->setEditText("1");
        QCOMPARE(column(t, 2), (QStringList{"12", "3", "99"}));
        QCOMPARE(column(t, 1), (QStringList{"甲", "甲", "甲"}));
        // Prices are shown with two decimals.
        QCOMPARE(column(t, 5), (QStringList{"5.00", "2.00", "1.00"}));
        // With no goods record, the row keeps its goods code but has an empty name.
        QCOMPARE(column(t, 3).value(2), QString());  // deleted goods: no name
        auto *search = child<QLineEdit>(w.data(), "lineEdit_2");
        // The keyword matches the joined code and name: goods 12 "Apple" gives "12Apple", which
        // contains "2Ap"; goods 3 "Pear" gives "3Pear", which does not.
        search->setText("2Ap");
        QCOMPARE(column(t, 2), QStringList{"12"});
        search->clear();
        QCOMPARE(column(t, 2), (QStringList{"12", "3", "99"}));
        search->setText("Pe");
        // With nothing unsaved, switching party clears the search text and lists party 12's one
        // row, goods 3 at 9.00.
        party->setCurrentIndex(2);
        QVERIFY(search->text().isEmpty());
        QCOMPARE(column(t, 2), QStringList{"3"});
        QCOMPARE(column(t, 5), QStringList{"9.00"});
    }

    // %, _ and \ in a search text match themselves, not any text.
    void searchMatchesWildcardsAsThemselves_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("codes");
        // The list holds const char* literals, and each one becomes a QString for the row tag and
        // the table column.
        for (const QString table : {"customer_price", "purchar_price"})
            for (const Search &search : wildcard_searches())
                QTest::newRow(qPrintable(table + ": " + search.tag)) << table << search.keyword << search.codes;
    }
    void searchMatchesWildcardsAsThemselves()
    {
        QFETCH(QString, table);
        QFETCH(QString, keyword);
        QFETCH(QStringList, codes);
        addParty(table, 1, QStringLiteral("甲"));
        const QStringList names = wildcard_names();
        // Goods i+1 takes the i-th name, so the expected codes in wildcard_searches() are
        // positions in wildcard_names(), counted from 1.
        for (int i = 0; i < names.size(); ++i) {
            add_goods(i + 1, names.at(i));
            add_quote(table, 1, i + 1, 1);
        }
        QScopedPointer<QMainWindow> w(openWindow(table));
        child<QComboBox>(w.data(), "comboBox")->setCurrentIndex(1);
        // Every row is listed before filtering, so a shorter list afterwards comes from the
        // keyword alone.
        QCOMPARE(grid(w.data())->rowCount(), names.size());
        child<QLineEdit>(w.data(), "lineEdit_2")->setText(keyword);
        QCOMPARE(column(grid(w.data()), 2), codes);
    }

    void addRowsThenSave_data() { tables(); }
    void addRowsThenSave()
    {
        QFETCH(QString, table);
        addFixture(table);
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(table));
        QTableWidget *t = grid(w.data());
        auto *party = child<QComboBox>(w.data(), "comboBox");
        auto *goodsBox = child<QComboBox>(w.data(), "comboBox_2");
        auto *price = child<QLineEdit>(w.data(), "lineEdit");
        party->setCurrentIndex(2);  // 12-乙
        goodsBox->setEditText("12-Apple-个");
        click(w.data(), "pushButton");
        // With the goods picked but the price empty, the add button refuses with the empty-content
        // message.
        QCOMPARE(answers.lastText(), QStringLiteral("内容不能为空"));
        goodsBox->setEditText("Apple");
        price->setText("1");
        click(w.data(), "pushButton");
        // Plain "Apple" is not a list entry, so the goods text must match a "code-name-unit" item
        // exactly.
        QCOMPARE(answers.lastText(), QStringLiteral("请从列表中选择！"));
        goodsBox->setEditText("3-Pear-个");
        click(w.data(), "pushButton");
        // Party 12 already quotes goods 3, so adding it again is refused as a duplicate code.
        QCOMPARE(answers.lastText(), QStringLiteral("产品编码重复！"));
        answers.clear();

        // Pick a goods item, Enter goes on to the price, Enter adds the row.
        w->show();
        // Key clicks only reach focused widgets in an active window, so the window is shown and
        // activated first.
        QApplication::setActiveWindow(w.data());
        QVERIFY(QTest::qWaitForWindowActive(w.data()));
        goodsBox->setEditText("12-Apple-个");
        goodsBox->setFocus();
        // Return in the goods box moves focus to the price field instead of adding a row.
        QTest::keyClick(goodsBox, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), price);
        price->setText("12345.67");
        QTest::keyClick(price, Qt::Key_Return);
        QVERIFY(answers.messages.isEmpty());
        // The grid now holds party 12's saved goods 3 row and the new goods 12 row.
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->item(1, 5)->text(), QStringLiteral("12345.67"));
        // Column 7 is the serial number; an added row shows 0 until it is saved.
        QCOMPARE(t->item(1, 7)->text(), QStringLiteral("0"));
        // Both inputs are cleared after the row is added.
        QVERIFY(goodsBox->currentText().isEmpty() && price->text().isEmpty());
        QVERIFY(qobject_cast<PriceListWindow *>(w.data())->hasUnsaved());  // an added row is not saved yet
        goodsBox->setEditText("12-Apple-个");
        price->setText("1");
        click(w.data(), "pushButton");
        // The duplicate check also counts rows that are only in the grid.
        QCOMPARE(answers.lastText(), QStringLiteral("产品编码重复！"));  // also against the unsaved row
        answers.clear();

        t->item(0, 5)->setText("7.5");
        // The single quote marks are part of the remark and must be stored as typed.
        t->item(0, 6)->setText(QStringLiteral("'特价'"));
        click(w.data(), "pushButton_2");
        QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        const QString party_column = table == "customer_price" ? "customer_id" : "supplier_id";
        // After the save, party 12's rows in id order are the updated goods 3 (7.5, new remark)
        // and the inserted goods 12 (12345.67, empty remark).
        QCOMPARE(sql::rows(QStringLiteral("select food_id,price,remarks from %1 where %2=12 order by id").arg(table, party_column)),
                 (QVector<sql::Row>{{3, 7.5, "'特价'"}, {12, 12345.67, ""}}));
        // Saving replaces the 0 placeholder with the serial the row got in the table.
        QVERIFY(t->item(1, 7)->text() != QStringLiteral("0"));
        QVERIFY(!qobject_cast<PriceListWindow *>(w.data())->hasUnsaved());
        // The counterpart table still holds only its fixture row.
        QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(otherTable(table))), 1);
        // Saved again with nothing changed: nothing is written, and the message says so.
        click(w.data(), "pushButton_2");
        QCOMPARE(answers.lastText(), QStringLiteral("没有需要保存的修改！"));
    }

    void addRowRefusals_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        const QString choose = QStringLiteral("请从列表中选择！");
        for (const QString table : {"customer_price", "purchar_price"}) {
            // Returns the row by reference so the remaining columns can be streamed after the
            // table.
            const auto row = [&](const char *tag) -> QTestData & {
                return QTest::newRow(qPrintable(table + ": " + tag)) << table;
            };
            row("goods typed, not listed") << "12-乙" << "98-Ghost-个" << "1" << choose;
            // Code 12 exists, but the text does not match its list entry, so it is refused like an
            // unknown item.
            row("goods code with another name") << "12-乙" << "12-Pear-个" << "1" << choose;
            // Party 13 does not exist, so a typed party must also be a list entry.
            row("party typed, not listed") << "13-丙" << "12-Apple-个" << "1" << choose;
            for (const char *bad : {"5abc", "nan", "inf", "1e308", "1,000", "1.23456"}) {
                QString why;
                // The expected message is built from read_number's own reason text, so these rows
                // follow the parser's wording for each bad price.
                read_number(bad, nullptr, &why);
                row(bad) << "12-乙" << "12-Apple-个" << bad << number_problem(2, QStringLiteral("报价"), bad, why);
            }
        }
    }
    void addRowRefusals()
    {
        QFETCH(QString, table);
        QFETCH(QString, party);
        QFETCH(QString, goods);
        QFETCH(QString, price);
        QFETCH(QString, message);
        addFixture(table);
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(table));
        QTableWidget *t = grid(w.data());
        child<QComboBox>(w.data(), "comboBox")->setEditText(party);
        // Taken after the party is set, because choosing the party fills the grid.
        const int rows = t->rowCount();
        child<QComboBox>(w.data(), "comboBox_2")->setEditText(goods);
        child<QLineEdit>(w.data(), "lineEdit")->setText(price);
        click(w.data(), "pushButton");
        // A refusal shows exactly one message, adds no row, keeps the typed price for correction
        // and leaves nothing unsaved.
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(answers.lastText(), message);
        QCOMPARE(t->rowCount(), rows);
        QCOMPARE(child<QLineEdit>(w.data(), "lineEdit")->text(), price);
        QVERIFY(!qobject_cast<PriceListWindow *>(w.data())->hasUnsaved());
    }

    void priceCellRefusals_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("text");
        for (const QString table : {"customer_price", "purchar_price"})
            for (const char *bad : {"5abc", "12abc", "nan", "inf", "-inf", "1e308", "1,000", "", "100000000000000"})
                QTest::newRow(qPrintable(table + ": \"" + bad + "\"")) << table << QString::fromLatin1(bad);
    }
    void priceCellRefusals()
    {
        QFETCH(QString, table);
        QFETCH(QString, text);
        addFixture(table);
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(table));
        QTableWidget *t = grid(w.data());
        child<QComboBox>(w.data(), "comboBox")->setCurrentIndex(1);
        QCOMPARE(column(t, 2), (QStringList{"12", "3", "99"}));
        // Row 0 gets a valid remark change and row 1 (goods 3) the bad price, so the test shows
        // whether a save stops as a whole.
        t->item(0, 6)->setText(QStringLiteral("新备注"));
        t->item(1, 5)->setText(text);
        click(w.data(), "pushButton_2");
        QString why;
        // Confirms that each data text is one the parser refuses, and gets the reason for the
        // expected message.
        QVERIFY(!read_number(text, nullptr, &why));
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(answers.lastText(), number_problem(2, QStringLiteral("报价"), text, why));
        // The valid remark of row 0 was not written, so one bad cell blocks the whole save.
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where remarks=?").arg(table), {QStringLiteral("新备注")}), 0);
        // Goods 3 keeps its stored price of 2.
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where food_id=3 and price=2").arg(table)), 1);
        // The bad text stays in the cell for correction.
        QCOMPARE(t->item(1, 5)->text(), text);
    }

    void concurrentSaves_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("change");  // what a second window does meanwhile
        QTest::addColumn<bool>("saved");
        for (const QString table : {"customer_price", "purchar_price"}) {
            QTest::newRow(qPrintable(table + ": another row edited")) << table << "edit other" << true;
            QTest::newRow(qPrintable(table + ": same row edited")) << table << "edit same" << false;
            QTest::newRow(qPrintable(table + ": same row deleted")) << table << "delete same" << false;
        }
    }
    void concurrentSaves()
    {
        QFETCH(QString, table);
        QFETCH(QString, change);
        QFETCH(bool, saved);
        addFixture(table);
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> mine(openWindow(table));
        QScopedPointer<QMainWindow> theirs(openWindow(table));
        for (QMainWindow *w : {mine.data(), theirs.data()})
            child<QComboBox>(w, "comboBox")->setCurrentIndex(1);
        // Rows: goods 12, 3, 99. This window changes goods 3's price.
        const int row = change.endsWith("same") ? 1 : 0;
        QTableWidget *other = grid(theirs.data());
        if (change.startsWith("delete")) {
            // Column 8 is the tick column; the other window deletes the ticked row right away.
            tick(other, row, 8);
            click(theirs.data(), "pushButton_3");
            QCOMPARE(answers.lastText(), QStringLiteral("删除成功！"));
        } else {
            other->item(row, 5)->setText("8");
            click(theirs.data(), "pushButton_2");
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        }
        // Cleared so the checks below see only the message of this window's save.
        answers.clear();
        QTableWidget *t = grid(mine.data());
        t->item(1, 5)->setText("2.75");
        click(mine.data(), "pushButton_2");
        QCOMPARE(answers.messages.size(), 1);
        // A change by the other window to a different row does not block this save, and both
        // prices end up stored.
        if (saved) {
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(count(QStringLiteral("select count(*) from %1 where food_id=12 and price=8").arg(table)), 1);
            QCOMPARE(count(QStringLiteral("select count(*) from %1 where food_id=3 and price=2.75").arg(table)), 1);
        } else {
            // The refusal names the row as a 1-based number with "code-name": row index 1 becomes
            // "第2行（3-Pear）".
            QVERIFY(answers.lastText().contains(QStringLiteral("第2行（3-Pear）")));
            // Nothing is written when another window has changed or deleted the same row.
            QCOMPARE(count(QStringLiteral("select count(*) from %1 where price=2.75").arg(table)), 0);
            // Only this table is counted, so the counterpart table's party-1 goods-3 row does not
            // count.
            QCOMPARE(count(QStringLiteral("select count(*) from %1 where food_id=3 and %2=1")
                               .arg(table, table == "customer_price" ? "customer_id" : "supplier_id")),
                     change.startsWith("delete") ? 0 : 1);
            // The grid keeps the edit and all three rows, so the user can compare and retry.
            QCOMPARE(t->item(1, 5)->text(), QStringLiteral("2.75"));
            QCOMPARE(t->rowCount(), 3);
        }
    }

    void discardQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("discard");
        for (const QString action : {"close", "party", "search"}) {
            QTest::newRow(qPrintable(action + ": yes")) << action << true;
            QTest::newRow(qPrintable(action + ": no")) << action << false;
        }
    }
    void discardQuestion()
    {
        QFETCH(QString, action);
        QFETCH(bool, discard);
        // Only customer_price is used, because both tables share this window behaviour.
        addFixture("customer_price");
        testenv::Answerer &answers = s->answers;
        customer_price w;
        QTableWidget *t = grid(&w);
        auto *party = child<QComboBox>(&w, "comboBox");
        auto *search = child<QLineEdit>(&w, "lineEdit_2");
        party->setCurrentIndex(1);
        // Switching parties without unsaved edits asks no question.
        party->setCurrentIndex(2);  // nothing unsaved yet: no question
        QVERIFY(answers.messages.isEmpty());
        party->setCurrentIndex(1);
        t->item(0, 5)->setText("6");
        QVERIFY(w.hasUnsaved());
        // Queues the answer for the one discard question the action below must raise.
        answers.buttons << (discard ? QMessageBox::Yes : QMessageBox::No);
        bool closed = false;
        if (action == "close")
            closed = w.close();
        else if (action == "party")
            party->setCurrentIndex(2);
        else
            search->setText("Pe");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastText(), QStringLiteral("有未保存的修改，是否放弃？"));
        if (discard) {
            if (action == "close")
                QVERIFY(closed);
            else
                QCOMPARE(column(t, 2), QStringList{"3"});
        } else {
            // Answering no undoes the action: the party index, search text, rows and edit all stay
            // as they were.
            QVERIFY(!closed);
            QCOMPARE(party->currentText(), QStringLiteral("1-甲"));
            QCOMPARE(party->currentIndex(), 1);
            QVERIFY(search->text().isEmpty());
            QCOMPARE(column(t, 2), (QStringList{"12", "3", "99"}));
            QCOMPARE(t->item(0, 5)->text(), QStringLiteral("6"));
            QVERIFY(w.hasUnsaved());
            // Saving still writes the edit.
            click(&w, "pushButton_2");
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
            QCOMPARE(count("select count(*) from customer_price where food_id=12 and price=6"), 1);
        }
        // With discard the edit is dropped and never stored; without it the save above stored it
        // once.
        QCOMPARE(count("select count(*) from customer_price where price=6"), discard ? 0 : 1);
    }

    void deleteTicked_data() { tables(); }
    void deleteTicked()
    {
        QFETCH(QString, table);
        addFixture(table);
        add_goods(5, "Plum", QStringLiteral("个"));
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(table));
        QTableWidget *t = grid(w.data());
        child<QComboBox>(w.data(), "comboBox")->setCurrentIndex(1);
        click(w.data(), "pushButton_3");
        // Deleting with no ticked row is refused.
        QCOMPARE(answers.lastText(), QStringLiteral("请先选择一项！"));
        child<QComboBox>(w.data(), "comboBox_2")->setEditText("5-Plum-个");
        child<QLineEdit>(w.data(), "lineEdit")->setText("1");
        click(w.data(), "pushButton");
        // The unsaved Plum row joins the three saved ones of party 1.
        QCOMPARE(t->rowCount(), 4);
        tick(t, 0, 8);
        // Ticks one saved row (goods 12) and the unsaved Plum row together.
        tick(t, 3, 8);
        click(w.data(), "pushButton_3");
        QCOMPARE(answers.lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(column(t, 2), (QStringList{"3", "99"}));
        // Deletion is written at once: this table's four fixture rows lose goods 12 and leave 3,
        // and the unsaved Plum row was never stored.
        QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(table)), 3);
    }

    void exportThenImport_data() { tables(); }
    void exportThenImport()
    {
        QFETCH(QString, table);
        addFixture(table);
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(table));
        child<QComboBox>(w.data(), "comboBox")->setCurrentIndex(2);
        const QString path = QDir::current().absoluteFilePath("prices.csv");
        // Queued as the answer to the save-file dialog that the export opens.
        answers.saveNames << path;
        click(w.data(), "pushButton_5");
        const QStringList lines = QString::fromLocal8Bit(read_file(path)).split('\n');
        // Columns 2 to 8 of the header match the grid's goods code, name, unit, price, remark,
        // serial and tick columns.
        QCOMPARE(lines.value(0).split(',').mid(2), (QStringList{"商品编码", "商品名称", "单位", "报价", "备注", "流水号", "选择"}));
        // Party 12's row: goods 3 at 9.00, empty remark, serial 4 (the fourth quotation inserted
        // into this table) and an empty tick.
        QCOMPARE(lines.value(1), QStringLiteral("12,乙,3,Pear,个,9.00,,4,"));
        answers.openNames << path;
        click(w.data(), "pushButton_4");
        QCOMPARE(answers.lastText(), QStringLiteral("导入成功！"));
        // Importing the exported row adds a second record instead of replacing the first.
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where food_id=3 and price=9").arg(table)), 2);
    }
};

TOVAN_TEST_MAIN(tst_pricelist)
#include "tst_pricelist.moc"
