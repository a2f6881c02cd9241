// The payables ledger: kinds, party list, entry, row checks and saving,
// query, audit, deletion, interest and the party of its pickers.
#include "ledger_driver.h"

#include "process/process.h"
#include "sql/sql.h"
#include "sql_checks.h"
#include "ledger/cell_editors.h"
#include "ledger/ledger_model.h"
#include "ledger/ledger_rules.h"
#include "ledger/payment.h"
#include "ui_payment.h"

#include <QAction>
#include <QTableView>
#include <memory>

using namespace fixtures;

namespace {
// Every period() ends on this day. A stored 货款 row that ends on it is the one row the window lists
// when it opens.
const QString kToday = QStringLiteral("2026-03-05");
// Supplier 7 from init, in the id-name form that the party list and the stored rows both use.
const QString kGrain = QStringLiteral("7-粮油公司");
const QString kMeat = QStringLiteral("8-肉联厂");
// Customer 1. Customers other than the delivery ones are accepted as payable parties too, as the
// February entry shows.
const QString kEast = QStringLiteral("1-东方超市");
}

// Runs the checks shared through LedgerDriver against the payment window, then adds the cases that
// only payables have.
class tst_payment : public QObject, private LedgerDriver<payment> {
    Q_OBJECT

public:
    // The funds-record maker puts the amount in add_info's fourth argument and 0 in the third, the
    // reverse of the receivable side. It always books the record for kGrain.
    tst_payment()
        : LedgerDriver(LedgerSide{QStringLiteral("payment"), QStringLiteral("应付"), QStringLiteral("应收"), kGrain,
                                  kMeat, QStringLiteral("进项"), &add_payment,
                                  [](const QString &date, double amount) { return add_info(date, kGrain, 0, amount); }})
    {
    }

private:
    // Stores a period from 2026-03-01 to kToday, of kind 货款 unless another is given. It returns
    // add_payment's result, which the tests use as the row id.
    static int period(const QString &company, double money, int invoice = 0, int info = 0,
                      const QString &auditor = QString(), const QString &kind = QStringLiteral("货款"))
    {
        return add_payment({QStringLiteral("2026-03-01"), kToday, company, money, kind, invoice, info, auditor});
    }

private slots:
    void init()
    {
        // Each test starts a fresh session, and its error text becomes the failure message.
        QVERIFY2(startSession(), qPrintable(session->error()));
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        fixtures::add_customer(3, QStringLiteral("配送中心"));
        // The 配送客户 category keeps 3-配送中心 out of the party list in opening and gets it refused in
        // entry.
        set_party("customer", 3, {{"category", QStringLiteral("配送客户")}});
        fixtures::add_supplier(7, QStringLiteral("粮油公司"));
        fixtures::add_supplier(8, QStringLiteral("肉联厂"));
    }
    // Dropping the session between tests keeps one test's rows out of the next.
    void cleanup() { session.reset(); }

    void kinds_data() { ledger_kind_rows(side()); }
    void kinds() { checkKinds(); }

    void opening()
    {
        add_kinds();
        period(kGrain, 10.5);
        // The 投标 row is of another kind, so only the kGrain row is listed and the total is 10.50.
        period(kMeat, 20, 0, 0, QString(), QStringLiteral("投标"));
        auto w = open();
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额10.50元"));
        QTableView *view = w->form()->tableView;
        // Columns 11 and 12 are hidden, and the printed report lays out 12 columns of width 60.
        QVERIFY(view->isColumnHidden(11));
        QVERIFY(view->isColumnHidden(12));
        QCOMPARE(w->report_layout().columnCount, 12);
        QCOMPARE(w->report_layout().columnWidth, 60);
        QStringList actions;
        for (QAction *a : w->actions())
            actions << a->text();
        // The payable window has only 保存. The receivable window also has a generate action.
        QCOMPARE(actions, QStringList{"保存"});
        // Suppliers and every customer but the delivery ones, sorted by text.
        QStringList parties;
        for (int i = 0; i < w->form()->comboBox_2->count(); ++i)
            parties << w->form()->comboBox_2->itemText(i);
        // An empty first item, then the remaining parties sorted by text: 1- before 7- before 8-.
        QCOMPARE(parties, (QStringList{"", kEast, kGrain, kMeat}));
        // The dates, the party and the kind are not edited in the grid.
        for (int c : {0, 1, 2, 6, 8, 9, 10}) {
            // Each column is checked by opening an editor on it and finding neither a line edit
            // nor a combo box in the view.
            view->edit(w->model()->index(0, c));
            QVERIFY(!view->findChild<QLineEdit *>());
            QVERIFY(!view->findChild<QComboBox *>());
        }
    }

