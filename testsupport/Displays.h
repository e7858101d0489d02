#pragma once
// Displays for tests of what a program does when nobody can see it.

#include "platform/DisplayProbe.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

// A DISPLAY value that no X server serves: as a systemd timer inherits it
// after the desktop session that exported it has ended.
inline QString unservedDisplay()
{
    for (int n = 5000; n < 6000; ++n) {
        const QString display = QStringLiteral(":%1").arg(n);
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !platform::xDisplayAnswers(display, 200))
            return display;
    }
    return QString();
}

// An abstract socket where the X server of display Number would listen.
inline int abstractXSocket(int number)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(addr.sun_path + 1, path.data(), path.size());
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A display number nobody uses (no abstract socket, no socket file), far
// above those X servers started with -displayfd take (the lowest free):
// one the test frees is not taken over by a server of a test beside it.
inline int freeDisplayNumber()
{
    for (int n = 4000 + int(::getpid() % 2000); n < 9000; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        const int fd = abstractXSocket(n);
        if (fd >= 0) {
            ::close(fd);
            return n;
        }
    }
    return -1;
}

// An X server as it resets itself: its last client has left, and the
// connection that came in together with that leaving is dropped with its
// setup unanswered. This relay, on the abstract socket of a free display
// number, drops the setup numbered Dropped (from 1) and carries every other
// connection to the real server's socket, each in a thread of its own.
class ResettingXRelay
{
public:
    ResettingXRelay(const QString &RealDisplay, int Dropped)
        : m_real("/tmp/.X11-unix/X" + RealDisplay.mid(1).toStdString()), m_dropped(Dropped)
    {
        for (int n = 6000 + int(::getpid() % 2000); n < 9000 && m_fd < 0; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            const int fd = abstractXSocket(n);
            if (fd >= 0 && ::listen(fd, 8) == 0) {
                m_fd = fd;
                m_display = QStringLiteral(":%1").arg(n);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        if (m_fd >= 0)
            m_accepting = std::thread([this] { accept(); });
    }
    ~ResettingXRelay()
    {
        m_stop = true;
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_accepting.joinable())
            m_accepting.join();
        for (std::thread &t : m_carrying)
            t.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ResettingXRelay(const ResettingXRelay &) = delete;
    ResettingXRelay &operator=(const ResettingXRelay &) = delete;

    // ":<n>", empty when no socket could be had.
    QString display() const { return m_display; }
    // The setups that came in so far (a look at the socket sends none).
    int setups() const { return m_setups.load(); }

private:
    void accept()
    {
        for (;;) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0 || m_stop) {
                if (client >= 0)
                    ::close(client);
                return;
            }
            m_carrying.emplace_back([this, client] {
                carry(client);
                ::close(client);
            });
        }
    }
    void carry(int client)
    {
        char buf[4096];
        const ssize_t first = ::recv(client, buf, sizeof(buf), 0);
        if (first <= 0 || ++m_setups == m_dropped)
            return;
        const int x = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_real.data(), m_real.size());
        if (::connect(x, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0
            && ::send(x, buf, size_t(first), MSG_NOSIGNAL) == first) {
            pollfd fds[2] = {{client, POLLIN, 0}, {x, POLLIN, 0}};
            bool open = true;
            while (open && !m_stop) {
                if (::poll(fds, 2, 100) <= 0)
                    continue;
                for (int i = 0; i < 2 && open; ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t got = ::recv(fds[i].fd, buf, sizeof(buf), 0);
                    open = got > 0 && ::send(fds[1 - i].fd, buf, size_t(got), MSG_NOSIGNAL) == got;
                }
            }
        }
        ::close(x);
    }

    std::string m_real;
    int m_dropped;
    int m_fd = -1;
    QString m_display;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_setups{0};
    std::thread m_accepting;
    std::vector<std::thread> m_carrying;
};

} // namespace testsupport
