// The category windows and the employee window.
#include "testenv.h"
#include "fixtures.h"

#include "process/process.h"
#include "sql/sql.h"
#include "masterdata/category.h"
#include "masterdata/employee.h"

#include <QPushButton>
#include <QTableWidget>

using namespace fixtures;

// Every test slot runs against a fresh Session made in init and dropped in cleanup, so rows
// inserted by one test or data row never reach the next one.
class tst_lists : public QObject {
    Q_OBJECT
private:
    // Owns the test session; s->answers records each message box the windows raise, and the tests
    // read it back to see what the user was told.
    QScopedPointer<Session> s;

    // Records of the three referencing tables that use `name` as their category.
    static bool useCategory(const QString &table, const QString &name)
    {
        // Inserts one referencing row with `name` as its category and returns the sql::exec
        // result, so callers can wrap it in QVERIFY; any table name other than "info" or
        // "supplier" writes to customer.
        if (table == QLatin1String("info"))
            return sql::exec("insert into info (date,company,income,pay,category) values ('2026-01-01','x',0,0,?)", {name});
        if (table == QLatin1String("supplier"))
            return sql::exec("insert into supplier (supplier_id,supplier_name,category) values (1,'s',?)", {name});
        return sql::exec("insert into customer (customer_id,customer_name,category) values (1,'c',?)", {name});
    }

private slots:
    void init()
    {
        s.reset(new Session);
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanup()
    {
        s.reset();
    }

    // Each row pairs a window kind with its backing table, the title shown on the window and on
    // the name column, the add button's text, the right that allows editing, and the table whose
    // rows count as a use of a category; only the cash window's add button reads 添加.
    void categories_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("addText");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("usedBy");
        QTest::newRow("fund") << int(category_window::Cash) << "category" << "资金分类" << "添加" << "资产类别编辑" << "info";
        QTest::newRow("supplier") << int(category_window::Supplier) << "category_supplier" << "供应商分类" << "确定"
                                  << "供应商类别编辑" << "supplier";
        QTest::newRow("customer") << int(category_window::Customer) << "category_customer" << "客户分类" << "确定"
                                  << "客户类别编辑" << "customer";
    }
    void categories()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QFETCH(QString, title);
        QFETCH(QString, addText);
        QFETCH(QString, right);
        QFETCH(QString, usedBy);
        // The kind column holds the enum cast to int; any value other than Cash or Supplier builds
        // the customer window.
        QScopedPointer<category_window> w;
        switch (kind) {
        case category_window::Cash: w.reset(new category_cash); break;
        case category_window::Supplier: w.reset(new category_supplier); break;
        default: w.reset(new category_customer); break;
        }
        w->show();
        auto *t = w->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(w->windowTitle(), title);
        // Column 1 holds the names and its header repeats the window title; column 0 holds the
        // tick boxes that choose rows for deletion.
        QCOMPARE(t->horizontalHeaderItem(1)->text(), title);
        QCOMPARE(w->findChild<QPushButton *>("pushButton")->text(), addText);
        // Names are read in id order, so every expected list follows the order of insertion.
        const QString names = QStringLiteral("select name from %1 order by id").arg(table);

        // Without the right (a blank in front does not count): refused before anything else.
        g_user_power = QStringLiteral(" ") + right;
        // Both the add and the delete buttons are pressed, so the refusal is checked on each
        // before either looks at the line edit or the ticks.
        click(w.data(), "pushButton");
        click(w.data(), "pushButton_2");
        QCOMPARE(s->answers.messages.size(), 2);
        for (const testenv::Message &m : s->answers.messages)
            QCOMPARE(m.text, QStringLiteral("无此权限"));

        // The right is given as the second comma-separated entry, so the check accepts it anywhere
        // in the list and not only as the whole string.
        g_user_power = QStringLiteral("员工编辑,") + right;
        s->answers.clear();
        click(w.data(), "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("内容不能为空！"));
        // The three names cover trimming ("  A  " is stored as "A"), a quote with a %1 placeholder
        // that must be stored verbatim, and a plain name; the message count stays at one, so none
        // of the three adds raised a message.
        for (const QString &name : {QStringLiteral("  A  "), QStringLiteral("B'%1"), QStringLiteral("C")}) {
            type(w.data(), "lineEdit", name);
            click(w.data(), "pushButton");
        }
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(column(t, 1), (QStringList{"A", "B'%1", "C"}));
        QCOMPARE(texts(names), (QStringList{"A", "B'%1", "C"}));
        // " A" trims to the stored "A", so it is refused as a duplicate and the table still holds
        // three names.
        type(w.data(), "lineEdit", " A");
        click(w.data(), "pushButton");
        QCOMPARE(s->answers.lastText(), QStringLiteral("用户名重复！"));
        QCOMPARE(texts(names).size(), 3);

        // Nothing ticked; then a ticked name in use stops the whole delete.
        s->answers.clear();
        click(w.data(), "pushButton_2");
        QCOMPARE(s->answers.lastText(), QStringLiteral("没有任何选择！"));
        // B'%1 is now referenced from this window's own usedBy table.
        QVERIFY(useCategory(usedBy, "B'%1"));
        // C is used only by the other windows' tables.
        for (const QString &other : {QStringLiteral("info"), QStringLiteral("supplier"), QStringLiteral("customer")})
            if (other != usedBy)
                QVERIFY(useCategory(other, "C"));
        // Ticking all three rows, B'%1 included, makes the whole delete refused with one message
        // naming that category, and A and C stay as well.
        tick(t, 0);
        tick(t, 1);
        tick(t, 2);
        click(w.data(), "pushButton_2");
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("操作提示"));
        QCOMPARE(s->answers.lastText(), QStringLiteral("[B'%1]类别已经使用，不能删除！"));
        QCOMPARE(texts(names).size(), 3);

