#include "console/EndSignals.h"

#include "console/FrmPing.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

// Never blocks: the one thread that drains the pair is the one this handler interrupts,
// and a stop script that repeats kill fills the pair while the exit work runs (or after
// the event loop has ended). A byte that finds the pair full is not needed: one pending
// byte already ends the program.
void OnSignal(int) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[0], &b, 1);
    errno = saved;
}

void OnBrokenPipe(int) {}

bool NonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

void CatchEndSignals() {
    if (gSignalPipe[0] < 0) {
        // Programs started from here (the help viewer, the system information tool) get
        // neither end.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        if (!NonBlocking(pair[0]) || !NonBlocking(pair[1])) {
            ::close(pair[0]);
            ::close(pair[1]);
            return;
        }
        gSignalPipe[0] = pair[0];
        gSignalPipe[1] = pair[1];
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
    // A write to a connection whose other end is gone fails with EPIPE instead of killing
    // the program: the X server's ending in the middle of a write to it is then noticed by
    // the platform, which ends the program through the exit work. Caught rather than
    // ignored, so programs started from here get the default back at their exec.
    struct sigaction pipe = {};
    pipe.sa_handler = OnBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipe, nullptr);
}

std::unique_ptr<QSocketNotifier> WatchEndSignals(FrmPing& window) {
    if (gSignalPipe[1] < 0) return nullptr;
    auto watcher = std::make_unique<QSocketNotifier>(gSignalPipe[1], QSocketNotifier::Read);
    QObject::connect(watcher.get(), &QSocketNotifier::activated, &window, [&window] {
        // However many signals came since the last look, they ask for one end.
        char drained[256];
        while (::read(gSignalPipe[1], drained, sizeof drained) > 0) {
        }
        window.EndBySignal();
    });
    return watcher;
}
