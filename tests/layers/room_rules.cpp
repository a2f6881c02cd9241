/*
 * Checks a source tree against a declaration of layered top-level folders ("rooms"). read_rooms
 * turns the declaration into Rooms in declaration order, each with its `below` list closed
 * downward and sorted highest first. check_tree then gathers the rooms' source files, maps each
 * designer-form header to a room with form_rooms, runs check_file on every file, and finishes with
 * check_circles over the same texts. Both checks resolve include targets through includes_of, so a
 * name means the same file to each. Problems are plain text lines: form problems first, then
 * per-file problems in path order, then circle problems sorted.
 */
#include "room_rules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace room_rules {

namespace {

// Exact, case-sensitive match against the four kind words. On an unknown word it returns false and
// leaves *kind unchanged, so read_rooms rejects the line rather than keeping the default kind.
bool kind_of(const QString &word, Kind *kind)
{
    static const QVector<QPair<QString, Kind>> kinds{{QStringLiteral("ground"), Kind::Ground},
                                                     {QStringLiteral("shared"), Kind::Shared},
                                                     {QStringLiteral("subsystem"), Kind::Subsystem},
                                                     {QStringLiteral("roof"), Kind::Roof}};
    for (const auto &k : kinds) {
        if (k.first == word) {
            *kind = k.second;
            return true;
        }
    }
    return false;
}

// Why a room of kind `from` may never use one of kind `to`; empty when the
// kinds allow it (the declaration then decides).
QString kind_rule(Kind from, Kind to)
{
    // The roof test comes first, so a ground room standing on the roof is told "nothing includes
    // the roof" rather than the ground rule. Every pair not caught here is allowed by kind: ground
    // on ground; shared on shared or ground; subsystem on shared or ground; roof on anything but
    // the roof.
    if (to == Kind::Roof)
        return QStringLiteral("nothing includes the roof");
    if (from == Kind::Ground && to != Kind::Ground)
        return QStringLiteral("the ground includes nothing above it");
    if (from == Kind::Shared && to == Kind::Subsystem)
        return QStringLiteral("a shared room includes no subsystem");
    if (from == Kind::Subsystem && to == Kind::Subsystem)
        return QStringLiteral("no subsystem includes another's files");
    return QString();
}

// Folder names for messages: {"common", "db"} gives "common/, db/". An empty list gives an empty
// string, so callers word that case themselves.
QString folders(const QStringList &rooms)
{
    QStringList named;
    for (const QString &r : rooms)
        named << r + QLatin1Char('/');
    return named.join(QStringLiteral(", "));
}

// The room of a path relative to the top of the tree: its first folder.
QString room_of(const QString &path)
{
    // slash > 0 also rejects a leading slash. "sales/notes/z.cpp" gives "sales", while "main.cpp"
    // or "/x.h" gives an empty room, which no Room matches.
    const int slash = path.indexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QString();
}

} // namespace

// Linear search by exact name. The pointer points into list, so it holds only until list next
// changes; read_rooms uses each found pointer before appending the new room.
const Room *Rooms::find(const QString &name) const
{
    for (const Room &r : list)
        if (r.name == name)
            return &r;
    return nullptr;
}

