#pragma once
// A throwaway PostgreSQL server of a test program's own (started with
// scripts/pg-server.sh), stopped and removed when it goes: a server to
// restart, stop or start again without other tests losing their sessions,
// or another cluster (its own identity, its own transaction counter) to
// restore a database into. And the server's own tools (pg_dump, …).
#include <QString>
#include <QStringList>
#include <QVector>

namespace fixtures {

class OwnServer {
public:
    OwnServer() = default;
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    bool start();
    int port() const { return m_port; }
    // The server's processes: the postmaster and every process it started.
    QVector<int> processes() const;
    bool restart() { return control(QStringLiteral("-m fast restart")); }
    bool stop() { return control(QStringLiteral("-m fast stop")); }
    // Started again after stop(), taking at most `connections` connections.
    bool startAgain(int connections = 300);
    // A copy of the server's files taken while it is stopped (a cold copy,
    // a virtual machine's snapshot), and those files put back in place of
    // its own later, as an office restores them: the server is running
    // again after each.
    bool copyFiles();
    bool putCopyBack();

private:
    // Runs `commands` (%1: the server's folder) as the server's owner while
    // it is stopped, its port held meanwhile; then starts it again.
    bool whileStopped(const QString &commands);
    // pg_ctl on the server's data folder, as its owner.
    bool control(const QString &action);
    int m_port = 0;
    QString m_dir, m_bin;
};

// Runs the server's program `name` (pg_dump, pg_restore, psql, …) with
// `arguments`; its standard output, or a null string when it failed (its
// errors go to the test's).
QString server_tool(const QString &name, const QStringList &arguments);

} // namespace fixtures
