#pragma once
// The main window's two dispatch tables: menu action texts and home-panel
// button texts, each mapped to the window it opens. An entry whose window is
// not built yet has no factory and does nothing.
#include <QString>
#include <QVector>

class QWidget;

enum class ShowMode { Maximised, Normal, Help };

using WindowFactory = QWidget *(*)(QWidget *parent);

struct DispatchEntry {
    QString text;         // action or button text, compared exactly
    QString windowClass;  // class of the window opened (empty for the help launcher)
    ShowMode mode;
    WindowFactory factory;
};

const QVector<DispatchEntry> &menu_entries();
const QVector<DispatchEntry> &panel_entries();
// The windows no menu or button opens (the main window's form carries
// actions for most of them, in no menu, that open nothing): the receivables
// and payables of each ledger kind, invoices, the two tracking windows,
// commission, rights, employees, the categories and the two small forms.
// Whoever opens one opens it through open_entry, as the menus do. The text
// is the window's title (its class name where its title is a placeholder).
const QVector<DispatchEntry> &other_entries();

// The entry whose text equals `text`, or nullptr.
const DispatchEntry *find_entry(const QVector<DispatchEntry> &entries, const QString &text);

// Creates the entry's window with `parent` as owner, deleted when closed, and
// shows it as the entry says, first fitted to the screen (app/placement.h).
// Returns the window, or nullptr when none is made: a window that met a
// failed statement while it was made (its lists, its operation-log row) is
// not shown, and the user is told why.
QWidget *open_entry(const DispatchEntry &entry, QWidget *parent);
