/*
 * Speaks the client side of the remote frame buffer protocol to the program's VNC screen over
 * loopback. reach() connects, retrying until the process listens, then does the handshake and sets
 * the pixel format and encoding. grab() asks for the whole screen and collects raw 4-byte pixels,
 * which wait_for_window() polls for non-zero content, and press() and type() send key events.
 * Every exchange goes through read(), which gives up after 10 s of silence, and write(), which
 * ignores failures. grab() needs the socket, width and height that reach() sets, so reach() must
 * succeed first.
 */
#include "remote_screen.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fixtures {

QString program_path()
{
    return QStringLiteral(TOVAN_PROGRAM);
}

QString RemoteScreen::platform(quint16 port)
{
    // Port 5901 gives "vnc:size=1024x768:port=5901", so the screen has a fixed size for every
    // test.
    return QStringLiteral("vnc:size=1024x768:port=%1").arg(port);
}

namespace {

// Fields are in network byte order; port 0 lets the kernel pick a port in free_port().
sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

RemoteScreen::~RemoteScreen()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname() reads back before
// the probe socket is closed.
quint16 RemoteScreen::free_port()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    ::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(probe);
    return ntohs(a.sin_port);
}

// Loops until exactly n bytes have arrived, since recv() may return fewer. It gives false when 10
// s pass without data, on an error, or when the peer closes (recv() returns 0). n of 0 gives true
// at once.
bool RemoteScreen::read(char *to, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        pollfd p{m_socket, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        const ssize_t r = ::recv(m_socket, to + got, size_t(n - got), 0);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

// MSG_NOSIGNAL makes a closed peer an error result instead of a SIGPIPE that would end the test
// program.
void RemoteScreen::write(const char *from, qint64 n)
{
    ::send(m_socket, from, size_t(n), MSG_NOSIGNAL);
}

// Each failed connect closes its socket before the retry, so at most one descriptor is open. A
// program that exited ends the wait at once instead of after `ms`.
bool RemoteScreen::reach(quint16 port, QProcess *program, int ms)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(port);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0)
            break;
        ::close(m_socket);
        m_socket = -1;
        if (program->state() == QProcess::NotRunning || waited.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    // The server's version string is read and not checked. Answering 3.3 makes the server pick the
    // security type itself as one big-endian word, and only 1, the no-password case, is accepted.
    char version[12];
    if (!read(version, 12))
        return false;
    write("RFB 003.003\n", 12);
    char security[4];
    if (!read(security, 4) || qFromBigEndian<quint32>(security) != 1)
        return false;
    write("\x01", 1);  // shared
    // The init message holds the width at offset 0, the height at 2 and the name length at 20. The
    // name follows and must be drained before the next reply can be read.
    char init[24];
    if (!read(init, 24))
        return false;
    m_width = qFromBigEndian<quint16>(init);
    m_height = qFromBigEndian<quint16>(init + 2);
    QByteArray name(int(qFromBigEndian<quint32>(init + 20)), '\0');
    if (!read(name.data(), name.size()))
        return false;
    // Pixels of 32 bits, then raw pixels only (the screen sends nothing
    // before it is told both).
    const char format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, char(255), 0, char(255), 0, char(255), 16, 8, 0, 0, 0, 0};
    const char encodings[8] = {2, 0, 0, 1, 0, 0, 0, 0};
    write(format, sizeof format);
    write(encodings, sizeof encodings);
    return true;
}

// The request leaves x and y at zero and sets width and height big-endian at bytes 6 to 9. Each
// rectangle's header gives its width and height at offsets 4 and 6, with w*h*4 bytes following:
// one 1024x768 rectangle is 3,145,728 bytes. Rectangles are joined in arrival order, and any
// failure or other reply type gives an empty array.
QByteArray RemoteScreen::grab()
{
    char request[10] = {3, 0};  // the whole screen, not only what changed
    qToBigEndian<quint16>(quint16(m_width), request + 6);
    qToBigEndian<quint16>(quint16(m_height), request + 8);
    write(request, sizeof request);
    char head[4];
    if (!read(head, 4) || head[0] != 0)
        return QByteArray();
    QByteArray pixels;
    for (int n = qFromBigEndian<quint16>(head + 2); n > 0; --n) {
        char rect[12];
        if (!read(rect, 12))
            return QByteArray();
        QByteArray part(qFromBigEndian<quint16>(rect + 4) * qFromBigEndian<quint16>(rect + 6) * 4, '\0');
        if (!read(part.data(), part.size()))
            return QByteArray();
        pixels += part;
    }
    return pixels;
}

// A window counts as shown when fewer than 99% of the bytes are zero. For 3,145,728 bytes that
// means fewer than 3,114,270 zero bytes. At least one grab runs even when ms is 0, and a failed
// grab ends the wait with false.
bool RemoteScreen::wait_for_window(int ms)
{
    QElapsedTimer waited;
    waited.start();
    do {
        const QByteArray screen = grab();
        if (screen.isEmpty())
            return false;
        if (screen.count(QLatin1Char(0).toLatin1()) < screen.size() * 99 / 100)
            return true;
        QThread::msleep(50);
    } while (waited.elapsed() < ms);
    return false;
}

// The same 8-byte event goes out twice, first with byte 1 set to 1 and then 0, with the key code
// big-endian in bytes 4 to 7.
void RemoteScreen::press(quint32 key)
{
    char event[8] = {4, 1, 0, 0};
    qToBigEndian<quint32>(key, event + 4);
    write(event, sizeof event);
    event[1] = 0;
    write(event, sizeof event);
}

// Each UTF-16 code unit is sent unchanged as a key code.
void RemoteScreen::type(const QString &text)
{
    for (const QChar c : text)
        press(c.unicode());
}

} // namespace fixtures
