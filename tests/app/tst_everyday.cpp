// The frame around the windows: Chinese standard dialogs, date formats,
// message boxes wide enough for their titles, file dialogs.
#include "testenv.h"

#include "admin/rizhi.h"
#include "process/dialogs.h"
#include "sales/sell.h"
#include "fixtures.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

class tst_everyday : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsSpeakChinese()
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                             | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QVERIFY(box.button(QDialogButtonBox::Yes)->text().contains(QStringLiteral("是")));
        QVERIFY(box.button(QDialogButtonBox::No)->text().contains(QStringLiteral("否")));
        QCOMPARE(QLocale().language(), QLocale::Chinese);
    }

    void dateFieldsShowIsoDates()
    {
        fixtures::Session s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        // A window that sets no format of its own, with date-time fields.
        rizhi log;
        log.show();
        const QList<QDateTimeEdit *> edits = log.findChildren<QDateTimeEdit *>();
        QVERIFY(!edits.isEmpty());
        for (QDateTimeEdit *e : edits) {
            QCOMPARE(e->displayFormat(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            e->setDateTime(QDateTime(QDate(2026, 12, 12), QTime(14, 35, 5)));
            QCOMPARE(e->text(), QStringLiteral("2026-12-12 14:35:05"));
        }
        // A plain date field.
        QDateEdit plain;
        plain.ensurePolished();
        plain.setDate(QDate(2026, 3, 5));
        QCOMPARE(plain.text(), QStringLiteral("2026-03-05"));
        // A format a window chose stays.
        QDateEdit month;
        month.setDisplayFormat(QStringLiteral("yyyy-MM"));
        month.ensurePolished();
        QCOMPARE(month.displayFormat(), QStringLiteral("yyyy-MM"));
    }

    // A date or number field changes with the wheel only when it has the
    // focus: a wheel that passes over one (scrolling down a panel) leaves it
    // as it is and scrolls the panel; nor does the wheel give it the focus.
    void wheelTurnsOnlyAFocusedField_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("date") << "date";
        QTest::newRow("date and time") << "datetime";
        QTest::newRow("whole number") << "int";
        QTest::newRow("decimal number") << "double";
    }
    void wheelTurnsOnlyAFocusedField()
    {
        QFETCH(QString, kind);
        QScrollArea panel;
        auto *inside = new QWidget;
        auto *layout = new QVBoxLayout(inside);
        auto *other = new QLineEdit;
        layout->addWidget(other);
        QAbstractSpinBox *field = nullptr;
        if (kind == "date")
            field = new QDateEdit(QDate(2026, 3, 5));
        else if (kind == "datetime")
            field = new QDateTimeEdit(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        else if (kind == "int")
            field = new QSpinBox;
        else
            field = new QDoubleSpinBox;
        if (auto *number = qobject_cast<QSpinBox *>(field))
            number->setValue(5);
        if (auto *number = qobject_cast<QDoubleSpinBox *>(field))
            number->setValue(5);
        layout->addWidget(field);
        layout->addSpacing(2000);
        panel.setWidget(inside);
        panel.resize(300, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        const QString before = field->text();
        other->setFocus();
        fixtures::turn_wheel(field);
        QCOMPARE(field->text(), before);
        QVERIFY(panel.verticalScrollBar()->value() > 0);
        QVERIFY(other->hasFocus());
        field->setFocus();
        fixtures::turn_wheel(field);
        QVERIFY(field->text() != before);
    }

    void gridsAndFramesPaintAsFusionPaintsThem()
    {
        // The program's style hands the grids' line colour over with a hint
        // of transparency and fills the styled panels' outlines itself (both
        // are drawn faster so); they must still come out as Fusion paints
        // them, pixel for pixel: a grid's lines, its plain and alternate
        // rows and a selected row, its frame, and panels raised, sunken and
        // plain, with the combo box and group box among them.
        QStandardItemModel model(6, 4);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("客户%1-%2").arg(r).arg(c)));
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(qApp->style() != fusion.get());
        const auto paint = [&](QStyle *style, bool lines) {
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *view = new QTableView;
            view->setShowGrid(lines);
            view->setModel(&model);
            view->setAlternatingRowColors(true);
            view->setMinimumHeight(240);
            view->selectRow(2);
            layout->addWidget(view);
            for (const QFrame::Shadow shadow : {QFrame::Raised, QFrame::Sunken, QFrame::Plain}) {
                auto *panel = new QFrame;
                panel->setFrameShape(QFrame::StyledPanel);
                panel->setFrameShadow(shadow);
                panel->setMinimumHeight(30);
                layout->addWidget(panel);
            }
            auto *box = new QComboBox;
            box->addItems({QStringLiteral("全部"), QStringLiteral("合作")});
            layout->addWidget(box);
            layout->addWidget(new QGroupBox(QStringLiteral("筛选")));
            if (style) {
                QList<QWidget *> widgets = window.findChildren<QWidget *>();
                widgets << &window;
                for (QWidget *w : widgets)
                    w->setStyle(style);
            }
            window.resize(640, 480);
            return window.grab().toImage();
        };
        const QImage program = paint(nullptr, true);
        const QImage plain = paint(fusion.get(), true);
        QCOMPARE(program.size(), plain.size());
        int differing = 0;
        for (int y = 0; y < program.height(); ++y)
            for (int x = 0; x < program.width(); ++x)
                differing += program.pixel(x, y) != plain.pixel(x, y);
        QCOMPARE(differing, 0);
        // (The lines are there to compare: without them the grid differs.)
        QVERIFY(paint(nullptr, false) != program);
    }

    void messageBoxesFitTheirTitles()
    {
        for (const QString &title : {QStringLiteral("保存提示"), QStringLiteral("有未保存的修改，是否放弃？")}) {
            auto box = dlg::make_message_box(nullptr, dlg::Icon::Information, title, QStringLiteral("好！"),
                                             QMessageBox::Ok);
            box->show();
            QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(title) + 100);
            QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
            box->close();
        }
    }

    void fileDialogsStartHereAndAddTheSuffix()
    {
        struct Recorder : testenv::Answerer {
            QString dir;
            QString saveFileName(QWidget *, const QString &, const QString &d, const QString &) override
            {
                dir = d;
                return QStringLiteral("/tmp/客户");
            }
        } answers;
        QCOMPARE(dlg::save_file_name(nullptr, "excel file", ".", "files(*.csv)"), QStringLiteral("/tmp/客户.csv"));
        QCOMPARE(answers.dir, QDir::currentPath());
        QCOMPARE(dlg::with_default_suffix("/tmp/a.CSV", "files(*.csv)"), QStringLiteral("/tmp/a.CSV"));
        QCOMPARE(dlg::with_default_suffix("/tmp/a.txt", "files(*.csv)"), QStringLiteral("/tmp/a.txt"));
        QCOMPARE(dlg::with_default_suffix("", "files(*.csv)"), QString());
        QCOMPARE(dlg::with_default_suffix("/tmp/报表", "PDF (*.pdf)"), QStringLiteral("/tmp/报表.pdf"));
    }
};

TOVAN_TEST_MAIN(tst_everyday)
#include "tst_everyday.moc"
