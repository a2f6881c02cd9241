// The fuzzy-match form and the plain form.
#include "testenv.h"

#include "admin/fm1.h"
#include "admin/mohu.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

// Tests the mohu window, which filters a fixed list of seven entries by the wildcard built from
// what the user types, along with the pattern helpers and the fm1 window.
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

    // Types `text` a character at a time, as a keyboard or an input method does.
    static void typeText(QWidget *edit, const QString &text)
    {
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // ASCII characters go through keyClick. Any other character is sent as the text of a
            // key event with no key code, as an input method delivers it.
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, c.toLatin1());
                continue;
            }
            // Both units of a two-unit character go in one event, so the field never holds half of
            // it. The loop then steps past the second unit.
            const int length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
            i += length - 1;
        }
    }

private slots:
    void initTestCase() { testenv::watch_messages(); }

    void fuzzyMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("matches");
        // Each typed character becomes *c* in the wildcard, so "dg" means a d and, somewhere
        // later, a g. "gideshe" has its g before its only d and does not match.
        QTest::newRow("d g") << "dg" << QStringList{"digogo", "dkgop"};
        // Matching ignores case: "H" matches every entry holding an h.
        QTest::newRow("upper case") << "H"
                                    << QStringList{"gideshe", "uiwhh", "hehtto", "htwuh"};
        QTest::newRow("in order, not adjacent") << "gog" << QStringList{"digogo", "goaggg"};
        QTest::newRow("order counts") << "ogd" << QStringList{};
        QTest::newRow("no such character") << "z" << QStringList{};
        QTest::newRow("question mark") << "?"
                                       << QStringList{"digogo", "gideshe", "uiwhh", "dkgop", "hehtto", "goaggg", "htwuh"};
        // Typed one by one, so every text on the way is matched too: "[", "[d", "[du"
        // (a "[" no "]" closes stands for itself) and then a set of characters.
        QTest::newRow("bracketed set") << "[du]" << QStringList{"digogo", "gideshe", "uiwhh", "dkgop", "htwuh"};
        QTest::newRow("set, then more") << "[du]h" << QStringList{"gideshe", "uiwhh", "htwuh"};
        QTest::newRow("set not closed") << "[h" << QStringList{};
        QTest::newRow("closing bracket alone") << "]" << QStringList{};
        QTest::newRow("set of a bracket") << "[]]" << QStringList{};
        QTest::newRow("not a set") << "[!d]" << QStringList{"digogo", "gideshe", "dkgop"};
        QTest::newRow("backslash") << "\\" << QStringList{};
        QTest::newRow("set with a backslash") << "[\\]" << QStringList{};
        QTest::newRow("regular expression signs") << "(.+^$|{" << QStringList{};
        QTest::newRow("question mark, then a letter") << "?w" << QStringList{"uiwhh", "htwuh"};
        QTest::newRow("slash") << "/" << QStringList{};
        QTest::newRow("set with a slash") << "[/d]" << QStringList{"digogo", "gideshe", "dkgop"};
        QTest::newRow("chinese") << QStringLiteral("大[米]") << QStringList{};
        // A character of two UTF-16 units.
        QTest::newRow("character beyond the first plane") << QString::fromUtf8("\xf0\xa0\x80\x80") << QStringList{};
        QTest::newRow("in a set") << QString::fromUtf8("[\xf0\xa0\x80\x80u]") << QStringList{"uiwhh", "htwuh"};
    }
    // The field must show the full typed text, which proves every event arrived. The results keep
    // the list's own order.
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
        typeText(edit, typed);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(items(result), matches);
        // Clearing the field lists every entry again.
        for (int i = 0; i < typed.size(); ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(items(result).size(), 7);
    }

    // Whatever the pattern, its expression is a valid one: halves of a
    // character of two units too (they match nothing).
    void wildcardExpressionIsValid_data()
    {
        // Patterns holding a lone high surrogate check that wildcard_expression still yields an
        // expression that compiles. matchesAll records whether "digogo" matches it.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matchesAll");
        const QString high(QChar(0xD840));
        QTest::newRow("half a pair") << QStringLiteral("*") + high + QStringLiteral("*") << false;
        QTest::newRow("half a pair in a set") << QStringLiteral("*[") + high + QStringLiteral("]*") << false;
        QTest::newRow("not half a pair") << QStringLiteral("*[!") + high + QStringLiteral("]*") << true;
        QTest::newRow("every sign typed") << fuzzy_pattern(QStringLiteral("\\^$.|?*+()[]{}-!/")) << false;
        QTest::newRow("nothing typed") << fuzzy_pattern(QString()) << true;
    }
    void wildcardExpressionIsValid()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, matchesAll);
        const QRegularExpression rx(wildcard_expression(pattern));
        // On failure, the expression and Qt's error text are printed.
        QVERIFY2(rx.isValid(), qPrintable(rx.pattern() + QStringLiteral(": ") + rx.errorString()));
        QCOMPARE(rx.match(QStringLiteral("digogo")).hasMatch(), matchesAll);
    }

    // A text set by code does not filter the list, so only edits typed by the user do. The helper
    // turns "abc" into *a*b*c*.
    void fuzzyMatchIgnoresProgrammaticChanges()
    {
        mohu w;
        w.findChild<QLineEdit *>("lineEdit")->setText("dg");
        QCOMPARE(w.findChild<QListWidget *>("listWidget_2")->count(), 0);
        QCOMPARE(fuzzy_pattern("abc"), QStringLiteral("*a*b*c*"));
    }

    void plainForm()
    {
        // The plain form keeps its designer title and button text.
        fm1 w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(w.findChild<QPushButton *>("pushButton")->text(), QStringLiteral("fm1chuangkou"));
    }
};

TOVAN_TEST_MAIN(tst_small_forms)
#include "tst_small_forms.moc"
