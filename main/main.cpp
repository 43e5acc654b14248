// Kravix Tool: sets the night-setback profile of DALI ECGs through the Kravix service box.

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QTimer>
#include <functional>
#include <utility>

#include "driver/BoxThread.h"
#include "driver/KravixDll.h"
#include "main/CommandLine.h"
#include "main/ConsolePorts.h"
#include "main/KravixTool_Main.h"
#include "main/ProfileArgument.h"
#include "main/ProgramStyle.h"
#include "main/TerminateSignal.h"
#include "settings/DesignFont.h"
#include "util/ProgramPaths.h"
#include "windows/ProgramFonts.h"
#include "windows/SignalSound.h"

namespace {

// Runs work once the window has been painted for the first time: until then the window is not
// on the screen, and work queued right after show() would run before it is. A window that is
// not painted (shown minimised) gets it after a second all the same.
class AfterFirstPaint final : public QObject {
  public:
    AfterFirstPaint(QWidget* window, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work)) {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { run(); });
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

  private:
    void run() {
        if (!work_) return;
        window_->removeEventFilter(this);
        std::exchange(work_, nullptr)();
        deleteLater();
    }

    QWidget* window_;
    std::function<void()> work_;
};

}  // namespace

int main(int argc, char* argv[]) {
    // Descriptors 0 to 2 that the caller closed are given to /dev/null before anything is opened.
    KeepStandardDescriptorsOpen();
    // Then, before anything else: a stop request in the first milliseconds still ends with the bus
    // off and the documented status.
    InstallTerminateSignal();
    // With arguments no window is made, so no display is needed; a settings file alone is opened
    // in the window.
    const std::optional<QString> profile = ProfileFileArgument(argc, argv);
    if (!profile && IsCommandLine(argc, argv)) return RunCommandLine(argc, argv);
    // Numbers are written and read with a point whatever the user's locale.
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kravix Tool"));
    app.setStyle(new ProgramStyle);
    // Lets a Wayland desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.tarnel.KravixTool"));
    app.setQuitOnLastWindowClosed(false);
    InstallProgramFonts();

    // Portable or installed is decided here, once, for the driver library and every file after.
    const ProgramPaths paths = ProgramPaths::forProgram(QCoreApplication::applicationDirPath());
    // The box's driver lives on a thread of its own: the window stays alive while the box works.
    BoxThread driver([&paths] { return std::make_unique<KravixDll>(paths); });
    SignalSound sound(paths.findLibrary(soundModuleFileName()));
    TFrm_KX_Arch window(driver, sound, paths);
    HandleTerminateSignal(
        &window, [&window] { window.closeForAbsentUser(); },
        [&window] { return window.controller().isClosed(); });
    window.controller().HistoryOpensAfterShow = true;
    window.FormCreate();
    if (TerminateRequested()) window.close();
    // A close asked for during start-up has run now that start-up is done: the window is never
    // shown and the event loop never starts.
    if (window.controller().isClosed()) return 0;
    window.fitToScreen(true);
    // Once the window is on the screen: the history, then the file the program was started with.
    new AfterFirstPaint(&window, [&window, profile] {
        window.controller().OpenHistoryNow();
        if (profile) window.controller().OpenProfileFile(*profile);
    });
    window.show();
    return app.exec();
}