        // Without the name in use: both others go, silently, and the list is reloaded.
        t->item(1, 0)->setCheckState(Qt::Unchecked);
        s->answers.clear();
        // With B'%1 unticked, A and C are both deleted even though C is referenced from the other
        // two tables, so only this window's usedBy table blocks a delete.
        click(w.data(), "pushButton_2");
        QVERIFY(s->answers.messages.isEmpty());
        QCOMPARE(texts(names), QStringList{"B'%1"});
        QCOMPARE(column(t, 1), QStringList{"B'%1"});
        // The reload rebuilds the rows, so the survivor's tick box starts unchecked again.
        QCOMPARE(t->item(0, 0)->checkState(), Qt::Unchecked);
    }

    // With writes to category_customer refused by the RefusedWrites fixture, deleting both ticked
    // rows raises one error-titled message, and both the table and the grid still hold A and B, so
    // no partial delete is left.
    void failedDeleteKeepsEverything()
    {
        g_user_power = QStringLiteral("客户类别编辑");
        // The rows go in before the window is built, so its first load lists them; the window is
        // never shown.
        QVERIFY(sql::exec("insert into category_customer (name) values ('A'),('B')"));
        category_customer w;
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        RefusedWrites refused("category_customer");
        QVERIFY(refused.ok());
        tick(t, 0);
        tick(t, 1);
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.messages.size(), 1);
        QCOMPARE(s->answers.lastTitle(), QStringLiteral("错误提示"));
        QCOMPARE(texts("select name from category_customer order by id"), (QStringList{"A", "B"}));
        QCOMPARE(column(t, 1), (QStringList{"A", "B"}));
    }

    void employees()
    {
        employee w;
        w.show();
        auto *t = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(w.windowTitle(), QStringLiteral("员工管理"));
        // Three columns: tick box, code in column 1 and name in column 2, as the later column
        // checks read them.
        QCOMPARE(t->columnCount(), 3);
        // Each employee is read back as "code-name" in id order.
        const QString rows = QStringLiteral("select employee_id||'-'||employee_name from employee order by id");

        // A power string holding only another right is refused on both buttons.
        g_user_power = QStringLiteral("客户类别编辑");
        click(&w, "pushButton");
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.messages.size(), 2);
        QCOMPARE(s->answers.lastText(), QStringLiteral("无此权限"));

        g_user_power = QStringLiteral("员工编辑");
        // Traced in order: "007" with a blank name is empty; " 007 "/" 张三 " is stored trimmed as
        // 007-张三; "007"/"李四" repeats a code and "008"/"张三" repeats a name, so both are refused;
        // "008"/"李四" and "009"/"王五" are added, and an empty expected text stands for those
        // successful adds.
        const QList<QPair<QString, QString>> attempts = {
            {"007", "  "}, {" 007 ", " 张三 "}, {"007", "李四"}, {"008", "张三"}, {"008", "李四"}, {"009", "王五"}};
        const QStringList expected = {"内容不能为空！", "", "代号或姓名重复！", "代号或姓名重复！", "", ""};
        for (int i = 0; i < attempts.size(); ++i) {
            s->answers.clear();
            type(&w, "lineEdit", attempts[i].first);
            type(&w, "lineEdit_2", attempts[i].second);
            click(&w, "pushButton");
            QCOMPARE(s->answers.lastText(), expected[i]);
        }
        QCOMPARE(texts(rows), (QStringList{"007-张三", "008-李四", "009-王五"}));
        QCOMPARE(column(t, 1), (QStringList{"007", "008", "009"}));

        // 李四 is a customer's salesman; 张三 only a second salesman.
        QVERIFY(sql::exec("insert into customer (customer_id,customer_name,salesman,salesman1,salesman2) "
                          "values (1,'c','李四','张三','张三')"));
        // Deleting 007 and 008 is refused as a whole, naming only 008, so a name in salesman
        // blocks a delete while one found only in salesman1 or salesman2 does not.
        tick(t, 0);
        tick(t, 1);
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.lastText(), QStringLiteral("[008]用户已经使用，不能删除！"));
        QCOMPARE(texts(rows).size(), 3);
        t->item(1, 0)->setCheckState(Qt::Unchecked);
        // With 008 unticked, 007 and 009 go silently and only 008-李四 remains.
        tick(t, 2);
        s->answers.clear();
        click(&w, "pushButton_2");
        QVERIFY(s->answers.messages.isEmpty());
        QCOMPARE(texts(rows), QStringList{"008-李四"});
        QCOMPARE(column(t, 2), QStringList{"李四"});
        // The reload cleared every tick, so a second delete finds nothing chosen.
        click(&w, "pushButton_2");
        QCOMPARE(s->answers.lastText(), QStringLiteral("没有任何选择！"));
    }
};

TOVAN_TEST_MAIN(tst_lists)
#include "tst_lists.moc"
