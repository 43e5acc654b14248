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

void HandleTerminateSignal(QObject* owner, std::function<void()> onSignal, std::function<bool()>) {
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
#elif defined(Q_OS_WIN)
#include <windows.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <mutex>

namespace {
std::atomic<bool> g_terminateRequested{false};
std::function<bool()> g_stopped;

// Receives the stop requests on the GUI thread. The console's handler runs on a thread the
// system makes for it, so it only posts to this object.
class StopReceiver final : public QObject {
  public:
    StopReceiver(QObject* owner, std::function<void()> onSignal)
        : QObject(owner), onSignal_(std::move(onSignal)) {
        const std::lock_guard lock(mutex());
        current() = this;
    }
    ~StopReceiver() override {
        const std::lock_guard lock(mutex());
        current() = nullptr;
    }
    void deliver() { onSignal_(); }

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static StopReceiver*& current() {
        static StopReceiver* receiver = nullptr;
        return receiver;
    }
    // From any thread.
    static void post() {
        const std::lock_guard lock(mutex());
        if (StopReceiver* receiver = current())
            QMetaObject::invokeMethod(
                receiver, [receiver] { receiver->deliver(); }, Qt::QueuedConnection);
    }

  private:
    std::function<void()> onSignal_;
};

void requestStop() {
    g_terminateRequested = true;
    StopReceiver::post();
}

bool stopped() {
    return g_stopped && g_stopped();
}

// Ctrl+C and Ctrl+Break are stop requests like SIGINT. Closing the console window, logging off
// and shutting down end the process once this returns: it waits (the system allows about 5 s)
// so that the program can switch the bus off and release the driver before it goes.
BOOL WINAPI onConsoleEvent(DWORD event) {
    requestStop();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    for (int waited = 0; waited < 4500 && !stopped(); waited += 50) ::Sleep(50);
    return TRUE;
}

// Logging off or shutting down asks every window first (WM_QUERYENDSESSION) and ends the
// process soon after the answer to WM_ENDSESSION. The stop is asked for at the question; while
// an operation is still ending, the shutdown is held up with a reason the system shows, and goes
// on once the program has gone.
class SessionEndFilter final : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            if (!stopped()) deliverNow();
            if (stopped()) {
                *result = TRUE;
            } else {
                ::ShutdownBlockReasonCreate(msg->hwnd,
                                            L"Kravix Tool is switching the service "
                                            L"box's bus off");
                *result = FALSE;
            }
            return true;
        }
        if (msg->message == WM_ENDSESSION && msg->wParam) {
            // The session ends whatever is answered: give a stop under way its last chance.
            if (!stopped()) deliverNow();
            QElapsedTimer waited;
            waited.start();
            while (!stopped() && waited.elapsed() < 4000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            *result = 0;
            return true;
        }
        return false;
    }

  private:
    // On the GUI thread already: the stop runs at once, not at the next event processing.
    static void deliverNow() {
        g_terminateRequested = true;
        StopReceiver* receiver = nullptr;
        {
            const std::lock_guard lock(StopReceiver::mutex());
            receiver = StopReceiver::current();
        }
        if (receiver) receiver->deliver();
    }
};
}  // namespace

void InstallTerminateSignal() {
    static const bool installed = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
    (void)installed;
}

void HandleTerminateSignal(QObject* owner, std::function<void()> onSignal,
                           std::function<bool()> stoppedCheck) {
    InstallTerminateSignal();
    g_stopped = std::move(stoppedCheck);
    new StopReceiver(owner, std::move(onSignal));
    if (g_terminateRequested) StopReceiver::post();
    static SessionEndFilter filter;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(&filter);
}

bool TerminateRequested() {
    return g_terminateRequested;
}
#else
void InstallTerminateSignal() {}
void HandleTerminateSignal(QObject*, std::function<void()>, std::function<bool()>) {}
bool TerminateRequested() {
    return false;
}
#endif
