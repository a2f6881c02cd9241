/*
 * Runs a loopback TCP proxy on its own thread that forwards each connection to the database server
 * and injects failures when the public atomic flags ask for them. The test thread sets those flags
 * and reads the counters while run polls every socket in 50 ms rounds, so a change takes effect on
 * the next round. The chosen-message counter is the one state shared under a mutex. ViaProxy moves
 * the default connection onto a proxy while it lives, and DroppingAddress makes an address where
 * connections hang unanswered.
 */
#include "proxy.h"

#include "sql/connection.h"
#include "sql/dbconfig.h"
#include "sql/session.h"

#include <QByteArray>
#include <QSqlDatabase>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace fixtures {

namespace {

// A simple-protocol query message holding exactly "commit" (as the program sends it).
const QByteArray kCommit = QByteArray("Q\0\0\0\x0b" "commit\0", 12);

// One proxied connection: its two sockets and the faults already applied to it. run works on a
// copy each round and keeps the changes only by pushing that copy into the next list.
struct Pair {
    int client = -1;
    int server = -1;
    bool answersLost = false;  // the server's bytes go nowhere
    bool dead = false;         // nothing passes either way
    bool committed = false;    // its last statement was a commit
};

void closeBoth(Pair &p)
{
    ::close(p.client);
    ::close(p.server);
}

int connectTo(const QString &host, int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, host == QLatin1String("localhost") ? "127.0.0.1" : host.toLatin1().constData(), &a.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

} // namespace

Proxy::Proxy(const QString &host, int port) : m_host(host), m_serverPort(port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    // Binding to port 0 lets the system pick a free port, which getsockname reads back. The thread
    // starts only after that; on any failure, ok() is false and no thread runs.
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

DroppingAddress::DroppingAddress(const char *address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    // (A queue of none holds one connection: the filler's.)
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 0) != 0)
        return;
    // The filler's connection is never accepted, so it fills the queue and later connection
    // attempts go unanswered.
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(filler, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(filler);
        return;
    }
    m_filler = filler;
}

DroppingAddress::~DroppingAddress()
{
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_listen >= 0)
        ::close(m_listen);
}

void Proxy::loseAnswerTo(const QByteArray &text, int nth)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loseText = text;
    m_loseLeft = nth;
}

bool Proxy::answerToLose(const QByteArray &sent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loseLeft <= 0 || !sent.contains(m_loseText))
        return false;
    // With nth 2, the first matching message takes the count to 1 and passes normally; the second
    // takes it to 0 and is the chosen one. After that, nothing matches.
    return --m_loseLeft == 0;
}

Proxy::~Proxy()
{
    m_stop = true;
    // The thread sees m_stop within one 50 ms poll. It is joined before the listening socket is
    // closed, since run still polls that socket.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

namespace {

// The default connection opened anew on `port`.
void reopenOn(int port)
{
    QSqlDatabase db = sql::connection();
    sql::forget_statements(db.connectionName());
    db.close();
    db.setPort(port);
    db.open();
}

} // namespace

// proxy is declared before m_port, so it is built first. Both read the configured port before it
// is pointed at the proxy.
ViaProxy::ViaProxy() : proxy(db_config().host, db_config().port), m_port(db_config().port)
{
    db_config().port = proxy.port();
    reopenOn(proxy.port());
}

ViaProxy::~ViaProxy()
{
    // The faults are cleared before the connection is reopened directly. The proxy's thread is
    // joined only after this body, when the member is destroyed.
    proxy.loseCommitAnswers = proxy.loseCommits = proxy.refuseNew = proxy.answerNothing = false;
    proxy.silent = proxy.holdNew = proxy.silentAfterCommit = proxy.silentAfterStored = false;
    db_config().port = m_port;
    reopenOn(m_port);
}

bool Proxy::newWaiting() const
{
    pollfd p{m_listen, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void Proxy::run()
{
    std::vector<Pair> pairs;
    std::vector<int> unanswered;  // connections taken and never answered
    std::vector<int> orphaned;    // server sides whose client's close was not handed on
    char buffer[65536];
    while (!m_stop) {
        // (Silent: nothing is read, so nothing passes and nothing is seen
        // closed; held: nothing is taken.)
        const bool taking = !holdNew;
        const bool passing = !silent;
        // poll ignores a descriptor of -1, so those sockets are not watched while held or silent.
        std::vector<pollfd> fds{{taking ? m_listen : -1, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({passing ? p.client : -1, POLLIN, 0});
            fds.push_back({passing ? p.server : -1, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        // (A fault that began while it polled holds what it found.)
        if ((fds[0].revents & POLLIN) && !holdNew) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0)
                ++taken;
            if (client >= 0 && answerNothing) {
                unanswered.push_back(client);
            } else {
                const int server = client >= 0 && !refuseNew ? connectTo(m_host, m_serverPort) : -1;
                if (server < 0)
                    ::close(client);
                else
                    pairs.push_back({client, server});
            }
        }
        std::vector<Pair> kept;
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair p = pairs[i];
            bool closed = false;
            // Pairs accepted in this round have no descriptors yet. With one older pair, fds has 3
            // entries, so pair 0 passes (2 < 4) while the new pair 1 does not (4 < 4) and is kept
            // as it is.
            if (i * 2 + 2 < fds.size() + 1 && !silent) {
                const pollfd &fromClient = fds[1 + i * 2];
                const pollfd &fromServer = fds[2 + i * 2];
                if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                    // With keepServerSide, only the client side is closed. The server socket waits
                    // in orphaned until run ends, and the pair is dropped.
                    if (n <= 0 && keepServerSide) {
                        ::close(p.client);
                        orphaned.push_back(p.server);
                        ++ended;
                        continue;
                    }
                    if (n <= 0) {
                        closed = true;
                    } else if (!p.dead) {
                        const QByteArray sent = QByteArray::fromRawData(buffer, int(n));
                        const bool commit = sent.contains(kCommit);
                        if (commit && loseCommits) {
                            p.dead = true;
                            ++lost;
                        } else {
                            ::send(p.server, buffer, size_t(n), MSG_NOSIGNAL);
                            const bool chosen = answerToLose(sent);
                            if ((commit && loseCommitAnswers) || chosen) {
                                p.answersLost = true;
                                ++lost;
                            }
                            // p.committed still holds the previous message's flag here, so
                            // silentAfterStored goes off on the message after a commit, once that
                            // message has reached the server.
                            if ((commit && silentAfterCommit) || (p.committed && silentAfterStored)) {
                                // The network goes silent from here on (the
                                // connection's other bytes stay held).
                                silent = holdNew = true;
                                // lost is raised once per fault, so a single message that is both
                                // the chosen one and a trigger for silence adds two.
                                ++lost;
                            }
                            p.committed = commit;
                        }
                    }
                }
                if (!closed && !silent && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        closed = true;
                    else if (!p.dead && !p.answersLost)
                        ::send(p.client, buffer, size_t(n), MSG_NOSIGNAL);
                }
            }
            if (closed) {
                closeBoth(p);
                ++ended;
            }
            else
                kept.push_back(p);
        }
        pairs.swap(kept);
    }
    for (Pair &p : pairs)
        closeBoth(p);
    for (int client : unanswered)
        ::close(client);
    for (int server : orphaned)
        ::close(server);
}

} // namespace fixtures
