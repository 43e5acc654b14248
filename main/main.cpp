// Kravix Tool: sets the night-setback profile of DALI ECGs through the Kravix service box.

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QScreen>

#include "driver/KravixDll.h"
#include "main/CommandLine.h"
#include "main/KravixTool_Main.h"
#include "windows/SignalSound.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {
int g_signalFd[2] = {-1, -1};
// Set at once, also while start-up is busy in the driver and no event is being processed.
volatile std::sig_atomic_t g_terminateRequested = 0;
void onTerminate(int) {
    g_terminateRequested = 1;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[0], &c, 1);
}

// A terminate request (logout, service manager, kill) closes the window the normal way, so the
// language is stored and the driver released.
void closeOnTerminateSignal(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFd[1], &c, 1);
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
}  // namespace
#endif

int main(int argc, char* argv[]) {
    // With arguments no window is made, so no display is needed.
    if (IsCommandLine(argc, argv)) return RunCommandLine(argc, argv);
    // Numbers are written and read with a point whatever the user's locale.
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kravix Tool"));
    // Lets a Wayland desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.tarnel.KravixTool"));
    app.setQuitOnLastWindowClosed(false);
    // The window was laid out for these faces; where they are missing, the metric-compatible or
    // closest free faces keep captions inside their controls.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono"),
                                                               QStringLiteral("DejaVu Sans Mono")});

    KravixDll driver;
    SignalSound sound;
    TFrm_KX_Arch window(driver, sound, QCoreApplication::applicationDirPath());
#ifdef Q_OS_UNIX
    closeOnTerminateSignal(&window);
#endif
    window.FormCreate();
#ifdef Q_OS_UNIX
    if (g_terminateRequested) window.close();
#endif
    // A close asked for during start-up has run now that start-up is done: the window is never
    // shown and the event loop never starts.
    if (window.controller().isClosed()) return 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
