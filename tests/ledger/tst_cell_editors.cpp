// The ledger cell editors and the centring model.
#include "ledger_fixtures.h"

#include "process/process.h"
#include "sql/sql.h"
#include "ledger/cell_editors.h"
#include "ledger/ledger_model.h"
#include "ledger/receivable.h"
#include "ledger/vipmodel.h"
#include "ui_receivable.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>

using namespace fixtures;

class tst_cell_editors : public QObject {
    Q_OBJECT

    std::unique_ptr<fixtures::Session> session;
    // Default view option handed to every direct createEditor call; no test sets any field of it,
    // so each editor is built from the index alone.
    QStyleOptionViewItem option;

    // A one-row grid: column 2 the party, column 6 the bound record id.
    struct Grid {
        // Nine columns so that every cell the tests use, up to column 8 for the company picker, is
        // a valid index of the single row.
        QStandardItemModel model{1, 9};
        // Parent of each editor; tests hold the editor in a unique_ptr declared after the grid, so
        // the editor is destroyed first and leaves this parent's child list before the parent
        // goes.
        QWidget parent;
        // Always row 0, because the grid has one row; only the column varies.
        QModelIndex cell(int c) { return model.index(0, c); }
    };
    // Collects the texts in list order, so a comparison checks the order of the entries as well as
    // their set.
    static QStringList items(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Opens the editor of `index`, lets `act` work on it, and closes it as the view would.
    template <class Editor, class Act>
    static void edit(QItemDelegate &d, QAbstractItemModel &model, const QModelIndex &index, QWidget *parent, Act act)
    {
        // Ownership stays with the unique_ptr, so the editor is freed even when a check below
        // fails and returns early.
        std::unique_ptr<QWidget> w(d.createEditor(parent, QStyleOptionViewItem(), index));
        // A failing QVERIFY returns only from this helper; the calling test is already marked
        // failed, but its later lines still run.
        QVERIFY(w);
        auto *e = qobject_cast<Editor *>(w.get());
        QVERIFY(e);
        // Loads, lets the act change the editor, then writes back, which is the order a view
        // follows when a cell is edited and committed.
        d.setEditorData(e, index);
        act(e);
        d.setModelData(e, &model, index);
    }

private slots:
    void init()
    {
        // The session date is 2026-03-05; the party rows added below are the only parties any slot
        // here can list.
        session = std::make_unique<fixtures::Session>(QDate(2026, 3, 5));
        QVERIFY2(session->ok(), qPrintable(session->error()));
        fixtures::add_customer(1, QStringLiteral("东方超市"));
        fixtures::add_customer(2, QStringLiteral("西城食堂"));
        fixtures::add_customer(3, QStringLiteral("配送中心"));
        // Customer 3 gets the delivery category; companyPicker expects it left out of the mixed
        // party list and kept in the customer-only list.
        set_party("customer", 3, {{"category", QStringLiteral("配送客户")}});
        fixtures::add_supplier(7, QStringLiteral("ABC Foods"));
        fixtures::add_supplier(10, QStringLiteral("粮油公司"));
    }
    void cleanup() { session.reset(); }

    void readOnlyColumnsOpenNoEditor()
    {
        add_kinds();
        add_receivable({"2026-03-01", "2026-03-05", "1-东方超市", 100, "货款"});
        ReadOnlyDelegate d;
        Grid g;
        // A read-only delegate gives a null editor, so the view never opens anything for its
        // cells.
        QVERIFY(!d.createEditor(&g.parent, option, g.cell(0)));

        receivable w(nullptr, QStringLiteral("货款"));
        w.show();
        QTableView *view = w.form()->tableView;
        QCOMPARE(w.model()->rowCount(), 1);
        // Each column is tried in turn; findChild looks through all of the view's descendants, so
        // a stray line edit or combo box under any cell fails the check.
        for (int c : {2, 7, 9, 10, 11, 12}) {
            view->edit(w.model()->index(0, c));
            QVERIFY(!view->findChild<QLineEdit *>());
            QVERIFY(!view->findChild<QComboBox *>());
        }
        // An editable column does open one.
        view->edit(w.model()->index(0, 8));
        QVERIFY(view->findChild<QComboBox *>());
    }

    void fundsPickerListsTheRowsParty()
    {
        // The list should show only party 1's funds records: the other customer's record and the
        // supplier payment must not appear.
        const int older = add_info("2026-01-10", "1-东方超市", 500);
        const int newer = add_info("2026-02-10", "1-东方超市", 1200.5, 0, QStringLiteral("二月回款"));
        const int other = add_info("2026-02-11", "2-西城食堂", 80);
        add_info("2026-02-12", "10-粮油公司", 0, 300, QStringLiteral("付款"));
        Grid g;
        g.model.setData(g.cell(2), QStringLiteral("1-东方超市"));
        g.model.setData(g.cell(6), 0);
        // Column 2 of the row holds 东方超市, so setting the global to another party shows that the
        // list follows the row and not this value.
        g_party_name = QStringLiteral("2-西城食堂");  // the last double-click does not choose the list
        // The constructor argument is the column that holds the row's party text.
        CashNo_CusDelegate d(2);
        std::unique_ptr<QWidget> w(d.createEditor(&g.parent, option, g.cell(6)));
        auto *box = qobject_cast<QComboBox *>(w.get());
        QVERIFY(box && !box->isEditable());
        // Entries read id, remark and amount with two decimals, newest first, so 1200.5 shows as
        // 1200.50 and the record without a remark shows 回款.
        QCOMPARE(items(box), (QStringList{QStringLiteral("%1-二月回款-1200.50").arg(newer),
                                          QStringLiteral("%1-回款-500.00").arg(older)}));
        // 0: no current item; closing without a choice keeps 0.
        d.setEditorData(box, g.cell(6));
        // Id 0 matches no entry, so no item is current, and writing back with index -1 leaves 0 in
        // the cell.
        QCOMPARE(box->currentIndex(), -1);
        d.setModelData(box, &g.model, g.cell(6));
        QCOMPARE(g.model.data(g.cell(6)).toInt(), 0);
        // A bound record opens current; choosing another stores its id.
        g.model.setData(g.cell(6), older);
        d.setEditorData(box, g.cell(6));
        // The older record is the second entry because the list runs newest first.
        QCOMPARE(box->currentIndex(), 1);
        box->setCurrentIndex(0);
        d.setModelData(box, &g.model, g.cell(6));
        QCOMPARE(g.model.data(g.cell(6)).toInt(), newer);
        // A record of another party: no current item, and the binding stays.
        g.model.setData(g.cell(6), other);
        d.setEditorData(box, g.cell(6));
        // An id that is in the table but not in this party's list is treated like 0: nothing is
        // current, and the stored id is left as it was.
        QCOMPARE(box->currentIndex(), -1);
        d.setModelData(box, &g.model, g.cell(6));
        QCOMPARE(g.model.data(g.cell(6)).toInt(), other);

        // The supplier side lists what was paid.
        g.model.setData(g.cell(2), QStringLiteral("10-粮油公司"));
        CashNo_SupDelegate sup(2);
        std::unique_ptr<QWidget> w2(sup.createEditor(&g.parent, option, g.cell(6)));
        // section('-', 1) drops the leading id and keeps the rest, so this checks the remark and
        // amount of the supplier's first entry.
        QCOMPARE(items(qobject_cast<QComboBox *>(w2.get())).value(0).section('-', 1), QStringLiteral("付款-300.00"));
    }

    void recordIdIsTheTextBeforeTheFirstDash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("id");
        QTest::newRow("17") << "17-回款-500.00" << 17;
        // Only the first dash counts, so the double dash before a negative amount does not change
        // the id.
        QTest::newRow("negative amount") << "17-退款--5.00" << 17;
        QTest::newRow("empty") << "" << 0;
        // Empty text, or text whose first field is not a number, gives 0, the value the pickers
        // treat as unbound.
        QTest::newRow("not a number") << "abc-1" << 0;
    }
    void recordIdIsTheTextBeforeTheFirstDash()
    {
        QFETCH(QString, text);
        QFETCH(int, id);
        QCOMPARE(RecordPickerDelegate::record_id(text), id);
    }

