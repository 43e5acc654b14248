// Closing the window at any moment: a close that comes while start-up or a single operation is
// running waits for it, and the driver is never released with the DALI voltage left on.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/ControllerHarness.h"

namespace {

// Runs the controller against a fake driver that records every call, and checks what a close does
// to that record. The close request mostly comes from inside a message box callback, so it lands
// in the middle of start-up or a read; FormClose then returns false and the running work carries
// the close out as it ends. Driver results are scripted beforehand to provoke the box or to leave
// the bus in a given state. The rule checked throughout is that KX_DllFinish comes last, with a
// switch-off just before it whenever the bus is still on.
std::vector<std::string> lastCalls(const FakeDriver& d, size_t n) {
    const auto& c = d.calls;
    return std::vector<std::string>(c.end() - std::ptrdiff_t(std::min(n, c.size())), c.end());
}

}  // namespace

TEST(CloseDuringStartUp, CloseFromAStartUpBoxRunsOnceStartUpIsDone) {
    struct Case {
        const char* name;
        const char* failing;
        // The call expected directly before the release. A failed port leaves KX_SetPort2 itself
        // as the last one, while an unreadable hardware type lets start-up go on to the battery
        // reading.
        const char* lastStartUpCall;
    };
    const Case cases[] = {
        {"port", "KX_SetPort2", "KX_SetPort2(1, 1)"},
        {"hardware type", "KX_ReadTypeOfHW", "KX_GetBatteryVoltage()"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerHarness x;
        x.writeIni("[General]\nDebugVersion=1\n");
        x.driver.set(k.failing, -3);
        // Runs while FormCreate is still on the stack. The false only postpones the close:
        // isClosed() is true below without a second FormClose.
        x.dialogs.onMessage = [&](const QString&) {
            EXPECT_FALSE(x.controller->FormClose());  // title bar or terminate signal
            EXPECT_EQ(x.driver.count("KX_DllFinish"), 0);
        };
        x.controller->FormCreate();

        EXPECT_TRUE(x.controller->isClosed());
        EXPECT_EQ(x.dialogs.messages.size(), 1);
        EXPECT_EQ(lastCalls(x.driver, 2),
                  (std::vector<std::string>{k.lastStartUpCall, "KX_DllFinish()"}));
        EXPECT_EQ(x.driver.count("KX_DllFinish"), 1);
        EXPECT_EQ(x.view.statusWindowsDestroyed, 1);
        EXPECT_EQ(x.iniText(), "[General]\nDebugVersion=1\n");  // nothing changed, nothing written
        // Start-up had finished its work before the windows went.
        EXPECT_GT(x.log.find("log window destroyed"), x.log.find("icon: 1"));
    }
}

TEST(CloseDuringRead, CloseFromAReadBoxWaitsAndSwitchesTheBusOff) {
    ControllerHarness x;
    x.controller->FormCreate();
    // Set after FormCreate so that only the read meets the failure, whose box then triggers the
    // close.
    x.driver.set("KX_SC_ReadParametrising", -31);
    x.dialogs.onMessage = [&](const QString&) { EXPECT_FALSE(x.controller->FormClose()); };
    // Drops the start-up calls, so the full comparison below begins at the click.
    x.driver.calls.clear();
    x.controller->Button_ReadParametersClick();

    EXPECT_TRUE(x.controller->isClosed());
    EXPECT_EQ(x.view.quits, 1);
    EXPECT_EQ(x.driver.calls,
              (std::vector<std::string>{"KX_GetBatteryVoltage()", "KX_SwitchStepUpConverter(1)",
                                        "KX_SC_ReadParametrising(255)", "KX_DALI_IsDaliError()",
                                        "KX_SwitchStepUpConverter(0)", "KX_DllFinish()"}));
    EXPECT_GT(x.log.find("status window destroyed"), x.log.find("enable: ReadParameters"));
}

TEST(CloseSequence, SwitchesTheBusOffOnlyWhenTheProgramLeftItOn) {
    struct Case {
        const char* name;
        std::function<void(ControllerHarness&)> before;
        // True when the close itself has to send KX_SwitchStepUpConverter(0) before the release.
        bool switchedOffAtClose;
    };
    const Case cases[] = {
        {"nothing done", [](ControllerHarness&) {}, false},
        {"read parameter",
         [](ControllerHarness& x) {
             x.driver.params = {254, 127, 63, 1, 2, 3, 4, 0, 0x40};
             x.controller->Button_ReadParametersClick();
         },
         true},
        {"read whose switch-on failed",
         [](ControllerHarness& x) {
             // The single queued result goes to the switch-on. As that failed, the bus does not
             // count as on and the close has nothing to switch off.
             x.driver.queue("KX_SwitchStepUpConverter", {-6});
             x.controller->Button_ReadParametersClick();
         },
         false},
        {"write parameter", [](ControllerHarness& x) { x.controller->Btn_Send2LuminaireClick(); },
         false},
        {"read, then write parameter",
         [](ControllerHarness& x) {
             // The write ends with its own switch-off, which also ends the voltage the read left
             // on.
             x.controller->Button_ReadParametersClick();
             x.controller->Btn_Send2LuminaireClick();
         },
         false},
        {"write whose switch-off failed",
         [](ControllerHarness& x) {
             // Results are used in order: 0 for the switch-on, -6 for the switch-off. After the
             // failed switch-off the bus still counts as on, so the close tries again.
             x.driver.queue("KX_SwitchStepUpConverter", {0, -6});
             x.controller->Btn_Send2LuminaireClick();
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerHarness x;
        x.controller->FormCreate();
        k.before(x);
        // Marks where the close's calls begin, since those of start-up and the case stay in the
        // record.
        const size_t before = x.driver.calls.size();
        EXPECT_TRUE(x.controller->FormClose());
        const std::vector<std::string> closing(x.driver.calls.begin() + std::ptrdiff_t(before),
                                               x.driver.calls.end());
        if (k.switchedOffAtClose)
            EXPECT_EQ(closing,
                      (std::vector<std::string>{"KX_SwitchStepUpConverter(0)", "KX_DllFinish()"}));
        else
            EXPECT_EQ(closing, std::vector<std::string>{"KX_DllFinish()"});
    }
}

// An exception out of the production loop does not end the program from the event loop with the
// bus on: it is told, the bus goes off and the buttons come back.
TEST(ProductionGuard, AnExceptionInTheRunIsToldAndTheBusGoesOff) {
    ControllerHarness x;
    x.controller->FormCreate();
    x.driver.onCall = [](const std::string& call) {
        // The recorded text carries the arguments too, so only its beginning is compared.
        if (call.rfind("KX_SC_ReadGTIN", 0) == 0) throw std::runtime_error("driver crashed");
    };
    EXPECT_NO_THROW(x.controller->Button_PermanentParametrisation_StartClick());
    x.driver.onCall = nullptr;
    EXPECT_EQ(x.dialogs.messages.back(), "driver crashed");
    EXPECT_FALSE(x.controller->DaliVoltageLeftOn());
    // The switch-off is last, with no KX_DllFinish after it: the failed run ends, but the program
    // stays open.
    EXPECT_EQ(x.driver.calls.back(), "KX_SwitchStepUpConverter(0)");
    EXPECT_FALSE(x.controller->context().ProductionRunning);
    EXPECT_TRUE(x.view.isEnabled(MainButton::PermanentStart));
}
