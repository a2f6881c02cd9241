/*
 * Builds a fixed-size form in code, fills the left list with a fixed set of words, and filters it
 * into the lower list on each edit. fuzzy_pattern turns the typed text into a wildcard pattern,
 * and wildcard_expression turns that into an anchored regular expression. Typing "dg" gives
 * "*d*g*", which matches "digogo". Both helpers split text with characters(), so a surrogate pair
 * stays one character and a lone half matches nothing.
 */
#include "admin/mohu.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QRegularExpression>

namespace {

// True when a character of two UTF-16 units starts at `i`.
bool pair_at(const QString &text, int i)
{
    // The bound check keeps a high half at the very end from reading past the text; that half then
    // counts as a lone one.
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
}

// The characters of `text`, each whole (a half of a pair on its own, which
// is no character, among them).
QStringList characters(const QString &text)
{
    QStringList out;
    for (int i = 0; i < text.size(); ++i) {
        const int length = pair_at(text, i) ? 2 : 1;
        out << text.mid(i, length);
        // Together with the loop's ++i this skips the low half of a pair: for a pair at 0, i goes
        // on to 2.
        i += length - 1;
    }
    return out;
}

bool lone_half(const QString &character)
{
    return character.size() == 1 && character.at(0).isSurrogate();
}

} // namespace

QString fuzzy_pattern(const QString &typed)
{
    // "ab" gives "*a*b*"; an empty text gives "*", so clearing the box lists every word.
    QString pattern(QLatin1Char('*'));
    for (const QString &c : characters(typed)) {
        pattern += c;
        pattern += QLatin1Char('*');
    }
    return pattern;
}

QString wildcard_expression(const QString &pattern)
{
    // Half a pair stands for no character: it matches none.
    const QString never = QStringLiteral("(?!)");
    const QStringList chars = characters(pattern);
    const int n = chars.size();
    QString rx;
    for (int i = 0; i < n; ++i) {
        const QString &c = chars.at(i);
        if (c == QLatin1String("*")) {
            rx += QLatin1String(".*");
        } else if (c == QLatin1String("?")) {
            rx += QLatin1Char('.');
        } else if (c == QLatin1String("[")) {
            int j = i + 1;
            // A "!" right after "[" makes the list negated: "[!ab]" matches one character other
            // than a or b.
            const bool negated = j < n && chars.at(j) == QLatin1String("!");
            if (negated)
                ++j;
            const int first = j;
            // "[]a]" is a list of "]" and "a", not an empty list.
            if (j < n && chars.at(j) == QLatin1String("]"))
                ++j;  // a "]" right after the "[" is one of the characters
            while (j < n && chars.at(j) != QLatin1String("]"))
                ++j;
            // "[ab" has no closing "]": the "[" is literal and the loop goes on, so "a" and "b"
            // come out as themselves.
            if (j == n) {
                rx += QLatin1String("\\[");  // no "]" closes it: it stands for itself
                continue;
            }
            QString members;
            for (int k = first; k < j; ++k)
                if (!lone_half(chars.at(k)))
                    members += QRegularExpression::escape(chars.at(k));
            // Members can be empty only when every one was a lone half; negated, that leaves any
            // one character, otherwise nothing.
            if (members.isEmpty())
                rx += negated ? QStringLiteral(".") : never;
            else
                rx += (negated ? QLatin1String("[^") : QLatin1String("[")) + members + QLatin1Char(']');
            // The loop's ++i then steps past the closing "]".
            i = j;
        } else {
            rx += lone_half(c) ? never : QRegularExpression::escape(c);
        }
    }
    // Anchoring makes the expression match whole entries only, as a wildcard pattern does.
    return QRegularExpression::anchoredPattern(rx);
}

mohu::mohu(QWidget *parent) : QMainWindow(parent), ui(new Form)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("mohu"));
    // Minimum and maximum equal to the size keep the window fixed at 400 by 300.
    resize(400, 300);
    setMinimumSize(400, 300);
    setMaximumSize(400, 300);
    setWindowTitle(QStringLiteral("MainWindow"));

    ui->centralwidget = new QWidget(this);
    ui->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    ui->lineEdit = new QLineEdit(ui->centralwidget);
    ui->lineEdit->setObjectName(QStringLiteral("lineEdit"));
    ui->lineEdit->setGeometry(10, 10, 180, 30);
    ui->comboBox = new QComboBox(ui->centralwidget);
    ui->comboBox->setObjectName(QStringLiteral("comboBox"));
    ui->comboBox->setGeometry(10, 50, 180, 30);
    ui->listWidget = new QListWidget(ui->centralwidget);
    ui->listWidget->setObjectName(QStringLiteral("listWidget"));
    ui->listWidget->setGeometry(210, 10, 180, 280);
    ui->listWidget_2 = new QListWidget(ui->centralwidget);
    ui->listWidget_2->setObjectName(QStringLiteral("listWidget_2"));
    ui->listWidget_2->setGeometry(10, 90, 180, 200);
    setCentralWidget(ui->centralwidget);

    ui->listWidget->addItems({QStringLiteral("digogo"), QStringLiteral("gideshe"), QStringLiteral("uiwhh"),
                              QStringLiteral("dkgop"), QStringLiteral("hehtto"), QStringLiteral("goaggg"),
                              QStringLiteral("htwuh")});
    // This joins on_lineEdit_textEdited to the line edit by its object name, which is why each
    // widget above gets a setObjectName.
    QMetaObject::connectSlotsByName(this);
}

mohu::~mohu()
{
    delete ui;
}

void mohu::pipei()
{
}

void mohu::on_lineEdit_textEdited(const QString &text)
{
    // The dot-matches-everything option lets "*" and "?" cover line breaks too.
    const QRegularExpression match(wildcard_expression(fuzzy_pattern(text)),
                                   QRegularExpression::CaseInsensitiveOption
                                       | QRegularExpression::DotMatchesEverythingOption);
    // The matches are rebuilt from scratch on each edit, in word-list order.
    ui->listWidget_2->clear();
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        const QString entry = ui->listWidget->item(i)->text();
        if (match.match(entry).hasMatch())
            ui->listWidget_2->addItem(entry);
    }
}