    void invoicePickerLists()
    {
        // Invoice entries carry a date that itself contains dashes, which is why the id must be
        // cut at the first dash only.
        const int a = add_invoice("2026-02-01", "NO-001", 1000, "1-东方超市");
        const int b = add_invoice("2026-02-03", "NO-002", 250.25, "1-东方超市");
        add_invoice("2026-02-04", "NO-003", 9, "2-西城食堂");
        Grid g;
        g.model.setData(g.cell(2), QStringLiteral("1-东方超市"));
        g.model.setData(g.cell(5), a);
        // Each delegate is adopted by a unique_ptr at the start of its pass, so both are freed
        // even if a check in the loop fails.
        for (auto *d : std::initializer_list<RecordPickerDelegate *>{new InvoiceNo_CusDelegate(2), new InvoiceNo_SupDelegate(2)}) {
            std::unique_ptr<RecordPickerDelegate> owned(d);
            std::unique_ptr<QWidget> w(d->createEditor(&g.parent, option, g.cell(5)));
            auto *box = qobject_cast<QComboBox *>(w.get());
            QCOMPARE(items(box), (QStringList{QStringLiteral("%1-2026-02-03-NO-002-250.25").arg(b),
                                              QStringLiteral("%1-2026-02-01-NO-001-1000.00").arg(a)}));
            d->setEditorData(box, g.cell(5));
            // Invoice a is the older of the two, so it is the second entry.
            QCOMPARE(box->currentIndex(), 1);
        }
        // No party on the row: nothing to choose, nothing stored.
        g.model.setData(g.cell(2), QString());
        InvoiceNo_CusDelegate d(2);
        // With no party on the row the list is empty; writing back from an empty box keeps the
        // stored invoice id a.
        edit<QComboBox>(d, g.model, g.cell(5), &g.parent, [](QComboBox *box) { QCOMPARE(box->count(), 0); });
        QCOMPARE(g.model.data(g.cell(5)).toInt(), a);
    }

