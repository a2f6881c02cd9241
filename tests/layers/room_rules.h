#pragma once
// The include check of the rooms: reads the rooms and what each stands on
// (rooms.txt, the file the build makes its libraries from) and finds every
// include of a room's file that goes the wrong way.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace room_rules {

// What a room is in the house; the kinds keep the rules that hold whatever
// the declaration says (see rooms.txt).
enum class Kind { Ground, Shared, Subsystem, Roof };

struct Room {
    QString name;
    Kind kind = Kind::Shared;
    QStringList standsOn;  // as declared
    QStringList below;     // every room it may include: those it stands on and all below them, highest first
};

struct Rooms {
    QVector<Room> list;
    const Room *find(const QString &name) const;
};

// Reads a declaration: one line per room, lowest first, "name kind
// rooms-it-stands-on…"; blank lines and lines starting with # are skipped.
// `problems` gets one line per fault of the declaration itself, named by
// `fileName` and line: a malformed line, a room declared twice, a room
// standing on one not declared above it, or on one its kind may not use.
Rooms read_rooms(const QString &text, const QString &fileName, QStringList *problems);

// The designer forms under `root` (forms/x.ui), each by the name of the
// header uic makes of it (ui_x.h) with the room it belongs to: the room of its
// window, whose folder holds x.cpp or x.h, as the build gives it. `problems`
// gets a line for a form whose window is in no room or in several.
QHash<QString, QString> form_rooms(const QString &root, const Rooms &rooms, QStringList *problems);

// The wrong-way includes of one file, `path` relative to `root` with its room
// as first folder and `text` its contents: one line each, "path:line: …",
// naming the include and the rule it breaks. An include is taken as the
// compiler takes it: a quoted name beside the including file first, else from
// the top of the tree; a form's header (a name of `forms`) belongs to its
// form's room; includes outside every room (Qt) are not looked at.
// `includes`, when given, is increased by the includes between rooms that
// were checked.
QStringList check_file(const QString &root, const QString &path, const QString &text, const Rooms &rooms,
                       const QHash<QString, QString> &forms, int *includes = nullptr);

// The circles of includes among the units of the rooms. A unit is a
// folder's files of one name (x.h with x.cpp), and one unit uses another when
// one of its files includes one of the other's; no unit may use itself
// around a circle, inside a room or between rooms. `files` holds each
// source file (relative to `root`) with its text. One line a circle, in path
// order: "path:line: #include … closes a circle of includes: a -> b -> a",
// the include named being the one from the circle's last unit back to its
// first (the first unit the one whose name sorts first).
QStringList check_circles(const QString &root, const QVector<QPair<QString, QString>> &files);

// check_file on every source file (.h, .cpp) in the rooms' folders under
// `root`, in path order, after the problems of form_rooms, then
// check_circles over them. `files` and `includes` count what was checked.
QStringList check_tree(const QString &root, const Rooms &rooms, int *files = nullptr, int *includes = nullptr);

} // namespace room_rules