Rooms read_rooms(const QString &text, const QString &fileName, QStringList *problems)
{
    Rooms rooms;
    // A '\r' left by Windows line ends is removed by trimmed(). Line numbers in messages count
    // these pieces from 1.
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z0-9_]*$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The check below looks at the untrimmed line, so an indented name is refused. That line
        // cannot be empty here, because its trimmed form is not.
        const QString at = QStringLiteral("%1:%2: ").arg(fileName).arg(i + 1);
        // The build reads only lines that start with a room's name.
        if (!lines.at(i).at(0).isLower()) {
            *problems << at + QStringLiteral("a room's line starts with its name, at the start of the line");
            continue;
        }
        // Splits on runs of whitespace, so columns may be aligned with any number of spaces or
        // tabs.
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        Room room;
        room.name = words.at(0);
        // A line failing this check, the kind check or the duplicate check adds no room at all.
        // Later lines standing on that name then get "not declared above it".
        if (!name.match(room.name).hasMatch()) {
            *problems << at + QStringLiteral("\"%1\" is not a folder name").arg(room.name);
            continue;
        }
        if (words.size() < 2 || !kind_of(words.at(1), &room.kind)) {
            *problems << at + QStringLiteral("%1 needs a kind: ground, shared, subsystem or roof").arg(room.name);
            continue;
        }
        if (rooms.find(room.name)) {
            *problems << at + QStringLiteral("%1 is declared twice").arg(room.name);
            continue;
        }
        // Only rooms declared on earlier lines can be stood on, which keeps the declaration lowest
        // first and without cycles. A faulty stand-on is reported and skipped, but the room is
        // still added. A repeated stand-on is ignored without a message.
        for (int w = 2; w < words.size(); ++w) {
            const QString &under = words.at(w);
            const Room *lower = rooms.find(under);
            if (!lower) {
                *problems << at
                        + QStringLiteral("%1 stands on %2, which is not declared above it").arg(room.name, under);
                continue;
            }
            const QString rule = kind_rule(room.kind, lower->kind);
            if (!rule.isEmpty()) {
                *problems << at + QStringLiteral("%1 may not stand on %2: %3").arg(room.name, under, rule);
                continue;
            }
            if (room.standsOn.contains(under))
                continue;
            room.standsOn << under;
            // below is closed downward: the room stood on plus everything below it, without
            // repeats. For example, print stands on common, whose below is [db, core], which gives
            // [common, db, core].
            for (const QString &r : QStringList{under} + lower->below)
                if (!room.below.contains(r))
                    room.below << r;
        }
        // Highest first, as the declaration orders them.
        const auto place = [&rooms](const QString &name) { return rooms.find(name) - rooms.list.constData(); };
        // place is the declaration index, found by pointer subtraction; every name in below was
        // found earlier, so find never returns null here. Sales standing on grids then print first
        // gathers [grids, common, db, core, print]. Sorting by index descending (4, 3, 2, 1, 0)
        // gives [print, grids, common, db, core].
        std::sort(room.below.begin(), room.below.end(),
                  [&place](const QString &a, const QString &b) { return place(a) > place(b); });
        rooms.list << room;
    }
    // An empty or all-comment declaration, or one whose every line is faulty, gets this extra
    // problem.
    if (rooms.list.isEmpty())
        *problems << QStringLiteral("%1: no room is declared").arg(fileName);
    return rooms;
}