    void companyPicker()
    {
        Grid g;
        Cus_SupDelegate d;
        // False means suppliers are listed as well as customers.
        g_customer_only = false;
        std::unique_ptr<QWidget> w(d.createEditor(&g.parent, option, g.cell(8)));
        auto *box = qobject_cast<QComboBox *>(w.get());
        QVERIFY(box->isEditable());
        // Suppliers and customers but the delivery customer, sorted by text.
        QCOMPARE(items(box), (QStringList{"1-东方超市", "10-粮油公司", "2-西城食堂", "7-ABC Foods"}));
        QCompleter *c = box->completer();
        QVERIFY(c);
        QCOMPARE(c->filterMode(), Qt::MatchContains);
        // A lower-case prefix that finds ABC Foods shows that matching ignores case.
        c->setCompletionPrefix(QStringLiteral("abc"));
        QCOMPARE(c->completionCount(), 1);
        QCOMPARE(c->currentCompletion(), QStringLiteral("7-ABC Foods"));
        // Because matching is by containment, 0- hits only inside 10-粮油公司.
        c->setCompletionPrefix(QStringLiteral("0-"));
        QCOMPARE(c->completionCount(), 1);

        // A remark that is no party is kept as it is; a picked party replaces it.
        g.model.setData(g.cell(8), QStringLiteral("月结"));
        edit<QComboBox>(d, g.model, g.cell(8), &g.parent,
                        [](QComboBox *b) { QCOMPARE(b->currentText(), QStringLiteral("月结")); });
        QCOMPARE(g.model.data(g.cell(8)).toString(), QStringLiteral("月结"));
        // Entry 1 of the sorted list is 10-粮油公司.
        edit<QComboBox>(d, g.model, g.cell(8), &g.parent, [](QComboBox *b) { b->setCurrentIndex(1); });
        QCOMPARE(g.model.data(g.cell(8)).toString(), QStringLiteral("10-粮油公司"));

        g_customer_only = true;
        std::unique_ptr<QWidget> w2(d.createEditor(&g.parent, option, g.cell(8)));
        // The customer-only list brings back the delivery customer and drops every supplier.
        QCOMPARE(items(qobject_cast<QComboBox *>(w2.get())), (QStringList{"1-东方超市", "2-西城食堂", "3-配送中心"}));
    }

