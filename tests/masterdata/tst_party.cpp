// The customer and supplier windows (one implementation, tested through both)
// and the dispatch of every master-data window.
#include "testenv.h"
#include "fixtures.h"
#include "workstation.h"

#include "app/dispatch.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "masterdata/customer.h"
#include "masterdata/party_window.h"
#include "masterdata/supplier.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace fixtures;

namespace {

// Names used to build SQL for one party kind: its table, code, name and grouping columns (area for
// customers, category for suppliers), the document table whose rows count as a use, and that
// document's word as shown in the refusal message.
struct Kind {
    QString table, code, name, group, usedBy, usedByText;
};

// Any text other than "customer" yields the supplier description.
Kind kindOf(const QString &kind)
{
    if (kind == QLatin1String("customer"))
        return {"customer", "customer_id", "customer_name", "area", "sell", "送货单"};
    return {"supplier", "supplier_id", "supplier_name", "category", "purchar", "采购单"};
}

// The group defaults to 华东, which later tests expect the window's group combo to start on.
void addParty(const QString &kind, int code, const QString &name, const QString &group = QStringLiteral("华东"))
{
    if (kind == QLatin1String("customer"))
        add_customer(code, name, group);
    else
        add_supplier(code, name, group);
}

// Returns a new, parentless window; callers hold it in a QScopedPointer. Any kind other than
// "customer" opens a supplier window.
QMainWindow *openWindow(const QString &kind)
{
    if (kind == QLatin1String("customer"))
        return new customer;
    return new supplier;
}

} // namespace

// Most slots take their data from kinds(), so each case runs once through the customer window and
// once through the supplier window, each against a fresh Session.
class tst_party : public QObject {
    Q_OBJECT

    QScopedPointer<Session> s;

    // Shared data function for slots whose _data only calls it; declared outside private slots so
    // QTest does not run it as a test.
    void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("customer") << "customer";
        QTest::newRow("supplier") << "supplier";
    }

