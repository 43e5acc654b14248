#pragma once
// SIGTERM (a logout, a service manager, kill) and SIGINT, turned into a call on the GUI thread.

#include <QObject>
#include <functional>

// From now on each SIGTERM or SIGINT calls onSignal on the thread of owner's event loop, at the
// next event processing. Installed once per process; does nothing where there are no signals.
void HandleTerminateSignal(QObject* owner, std::function<void()> onSignal);
// Whether a signal has arrived, also while no event has been processed since (start-up busy in
// the driver, say).
bool TerminateRequested();
