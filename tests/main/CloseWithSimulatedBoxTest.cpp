// The real main window on the simulated service box, offscreen: closing it after and during the
// operations, read back from the box's trace of driver calls.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "tests/main/ModalScript.h"
#include "tests/main/SimulatedBoxWindow.h"
#include "tests/support/ControllerHarness.h"
#include "tests/support/GuiGap.h"

namespace {

const ModalScript::Step pressReturn = [](QWidget*) { ModalScript::press(Qt::Key_Return); };

}  // namespace

TEST_F(SimulatedBoxWindow, CloseAfterReadParameterSwitchesTheBusOffBeforeReleasingTheDriver) {
    open();
    // An empty script expects no dialog, so a box that appears during start-up, reading or closing
    // counts as unexpected.
    ModalScript noBoxes({});
    start();
    button(MainButton::ReadParameters)->click();
    window->close();

    EXPECT_EQ(noBoxes.unexpected, 0);
    EXPECT_TRUE(window->controller().isClosed());
    EXPECT_EQ(lastTraceCalls(3),
              (QStringList{"KX_SC_GetParamValue(6) -> 12", "KX_SwitchStepUpConverter(0) -> 0",
                           "KX_DllFinish() -> 0"}));
    // The tail alone would not reveal an earlier release, so the whole trace is counted.
    EXPECT_EQ(traceCalls().filter("KX_DllFinish").size(), 1);
}

// The bus that "read parameter" left on and that will not go off is told at close: the battery
// drains while the box stays powered.
TEST_F(SimulatedBoxWindow, ABusThatDoesNotGoOffAtCloseIsToldAsADriverFailure) {
    open("[Faults]\nKX_SwitchStepUpConverter=call2:-20:bus stuck\n");
    QString told;
    ModalScript script({[&told](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) told = box->text();
        ModalScript::press(Qt::Key_Return);
    }});
    start();
    button(MainButton::ReadParameters)->click();
    window->close();

    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(told, "!spontaneous massive existence failure! :  -20\nbus stuck");
    EXPECT_EQ(window->controller().closeFailures(), QStringList{told});
    EXPECT_EQ(traceCalls().filter("KX_SwitchStepUpConverter(0)"),
              QStringList{"KX_SwitchStepUpConverter(0) -> -20"});
    EXPECT_EQ(lastTraceCalls(1), QStringList{"KX_DllFinish() -> 0"});
}

// Bus off and the success blink belong to the write itself. The close adds nothing but the release
// after them.
TEST_F(SimulatedBoxWindow, CloseAfterWriteParameterReleasesTheDriverAtOnce) {
    open();
    ModalScript script({pressReturn});  // "ECG succesfully parameterized!"
    start();
    button(MainButton::Send2Luminaire)->click();
    window->close();

    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(lastTraceCalls(3),
              (QStringList{"KX_SwitchStepUpConverter(0) -> 0",
                           "KX_Parametrisation_Blink_Success() -> 0", "KX_DllFinish() -> 0"}));
}

