// The fuzzy-match form and the plain form.
#include "testenv.h"

#include "admin/fm1.h"
#include "admin/mohu.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

class tst_small_forms : public QObject {
    Q_OBJECT
private:
    static QStringList items(const QListWidget *l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }

private slots:
    void fuzzyMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("matches");
        QTest::newRow("d g") << "dg" << QStringList{"digogo", "dkgop"};
        QTest::newRow("upper case") << "H"
                                    << QStringList{"gideshe", "uiwhh", "hehtto", "htwuh"};
        QTest::newRow("in order, not adjacent") << "gog" << QStringList{"digogo", "goaggg"};
        QTest::newRow("order counts") << "ogd" << QStringList{};
        QTest::newRow("no such character") << "z" << QStringList{};
        QTest::newRow("question mark") << "?"
                                       << QStringList{"digogo", "gideshe", "uiwhh", "dkgop", "hehtto", "goaggg", "htwuh"};
    }
    void fuzzyMatch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, matches);
        mohu w;
        w.show();
        auto *edit = w.findChild<QLineEdit *>("lineEdit");
        auto *result = w.findChild<QListWidget *>("listWidget_2");
        QCOMPARE(items(w.findChild<QListWidget *>("listWidget")),
                 (QStringList{"digogo", "gideshe", "uiwhh", "dkgop", "hehtto", "goaggg", "htwuh"}));
        QTest::keyClicks(edit, typed);
        QCOMPARE(items(result), matches);
        // Clearing the field lists every entry again.
        for (int i = 0; i < typed.size(); ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(items(result).size(), 7);
    }

    void fuzzyMatchIgnoresProgrammaticChanges()
    {
        mohu w;
        w.findChild<QLineEdit *>("lineEdit")->setText("dg");
        QCOMPARE(w.findChild<QListWidget *>("listWidget_2")->count(), 0);
        QCOMPARE(fuzzy_pattern("abc"), QStringLiteral("*a*b*c*"));
    }

    void plainForm()
    {
        fm1 w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(w.findChild<QPushButton *>("pushButton")->text(), QStringLiteral("fm1chuangkou"));
    }
};

TOVAN_TEST_MAIN(tst_small_forms)
#include "tst_small_forms.moc"