namespace {

// Every source file (.h, .cpp) in the rooms' folders under `root`, relative
// to it, in path order.
QStringList source_paths(const QString &root, const Rooms &rooms)
{
    // Walks each room's folder recursively with four patterns (.h, .hpp, .cpp, .cc); a room whose
    // folder is missing adds nothing. The final sort over all rooms gives the path order that
    // check_tree and check_circles report in.
    QStringList paths;
    const QDir top(root);
    for (const Room &room : rooms.list) {
        const QStringList sources{QStringLiteral("*.h"), QStringLiteral("*.hpp"), QStringLiteral("*.cpp"),
                                  QStringLiteral("*.cc")};
        QDirIterator it(top.filePath(room.name), sources, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << top.relativeFilePath(it.next());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

QHash<QString, QString> form_rooms(const QString &root, const Rooms &rooms, QStringList *problems)
{
    // Only forms directly in root/forms are seen, in name order. A window is a .cpp or .h (not
    // .hpp or .cc) with the form's base name anywhere in a room's folder, and several such files
    // in one room count once. For example, forms/x.ui with sales/x.h gives "ui_x.h" -> "sales".
    // Adding grids/x.cpp gives owners [grids, sales] in path order, so the form gets a problem and
    // no entry.
    QHash<QString, QString> forms;
    const QStringList sources = source_paths(root, rooms);
    const QStringList names =
        QDir(root + QStringLiteral("/forms")).entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
    for (const QString &file : names) {
        const QString form = QFileInfo(file).completeBaseName();
        QStringList owners;
        for (const QString &source : sources) {
            const QFileInfo info(source);
            const bool window = info.completeBaseName() == form
                                && (info.suffix() == QLatin1String("cpp") || info.suffix() == QLatin1String("h"));
            if (window && !owners.contains(room_of(source)))
                owners << room_of(source);
        }
        if (owners.size() == 1) {
            forms.insert(QStringLiteral("ui_%1.h").arg(form), owners.first());
            continue;
        }
        *problems << QStringLiteral("forms/%1: its window (%2.cpp or %2.h) must be in one room, found in %3")
                         .arg(file, form, owners.isEmpty() ? QStringLiteral("none") : folders(owners));
    }
    return forms;
}

namespace {

// One include of a file: its line (from 1), as written (with its quotes or
// brackets), the name inside, and the path it stands for relative to the top
// of the tree, as the compiler takes it: a quoted name beside the including
// file first, else from the top.
struct Include {
    int line = 0;
    QString written;
    QString name;
    // Its room is empty when it lies outside every room's folder, as for "QString" or a generated
    // "ui_y.h".
    QString target;
};

QVector<Include> includes_of(const QString &root, const QString &path, const QString &text)
{
    QVector<Include> found;
    // Blanks are allowed before and after '#', so "  #  include <x>" matches, while a line
    // starting "//" does not. Group 1 is the whole quoted or bracketed name, group 2 its opening
    // mark, group 3 the bare name.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*(([<\"])([^\">]+)[\">])"));
    const QString folder = QFileInfo(path).path();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = include.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        Include inc;
        inc.line = i + 1;
        inc.written = m.captured(1);
        inc.name = m.captured(3).trimmed();
        inc.target = QDir::cleanPath(inc.name);
        // Only a quoted name is tried beside the including file, and only when that file exists
        // under root. In sales/notes/z.cpp, "../../ledger/y.h" exists and cleans to "ledger/y.h";
        // in ledger/y.cpp, "y.h" becomes "ledger/y.h". Any other name is taken from the top.
        if (m.captured(2) == QLatin1String("\"")
            && QFileInfo::exists(root + QLatin1Char('/') + folder + QLatin1Char('/') + inc.name))
            inc.target = QDir::cleanPath(folder + QLatin1Char('/') + inc.name);
        found << inc;
    }
    return found;
}

// The unit of a file: its folder and its name without the ending.
QString unit_of(const QString &path)
{
    const QFileInfo info(path);
    // completeBaseName drops only the last ending, so core/a.h and core/a.cpp both give "core/a",
    // one unit.
    return info.path() + QLatin1Char('/') + info.completeBaseName();
}

} // namespace

QStringList check_file(const QString &root, const QString &path, const QString &text, const Rooms &rooms,
                       const QHash<QString, QString> &forms, int *includes)
{
    QStringList problems;
    // A file outside every room, such as forms/f.cpp, is not checked and counts no includes.
    const Room *room = rooms.find(room_of(path));
    if (!room)
        return problems;
    for (const Include &inc : includes_of(root, path, text)) {
        const QString &name = inc.name;
        const QString &target = inc.target;
        const Room *to = rooms.find(room_of(target));
        // Form headers are generated outside the rooms, so their target has no room. The name as
        // written, e.g. "ui_y.h", is looked up in forms to give the window's room.
        if (!to && forms.contains(name))
            to = rooms.find(forms.value(name));
        // Includes outside every room, and those within the file's own room, are neither counted
        // nor checked.
        if (!to || to == room)
            continue;
        if (includes)
            ++*includes;
        if (room->below.contains(to->name))
            continue;
        // The kind rule is named when it forbids the pair; otherwise the declaration's order is
        // blamed. For example, print/form.cpp includes "grids/grid.h": grids is not in [common,
        // db, core], and shared on shared is allowed by kind. The generic rule is used, with "its
        // own files and common/, db/, core/".
        QString rule = kind_rule(room->kind, to->kind);
        if (rule.isEmpty())
            rule = QStringLiteral("a room includes only the rooms below it");
        const QString may = room->below.isEmpty() ? QStringLiteral("only its own files")
                                                  : QStringLiteral("its own files and %1").arg(folders(room->below));
        problems << QStringLiteral("%1:%2: #include %3 goes the wrong way, %4/ -> %5/: %6 (%4/ may include %7)")
                        .arg(path, QString::number(inc.line), inc.written, room->name, to->name, rule, may);
    }
    return problems;
}

QStringList check_circles(const QString &root, const QVector<QPair<QString, QString>> &files)
{
    // Which unit uses which, and by the first include (in path order) that does.
    QSet<QString> known;
    // Only includes that resolve to a file in files count, so Qt headers, form headers and missing
    // files make no use.
    for (const auto &f : files)
        known.insert(f.first);
    QMap<QString, QMap<QString, QString>> uses;  // unit -> unit used -> "path:line: #include …"
    for (const auto &f : files) {
        const QString from = unit_of(f.first);
        for (const Include &inc : includes_of(root, f.first, f.second)) {
            const QString to = unit_of(inc.target);
            // Only the first include per pair of units is kept; since files come in path order, it
            // is the first in path order. Including one's own header (to == from) makes no use. A
            // unit with no uses gets no key here, so it is never a start below.
            if (!known.contains(inc.target) || to == from || uses[from].contains(to))
                continue;
            uses[from].insert(to, QStringLiteral("%1:%2: #include %3").arg(f.first).arg(inc.line).arg(inc.written));
        }
    }
    // A unit is on a circle when a way leads from it back to itself: told
    // from each unit that is the first (by name) of a circle, by the
    // shortest such way round.
    QStringList problems;
    // The walk goes only through units whose names sort after start, so each circle is found from
    // its least-named unit. Because the walk is breadth-first, the first return to start is by a
    // shortest way. Each start gives at most one line, even when several circles pass through it.
    for (auto it = uses.constBegin(); it != uses.constEnd(); ++it) {
        const QString &start = it.key();
        QHash<QString, QString> cameFrom;
        QStringList queue{start};
        QString last;
        for (int i = 0; i < queue.size() && last.isEmpty(); ++i) {
            const QMap<QString, QString> next = uses.value(queue.at(i));
            for (auto n = next.constBegin(); n != next.constEnd(); ++n) {
                if (n.key() == start) {
                    last = queue.at(i);
                    break;
                }
                if (n.key() > start && !cameFrom.contains(n.key())) {
                    cameFrom.insert(n.key(), queue.at(i));
                    queue << n.key();
                }
            }
        }
        if (last.isEmpty())
            continue;
        QStringList way{start};
        // Walks cameFrom back from last to start; inserting at index 1 puts the units in forward
        // order. With core/a using core/b and core/b using core/a, the way is core/a -> core/b ->
        // core/a, named by uses[core/b][core/a].
        for (QString u = last; u != start; u = cameFrom.value(u))
            way.insert(1, u);
        way << start;
        problems << QStringLiteral("%1 closes a circle of includes: %2").arg(uses.value(last).value(start), way.join(QStringLiteral(" -> ")));
    }
    // Each message begins with "path:line", so sorting gives path order.
    std::sort(problems.begin(), problems.end());
    return problems;
}

QStringList check_tree(const QString &root, const Rooms &rooms, int *files, int *includes)
{
    const QStringList paths = source_paths(root, rooms);
    const QDir top(root);
    QStringList problems;
    // Form problems go into the list before any file's problems.
    const QHash<QString, QString> forms = form_rooms(root, rooms, &problems);
    QVector<QPair<QString, QString>> texts;
    for (const QString &path : paths) {
        QFile f(top.filePath(path));
        if (!f.open(QIODevice::ReadOnly)) {
            // An unreadable file is reported and left out of the circle check, but it still counts
            // in *files.
            problems << QStringLiteral("%1: cannot be read: %2").arg(path, f.errorString());
            continue;
        }
        texts.append({path, QString::fromUtf8(f.readAll())});
        // includes is passed on without being cleared, so the caller must start it at zero.
        problems << check_file(root, path, texts.last().second, rooms, forms, includes);
    }
    problems << check_circles(root, texts);
    if (files)
        *files = paths.size();
    return problems;
}

} // namespace room_rules