    void entry()
    {
        add_kinds();
        period(kGrain, 10);
        auto w = open();
        // An empty amount is refused with the supplier-worded message.
        enter(w.get(), kGrain, "");
        QCOMPARE(answers().lastText(), QStringLiteral("金额或供应商不能为空"));
        // 3-配送中心 is a customer, but its delivery category keeps it out of the list, so it is
        // refused by name.
        enter(w.get(), QStringLiteral("3-配送中心"), "5");
        QCOMPARE(answers().lastText(), QStringLiteral("“3-配送中心”不在单位列表中，请从列表中选择！"));
        // Begin 2026-03-06 after end 2026-03-05 is refused. The three refusals leave the grid at
        // its one stored row.
        enter(w.get(), kGrain, "5", "2026-03-06", kToday);
        QCOMPARE(answers().lastText(), QStringLiteral("结束日期不能小于开始日期！"));
        QCOMPARE(w->model()->rowCount(), 1);
        answers().clear();
        g_user_name = QStringLiteral("小王");
        // The period 2026-03-05..2026-03-05 falls inside the stored kGrain 货款 period, so the
        // notice appears, but the row is still appended.
        enter(w.get(), kGrain, "0.5", kToday, kToday, QStringLiteral("备注'1"));
        QCOMPARE(answers().lastTitle(), QStringLiteral("重复提示"));
        QCOMPARE(answers().lastText(), QStringLiteral("本周期已有货款生成！"));
        answers().clear();
        // A February period for a customer overlaps nothing and appends without any message.
        enter(w.get(), kEast, "-3", "2026-02-01", "2026-02-28");
        QCOMPARE(answers().messages.size(), 0);
        LedgerModel *m = w->model();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->text(1, 2), kGrain);
        QCOMPARE(m->text(1, 3), QStringLiteral("0.5"));
        // Columns 4 and 5 start at 0, and column 9 takes the operator from g_user_name.
        QCOMPARE(m->text(1, 4), QStringLiteral("0"));
        QCOMPARE(m->text(1, 5), QStringLiteral("0"));
        QCOMPARE(m->text(1, 7), QStringLiteral("备注'1"));
        QCOMPARE(m->text(1, 8), QStringLiteral("货款"));
        QCOMPARE(m->text(1, 9), QStringLiteral("小王"));
        // After an entry the totals use a different wording from the one shown on opening: 10 +
        // 0.5 − 3 = 7.50.
        QCOMPARE(w->totalsText(), QStringLiteral("价税金额合计7.50元"));
        fixtures::click(w.get(), QStringLiteral("pushButton_3"));
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        // All three rows are written, including both appended ones.
        QCOMPARE(fixtures::count("select count(*) from payment"), 3);
        // The grid shows the entry form's kind and period.
        QCOMPARE(m->rowCount(), 1);
        // The February kEast row is the only row in the reloaded view.
        QCOMPARE(m->text(0, 2), kEast);
    }

    void saveChecks_data()
    {
        ledger_save_rows();
        // Besides the shared rows, a row with an empty funds id is refused, naming row 2.
        QTest::newRow("no funds id") << "emptyFunds" << "第2行不能有为空内容";
    }
    void saveChecks() { checkSaveChecks(); }

    void storedDatesAreNotChecked()
    {
        add_kinds();
        // A payable whose dates the grid cannot edit is saved as it stands.
        const int id = add_payment({"2026-3-1", kToday, kGrain, 10, "货款"});
        auto w = open();
        // Editing the remarks makes the row pending, so the save runs over a row whose begin is
        // stored as 2026-3-1.
        w->model()->setCell(0, 7, QStringLiteral("x"));
        w->saveInPlace();
        QCOMPARE(answers().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(stored(id, "remarks").toString(), QStringLiteral("x"));
    }

    void queryByAmount()
    {
        add_kinds();
        add_payment({"2026-03-01", "2026-03-10", kGrain, 120.99, "货款"});
        add_payment({"2026-03-01", "2026-03-10", kGrain, 121, "货款"});
        add_payment({"2026-03-01", "2026-03-10", kMeat, 0.5, "货款"});
        auto w = open();
        w->form()->dateEdit_2->setDate(QDate(2026, 3, 1));
        w->form()->dateEdit_3->setDate(QDate(2026, 3, 31));
        // An amount search by whole part: 120.75 gives 120, so 120.99 is found and 121 is not.
        w->form()->comboBox->setCurrentText(QStringLiteral("金额"));
        w->form()->comboBox_5->setEditText(QStringLiteral("120.75"));
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->totalsText(), QStringLiteral("价税合计金额120.99元"));
        // Text that is not a number finds only the 0.5 row, whose whole part is 0.
        w->form()->comboBox_5->setEditText(QStringLiteral("abc"));
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->model()->text(0, 2), kMeat);
        // 公司 with no text finds all three rows of the period.
        w->form()->comboBox->setCurrentText(QStringLiteral("公司"));
        w->form()->comboBox_5->setEditText(QString());
        fixtures::click(w.get(), QStringLiteral("pushButton_7"));
        QCOMPARE(w->model()->rowCount(), 3);
    }

    void auditDeleteAndRevert()
    {
        add_kinds();
        const int a = period(kGrain, 10);
        const int b = period(kMeat, 20);
        auto w = open();
        // An entry still unsaved when the audit runs is not written, so the count stays at 2.
        enter(w.get(), kEast, "1");
        fixtures::click(w.get(), QStringLiteral("pushButton_5"));
        // Both listed rows are stamped admin.
        QCOMPARE(stored(a, "auditor").toString(), QStringLiteral("admin"));
        QCOMPARE(stored(b, "auditor").toString(), QStringLiteral("admin"));
        QCOMPARE(fixtures::count("select count(*) from payment"), 2);
        select(w.get(), 0);
        answers().clear();
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(answers().lastText(), QStringLiteral("已经审核，不能删除！"));
        // pushButton_8 undoes the audit and leaves an empty auditor on the row.
        fixtures::click(w.get(), QStringLiteral("pushButton_8"));
        QCOMPARE(stored(a, "auditor").toString(), QString());
        w->model()->setCell(1, 3, 25.0);
        select(w.get(), 0);
        answers().clear();
        // The first Yes confirms the delete, and the second saves the other pending edit, which is
        // row 1's money of 25.
        answers().buttons << QMessageBox::Yes << QMessageBox::Yes;
        fixtures::click(w.get(), QStringLiteral("pushButton_6"));
        QCOMPARE(fixtures::count("select count(*) from payment where id=?", {a}), 0);
        QCOMPARE(stored(b, "money").toDouble(), 25.0);
        // After the delete the totals name each sum. The payable wording has money and interest
        // but no discount.
        QCOMPARE(w->totalsText(), QStringLiteral("金额合计25.00元，利息合计0.00元"));
        w->model()->setCell(0, 3, 30.0);
        fixtures::click(w.get(), QStringLiteral("pushButton_4"));
        // pushButton_4 drops the unsaved 30 and shows the stored 25 again.
        QCOMPARE(w->model()->text(0, 3), QStringLiteral("25"));
    }

    void rights_data() { ledger_rights_rows(side()); }
    void rights() { checkRights(); }

    void interest_data() { ledger_interest_rows(); }
    void interest() { checkInterest(); }

    void doubleClickChoosesTheSupplier()
    {
        add_kinds();
        // A 付款 record of 300 for kGrain, plus a record of 50 for kMeat that the picker must not
        // list.
        const int paid = add_info("2026-03-01", kGrain, 0, 300, QStringLiteral("付款"));
        add_info("2026-03-01", kMeat, 0, 50);
        period(kGrain, 1);
        auto w = open();
        // The double-click slot on a kGrain row sets the global supplier to that row's party.
        QMetaObject::invokeMethod(w.get(), "on_tableView_doubleClicked", Q_ARG(QModelIndex, w->model()->index(0, 3)));
        QCOMPARE(g_supplier_company, kGrain);
        QTableView *view = w->form()->tableView;
        view->edit(w->model()->index(0, 5));
        auto *box = view->findChild<QComboBox *>();
        QVERIFY(box);
        // The column 5 picker lists only kGrain's record, shown as its id, its kind and its amount
        // to two decimals.
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->itemText(0), QStringLiteral("%1-付款-300.00").arg(paid));
    }
};

TOVAN_TEST_MAIN(tst_payment)
#include "tst_payment.moc"
