#include "main/TerminateSignal.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {
int g_signalFd[2] = {-1, -1};
volatile std::sig_atomic_t g_terminateRequested = 0;
void onTerminate(int) {
    g_terminateRequested = 1;
    const char c = 1;
    if (g_signalFd[0] >= 0) {
        [[maybe_unused]] auto n = ::write(g_signalFd[0], &c, 1);
    }
}
}  // namespace

void InstallTerminateSignal() {
    if (g_signalFd[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0) g_signalFd[0] = g_signalFd[1] = -1;
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A signal the caller had ignored stays ignored: nohup ignores SIGHUP, a shell SIGINT and
    // SIGQUIT for a job in the background, and the run is meant to outlive them.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void HandleTerminateSignal(QObject* owner, std::function<void()> onSignal) {
    InstallTerminateSignal();
    if (g_signalFd[1] < 0) return;
    auto* notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner,
                     [onSignal = std::move(onSignal)] {
                         char c;
                         [[maybe_unused]] auto n = ::read(g_signalFd[1], &c, 1);
                         onSignal();
                     });
}

bool TerminateRequested() {
    return g_terminateRequested != 0;
}
#else
void InstallTerminateSignal() {}
void HandleTerminateSignal(QObject*, std::function<void()>) {}
bool TerminateRequested() {
    return false;
}
#endif
