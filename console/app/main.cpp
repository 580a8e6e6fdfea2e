// The monitor program: one main window that lives in the notification area. Closing
// the window (menu, close box, end of the desktop session) takes one path, the window's
// shutdown, and then the event loop ends.
#include "admin/edit/AppFont.h"
#include "alarms/AlsaMixer.h"
#include "console/EndSignals.h"
#include "console/FrmPing.h"
#include "console/QtTranslation.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>

#include <cstdlib>
#include <utility>

namespace {

// The window whose shutdown is owed should the process end under it: the running window,
// or the window of a start-up waiting on a box past the messenger port.
FrmPing* gRunningWindow = nullptr;

// Qt's X11 platform ends the process with exit(1) the moment its connection to the display
// breaks (the X server ended: a logout without a session manager), from inside the event
// loop (the window's, or a box's), with no event or signal first. The process's exit
// handlers still run: the shutdown's writes are made from here. Only on the window's
// thread: called from another, the window's thread would go on working under it.
void OnProcessExit() {
    FrmPing* window = std::exchange(gRunningWindow, nullptr);
    if (window && QThread::currentThread() == window->thread()) window->ShutdownWithoutDisplay();
}

// Has the process's exit do the window's shutdown writes. Registered anew each time it is
// owed again: exit handlers and the destructors of statics made before a registration run
// after the handler it registered, so what was set up until then (the database connection,
// its driver) is still there when it runs. The handler acts once; the ones registered
// earlier find nothing left to do.
void ShutdownAtExit(FrmPing& window) {
    gRunningWindow = &window;
    std::atexit(OnProcessExit);
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, so that a signal at any moment, a start-up box included, ends the
    // program the usual way rather than not at all or abruptly.
    CatchEndSignals();
    QApplication app(argc, argv);
    InstallQtTranslation();
    UseJapaneseFace();
    // No application display name: the platform would append it to every window title,
    // and each window shows exactly its own caption.
    // The window hides in the tray and dialogs come and go: only the shutdown ends the
    // program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallAlsaMixer();

    FrmPing window;
    // A return from here destroys the window before the exit handlers run.
    const auto windowGone = qScopeGuard([] { gRunningWindow = nullptr; });
    // Every window of the program, dialogs and message boxes included, shows its icon.
    QApplication::setWindowIcon(window.windowIcon());

    // Watched before the start-up, whose boxes and dialogs wait for the user.
    const std::unique_ptr<QSocketNotifier> endSignal = WatchEndSignals(window);
    // A start-up past the messenger port ends with the exit work, on a signal as on the
    // display going away while one of its boxes waits.
    QObject::connect(&window, &FrmPing::startUpWaitsPastPort, [&window] { ShutdownAtExit(window); });

    switch (window.Load()) {
        case FrmPing::StartResult::Running:
            break;
        case FrmPing::StartResult::Ended:
            return 0;
        case FrmPing::StartResult::SecondInstance:
        case FrmPing::StartResult::DatabaseMissing:
            return 1;
        case FrmPing::StartResult::PortFailed:
            return 2;
    }

    // Once more now, after everything the start-up set up.
    ShutdownAtExit(window);

    window.show();
    const int code = app.exec();
    // The loop can also end from outside: the shutdown work still runs, once.
    window.Shutdown();
    gRunningWindow = nullptr;
    return code;
}
