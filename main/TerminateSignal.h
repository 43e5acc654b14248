#pragma once
// Every signal that would end the program by default (SIGTERM from a logout or a service manager,
// SIGINT, SIGHUP from a dropped session or closed terminal, SIGQUIT) turned into a stop request:
// a call on the GUI thread, so the bus goes off and the driver is released before the program
// ends. SIGPIPE is ignored: a write to a closed pipe fails and is handled where it is made.
// On Windows the same requests come from the console (Ctrl+C, Ctrl+Break, its window closed) and
// from the session's end (logging off, shutting down: WM_QUERYENDSESSION, WM_ENDSESSION).

#include <QObject>
#include <functional>

// Catches the signals from now on; a signal that comes before HandleTerminateSignal is kept for
// it. Called first thing in main(). Does nothing where there are no signals.
void InstallTerminateSignal();
// From now on each stop request calls onSignal on the thread of owner's event loop, at the next
// event processing; one that came earlier is delivered then too. Once per process. stopped tells
// whether the program has done what the stop asked for (the bus off, the driver released): on
// Windows the end of the session waits for it, for a few seconds at most.
void HandleTerminateSignal(QObject* owner, std::function<void()> onSignal,
                           std::function<bool()> stopped = {});
// Whether a signal has arrived, also while no event has been processed since (start-up busy in
// the driver, say).
bool TerminateRequested();
