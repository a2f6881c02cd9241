// The include check of the source tree: every include between rooms along
// rooms.txt, or the list of those that go the wrong way and a failure.
//   tovan_check_layers [SOURCE_ROOT]   (default: the tree this was built from)
#include "room_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString root = QDir::cleanPath(args.size() > 1 ? args.at(1) : QStringLiteral(TOVAN_SOURCE_DIR));
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");

    QFile declaration(root + QStringLiteral("/rooms.txt"));
    if (!declaration.open(QIODevice::ReadOnly)) {
        err << declaration.fileName() << ": cannot be read: " << declaration.errorString() << "\n";
        return 2;
    }
    QStringList problems;
    const room_rules::Rooms rooms =
        room_rules::read_rooms(QString::fromUtf8(declaration.readAll()), QStringLiteral("rooms.txt"), &problems);
    int files = 0, includes = 0;
    if (problems.isEmpty())
        problems = room_rules::check_tree(root, rooms, &files, &includes);
    for (const QString &p : problems)
        err << p << "\n";
    if (!problems.isEmpty()) {
        err << problems.size() << " include(s), declaration(s) or form(s) against the rooms' rules (rooms.txt)\n";
        return 1;
    }
    out << files << " files of " << rooms.list.size() << " rooms: " << includes
        << " includes between rooms, all along rooms.txt\n";
    return 0;
}
