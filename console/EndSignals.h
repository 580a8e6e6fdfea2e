#pragma once
// The signals that end the program: a session that ends (SIGTERM), a terminal closed
// (SIGHUP), Ctrl-C (SIGINT). The handler only writes a byte, and never waits to: the event
// loop reads what came and ends the window the usual way (FrmPing::EndBySignal), however
// many signals there were.

#include <memory>

class FrmPing;
class QSocketNotifier;

// Catches the three signals from now on. Call it first of all, so that a signal at any
// moment, a start-up box included, ends the program the usual way rather than not at all
// or abruptly. Calling it again only puts the handler back. SIGPIPE is caught too and does
// nothing: a connection broken under a write (the display's) is left to its owner.
void CatchEndSignals();

// Hands every signal caught to window.EndBySignal() from the event loop, while the
// returned watcher lives; null when the signals could not be caught.
std::unique_ptr<QSocketNotifier> WatchEndSignals(FrmPing& window);