    void nameLists()
    {
        for (const char *t : {"category", "category_supplier", "category_customer"}) {
            // The same two names go into each of the three category tables, so the three list
            // delegates in the loop should give identical lists.
            sql::exec(QStringLiteral("insert into %1 (name) values ('乙'),('甲')").arg(QLatin1String(t)));
        }
        // Employees feed the only list here that is editable.
        sql::exec(QStringLiteral("insert into employee (employee_name) values ('张三'),('李四')"));
        Grid g;
        CategoryDelegate cat;
        SupplierDelegate sup;
        Cus_CategoryDelegate cus;
        EmployeeDelegate emp;
        // These three lists are fixed choices: not editable, so a value can only be picked, never
        // typed.
        for (ListDelegate *d : std::initializer_list<ListDelegate *>{&cat, &sup, &cus}) {
            std::unique_ptr<QWidget> w(d->createEditor(&g.parent, option, g.cell(0)));
            auto *box = qobject_cast<QComboBox *>(w.get());
            QCOMPARE(items(box), (QStringList{"乙", "甲"}));
            QVERIFY(!box->isEditable());
            // The cell's text becomes current; no match leaves no item current and the cell as it was.
            g.model.setData(g.cell(0), QStringLiteral("甲"));
            d->setEditorData(box, g.cell(0));
            QCOMPARE(box->currentIndex(), 1);
            g.model.setData(g.cell(0), QStringLiteral("丙"));
            d->setEditorData(box, g.cell(0));
            QCOMPARE(box->currentIndex(), -1);
            d->setModelData(box, &g.model, g.cell(0));
            // Writing back with no current item leaves the cell text as it was, even though that
            // text is not in the list.
            QCOMPARE(g.model.data(g.cell(0)).toString(), QStringLiteral("丙"));
        }
        std::unique_ptr<QWidget> w(emp.createEditor(&g.parent, option, g.cell(0)));
        auto *box = qobject_cast<QComboBox *>(w.get());
        QCOMPARE(items(box), (QStringList{"张三", "李四"}));
        QVERIFY(box->isEditable());
        // Free text not in the list is stored as typed.
        box->setEditText(QStringLiteral("王五"));
        emp.setModelData(box, &g.model, g.cell(0));
        QCOMPARE(g.model.data(g.cell(0)).toString(), QStringLiteral("王五"));
    }

    void fixedLists()
    {
        Grid g;
        SexDelegate sex;
        BoolDelegate yesNo;
        std::unique_ptr<QWidget> a(sex.createEditor(&g.parent, option, g.cell(0)));
        std::unique_ptr<QWidget> b(yesNo.createEditor(&g.parent, option, g.cell(0)));
        QCOMPARE(items(qobject_cast<QComboBox *>(a.get())), (QStringList{"Female", "Male"}));
        // The yes/no list holds 1 then 0, so index 1 stores "0".
        QCOMPARE(items(qobject_cast<QComboBox *>(b.get())), (QStringList{"1", "0"}));
        g.model.setData(g.cell(0), QStringLiteral("1"));
        edit<QComboBox>(yesNo, g.model, g.cell(0), &g.parent, [](QComboBox *box) { box->setCurrentIndex(1); });
        QCOMPARE(g.model.data(g.cell(0)).toString(), QStringLiteral("0"));
    }

    void ageAndUserId()
    {
        Grid g;
        AgeDelegate age;
        g.model.setData(g.cell(0), 30);
        // The spin box opens on the cell value, stays within 1 to 100, and the changed value is
        // written back as a number.
        edit<QSpinBox>(age, g.model, g.cell(0), &g.parent, [](QSpinBox *s) {
            QCOMPARE(s->minimum(), 1);
            QCOMPARE(s->maximum(), 100);
            QCOMPARE(s->value(), 30);
            s->setValue(31);
        });
        QCOMPARE(g.model.data(g.cell(0)).toInt(), 31);

        UserIDDelegate id;
        std::unique_ptr<QWidget> w(id.createEditor(&g.parent, option, g.cell(1)));
        auto *e = qobject_cast<QLineEdit *>(w.get());
        QVERIFY(e && e->validator());
        // The same cursor position is reused for all three checks.
        int pos = 0;
        QString ok = QStringLiteral("0123456789"), tooLong = QStringLiteral("01234567890"), letters = QStringLiteral("12a");
        QCOMPARE(e->validator()->validate(ok, pos), QValidator::Acceptable);
        // Ten digits are accepted; an eleventh digit or a letter makes the text invalid outright.
        QCOMPARE(e->validator()->validate(tooLong, pos), QValidator::Invalid);
        QCOMPARE(e->validator()->validate(letters, pos), QValidator::Invalid);
    }

