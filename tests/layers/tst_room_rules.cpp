// The include check of the rooms: faulty declarations are refused, a small
// tree with one include each way is checked (the wrong ones named with the
// rule they break, the right ones let through; a form's header as a header of
// its window's room), a form needs its window in one room, and the checker
// program fails on such a tree and passes on a clean one.
#include "room_rules.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A small house: the ground, three shared rooms, two subsystems and the roof.
const char *const kRooms = "# a comment line\n"
                           "core      ground\n"
                           "db        ground     core\n"
                           "\n"
                           "common    shared     db\n"
                           "grids     shared     common\n"
                           "print     shared     common\n"
                           "sales     subsystem  grids print\n"
                           "ledger    subsystem  print\n"
                           "app       roof       sales ledger\n";

// One header in each room, so that includes of them resolve.
const QStringList kHeaders{"core/c.h", "db/schema.h", "common/n.h", "grids/grid.h", "print/form.h",
                           "sales/x.h", "ledger/y.h", "app/main.h"};
// The designer forms of the windows x (sales/) and y (ledger/).
const QStringList kForms{"forms/x.ui", "forms/y.ui"};

// Creates the parent folders first, so a file in a new subfolder such as sales/notes/ can be
// written. Returns true only when the whole text is written. Opening with WriteOnly truncates a
// QFile, so a rewrite replaces the old content; the tests rely on this when they replace a header
// or rooms.txt.
bool write_file(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Makes the small house in `dir`; false when a file cannot be written.
bool make_tree(const QString &dir)
{
    bool ok = write_file(dir + "/rooms.txt", kRooms);
    for (const QString &h : kHeaders)
        ok = ok && write_file(dir + '/' + h, "#pragma once\n");
    for (const QString &f : kForms)
        ok = ok && write_file(dir + '/' + f, "<ui version=\"4.0\"/>\n");
    return ok;
}

// Parses kRooms, which should give no problems. Any it does give only go to the log, because a
// helper cannot fail the test; the comparisons that follow then fail.
room_rules::Rooms small_rooms()
{
    QStringList problems;
    const room_rules::Rooms rooms = room_rules::read_rooms(kRooms, "rooms.txt", &problems);
    if (!problems.isEmpty())
        qWarning() << problems;
    return rooms;
}

// code stays -1 when the checker did not finish in time or did not exit normally.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Passes root, so the checker reads root/rooms.txt instead of the tree it was built from. After 60
// seconds without finishing, it returns code -1 with no output.
Run run_checker(const QString &root)
{
    QProcess p;
    p.start(QStringLiteral(TOVAN_CHECK_LAYERS), {root});
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestRoomRules : public QObject {
    Q_OBJECT
private slots:
    // Declaration indexes run core 0, db 1, common 2, grids 3, print 4, sales 5, ledger 6, app 7.
    // Sorting by them gives the highest-first orders checked here. "forms" is a folder of the tree
    // but not a room.
    void what_each_room_may_include()
    {
        // The rooms a room stands on bring all below them; the kinds come with the names.
        const room_rules::Rooms rooms = small_rooms();
        QCOMPARE(rooms.list.size(), 8);
        QCOMPARE(rooms.find("core")->below, QStringList());
        QCOMPARE(rooms.find("print")->below, (QStringList{"common", "db", "core"}));
        QCOMPARE(rooms.find("sales")->below, (QStringList{"print", "grids", "common", "db", "core"}));
        QCOMPARE(rooms.find("app")->below, (QStringList{"ledger", "sales", "print", "grids", "common", "db", "core"}));
        QVERIFY(rooms.find("app")->kind == room_rules::Kind::Roof);
        QVERIFY(!rooms.find("forms"));
    }

    void faulty_declarations_data()
    {
        QTest::addColumn<QString>("lines");     // appended to the small house
        QTest::addColumn<QString>("problem");   // the one problem reported
        const QString at = QStringLiteral("rooms.txt:11: ");
        QTest::newRow("subsystem on subsystem")
            << "csv subsystem sales" << at + "csv may not stand on sales: no subsystem includes another's files";
        QTest::newRow("shared on subsystem")
            << "csv shared ledger" << at + "csv may not stand on ledger: a shared room includes no subsystem";
        QTest::newRow("ground on shared")
            << "csv ground common" << at + "csv may not stand on common: the ground includes nothing above it";
        QTest::newRow("on the roof") << "csv roof app" << at + "csv may not stand on app: nothing includes the roof";
        QTest::newRow("on a room not declared above")
            << "csv shared documents" << at + "csv stands on documents, which is not declared above it";
        // The line is otherwise valid (grids on common), so the duplicate is the only problem.
        QTest::newRow("twice") << "grids shared common" << at + "grids is declared twice";
        QTest::newRow("no kind") << "csv" << at + "csv needs a kind: ground, shared, subsystem or roof";
        QTest::newRow("unknown kind")
            << "csv helper common" << at + "csv needs a kind: ground, shared, subsystem or roof";
        // 'C' is not lowercase at the start of the raw line.
        QTest::newRow("capital") << "Csv shared common"
                                 << at + "a room's line starts with its name, at the start of the line";
        // The untrimmed line starts with a space, so it is refused even though its trimmed words
        // are valid.
        QTest::newRow("indented") << "  csv shared common"
                                  << at + "a room's line starts with its name, at the start of the line";
        // The hyphen fails the folder-name pattern before the kind is looked at.
        QTest::newRow("odd name") << "c-sv shared common" << at + "\"c-sv\" is not a folder name";
    }

    void faulty_declarations()
    {
        QFETCH(QString, lines);
        QFETCH(QString, problem);
        QStringList problems;
        room_rules::read_rooms(QString::fromLatin1(kRooms) + lines + '\n', "rooms.txt", &problems);
        // Comparing the whole list also proves that the ten lines of kRooms give no problem of
        // their own.
        QCOMPARE(problems, QStringList{problem});
    }

    // Each row writes one file into the small house and checks the whole tree. The house's own
    // headers add nothing, so the listed problems are the row file's only. printMay and salesMay
    // are folders() of the below lists of print and sales.
    void includes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("problems");
        auto wrong = [](const QString &where, const QString &include, const QString &from, const QString &to,
                        const QString &rule, const QString &may) {
            return QStringLiteral("%1: #include %2 goes the wrong way, %3/ -> %4/: %5 (%3/ may include %6)")
                .arg(where, include, from, to, rule, may);
        };
        const QString printMay = "its own files and common/, db/, core/";
        const QString salesMay = "its own files and print/, grids/, common/, db/, core/";

        // The wrong ways, each named with its file, line, include and rule.
        QTest::newRow("shared room beside another")
            << "print/form.cpp" << "#include \"print/form.h\"\n#include \"grids/grid.h\"\n"
            << QStringList{wrong("print/form.cpp:2", "\"grids/grid.h\"", "print", "grids",
                                 "a room includes only the rooms below it", printMay)};
        QTest::newRow("subsystem into another")
            << "sales/x.cpp" << "#include \"ledger/y.h\"\n"
            << QStringList{wrong("sales/x.cpp:1", "\"ledger/y.h\"", "sales", "ledger",
                                 "no subsystem includes another's files", salesMay)};
        QTest::newRow("ground upwards")
            << "core/c.cpp" << "#include \"core/c.h\"\n#include \"common/n.h\"\n"
            << QStringList{wrong("core/c.cpp:2", "\"common/n.h\"", "core", "common",
                                 "the ground includes nothing above it", "only its own files")};
        // core's below is empty, and ground on ground is allowed by kind, so only the
        // declaration's order refuses it.
        QTest::newRow("ground into the ground above")
            << "core/c.cpp" << "#include \"db/schema.h\"\n"
            << QStringList{wrong("core/c.cpp:1", "\"db/schema.h\"", "core", "db",
                                 "a room includes only the rooms below it", "only its own files")};
        QTest::newRow("shared room into a subsystem")
            << "common/n.cpp" << "#include \"sales/x.h\"\n"
            << QStringList{wrong("common/n.cpp:1", "\"sales/x.h\"", "common", "sales",
                                 "a shared room includes no subsystem", "its own files and db/, core/")};
        QTest::newRow("into the roof")
            << "ledger/y.cpp" << "#include \"app/main.h\"\n"
            << QStringList{wrong("ledger/y.cpp:1", "\"app/main.h\"", "ledger", "app", "nothing includes the roof",
                                 "its own files and print/, common/, db/, core/")};
        // "../../ledger/y.h" exists beside sales/notes/z.cpp and resolves to ledger/y.h. The
        // message keeps the name as written.
        QTest::newRow("by a relative path, from a subfolder")
            << "sales/notes/z.cpp" << "#include \"../../ledger/y.h\"\n"
            << QStringList{wrong("sales/notes/z.cpp:1", "\"../../ledger/y.h\"", "sales", "ledger",
                                 "no subsystem includes another's files", salesMay)};
        // This row rewrites the house's sales/x.h. Angle brackets are resolved from the top, and
        // the spaces around '#' still match.
        QTest::newRow("in angle brackets, spaced")
            << "sales/x.h" << "#pragma once\n  #  include <ledger/y.h>\n"
            << QStringList{wrong("sales/x.h:2", "<ledger/y.h>", "sales", "ledger",
                                 "no subsystem includes another's files", salesMay)};
        QTest::newRow("two in one file")
            << "print/form.cpp" << "#include \"grids/grid.h\"\n#include \"common/n.h\"\n#include \"sales/x.h\"\n"
            << QStringList{wrong("print/form.cpp:1", "\"grids/grid.h\"", "print", "grids",
                                 "a room includes only the rooms below it", printMay),
                           wrong("print/form.cpp:3", "\"sales/x.h\"", "print", "sales",
                                 "a shared room includes no subsystem", printMay)};

        // Another room's form, as its other headers.
        QTest::newRow("a shared room into a subsystem's form")
            << "grids/grid.cpp" << "#include \"grids/grid.h\"\n#include \"ui_y.h\"\n"
            << QStringList{wrong("grids/grid.cpp:2", "\"ui_y.h\"", "grids", "ledger",
                                 "a shared room includes no subsystem", "its own files and common/, db/, core/")};
        QTest::newRow("a subsystem into another's form")
            << "sales/x.cpp" << "#include <ui_y.h>\n"
            << QStringList{wrong("sales/x.cpp:1", "<ui_y.h>", "sales", "ledger",
                                 "no subsystem includes another's files", salesMay)};

        // The right ways.
        QTest::newRow("down the lines, through rooms stood on")
            << "sales/x.cpp"
            << "#include \"sales/x.h\"\n#include \"grids/grid.h\"\n#include \"core/c.h\"\n#include \"db/schema.h\"\n"
            << QStringList();
        QTest::newRow("the roof on everything")
            << "app/main.cpp" << "#include \"sales/x.h\"\n#include \"ledger/y.h\"\n#include \"print/form.h\"\n"
            << QStringList();
        // "y.h" resolves beside itself to ledger/y.h, its own room. <QString> is in no room, and
        // "ui_sell.h" names no form, so both are ignored. The "//" line does not match the include
        // pattern.
        QTest::newRow("beside itself, Qt, a form, a comment")
            << "ledger/y.cpp"
            << "#include \"y.h\"\n#include <QString>\n#include \"ui_sell.h\"\n// #include \"sales/x.h\"\n"
            << QStringList();
        // app's below holds sales and ledger, so the headers of both forms and sales's own header
        // are let through.
        QTest::newRow("its own form; the roof any form")
            << "app/main.cpp" << "#include \"ui_x.h\"\n#include \"ui_y.h\"\n#include \"sales/x.h\"\n"
            << QStringList();
        // forms is no room, so source_paths never collects the file and check_file would skip it
        // anyway.
        QTest::newRow("a folder that is no room")
            << "forms/f.cpp" << "#include \"sales/x.h\"\n" << QStringList();
    }

    void includes()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(make_tree(dir.path()));
        QVERIFY(write_file(dir.filePath(path), text.toUtf8()));
        int files = 0;
        QCOMPARE(room_rules::check_tree(dir.path(), small_rooms(), &files), problems);
        // The eight headers plus the row's file. A row that rewrites a header (e.g. sales/x.h) or
        // writes under forms/ adds none; the .ui files are never sources.
        QCOMPARE(files, kHeaders.size() + (path.startsWith("forms/") || kHeaders.contains(path) ? 0 : 1));
    }

    // A form belongs to the room of its window (forms/x.ui to the room with
    // x.cpp or x.h); a form whose window is in no room, or in several, is
    // named and fails the check.
    void forms_belong_to_one_room_data()
    {
        // ledger/y.cpp gives window y a second file in the same room, which still counts once.
        // forms/z.ui has no z.cpp or z.h anywhere. grids/x.cpp puts window x in grids beside
        // sales/x.h; owners come in path order.
        QTest::addColumn<QString>("file");      // written into the small house
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("every form with its window") << "ledger/y.cpp" << QStringList();
        QTest::newRow("a form without a window")
            << "forms/z.ui"
            << QStringList{"forms/z.ui: its window (z.cpp or z.h) must be in one room, found in none"};
        QTest::newRow("a window's name in two rooms")
            << "grids/x.cpp"
            << QStringList{"forms/x.ui: its window (x.cpp or x.h) must be in one room, found in grids/, sales/"};
    }
    // The written file holds only a newline, so it adds no includes. check_tree must then report
    // exactly the form problems and nothing else.
    void forms_belong_to_one_room()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(make_tree(dir.path()));
        QVERIFY(write_file(dir.filePath(file), "\n"));
        QStringList found;
        const QHash<QString, QString> forms = room_rules::form_rooms(dir.path(), small_rooms(), &found);
        QCOMPARE(found, problems);
        if (problems.isEmpty())
            QCOMPARE(forms, (QHash<QString, QString>{{"ui_x.h", "sales"}, {"ui_y.h", "ledger"}}));
        QCOMPARE(room_rules::check_tree(dir.path(), small_rooms()), problems);
    }

    // No unit (a folder's files of one name) uses itself around a circle of
    // includes, inside a room or between rooms; its own header, a diamond or
    // a chain is no circle.
    void circles_of_includes_data()
    {
        // Each entry is split at its first '|': the path before it, the text after it.
        QTest::addColumn<QStringList>("files");     // "path|text", written into the small house
        QTest::addColumn<QStringList>("problems");  // what check_circles says of them
        QTest::newRow("two headers of one room, each its .cpp including the other's")
            << QStringList{"core/a.h|#pragma once\n", "core/a.cpp|#include \"core/a.h\"\n#include \"core/b.h\"\n",
                           "core/b.h|#pragma once\n", "core/b.cpp|#include \"core/b.h\"\n#include \"core/a.h\"\n"}
            << QStringList{"core/b.cpp:2: #include \"core/a.h\" closes a circle of includes: core/a -> core/b -> core/a"};
        // "a.h" in core/d.cpp resolves beside itself to core/a.h. The circle core/a -> core/b ->
        // core/d is reported from core/a, with the closing include from core/d.
        QTest::newRow("around three, a header in the way")
            << QStringList{"core/a.h|#include \"core/b.h\"\n", "core/b.h|#pragma once\n",
                           "core/b.cpp|#include \"core/d.h\"\n", "core/d.h|#pragma once\n",
                           "core/d.cpp|#include \"a.h\"\n"}
            << QStringList{"core/d.cpp:1: #include \"a.h\" closes a circle of includes: core/a -> core/b -> core/d -> core/a"};
        // core/c sorts before db/schema, so the way starts there, and the closing include is
        // db/schema.cpp's. The tree also has a wrong-way include (core on db), which the test
        // filters out.
        QTest::newRow("between rooms")
            << QStringList{"db/schema.cpp|#include \"core/c.h\"\n", "core/c.cpp|#include \"db/schema.h\"\n"}
            << QStringList{"db/schema.cpp:1: #include \"core/c.h\" closes a circle of includes: core/c -> db/schema -> core/c"};
        // a.cpp on its own header is the same unit, and b and d both reaching e form a diamond.
        // db/schema reaches core/a only as a chain, and <QString> is in no file, so no way returns
        // to its start.
        QTest::newRow("its own header, a diamond, a chain")
            << QStringList{"core/a.h|#include \"core/b.h\"\n#include \"core/d.h\"\n", "core/a.cpp|#include \"core/a.h\"\n",
                           "core/b.h|#include \"core/e.h\"\n", "core/d.h|#include \"core/e.h\"\n",
                           "core/e.h|#include <QString>\n", "db/schema.cpp|#include \"core/a.h\"\n"}
            << QStringList();
    }
    // Only circle lines are kept, because a row such as "between rooms" also breaks the rooms'
    // rules.
    void circles_of_includes()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(make_tree(dir.path()));
        for (const QString &f : files)
            QVERIFY(write_file(dir.filePath(f.section('|', 0, 0)), f.section('|', 1).toUtf8()));
        QStringList found;
        for (const QString &p : room_rules::check_tree(dir.path(), small_rooms()))
            if (p.contains("closes a circle"))
                found << p;
        QCOMPARE(found, problems);
    }

    // The program's own rooms, as rooms.txt declares them: the ground is
    // process/ < waits/ < sql/ < settling/ < db/, and an include against
    // that order is refused, naming the rule.
    void the_grounds_order_data()
    {
        // The rows hold only what the program's real rooms.txt must give: the expected "may
        // include" lists follow from its order.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("problem");  // empty: let through
        const QString below = QStringLiteral("a room includes only the rooms below it");
        QTest::newRow("process on the waits") << "process/dialogs.cpp" << "waits/waits.h"
                                              << "process/ -> waits/: " + below + " (process/ may include only its own files)";
        QTest::newRow("waits on the runner") << "waits/stopper.cpp" << "sql/session.h"
                                             << "waits/ -> sql/: " + below + " (waits/ may include its own files and process/)";
        QTest::newRow("the runner on settling")
            << "sql/writing.cpp" << "settling/settling.h"
            << "sql/ -> settling/: " + below + " (sql/ may include its own files and waits/, process/)";
        QTest::newRow("settling on the schema")
            << "settling/settling.cpp" << "db/schema.h"
            << "settling/ -> db/: " + below + " (settling/ may include its own files and sql/, waits/, process/)";
        QTest::newRow("the ground on a shared room")
            << "sql/session.cpp" << "common/numbers.h"
            << "sql/ -> common/: the ground includes nothing above it (sql/ may include its own files and waits/, process/)";
        QTest::newRow("settling down the ground") << "settling/record.cpp" << "process/whole_file.h" << "";
        QTest::newRow("the runner on the waits") << "sql/session.cpp" << "waits/stopper.h" << "";
        QTest::newRow("the schema on settling") << "db/databases.cpp" << "settling/settling.h" << "";
    }
    // The real declaration must parse without faults first, so a broken rooms.txt fails here
    // instead of giving misleading results. check_file gets an empty forms map, so only the one
    // written include is judged. The file itself need not exist, because its text is passed in.
    void the_grounds_order()
    {
        QFETCH(QString, path);
        QFETCH(QString, include);
        QFETCH(QString, problem);
        QFile declaration(QStringLiteral(TOVAN_SOURCE_DIR "/rooms.txt"));
        QVERIFY(declaration.open(QIODevice::ReadOnly));
        QStringList faults;
        const room_rules::Rooms rooms = room_rules::read_rooms(QString::fromUtf8(declaration.readAll()), "rooms.txt", &faults);
        QCOMPARE(faults, QStringList());
        const QString text = QStringLiteral("#include \"%1\"\n").arg(include);
        const QStringList found = room_rules::check_file(QStringLiteral(TOVAN_SOURCE_DIR), path, text, rooms, {});
        if (problem.isEmpty())
            QCOMPARE(found, QStringList());
        else
            QCOMPARE(found, QStringList{QStringLiteral("%1:1: #include \"%2\" goes the wrong way, %3").arg(path, include, problem)});
    }

    // The first run has only allowed includes (own header, core below sales), so it exits 0 with
    // the summary line. Then one wrong-way file makes it exit 1 with the problem on stderr.
    void the_checker_fails_on_a_wrong_way_include()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(make_tree(dir.path()));
        QVERIFY(write_file(dir.filePath("sales/x.cpp"), "#include \"sales/x.h\"\n#include \"core/c.h\"\n"));
        Run clean = run_checker(dir.path());
        QCOMPARE(clean.code, 0);
        QVERIFY2(clean.out.contains("all along rooms.txt"), qPrintable(clean.out));

        QVERIFY(write_file(dir.filePath("print/form.cpp"), "#include \"grids/grid.h\"\n"));
        Run wrong = run_checker(dir.path());
        QCOMPARE(wrong.code, 1);
        QVERIFY2(wrong.err.contains("print/form.cpp:1: #include \"grids/grid.h\" goes the wrong way, print/ -> grids/: "
                                    "a room includes only the rooms below it"),
                 qPrintable(wrong.err));

        // A declaration against the rules fails the check before any include is read.
        QVERIFY(write_file(dir.filePath("rooms.txt"), QByteArray(kRooms) + "csv subsystem sales\n"));
        Run declared = run_checker(dir.path());
        QCOMPARE(declared.code, 1);
        QVERIFY2(declared.err.contains("rooms.txt:11: csv may not stand on sales"), qPrintable(declared.err));
    }
};

// No widgets are needed; a QCoreApplication is enough for QProcess and the file work.
QTEST_GUILESS_MAIN(TestRoomRules)
#include "tst_room_rules.moc"
