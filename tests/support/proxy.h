#pragma once
// A network between the program and the test server that fails on demand: a
// TCP proxy on loopback, passing bytes both ways until told to lose the
// answer to a commit, lose the commit itself, or take no new connection.
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace fixtures {

class Proxy {
public:
    // Listens on a free loopback port and passes each connection on to `host`:`port`.
    Proxy(const QString &host, int port);
    ~Proxy();
    Proxy(const Proxy &) = delete;
    Proxy &operator=(const Proxy &) = delete;

    bool ok() const { return m_listen >= 0; }
    int port() const { return m_port; }

    // A connection that sends "commit" from now on: the server gets it, but
    // its answer and everything after are lost (the network dropped them).
    std::atomic<bool> loseCommitAnswers{false};
    // A connection that sends "commit" from now on: the commit itself is
    // lost on its way, and nothing passes on that connection any more.
    std::atomic<bool> loseCommits{false};
    // New connections are closed at once: the server cannot be reached.
    std::atomic<bool> refuseNew{false};
    // Connections on which something was lost so far.
    std::atomic<int> lost{0};

private:
    void run();
    int m_listen = -1;
    int m_port = 0;
    QString m_host;
    int m_serverPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace fixtures