    void iconCell()
    {
        Grid g;
        IconDelegate d;
        QImage canvas(40, 40, QImage::Format_ARGB32);
        QStyleOptionViewItem o;
        o.rect = QRect(0, 0, 40, 40);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            // With no picture in the working directory nothing is drawn, so the canvas centre
            // stays white.
            d.paint(&p, o, g.cell(0));  // no picture: nothing drawn
        }
        QCOMPARE(canvas.pixel(20, 20), QColor(Qt::white).rgb());
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The picture is saved under the file name the delegate draws from; once it exists, the
        // same paint call fills the centre red.
        QVERIFY(picture.save(QStringLiteral("show.bmp")));
        {
            QPainter p(&canvas);
            d.paint(&p, o, g.cell(0));
        }
        QCOMPARE(canvas.pixel(20, 20), QColor(Qt::red).rgb());
        // A 24-pixel square centred in 40 pixels leaves an 8-pixel border on each side, so pixel
        // (2, 2) lies outside the picture and pixel (20, 20) inside it.
        QCOMPARE(canvas.pixel(2, 2), QColor(Qt::white).rgb());  // 24 x 24, centred
    }

    void typedAmountsAndDates_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("amount") << false << "1200.5" << QVariant(1200.5);
        // Full-width digits and the full-width point are read as a number, so the stored value is
        // the double 123.5.
        QTest::newRow("full-width amount") << false << "１２３．５" << QVariant(123.5);
        QTest::newRow("not a number stays typed") << false << "12a" << QVariant(QStringLiteral("12a"));
        // Text that does not parse as an ordinary number, nan included, is kept as the typed
        // string.
        QTest::newRow("nan stays typed") << false << "nan" << QVariant(QStringLiteral("nan"));
        // A year-month-day date with one-digit parts is padded; slashes also work, and a trailing
        // time is dropped.
        QTest::newRow("date padded") << true << "2026-3-5" << QVariant(QStringLiteral("2026-03-05"));
        QTest::newRow("date with slashes") << true << "2026/3/5" << QVariant(QStringLiteral("2026-03-05"));
        QTest::newRow("date and time") << true << "2026-03-05 10:00" << QVariant(QStringLiteral("2026-03-05"));
        // Any other separator, a year that is not four digits, or a day the month does not have
        // leaves the text as typed.
        QTest::newRow("date other form stays typed") << true << "2026.03.05" << QVariant(QStringLiteral("2026.03.05"));
        QTest::newRow("five-digit year stays typed") << true << "10000-1-1" << QVariant(QStringLiteral("10000-1-1"));
        QTest::newRow("two-digit year stays typed") << true << "26-3-5" << QVariant(QStringLiteral("26-3-5"));
        QTest::newRow("no such day stays typed") << true << "2026-02-30" << QVariant(QStringLiteral("2026-02-30"));
    }
    void typedAmountsAndDates()
    {
        QFETCH(bool, date);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        Grid g;
        AmountDelegate amount;
        DateTextDelegate dates;
        // The cast gives both branches of the conditional the same type, so one reference can name
        // either delegate.
        QItemDelegate &d = date ? static_cast<QItemDelegate &>(dates) : amount;
        edit<QLineEdit>(d, g.model, g.cell(3), &g.parent, [&](QLineEdit *e) { e->setText(typed); });
        const QVariant v = g.model.data(g.cell(3), Qt::EditRole);
        // Checking the type first tells a stored double 1200.5 apart from the string "1200.5".
        QCOMPARE(v.userType(), stored.userType());
        QCOMPARE(v, stored);
    }

    void centringModel()
    {
        VIPModel m(2, 2);
        m.setData(m.index(1, 1), QStringLiteral("x"));
        m.setData(m.index(1, 1), QColor(Qt::red), Qt::ForegroundRole);
        QCOMPARE(m.data(m.index(1, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // 0x84 is AlignHCenter (0x04) together with AlignVCenter (0x80), the same value as
        // AlignCenter, so even an empty cell is centred.
        QCOMPARE(m.data(m.index(0, 0), Qt::TextAlignmentRole).toInt(), 0x84);
        // Display and foreground roles give back what was set, so only the alignment role is
        // changed.
        QCOMPARE(m.data(m.index(1, 1)).toString(), QStringLiteral("x"));
        QCOMPARE(m.data(m.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    }
};

TOVAN_TEST_MAIN(tst_cell_editors)
#include "tst_cell_editors.moc"
