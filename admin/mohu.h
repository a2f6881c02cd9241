#pragma once
// Fuzzy-match form: typing lists the entries of a fixed word list that hold
// the typed characters in the same order, not necessarily adjacent, ignoring case.
#include <QMainWindow>

class QComboBox;
class QLineEdit;
class QListWidget;

class mohu : public QMainWindow {
    Q_OBJECT
public:
    explicit mohu(QWidget *parent = nullptr);
    ~mohu() override;

public slots:
    void pipei();

private slots:
    void on_lineEdit_textEdited(const QString &text);

private:
    struct Form {
        QWidget *centralwidget;
        QLineEdit *lineEdit;
        QComboBox *comboBox;
        QListWidget *listWidget;    // the word list
        QListWidget *listWidget_2;  // the matches
    };
    Form *ui;
};

// The wildcard pattern of a typed text: "*" before, between and after its characters.
QString fuzzy_pattern(const QString &typed);

// The regular expression matching exactly the whole texts a wildcard pattern
// matches: "*" any run of characters, "?" any one, a bracketed list ("[abc]",
// "[!abc]") one of (or none of) its characters; every other character, and a
// "[" that no "]" closes, stands for itself. Valid whatever the pattern, so
// no typed text makes an invalid expression.
QString wildcard_expression(const QString &pattern);
