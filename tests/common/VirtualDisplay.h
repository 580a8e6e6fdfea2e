#pragma once
// A virtual X server of the test's own (Debian package xvfb), on a display number it picks
// itself among the free ones. Started with plain system calls, so a test program can start
// one before its application exists and run on it (RunOnVirtualDisplay), as well as start
// one for a program it runs. The server ends with the object or at End(), as a logout ends
// it, and by itself once its last client has gone (so never outlives a test that died).

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace vtest {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* screen = "1024x768x24") {
        const QByteArray xvfb = Find("Xvfb");
        int out[2];
        if (xvfb.isEmpty() || ::pipe2(out, O_CLOEXEC) != 0) return;
        // Everything the child needs is made before the fork: it only execs.
        const char* argv[] = {xvfb.constData(), "-displayfd", "1",   "-screen",    "0",
                              screen,           "-nolisten",  "tcp", "-terminate", nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);  // dup2 clears close-on-exec on the copy
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(out[0]);
            return;
        }
        // The server writes the number it took, then a line break.
        QByteArray number;
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        while (!number.contains('\n')) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const long left = 10000 - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
            pollfd p{out[0], POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            char buf[32];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            number.append(buf, n);
        }
        ::close(out[0]);
        if (number.contains('\n'))
            name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        else
            End();
    }
    ~VirtualDisplay() { End(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":<n>"; empty when there is no server.
    QString Name() const { return name_; }

    // Ends the server as a logout does, and waits (at most 5 s, then kills it) until it is gone.
    void End() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
                pid_ = -1;
                return;
            }
            const timespec pause{0, 10000000};
            ::nanosleep(&pause, nullptr);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // The program's path on PATH; empty when there is none.
    static QByteArray Find(const char* program) {
        const QByteArray path = qgetenv("PATH");
        for (const QByteArray& dir : path.split(':')) {
            const QByteArray candidate = (dir.isEmpty() ? QByteArray(".") : dir) + '/' + program;
            if (::access(candidate.constData(), X_OK) == 0) return candidate;
        }
        return {};
    }

    pid_t pid_ = -1;
    QString name_;
};

// For a test program that runs on a virtual X server of its own: call first in main
// (VANTORO_TEST_MAIN_AFTER), before the application exists. The server lives until the
// program ends; where none can be started the platform stays as it was (the test then
// finds itself on another platform than "xcb" and says so).
inline void RunOnVirtualDisplay(const char* screen) {
    static VirtualDisplay display(screen);
    if (display.Name().isEmpty()) return;
    qputenv("DISPLAY", display.Name().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace vtest
