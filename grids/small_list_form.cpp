/*
 * Builds small fixed-size list windows in code and fills their grids, whose column 0 holds a check
 * box and whose later columns hold read-only values. build lays out a top strip of label and
 * line-edit pairs with two buttons above a table, then connects the window's slots by object name.
 * set_columns and fill shape and populate that table, and ticked_rows reads the ticks back.
 */
#include "grids/small_list_form.h"

#include "grids/grid.h"
#include "common/numbers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace small_list_form {

namespace {

// Example: base "label" stays "label" at index 0 and becomes "label_2" at index 1, the names the
// window's on_<name>_<signal> slots are matched against.
QString numbered(const QString &base, int index)
{
    return index == 0 ? base : QStringLiteral("%1_%2").arg(base).arg(index + 1);
}

} // namespace

Form *build(QMainWindow *window, const QString &objectName, const QStringList &labels, const QString &addText,
            const QString &deleteText)
{
    // An object name the window already has is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(objectName);
    // Equal minimum and maximum sizes fix the window at 400 by 300.
    window->resize(400, 300);
    window->setMinimumSize(400, 300);
    window->setMaximumSize(400, 300);
    window->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    window->setWindowTitle(QStringLiteral("MainWindow"));

    auto *f = new Form;
    f->centralwidget = new QWidget(window);
    f->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto *column = new QVBoxLayout(f->centralwidget);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    f->frame = new QFrame(f->centralwidget);
    f->frame->setObjectName(QStringLiteral("frame"));
    f->frame->setFrameShape(QFrame::StyledPanel);
    f->frame->setFrameShadow(QFrame::Raised);
    auto *strip = new QHBoxLayout(f->frame);
    strip->setContentsMargins(4, 4, 4, 4);
    strip->setSpacing(4);
    for (int i = 0; i < labels.size(); ++i) {
        auto *label = new QLabel(labels.at(i), f->frame);
        label->setObjectName(numbered(QStringLiteral("label"), i));
        label->setFixedHeight(30);
        auto *edit = new QLineEdit(f->frame);
        edit->setObjectName(numbered(QStringLiteral("lineEdit"), i));
        edit->setFixedHeight(30);
        strip->addWidget(label);
        // Stretch factor 1 lets the line edits share the spare width while the labels keep their
        // own width.
        strip->addWidget(edit, 1);
        f->labels << label;
        f->edits << edit;
    }
    f->pushButton = new QPushButton(addText, f->frame);
    f->pushButton->setObjectName(QStringLiteral("pushButton"));
    f->pushButton_2 = new QPushButton(deleteText, f->frame);
    f->pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    for (QPushButton *b : {f->pushButton, f->pushButton_2}) {
        b->setFixedSize(60, 30);
        strip->addWidget(b);
    }
    column->addWidget(f->frame);

    f->tableWidget = new QTableWidget(f->centralwidget);
    f->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    column->addWidget(f->tableWidget, 1);
    window->setCentralWidget(f->centralwidget);

    // Runs last, after every object name is set, because connectSlotsByName matches slots to
    // children by those names.
    QMetaObject::connectSlotsByName(window);
    return f;
}

void set_columns(QTableWidget *t, const QStringList &headers, const QList<int> &widths)
{
    grid::allow_narrow_columns(t);
    // One extra column for the check box, so widths apply from column 1 on and widths[0] sizes the
    // first header.
    t->setColumnCount(headers.size() + 1);
    t->setHorizontalHeaderLabels(QStringList{QStringLiteral("选择")} + headers);
    t->horizontalHeader()->setMinimumHeight(30);
    t->setColumnWidth(0, 30);
    for (int c = 0; c < widths.size(); ++c)
        t->setColumnWidth(c + 1, widths.at(c));
}

void fill(QTableWidget *t, const QVector<sql::Row> &rows)
{
    grid::FillGuard guard(t);
    // Clearing to zero rows first drops every old item before the new row count is set.
    t->setRowCount(0);
    t->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        t->setItem(r, 0, grid::check_item());
        const sql::Row &row = rows.at(r);
        // Values beyond the grid's columns are dropped: with 3 headers (4 columns), a 5-value row
        // shows only its first 3.
        for (int c = 0; c < row.size() && c + 1 < t->columnCount(); ++c)
            t->setItem(r, c + 1, grid::readonly_item(value_text(row.at(c))));
    }
}

// The tick is read from column 0, and rows are listed top to bottom.
QList<int> ticked_rows(const QTableWidget *t)
{
    QList<int> out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (grid::is_checked(t, r, 0))
            out << r;
    return out;
}

} // namespace small_list_form
