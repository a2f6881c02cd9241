/*
 * Runs a PostgreSQL server of a test's own through the helpers in scripts/pg-server.sh, each step
 * a bash process whose failure shows as a null string. start records the port, folder and binaries
 * folder that the script reports. control drives pg_ctl on that folder as the server's owner, and
 * stop, restart, startAgain and the copy steps are built on it. whileStopped holds the port on
 * loopback while files are copied, so the server can start again on the same port.
 */
#include "own_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fixtures {

namespace {

// Runs `commands` in bash with the test-server helpers loaded; their
// standard output, or a null string when they failed.
QString serverScript(const QString &commands)
{
    QProcess p;
    p.setProgram(QStringLiteral("bash"));
    p.setArguments({QStringLiteral("-c"),
                    QStringLiteral("source '%1/scripts/pg-server.sh' && %2").arg(QStringLiteral(TOVAN_SOURCE_DIR), commands)});
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // A success with no output still gives an empty, non-null string, so callers can tell it from
    // a failure by isNull.
    return out.isNull() ? QStringLiteral("") : out;
}

} // namespace

bool OwnServer::start()
{
    // The script must print exactly three blank-separated words: the port, the folder and the
    // binaries folder. Any other count makes start fail.
    const QStringList started =
        serverScript(QStringLiteral("pg_server_start 1 >&2 && echo \"$TOVAN_PG_PORT $TOVAN_PG_DIR $PG_BIN\""))
            .split(QLatin1Char(' '));
    if (started.size() != 3)
        return false;
    m_port = started.at(0).toInt();
    m_dir = started.at(1);
    m_bin = started.at(2);
    return m_port > 0;
}

QVector<int> OwnServer::processes() const
{
    QFile pidFile(m_dir + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    const int postmaster = QString::fromLatin1(pidFile.readLine()).trimmed().toInt();
    QVector<int> out{postmaster};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (entry.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid …: the name may hold blanks, so read after its ')'.
        const QByteArray line = stat.readAll();
        // For "812 (postgres: walwriter) S 800 …", the text after ')' and its blank splits into S,
        // 800, …, so the second word is the parent's pid. Only direct children of the postmaster
        // are collected.
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after.at(1).toInt() == postmaster)
            out << entry.toInt();
    }
    return out;
}

bool OwnServer::startAgain(int connections)
{
    // (Another test's server may have taken the port meanwhile: then the
    // next free one. The program finds the server at port().)
    for (int tries = 0; tries < 10; ++tries) {
        // -k puts the socket in the server's folder. The escaped quotes survive the double quotes
        // that wrap pg_as_owner's argument.
        if (control(QStringLiteral("-o \\\"-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=%3 "
                                   "-c fsync=off\\\" start")
                        .arg(m_port)
                        .arg(m_dir)
                        .arg(connections)))
            return true;
        // On failure the script is asked for a free port, starting from the next one up, and the
        // start is tried on that port, ten tries in all.
        const int free = serverScript(QStringLiteral("pg_free_port %1").arg(m_port + 1)).toInt();
        if (free <= 0)
            return false;
        m_port = free;
    }
    return false;
}

namespace {

// Holds `port` on loopback while it lives, so that no other test's server
// takes it while this one is stopped.
struct PortHeld {
    explicit PortHeld(int port) : fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // If binding fails, the socket is closed and fd set to -1, so the destructor leaves it
        // alone and nothing is held.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~PortHeld()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

} // namespace

bool OwnServer::copyFiles()
{
    return whileStopped(QStringLiteral("rm -rf '%1/copy' && cp -a '%1/data' '%1/copy'"));
}

bool OwnServer::putCopyBack()
{
    return whileStopped(QStringLiteral("rm -rf '%1/data' && cp -a '%1/copy' '%1/data'"));
}

bool OwnServer::whileStopped(const QString &commands)
{
    if (!stop())
        return false;
    bool done;
    {
        const PortHeld held(m_port);
        // The port is held only inside this block, so it is free again before startAgain binds it.
        // startAgain runs even when the commands failed, so the server is asked to come back
        // whenever it was stopped.
        done = !serverScript(QStringLiteral("pg_as_owner \"%1\"").arg(commands.arg(m_dir))).isNull();
    }
    return startAgain() && done;
}

OwnServer::~OwnServer()
{
    // Only a server that start() gave a folder is stopped.
    if (!m_dir.isEmpty())
        serverScript(QStringLiteral("TOVAN_PG_DIR='%1' && pg_server_stop").arg(m_dir));
}

bool OwnServer::control(const QString &action)
{
    return !serverScript(QStringLiteral("pg_as_owner \"cd /tmp && '%1/pg_ctl' -D '%2/data' -l '%2/data.log' -w -t 60 "
                                        "%3 >/dev/null\"")
                             .arg(m_bin, m_dir, action))
                .isNull();
}

QString server_tool(const QString &name, const QStringList &arguments)
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorting as numbers puts 16 after 9, so the tool of the highest-numbered installed version
    // runs.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    if (versions.isEmpty())
        return QString();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(versions.last(), name), arguments);
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return out.isNull() ? QStringLiteral("") : out;
}

} // namespace fixtures
