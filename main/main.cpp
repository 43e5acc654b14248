// Kravix Tool: sets the night-setback profile of DALI ECGs through the Kravix service box.

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include "driver/KravixDll.h"
#include "main/CommandLine.h"
#include "main/KravixTool_Main.h"
#include "main/ProfileArgument.h"
#include "main/TerminateSignal.h"
#include "util/ProgramPaths.h"
#include "windows/SignalSound.h"

int main(int argc, char* argv[]) {
    // Before anything else: a stop request in the first milliseconds still ends with the bus off
    // and the documented status.
    InstallTerminateSignal();
    // With arguments no window is made, so no display is needed; a settings file alone is opened
    // in the window.
    const std::optional<QString> profile = ProfileFileArgument(argc, argv);
    if (!profile && IsCommandLine(argc, argv)) return RunCommandLine(argc, argv);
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

    // Portable or installed is decided here, once, for the driver library and every file after.
    const ProgramPaths paths = ProgramPaths::forProgram(QCoreApplication::applicationDirPath());
    KravixDll driver(paths);
    SignalSound sound;
    TFrm_KX_Arch window(driver, sound, paths);
    HandleTerminateSignal(&window, [&window] { window.closeForAbsentUser(); });
    window.controller().HistoryOpensAfterShow = true;
    window.FormCreate();
    if (TerminateRequested()) window.close();
    // A close asked for during start-up has run now that start-up is done: the window is never
    // shown and the event loop never starts.
    if (window.controller().isClosed()) return 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    // Once the window is up: the history, then the file the program was started with.
    QTimer::singleShot(0, &window, [&window, profile] {
        window.controller().OpenHistoryNow();
        if (profile) window.controller().OpenProfileFile(*profile);
    });
    return app.exec();
}
