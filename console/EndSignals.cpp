#include "console/EndSignals.h"

#include "console/FrmPing.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[0], &b, 1);
}

void OnBrokenPipe(int) {}

}  // namespace

void CatchEndSignals() {
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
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
        char b = 0;
        [[maybe_unused]] const auto n = ::read(gSignalPipe[1], &b, 1);
        window.EndBySignal();
    });
    return watcher;
}
