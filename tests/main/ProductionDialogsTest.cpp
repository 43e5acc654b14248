// Dialogs a user opens while a production run goes on, in the real window on the simulated box:
// they never stall the line, and a terminate signal answers each of them and ends the program
// with the bus off.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <functional>
#include <string>

#include "main/TerminateSignal.h"
#include "tests/main/SimulatedBoxWindow.h"
#include "windows/HistoryWindow.h"
#include "windows/YearViewWindow.h"

namespace {

// A line that brings a new luminaire for every cycle: each is taken away a second after its
// success blink and the next one is there at once.
const QByteArray kFastLine = "[Line]\nRemoveAfterBlinkSeconds=1\nGapSeconds=0\n";
// The production cycle's pause; a luminaire may take a second more.
constexpr qint64 kCycleMs = 3000;

// What a terminate signal reaches: the window under test.
std::function<void()> g_onTerminate;

// Runs the test's steps every 20 ms while the production run (started by the caller) goes on, and
// notes when each luminaire was written. A step returns true when it is done.
class RunWatch {
  public:
    RunWatch(std::function<qsizetype()> writesSoFar, std::vector<std::function<bool()>> steps)
        : writesSoFar_(std::move(writesSoFar)), steps_(std::move(steps)) {
        since.start();
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] { check(); });
        poll_.start();
    }
    int written() const { return int(writes.size()); }

    QElapsedTimer since;
    std::vector<qint64> writes;  // ms since the start, one per luminaire written

  private:
    void check() {
        const int now = int(writesSoFar_());
        while (int(writes.size()) < now) writes.push_back(since.elapsed());
        if (next_ < steps_.size() && steps_[next_]()) ++next_;
    }

    std::function<qsizetype()> writesSoFar_;
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    QTimer poll_;
};

// The dialog the user has in front of them, window-modal or modal.
QDialog* OpenDialog() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

}  // namespace

TEST_F(SimulatedBoxWindow, TheHistoryExportDialogHeldOpenDoesNotHoldUpTheLine) {
    open(kFastLine);
    start();
    QPointer<QDialog> dialog;
    qint64 heldFrom = -1, heldUntil = -1;
    bool stayedOpen = true;
    RunWatch* watch = nullptr;
    RunWatch w([this] { return traceWrites(); },
               {[&] {
                    if (watch->written() < 1) return false;
                    window->showHistoryWindow();
                    window->historyWindow()->Button_ExportCsv->click();
                    dialog = OpenDialog();
                    EXPECT_FALSE(dialog.isNull()) << "no export dialog came up";
                    heldFrom = watch->since.elapsed();
                    return true;
                },
                [&] {
                    stayedOpen = stayedOpen && dialog && dialog->isVisible();
                    if (watch->since.elapsed() - heldFrom < 20000) return false;
                    heldUntil = watch->since.elapsed();
                    if (dialog) dialog->reject();
                    window->closeForAbsentUser();
                    return true;
                }});
    watch = &w;
    button(MainButton::PermanentStart)->click();

    ASSERT_GE(heldFrom, 0);
    ASSERT_GE(heldUntil, 0) << "the run ended before the 20 s were up";
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(qobject_cast<QFileDialog*>(dialog.data()) || dialog.isNull());
    // Every luminaire of those 20 s written on time, none later than a cycle and a second after
    // the one before (or after the dialog came up).
    std::vector<qint64> during;
    for (qint64 t : w.writes)
        if (t > heldFrom && t <= heldUntil) during.push_back(t);
    EXPECT_GE(during.size(), 5u);
    qint64 previous = heldFrom, longest = 0;
    for (qint64 t : during) {
        longest = std::max(longest, t - previous);
        previous = t;
    }
    longest = std::max(longest, heldUntil - previous);
    RecordProperty("longest_gap_between_luminaires_ms", int(longest));
    EXPECT_LE(longest, kCycleMs + 1000);
    EXPECT_TRUE(window->controller().isClosed());
    EXPECT_EQ(traceCalls().last(), "KX_DllFinish() -> 0");
}

TEST_F(SimulatedBoxWindow, ATerminateSignalAnswersEachKindOfDialogDuringARunAndEndsWithTheBusOff) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "raises SIGTERM, which Windows' C library answers by ending the process: the "
                    "program's Windows stop comes from the console's Ctrl+C and the session's end";
#endif
    static const bool installed = [] {
        InstallTerminateSignal();
        static QObject owner;
        HandleTerminateSignal(&owner, [] {
            if (g_onTerminate) g_onTerminate();
        });
        return true;
    }();
    ASSERT_TRUE(installed);
    struct Case {
        const char* name;
        QByteArray scenario;
        // Opens the dialog, as the user does, once the first luminaire is written; none: the run
        // opens its own box.
        std::function<void(TFrm_KX_Arch&)> openDialog;
    };
    const Case cases[] = {
        {"the run's own message box",
         kFastLine + "[Faults]\nKX_SC_ReadSerialNumber=call2:-5:serial number unreadable\n",
         {}},
        {"File > open", kFastLine, [](TFrm_KX_Arch& w) { w.controller().ffnen2Click(); }},
        {"History > Export", kFastLine,
         [](TFrm_KX_Arch& w) {
             w.showHistoryWindow();
             w.historyWindow()->Button_ExportCsv->click();
         }},
        {"whole year > export", kFastLine,
         [](TFrm_KX_Arch& w) {
             w.showYearView();
             w.yearView()->Button_ExportCsv->click();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        window.reset();
        open(k.scenario);
        start();
        g_onTerminate = [this] { window->closeForAbsentUser(); };
        QPointer<QDialog> dialog;
        QElapsedTimer sinceSignal;
        qint64 closedAfter = -1;
        RunWatch* watch = nullptr;
        RunWatch w([this] { return traceWrites(); },
                   {[&] {
                        if (k.openDialog) {
                            if (watch->written() < 1) return false;
                            k.openDialog(*window);
                        }
                        dialog = OpenDialog();
                        return !dialog.isNull();
                    },
                    [&] {
                        // Shown for a moment, then the signal.
                        if (!dialog || !dialog->isVisible()) return false;
                        sinceSignal.start();
                        ::raise(SIGTERM);
                        return true;
                    },
                    [&] {
                        // Never hang: a dialog no one answered is closed after 10 s.
                        if (sinceSignal.elapsed() < 10000 || !OpenDialog()) return false;
                        OpenDialog()->reject();
                        return true;
                    }});
        watch = &w;
        button(MainButton::PermanentStart)->click();
        // The run's clean-up and the close have run when the click returns.
        if (sinceSignal.isValid() && window->controller().isClosed())
            closedAfter = sinceSignal.elapsed();
        g_onTerminate = nullptr;

        ASSERT_GE(closedAfter, 0)
            << traceCalls().mid(traceCalls().size() - 8).join("\n").toStdString();
        RecordProperty(std::string("closed_after_signal_ms ") + k.name, int(closedAfter));
        EXPECT_LE(closedAfter, 2000);
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
        const QStringList calls = traceCalls();
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.last(), "KX_DllFinish() -> 0");
        const QStringList switches = calls.filter("KX_SwitchStepUpConverter(");
        ASSERT_FALSE(switches.isEmpty());
        EXPECT_EQ(switches.last(), "KX_SwitchStepUpConverter(0) -> 0");
        EXPECT_EQ(releasedCalls(calls), 0);
    }
}