private slots:
    void init()
    {
        s.reset(new Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanup() { s.reset(); }

    // Each row says whether the entry is looked up among the menu or the panel entries, the entry
    // text, the expected title, and the word logged to operator on opening; an empty word means no
    // log row. The supplier's menu text differs from its panel text, yet both open a window titled
    // 供应商.
    void everyWindowOpensFromMenuAndPanel_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("logWord");
        QTest::newRow("menu customer") << true << "客户档案" << "客户档案" << "客户资料";
        QTest::newRow("menu supplier") << true << "供应商档案" << "供应商" << "供应商资料";
        QTest::newRow("menu goods") << true << "商品资料" << "商品明细" << "商品资料";
        QTest::newRow("menu customer prices") << true << "客户报价" << "客户报价" << "";
        QTest::newRow("menu supplier prices") << true << "供应商报价" << "供应商报价" << "";
        QTest::newRow("panel customer") << false << "客户档案" << "客户档案" << "客户资料";
        QTest::newRow("panel supplier") << false << "供应商" << "供应商" << "供应商资料";
        QTest::newRow("panel goods") << false << "商品明细" << "商品明细" << "商品资料";
    }
    void everyWindowOpensFromMenuAndPanel()
    {
        QFETCH(bool, menu);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, logWord);
        // The owner is passed to open_entry as parent and is destroyed when the slot returns.
        QWidget owner;
        const DispatchEntry *entry = find_entry(menu ? menu_entries() : panel_entries(), text);
        QVERIFY(entry);
        QWidget *w = open_entry(*entry, &owner);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), title);
        // Either form of maximizing passes: the isMaximized query or the maximized flag in the
        // window state.
        QVERIFY(w->isMaximized() || w->windowState() & Qt::WindowMaximized);
        // The fresh session starts with an empty operator table, so a logged window leaves exactly
        // one row and a price window none.
        QCOMPARE(count("select count(*) from operator"), logWord.isEmpty() ? 0 : 1);
        if (!logWord.isEmpty())
            QCOMPARE(sql::scalar("select operator from operator").toString(), logWord);
    }

    void addRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("message");
        // The lambda starts a row tagged "kind: tag" with the kind already streamed, and the
        // caller streams code, name, group and the expected message after it.
        for (const QString kind : {"customer", "supplier"}) {
            const auto row = [&](const char *tag) -> QTestData & {
                return QTest::newRow(qPrintable(kind + ": " + tag)) << kind;
            };
            row("no code") << "" << "新户" << "华东" << "内容不能为空";
            row("no group") << "1" << "新户" << "" << "内容不能为空";
            row("code with letters") << "12a" << "新户" << "华东" << "商品编号只能为数字！";
            // A code of 0 draws the same digits-only message as a code with letters, so zero is
            // not an accepted code.
            row("code 0") << "0" << "新户" << "华东" << "商品编号只能为数字！";
            row("hyphen") << "1" << "新-户" << "华东" << "品名不能包含 - , ' 等特殊符号";
            row("quote") << "1" << "新'户" << "华东" << "品名不能包含 - , ' 等特殊符号";
            // The name and code in these two rows are trimmed before the duplicate checks and then
            // collide with the party 5/老户 that addRefusals adds first.
            row("same name") << "1" << " 老户 " << "华东" << "产品名称重复！";
            row("same code") << " 5 " << "新户" << "华东" << "产品编号重复！";
        }
    }
    void addRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, group);
        QFETCH(QString, message);
        addParty(kind, 5, QStringLiteral("老户"));
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(kind));
        child<QLineEdit>(w.data(), "lineEdit")->setText(code);
        child<QLineEdit>(w.data(), "lineEdit_2")->setText(name);
        child<QComboBox>(w.data(), "comboBox")->setEditText(group);
        click(w.data(), "pushButton");
        // Every refusal uses the entry-prompt title, whatever the reason.
        QCOMPARE(answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(answers.lastText(), message);
        // Only the party added first remains after any refusal.
        QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(kindOf(kind).table)), 1);
        // The name field keeps what was typed, so the user can correct it.
        QCOMPARE(child<QLineEdit>(w.data(), "lineEdit_2")->text(), name);
    }

    void addListsTheNewParty_data() { kinds(); }
    void addListsTheNewParty()
    {
        QFETCH(QString, kind);
        const Kind k = kindOf(kind);
        addParty(kind, 1, QStringLiteral("甲"));
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(kind));
        auto *code = child<QLineEdit>(w.data(), "lineEdit");
        auto *name = child<QLineEdit>(w.data(), "lineEdit_2");
        auto *search = child<QLineEdit>(w.data(), "lineEdit_3");
        // The group combo starts on the group of the party already on file.
        QCOMPARE(child<QComboBox>(w.data(), "comboBox")->currentText(), QStringLiteral("华东"));
        code->setText("12");
        // Return in the code field raises no message; Return in the name field performs the add,
        // as the empty message list and the new row show.
        QTest::keyClick(code, Qt::Key_Return);
        name->setText(QStringLiteral("乙"));
        child<QComboBox>(w.data(), "comboBox")->setEditText(QStringLiteral("西区"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(answers.messages.isEmpty());
        // No short name is entered, so the stored short name equals the name.
        QCOMPARE(sql::rows(QStringLiteral("select %1,short_name,%2 from %3 where %4=12").arg(k.name, k.group, k.table, k.code)),
                 (QVector<sql::Row>{{"乙", "乙", "西区"}}));
        // After the add the search box holds the new code and the grid lists only that party; code
        // and name are cleared while the chosen group stays.
        QCOMPARE(search->text(), QStringLiteral("12"));
        QCOMPARE(column(grid(w.data()), 0), QStringList{"12"});
        QVERIFY(code->text().isEmpty() && name->text().isEmpty());
        QCOMPARE(child<QComboBox>(w.data(), "comboBox")->currentText(), QStringLiteral("西区"));

        // The search box already holds the new code: the list is reloaded all the same.
        search->setText("3");
        code->setText("3");
        name->setText(QStringLiteral("丙"));
        // Setting the search box to the same "3" changes nothing, yet the add still reloads the
        // grid so party 3 appears.
        click(w.data(), "pushButton");
        QCOMPARE(column(grid(w.data()), 0), QStringList{"3"});
    }

    void keywordIsBoundAndEmptyKeywordListsAll_data() { kinds(); }
    void keywordIsBoundAndEmptyKeywordListsAll()
    {
        QFETCH(QString, kind);
        const Kind k = kindOf(kind);
        addParty(kind, 1, QStringLiteral("甲"), QStringLiteral("A"));
        addParty(kind, 2, QStringLiteral("O'Brien"), QStringLiteral("B"));
        // Party 3 has only a code and a group, so its name is null; an empty keyword must still
        // list it.
        QVERIFY(sql::exec(QStringLiteral("insert into %1 (%2,%3) values (3,'C')").arg(k.table, k.code, k.group)));
        QScopedPointer<QMainWindow> w(openWindow(kind));
        QTableWidget *t = grid(w.data());
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3"}));
        auto *search = child<QLineEdit>(w.data(), "lineEdit_3");
        // A lone quote matches only O'Brien and breaks no query, and the grid filters as the
        // search text changes, with no button pressed.
        QTest::keyClicks(search, "'");
        QCOMPARE(column(t, 0), QStringList{"2"});
        search->setText("2O");
        QCOMPARE(column(t, 0), QStringList{"2"});
        search->setText("o'bRIEN");  // letters match whatever their case, on both backends
        QCOMPARE(column(t, 0), QStringList{"2"});
        // Clearing the search lists all three again, the null-named party included.
        search->clear();
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3"}));
    }

    // Another workstation adds the same code between this window's check and
    // its insert: the unique code refuses the insert, and the user hears the
    // duplicate message, not a database error.
    void addLosesTheRaceForACode_data() { kinds(); }
    void addLosesTheRaceForACode()
    {
        QFETCH(QString, kind);
        const Kind k = kindOf(kind);
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(kind));
        child<QLineEdit>(w.data(), "lineEdit")->setText("12");
        child<QLineEdit>(w.data(), "lineEdit_2")->setText(QStringLiteral("乙"));
        child<QComboBox>(w.data(), "comboBox")->setEditText(QStringLiteral("华东"));
        // The guard marks database errors as expected, and the failure counter taken next must
        // rise by exactly one, which shows the insert reached the database and the unique code
        // refused it.
        testenv::ExpectSqlFailures guard;
        const int failures = testenv::sql_failures();
        // The other workstation's insert runs while the click is handled, after the window's own
        // duplicate check has found code 12 free.
        while_another_workstation_writes(
            QStringLiteral("insert into %1 (%2,%3,short_name,%4) values (12,?,?,?)").arg(k.table, k.code, k.name, k.group),
            {QStringLiteral("别家"), QStringLiteral("别家"), QStringLiteral("华东")},
            [&] { click(w.data(), "pushButton"); });
        QCOMPARE(testenv::sql_failures(), failures + 1);  // the database refused the insert, not the check
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("录入提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("产品编号重复！"));
        // The other workstation's row stays, and the window keeps both entries so the user can
        // change the code and retry.
        QCOMPARE(texts(QStringLiteral("select %1 from %2 where %3=12").arg(k.name, k.table, k.code)),
                 QStringList{QStringLiteral("别家")});
        QCOMPARE(child<QLineEdit>(w.data(), "lineEdit")->text(), QStringLiteral("12"));
        QCOMPARE(child<QLineEdit>(w.data(), "lineEdit_2")->text(), QStringLiteral("乙"));
    }

    // %, _ and \ in a search text match themselves, not any text.
    void searchMatchesWildcardsAsThemselves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("codes");
        // Each search row from wildcard_searches is listed for both kinds; its codes refer to the
        // parties that the test adds from wildcard_names.
        for (const QString kind : {"customer", "supplier"})
            for (const Search &search : wildcard_searches())
                QTest::newRow(qPrintable(kind + ": " + search.tag)) << kind << search.keyword << search.codes;
    }
    void searchMatchesWildcardsAsThemselves()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keyword);
        QFETCH(QStringList, codes);
        const QStringList names = wildcard_names();
        for (int i = 0; i < names.size(); ++i)
            addParty(kind, i + 1, names.at(i));
        QScopedPointer<QMainWindow> w(openWindow(kind));
        child<QLineEdit>(w.data(), "lineEdit_3")->setText(keyword);
        QCOMPARE(column(grid(w.data()), 0), codes);
    }

    void saveUpdatesByRowIdAllOrNothing_data() { kinds(); }
    void saveUpdatesByRowIdAllOrNothing()
    {
        QFETCH(QString, kind);
        const Kind k = kindOf(kind);
        addParty(kind, 7, QStringLiteral("A"));
        addParty(kind, 8, QStringLiteral("B"));
        // 2 named parties plus codes 10 to 159 give 152 rows, more than one batch of writes on
        // save.
        for (int i = 10; i < 160; ++i)
            addParty(kind, i, QStringLiteral("户%1").arg(i));
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(kind));
        QTableWidget *t = grid(w.data());
        QCOMPARE(t->rowCount(), 152);
        const int a = column(t, 1).indexOf("A");
        const int b = column(t, 1).indexOf("B");
        t->item(a, 1)->setText("A2");
        // Each cell edit is checked as it happens: the hyphenated short name draws a warning, yet
        // the expected rows below show it is what the save writes.
        t->item(b, 2)->setText(QStringLiteral("简-称"));
        QCOMPARE(answers.lastTitle(), QStringLiteral("输入提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("内容不能含有 - , ' 等特殊符号"));
        // A blank group draws the empty-content message; it is replaced by 西区 before saving.
        t->item(b, 3)->setText(" ");
        QCOMPARE(answers.lastText(), QStringLiteral("内容不能为空！"));
        t->item(b, 3)->setText(QStringLiteral("西区"));
        answers.clear();
        click(w.data(), "pushButton_3");
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        const QVector<sql::Row> sevens = sql::rows(
            QStringLiteral("select %1,short_name,%2 from %3 where %4 in (7,8) order by id").arg(k.name, k.group, k.table, k.code));
        // A keeps its short name A after its name changes to A2, so editing a name does not
        // rewrite the short name.
        QCOMPARE(sevens, (QVector<sql::Row>{{"A2", "A", "华东"}, {"B", "简-称", "西区"}}));

        // A refused row in the second batch keeps the first batch out too, and the grid as typed.
        testenv::expect_sql_failures();
        // A unique index on the name column makes only the last row fail, because its name is
        // copied from the row above; the edits to rows 0 to 120 fall in earlier batches.
        QVERIFY(sql::exec(QStringLiteral("create unique index ux_probe on %1 (%2)").arg(k.table, k.name)));
        const int last = t->rowCount() - 1;
        t->item(0, 1)->setText(QStringLiteral("新名"));
        for (int r = 1; r <= 120; ++r)
            t->item(r, 3)->setText(QStringLiteral("北区"));
        t->item(last, 1)->setText(t->item(last - 1, 1)->text());
        answers.clear();
        click(w.data(), "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        QVERIFY(answers.lastText() != QStringLiteral("保存成功！"));
        // The grid keeps every typed value, while neither 新名 nor 北区 reached the table, so the
        // whole save was rolled back.
        QCOMPARE(t->item(0, 1)->text(), QStringLiteral("新名"));
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2=?").arg(k.table, k.name), {QStringLiteral("新名")}), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2=?").arg(k.table, k.group), {QStringLiteral("北区")}), 0);
    }

    void rowChangedElsewhereInTheLastBatch_data() { kinds(); }
    void rowChangedElsewhereInTheLastBatch()
    {
        QFETCH(QString, kind);
        const Kind k = kindOf(kind);
        for (int i = 1; i <= 150; ++i)
            addParty(kind, i, QStringLiteral("户%1").arg(i));
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(kind));
        QTableWidget *t = grid(w.data());
        // All 150 rows get a new group, so every row is part of the save.
        for (int r = 0; r < t->rowCount(); ++r)
            t->item(r, 3)->setText(QStringLiteral("北区"));
        fixtures::OtherWorkstation ws;
        QVERIFY(ws.ok());
        // Party 150 is the last grid row; its short name is changed from another connection after
        // this window loaded it.
        ws.exec(QStringLiteral("update %1 set short_name='别处' where %2=150").arg(k.table, k.code));
        click(w.data(), "pushButton_3");
        // The first batch was written before the second came short: it is rolled back as well.
        QCOMPARE(answers.messages.size(), 1);
        // The message names only row 150, written as its code and name, and no 北区 reached the
        // table, although the other 149 rows were changed nowhere else.
        QCOMPARE(answers.lastText().count(QStringLiteral("第")), 1);
        QVERIFY(answers.lastText().contains(QStringLiteral("第150行（150-户150）")));
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2=?").arg(k.table, k.group), {QStringLiteral("北区")}), 0);
        QCOMPARE(column(t, 3).count(QStringLiteral("北区")), 150);
    }

    void concurrentSaves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("other");   // who changes a party meanwhile: a second window or another workstation
        QTest::addColumn<QString>("change");  // what it does: to party 2 (another row) or party 1 (the same row)
        QTest::addColumn<bool>("saved");
        // Per kind: a second window or another workstation changing party 2 or party 1, plus
        // another workstation deleting party 1; only the party 2 cases are expected to save.
        for (const QString kind : {"customer", "supplier"}) {
            for (const QString other : {"window", "workstation"}) {
                const QString tag = kind + " " + other + ": ";
                QTest::newRow(qPrintable(tag + "another row")) << kind << other << "edit 2" << true;
                QTest::newRow(qPrintable(tag + "same row")) << kind << other << "edit 1" << false;
            }
            QTest::newRow(qPrintable(kind + " workstation: same row deleted")) << kind << "workstation" << "delete 1"
                                                                               << false;
        }
    }
    void concurrentSaves()
    {
        QFETCH(QString, kind);
        QFETCH(QString, other);
        QFETCH(QString, change);
        QFETCH(bool, saved);
        const Kind k = kindOf(kind);
        addParty(kind, 1, QStringLiteral("甲"));
        addParty(kind, 2, QStringLiteral("乙"));
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> mine(openWindow(kind));
        QScopedPointer<QMainWindow> theirs(openWindow(kind));
        // The change's trailing digit picks the party: "edit 1" and "delete 1" touch party 1, the
        // row this window edits next, and "edit 2" touches party 2.
        const int code = change.endsWith('1') ? 1 : 2;
        if (other == "window") {
            // The second window renames the party through its own grid and saves, while the
            // workstation branch writes directly over another connection.
            QTableWidget *t = grid(theirs.data());
            t->item(column(t, 0).indexOf(QString::number(code)), 1)->setText(QStringLiteral("改名"));
            click(theirs.data(), "pushButton_3");
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        } else {
            fixtures::OtherWorkstation ws;
            QVERIFY(ws.ok());
            if (change.startsWith("delete"))
                ws.exec(QStringLiteral("delete from %1 where %2=?").arg(k.table, k.code), {code});
            else
                ws.exec(QStringLiteral("update %1 set %2=? where %3=?").arg(k.table, k.name, k.code),
                        {QStringLiteral("改名"), code});
        }
        answers.clear();

        // This window changes party 1's short name and saves.
        QTableWidget *t = grid(mine.data());
        // This window loaded before the other change and has not reloaded, so it still lists both
        // parties with their old names.
        QCOMPARE(column(t, 0), (QStringList{"1", "2"}));
        t->item(0, 2)->setText(QStringLiteral("甲简"));
        click(mine.data(), "pushButton_3");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("保存提示"));
        const QString names = QStringLiteral("select %1||'/'||short_name from %2 order by %3").arg(k.name, k.table, k.code);
        if (saved) {
            // Only the changed row was written: the other one's change stays.
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
            // Party 2's new name stays, since the save wrote only party 1's row.
            QCOMPARE(texts(names), (QStringList{"甲/甲简", "改名/乙"}));
            QVERIFY(!qobject_cast<PartyWindow *>(mine.data())->hasUnsaved());
            // The versions were read again: a second edit saves as well.
            t->item(0, 3)->setText(QStringLiteral("西区"));
            click(mine.data(), "pushButton_3");
            QCOMPARE(answers.lastText(), QStringLiteral("保存成功！"));
        } else {
            // The message names row 1 by the code and name it was loaded with and says nothing was
            // written; row 2 is not mentioned, the grid keeps the typed short name and the loaded
            // name, and the window still reports unsaved changes.
            QVERIFY(answers.lastText().contains(QStringLiteral("第1行（1-甲）")));
            QVERIFY(answers.lastText().contains(QStringLiteral("未写入任何数据")));
            QVERIFY(!answers.lastText().contains(QStringLiteral("第2行")));
            QCOMPARE(texts(names), change.startsWith("delete") ? QStringList{"乙/乙"} : (QStringList{"改名/甲", "乙/乙"}));
            QCOMPARE(t->item(0, 2)->text(), QStringLiteral("甲简"));  // the grid as typed
            QCOMPARE(t->item(0, 1)->text(), QStringLiteral("甲"));
            QVERIFY(qobject_cast<PartyWindow *>(mine.data())->hasUnsaved());
        }
    }

    void deleteRowChangedElsewhere_data() { kinds(); }
    void deleteRowChangedElsewhere()
    {
        QFETCH(QString, kind);
        const Kind k = kindOf(kind);
        addParty(kind, 1, QStringLiteral("甲"));
        addParty(kind, 2, QStringLiteral("乙"));
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(kind));
        fixtures::OtherWorkstation ws;
        QVERIFY(ws.ok());
        // Party 1 is renamed after this window loaded it, so its loaded copy is stale.
        ws.exec(QStringLiteral("update %1 set %2='改名' where %3=1").arg(k.table, k.name, k.code));
        QTableWidget *t = grid(w.data());
        // Column 5 holds the delete tick boxes in the party grids.
        tick(t, 0, 5);
        tick(t, 1, 5);
        click(w.data(), "pushButton_2");
        // The unchanged row goes; the changed one is kept, and the message says why.
        QVERIFY(answers.messages.first().text.contains(QStringLiteral("其他用户修改或删除")));
        // Party 2 is deleted while party 1 stays in the grid and in the table with its new name.
        QCOMPARE(column(t, 0), QStringList{"1"});
        QCOMPARE(texts(QStringLiteral("select %1 from %2").arg(k.name, k.table)), QStringList{"改名"});
    }

    void discardQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("discard");
        // Closing, changing the search and adding are each tried with the discard question
        // answered yes and no.
        for (const QString action : {"close", "search", "add"}) {
            QTest::newRow(qPrintable(action + ": yes")) << action << true;
            QTest::newRow(qPrintable(action + ": no")) << action << false;
        }
    }
    void discardQuestion()
    {
        QFETCH(QString, action);
        QFETCH(bool, discard);
        // An area on file, so that the add below has one to take.
        add_customer(1, QStringLiteral("甲"), QStringLiteral("华东"));
        add_customer(2, QStringLiteral("乙"), QStringLiteral("华东"));
        testenv::Answerer &answers = s->answers;
        customer w;
        QTableWidget *t = grid(&w);
        auto *search = child<QLineEdit>(&w, "lineEdit_3");

        // Nothing edited: nothing is asked.
        search->setText("2");
        // A search round trip with nothing edited asks nothing.
        search->clear();
        QVERIFY(answers.messages.isEmpty());

        t->item(0, 1)->setText(QStringLiteral("甲改"));
        // The cell edit marks the window unsaved, and the queued button answers the one question
        // that any of the three actions asks.
        answers.buttons << (discard ? QMessageBox::Yes : QMessageBox::No);
        bool closed = false;
        if (action == "close") {
            closed = w.close();
        } else if (action == "search") {
            search->setText("2");
        } else {
            child<QLineEdit>(&w, "lineEdit")->setText("3");
            child<QLineEdit>(&w, "lineEdit_2")->setText(QStringLiteral("丙"));
            click(&w, "pushButton");
        }
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().icon, dlg::Icon::Question);
        QCOMPARE(answers.messages.first().title, QStringLiteral("保存提示"));
        QCOMPARE(answers.messages.first().text, QStringLiteral("有未保存的修改，是否放弃？"));
        // Discarding never saves the edit.
        QCOMPARE(count("select count(*) from customer where customer_name=?", {QStringLiteral("甲改")}), 0);
        if (discard) {
            if (action == "close")
                QVERIFY(closed);
            else if (action == "search")
                QCOMPARE(column(t, 0), QStringList{"2"});
            else
                QCOMPARE(column(t, 0), QStringList{"3"});
            // Only the add action leaves a third customer.
            QCOMPARE(count("select count(*) from customer"), action == "add" ? 3 : 2);
            // A search or an add reloads the grid and drops the edit, so nothing is pending
            // afterwards.
            QCOMPARE(w.hasUnsaved(), action == "close");  // a closed window is only hidden
        } else {
            // Exactly as it was.
            QVERIFY(!closed);
            // Answering no keeps the grid, the edited cell, the empty search and the typed name,
            // and nothing is added.
            QCOMPARE(column(t, 0), (QStringList{"1", "2"}));
            QCOMPARE(t->item(0, 1)->text(), QStringLiteral("甲改"));
            QVERIFY(search->text().isEmpty());
            QCOMPARE(count("select count(*) from customer"), 2);
            if (action == "add")
                QCOMPARE(child<QLineEdit>(&w, "lineEdit_2")->text(), QStringLiteral("丙"));
            QVERIFY(w.hasUnsaved());
        }
    }

    void deleteOnlyUnusedParties_data() { kinds(); }
    void deleteOnlyUnusedParties()
    {
        QFETCH(QString, kind);
        const Kind k = kindOf(kind);
        // Party 1 is used on a document line, party 3 only on a quote, and party 2 nowhere.
        addParty(kind, 1, QStringLiteral("用过"));
        addParty(kind, 2, QStringLiteral("没用"));
        addParty(kind, 3, QStringLiteral("只有报价"));
        if (kind == QLatin1String("customer")) {
            add_sell_line("", "2026-03-01", 1, 9, 1, 1);
            add_quote("customer_price", 3, 9, 1);
        } else {
            add_purchar_line("", "2026-03-01", 1, 9, 1, 1);
            add_quote("purchar_price", 3, 9, 1);
        }
        testenv::Answerer &answers = s->answers;
        QScopedPointer<QMainWindow> w(openWindow(kind));
        QTableWidget *t = grid(w.data());
        click(w.data(), "pushButton_2");
        // With no row ticked, delete asks the user to choose first.
        QCOMPARE(answers.lastText(), QStringLiteral("请先选择一项！"));
        // A party used on documents stays, and the message says which and why.
        const QString kept = QStringLiteral("1 用过（已用于%1）").arg(k.usedByText);
        answers.clear();
        tick(t, 0, 5);
        click(w.data(), "pushButton_2");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        // Only the used party is ticked, so the message lists it with the document it is used on
        // and no row leaves the grid.
        QCOMPARE(answers.lastText(), QStringLiteral("以下 1 项不能删除，仍留在列表中：\n") + kept);
        QCOMPARE(t->rowCount(), 3);
        // Checking the box ticks every row, since the next delete covers all three parties.
        child<QCheckBox>(w.data(), "checkBox")->setChecked(true);
        answers.clear();
        click(w.data(), "pushButton_2");
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("已删除 2 项。\n以下 1 项不能删除，仍留在列表中：\n") + kept);
        QCOMPARE(column(t, 0), QStringList{"1"});
        // The kept party stays ticked after the delete.
        QVERIFY(t->item(0, 5)->checkState() == Qt::Checked);
        QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(k.table)), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from %1_price").arg(kind == "customer" ? "customer" : "purchar")), 1);
    }

    void exportThenImportCustomers()
    {
        // The comma inside the first area checks that the export quotes such a field.
        add_customer(1, QStringLiteral("甲"), QStringLiteral("东区,北"));
        add_customer(2, QStringLiteral("乙"), QStringLiteral("西区"));
        testenv::Answerer &answers = s->answers;
        customer w;
        const QString path = QDir::current().absoluteFilePath("customers.csv");
        // The queued save name answers the export's file dialog, and the queued open names below
        // answer the import's.
        answers.saveNames << path;
        click(&w, "pushButton_4");
        // The file is decoded as local 8-bit text before its lines are compared.
        const QStringList lines = QString::fromLocal8Bit(read_file(path)).split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("客户编码,客户名称,简称,所属区域,流水号"));
        // Columns run code, name, short name, area and serial; only the area containing a comma is
        // quoted.
        QCOMPARE(lines.value(1), QStringLiteral("1,甲,甲,\"东区,北\",1"));
        QCOMPARE(lines.size(), 4);  // header, two rows, and the end after the last "\n"
        QVERIFY(sql::exec("delete from customer"));
        answers.openNames << path;
        click(&w, "pushButton_5");
        QCOMPARE(answers.lastText(), QStringLiteral("导入成功！"));
        QCOMPARE(count("select count(*) from customer"), 2);
        // Importing into the emptied table restores both rows, and the quoted area comes back as
        // one field.
        QCOMPARE(count("select count(*) from customer where area=?", {QStringLiteral("东区,北")}), 1);

        // The same file again: every code exists, nothing goes in, the first line is named.
        answers.openNames << path;
        click(&w, "pushButton_5");
        QCOMPARE(answers.lastTitle(), QStringLiteral("导入提示"));
        QCOMPARE(answers.lastText(), QStringLiteral("第 2 行的编码 1 已存在，未导入任何记录！"));
        QCOMPARE(count("select count(*) from customer"), 2);
    }
};

TOVAN_TEST_MAIN(tst_party)
#include "tst_party.moc"
