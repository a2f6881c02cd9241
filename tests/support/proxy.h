#pragma once
// A network between the program and the test server that fails on demand: a
// TCP proxy on loopback, passing bytes both ways until told to lose the
// answer to a commit or to another statement, lose the commit itself, take
// no new connection, take new ones and answer nothing, or go silent for a
// while (nothing passes, nothing is closed) as a link that drops and comes
// back.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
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
    // New connections are taken but get no answer, ever: a server that
    // accepts and never answers.
    std::atomic<bool> answerNothing{false};
    // Nothing passes on the connections it has, either way, and nothing is
    // closed: a link that went dead. Once it is false again, what was held
    // passes on (TCP sends it again), late.
    std::atomic<bool> silent{false};
    // New connections wait untaken (the system accepts them, nothing
    // answers): a server whose postmaster is stopped, or a dead link. Once it
    // is false again they go on to the server, late, with what they sent.
    std::atomic<bool> holdNew{false};
    // A connection that sends "commit" from now on: the server gets it, then
    // the network goes silent (silent and holdNew are set).
    std::atomic<bool> silentAfterCommit{false};
    // A connection whose commit went through, its answer too: the next
    // statement it sends reaches the server, then the network goes silent
    // (silent and holdNew are set). What follows a save waits.
    std::atomic<bool> silentAfterStored{false};
    // A client's close is not handed on: its connection to the server stays
    // open (until the proxy goes), as on a link that lost the client's last
    // packets: the server never hears that the session was given up.
    std::atomic<bool> keepServerSide{false};
    // Connections taken so far.
    std::atomic<int> taken{0};
    // Connections on which something was lost so far.
    std::atomic<int> lost{0};
    // Connections ended so far (closed by either side).
    std::atomic<int> ended{0};

    // The `nth` message from now on (of any connection) that holds `text` (a
    // statement as it goes to the server): the server gets it, but its
    // answer and everything after on that connection are lost.
    void loseAnswerTo(const QByteArray &text, int nth = 1);

    // Whether a new connection waits to be taken (while holdNew).
    bool newWaiting() const;

private:
    void run();
    // Whether the client's bytes `sent` are the message whose answer is to be lost.
    bool answerToLose(const QByteArray &sent);
    std::mutex m_mutex;
    QByteArray m_loseText;
    int m_loseLeft = 0;
    int m_listen = -1;
    int m_port = 0;
    QString m_host;
    int m_serverPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A loopback address of its own (`address`, not the server's) where a
// connection to `port` is neither taken nor refused while it lives, as
// behind a firewall that drops it: something listens there whose queue of
// connections is full, so the system drops what comes next unanswered.
class DroppingAddress {
public:
    DroppingAddress(const char *address, int port);
    ~DroppingAddress();
    DroppingAddress(const DroppingAddress &) = delete;
    DroppingAddress &operator=(const DroppingAddress &) = delete;
    bool ok() const { return m_filler >= 0; }

private:
    int m_listen = -1;
    int m_filler = -1;
};

// The program's connections go through a proxy while it lives (the default
// connection is opened anew through it, and again directly at the end).
class ViaProxy {
public:
    ViaProxy();
    ~ViaProxy();
    ViaProxy(const ViaProxy &) = delete;
    ViaProxy &operator=(const ViaProxy &) = delete;
    Proxy proxy;

private:
    int m_port;
};

} // namespace fixtures
