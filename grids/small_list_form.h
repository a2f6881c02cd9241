#pragma once
// The small fixed-size list windows built in code (users, categories,
// employees): a raised strip along the top with labels, line edits and two
// buttons, and a grid below whose first column holds the "选择" check boxes.
#include <QList>
#include <QStringList>
#include <QVector>

#include "sql/sql.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QTableWidget;
class QWidget;

namespace small_list_form {

// The widgets of such a window; the window owns it and deletes it.
struct Form {
    QWidget *centralwidget = nullptr;
    QFrame *frame = nullptr;
    QList<QLabel *> labels;     // label, label_2, …
    QList<QLineEdit *> edits;   // lineEdit, lineEdit_2, …
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QTableWidget *tableWidget = nullptr;
};

// Builds the form into `window` (object name `objectName` unless it has one),
// 400 x 300 fixed, white: in the strip one label and line edit per entry of
// `labels`, then the buttons `addText` and `deleteText`. Slots of the window
// named on_<object>_<signal> are connected.
Form *build(QMainWindow *window, const QString &objectName, const QStringList &labels, const QString &addText,
            const QString &deleteText);

// Column 0 "选择" (width 30) followed by `headers` with `widths`; header at least 30 high.
void set_columns(QTableWidget *t, const QStringList &headers, const QList<int> &widths);

// One grid row per row of `rows`: an unticked check box, then the values as read-only texts.
void fill(QTableWidget *t, const QVector<sql::Row> &rows);

// Grid rows whose check box is ticked, top to bottom.
QList<int> ticked_rows(const QTableWidget *t);

} // namespace small_list_form
