#pragma once
// The program as it really runs: the executable started as a process of its
// own (under a shell, as a terminal server starts it), its windows on a
// screen of their own that a test sees and types into as a clerk would.
// The screen is Qt's VNC platform; this is its other end (the remote frame
// buffer protocol, version 3.3, no password, raw pixels).
#include <QByteArray>
#include <QString>

class QProcess;

namespace fixtures {

// The path of the program's executable as the build made it.
QString program_path();

class RemoteScreen {
public:
    RemoteScreen() = default;
    ~RemoteScreen();
    RemoteScreen(const RemoteScreen &) = delete;
    RemoteScreen &operator=(const RemoteScreen &) = delete;

    // The platform a program started with QT_QPA_PLATFORM set to it shows
    // its windows on: a screen that this class reaches on `port`.
    static QString platform(quint16 port);
    // A port nothing listens on now.
    static quint16 free_port();

    // Reaches the screen of the program `program` (started with platform()),
    // waiting for it to listen; false when it does not within `ms`, or ends.
    bool reach(quint16 port, QProcess *program, int ms);
    // Waits until a window shows (the screen is no longer empty): false
    // when none does within `ms`.
    bool wait_for_window(int ms);
    // Key strokes: the characters of `text` (Latin-1), a key by its code.
    void type(const QString &text);
    void press(quint32 key);
    static constexpr quint32 kReturn = 0xff0d;

private:
    // The whole screen as it is now; empty when it cannot be read.
    QByteArray grab();
    bool read(char *to, qint64 n);
    void write(const char *from, qint64 n);

    int m_socket = -1;
    int m_width = 0;
    int m_height = 0;
};

} // namespace fixtures