TEST_F(SimulatedBoxWindow, CloseWhileAnOperationsBoxIsOpenRunsAfterItsClosingSteps) {
    struct Case {
        const char* name;
        MainButton button;
        QByteArray faults;
        // The last three calls expected: the operation's own closing steps, then the release that
        // the close had to wait for.
        QStringList tail;
    };
    const Case cases[] = {
        {"write parameter, its success box",
         MainButton::Send2Luminaire,
         {},
         {"KX_SwitchStepUpConverter(0) -> 0", "KX_Parametrisation_Blink_Success() -> 0",
          "KX_DllFinish() -> 0"}},
        {"write parameter, a failed GTIN reading",
         MainButton::Send2Luminaire,
         "[Faults]\nKX_SC_ReadGTIN=always:-5:GTIN read timed out\n",
         {"KX_SwitchStepUpConverter(0) -> 0", "KX_Parametrisation_Blink_Fail() -> 0",
          "KX_DllFinish() -> 0"}},
        {"read parameter, a failed read",
         MainButton::ReadParameters,
         "[Faults]\nKX_SC_ReadParametrising=always:-31:read failed\n",
         {"KX_DALI_IsDaliError() -> 0", "KX_SwitchStepUpConverter(0) -> 0", "KX_DllFinish() -> 0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // open() replaces the driver object, so the previous case's window has to be gone before
        // that happens.
        window.reset();
        open(k.faults);
        // The step runs while click() is still waiting on the box. The close therefore arrives in
        // mid-operation, and Return then lets the operation carry on to its closing steps.
        ModalScript script({[&](QWidget*) {
            window->close();  // the title bar's close while the box is open
            ModalScript::press(Qt::Key_Return);
        }});
        start();
        button(k.button)->click();

        EXPECT_EQ(script.unexpected, 0);
        EXPECT_TRUE(window->controller().isClosed());
        const QStringList calls = traceCalls();
        EXPECT_EQ(lastTraceCalls(3), k.tail);
        EXPECT_EQ(calls.filter("KX_DllFinish").size(), 1);
        EXPECT_EQ(releasedCalls(calls), 0);
    }
}

// What a terminate signal does to the window: nobody presses a key, the box answers itself.
TEST_F(SimulatedBoxWindow, ATerminateWhileAnOperationsBoxIsOpenAnswersItAndClosesAfterItsSteps) {
    struct Case {
        const char* name;
        MainButton button;
        QByteArray faults;
        QStringList tail;
    };
    const Case cases[] = {
        {"write parameter, its success box",
         MainButton::Send2Luminaire,
         {},
         {"KX_SwitchStepUpConverter(0) -> 0", "KX_Parametrisation_Blink_Success() -> 0",
          "KX_DllFinish() -> 0"}},
        {"read parameter, a failed read",
         MainButton::ReadParameters,
         "[Faults]\nKX_SC_ReadParametrising=always:-31:read failed\n",
         {"KX_DALI_IsDaliError() -> 0", "KX_SwitchStepUpConverter(0) -> 0", "KX_DllFinish() -> 0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        window.reset();
        open(k.faults);
        // A QPointer turns null when its widget is deleted, so the check below works whether the
        // answered box was destroyed or merely hidden.
        QPointer<QWidget> box;
        ModalScript script({[&](QWidget* modal) {
            box = modal;
            window->closeForAbsentUser();
        }});
        start();
        button(k.button)->click();

        EXPECT_EQ(script.unexpected, 0);
        EXPECT_TRUE(box.isNull() || !box->isVisible());
        EXPECT_TRUE(window->controller().isClosed());
        const QStringList calls = traceCalls();
        EXPECT_EQ(lastTraceCalls(3), k.tail);
        EXPECT_EQ(calls.filter("KX_DllFinish").size(), 1);
        EXPECT_EQ(releasedCalls(calls), 0);
    }
}

TEST_F(SimulatedBoxWindow, CloseFromAStartUpBoxRunsWhenStartUpIsDoneAndTheWindowNeverShows) {
    open("[Faults]\nKX_ReadTypeOfHW=always:-3:hardware type unreadable\n");
    ModalScript script({[&](QWidget*) {
        window->close();
        ModalScript::press(Qt::Key_Return);
    }});
    // start() is not used here because it calls show() itself, which would defeat the visibility
    // check below.
    window->FormCreate();

    EXPECT_EQ(script.unexpected, 0);
    EXPECT_TRUE(window->controller().isClosed());
    EXPECT_FALSE(window->isVisible());
    const QStringList calls = traceCalls();
    EXPECT_EQ(releasedCalls(calls), 0);
    EXPECT_EQ(calls.filter("KX_DllFinish").size(), 1);
    // Start-up went on to its end: the readings after the failed one, then the release.
    EXPECT_GT(calls.indexOf("KX_GetBatteryVoltage() -> 7200"),
              calls.indexOf("KX_ReadTypeOfHW() -> -3"));
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last(), "KX_DllFinish() -> 0");
}

// A real write takes 1.5-2 s on the bus: the window goes on painting meanwhile, its progress text
// included, and no event waits longer than a frame or so.
TEST_F(SimulatedBoxWindow, WriteParameterKeepsTheWindowServedWhileTheEcgCallsTakeTwoSeconds) {
    open("EcgCallMilliseconds=2000\n");
    start();
    QStringList painted;  // panel 7's text at each of its paints
    struct PaintWatch final : QObject {
        QLabel* panel;
        QStringList* texts;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) *texts << panel->text();
            return false;
        }
    } watch;
    watch.panel = window->panel(StatusPanel::Progress);
    watch.texts = &painted;
    watch.panel->installEventFilter(&watch);
    GuiGap gap;
    QElapsedTimer call;
    ModalScript script({[&](QWidget*) {
        gap.stop();  // the success box: the calls are done
        ModalScript::press(Qt::Key_Return);
    }});
    call.start();
    gap.start();
    button(MainButton::Send2Luminaire)->click();
    watch.panel->removeEventFilter(&watch);

    EXPECT_EQ(script.unexpected, 0);
    ASSERT_EQ(script.stepsRun(), 1);
    // The GTIN reading and the write: two ECG calls of 2 s each.
    EXPECT_GE(call.elapsed(), 4000);
    RecordProperty("gui_longest_gap_ms", int(gap.longestMs()));
    EXPECT_LE(gap.longestMs(), 50) << gap.ticks() << " ticks";
    EXPECT_TRUE(painted.contains("read GTIN ...")) << painted.join(" | ").toStdString();
    EXPECT_TRUE(painted.contains("write parameters ...")) << painted.join(" | ").toStdString();
    EXPECT_TRUE(
        traceCalls().contains(QRegularExpression("^KX_SC_WriteEepValues\\(255, 9, .* -> 0$")));
}
