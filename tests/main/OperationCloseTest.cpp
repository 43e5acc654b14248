// Closing the window while an operation runs: the close waits for the operation's closing steps,
// then switches the bus off and releases the driver once.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <string>
#include <vector>

#include "ecg/TarnelECGInformations.h"
#include "operations/EnduranceTest.h"
#include "operations/PermanentParametrisation.h"
#include "tests/support/ControllerHarness.h"
#include "tests/support/ProductionLoopRun.h"

namespace {

// The first GTIN of the program's own table, so the run meets a luminaire it knows.
const int64_t kA = PremiumPlusECGGTINs1[0];

// Runs the production loop on a full controller. The harness h comes from the LoopRunOn base,
// which is built before the members, so window can be bound to its controller here.
struct ProductionLoopClose : ::testing::Test, LoopRunOn<ControllerHarness> {
    MainController& window = *h.controller;
};

}  // namespace

// The close is asked for from inside the message box, that is, while Btn_Send2LuminaireClick is
// still on the stack. It has to be refused there, remembered, and carried out once the operation
// has done its last step.
TEST(WriteParametersClose, CloseAskedForDuringTheWriteRunsAfterItsClosingSteps) {
    struct Case {
        const char* name;  // the message box open when the close comes
        std::function<void(FakeDriver&)> script;
        const char* lastStep;
    };
    // Each case steers the operation to a different first box through the driver's answers. Both
    // failures end with the fail blink, the undisturbed write with the success blink.
    const Case cases[] = {
        {"battery failure", [](FakeDriver& d) { d.set("KX_GetBatteryVoltage", -5); },
         "KX_Parametrisation_Blink_Fail()"},
        {"no GTIN", [](FakeDriver& d) { d.set("KX_SC_ReadGTIN", -114); },
         "KX_Parametrisation_Blink_Fail()"},
        {"success", [](FakeDriver&) {}, "KX_Parametrisation_Blink_Success()"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerHarness x;
        x.writeIni("[General]\nDebugVersion=1\n");
        x.controller->FormCreate();
        k.script(x.driver);
        // Drops the calls made by FormCreate, so the counts below belong to the operation and the
        // close.
        x.driver.calls.clear();
        int closesAccepted = 0;
        // Title bar and File > close, both while the operation's first box is open.
        x.dialogs.onMessage = [&](const QString&) {
            x.dialogs.onMessage = nullptr;
            // FormClose returns whether the window may go at once; adding up the results leaves 0
            // when the request was put off.
            closesAccepted += x.controller->FormClose();
            x.controller->Beenden1Click();
            EXPECT_EQ(x.driver.count("KX_DllFinish"), 0);
            EXPECT_FALSE(x.controller->isClosed());
        };
        // Returns only after the operation and the close that waited for it, so the checks below
        // see the final state.
        x.controller->Btn_Send2LuminaireClick();

        EXPECT_EQ(closesAccepted, 0);
        EXPECT_TRUE(x.controller->isClosed());
        const auto& calls = x.driver.calls;
        // Keeps calls.end() - 3 inside the vector.
        ASSERT_GE(calls.size(), 3u);
        // The order matters: the blink still needs the driver, so KX_DllFinish has to come last.
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  (std::vector<std::string>{"KX_SwitchStepUpConverter(0)", k.lastStep,
                                            "KX_DllFinish()"}));
        EXPECT_EQ(x.driver.count("KX_DllFinish"), 1);
        EXPECT_EQ(x.view.quits, 1);
        EXPECT_EQ(x.dialogs.messages.size(), 1);  // no error boxes from a released driver
        // The window was usable again before it went.
        EXPECT_GT(x.log.find("status window destroyed"), x.log.find("enable: Send2Luminaire"));
    }
}

// The close comes from within the cycle's delay, the point at which a user could click while the
// test is running. The cycle has to end by itself first; only then is the bus switched off and the
// driver released.
TEST(EnduranceTestClose, ClosingTheWindowEndsTheCycleThenSwitchesOffAndCloses) {
    ControllerHarness h;
    MainController& window = *h.controller;
    OperationContext& c = window.context();
    // FormCreate is not run here, so the texts are set directly.
    window.ApplyLanguage(c.Language);
    // Starts as true, so the check below also fails if the delay never came and FormClose was
    // never asked.
    bool mayCloseAtOnce = true;
    h.clock.onDelay = [&](quint32) { mayCloseAtOnce = window.FormClose(); };
    std::vector<std::string> order;
    h.driver.onCall = [&](const std::string& call) { order.push_back(call); };

    window.Btn_EnduranceTestClick();

    EXPECT_FALSE(mayCloseAtOnce);
    // A single delay shows that no further cycle began after the close was asked for.
    EXPECT_EQ(h.clock.delays, std::vector<quint32>{5000});
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], "KX_SwitchStepUpConverter(0)");
    EXPECT_EQ(order.back(), "KX_DllFinish()");
    EXPECT_TRUE(window.isClosed());
    EXPECT_EQ(h.view.quits, 1);
    EXPECT_TRUE(h.dialogs.messages.isEmpty());  // no end box holding the close up
    EXPECT_EQ(h.view.lastIcon(), 2);
}

TEST_F(ProductionLoopClose, CloseDuringARunCleansUpThenClosesOnce) {
    h.writeIni("[General]\nDebugVersion=1\n");
    window.FormCreate();
    connectLuminaire(kA, 11);
    // Clears what start-up left behind, so the positions found in the log and the calls counted
    // below come from the run and its close.
    h.log.events.clear();
    h.driver.calls.clear();
    bool closeAccepted = true;
    duringDelay = [&](quint32 ms) {
        // Asks in the 3000 ms pause of the second cycle, when one cycle is already complete and
        // the run is in full swing.
        if (ms == 3000 && cycles == 2) closeAccepted = window.FormClose();
    };
    // The clean-up asks where to save the report; this answer lets it go on to the close.
    h.dialogs.saveAnswers = {path("closing.txt")};
    run();

    EXPECT_FALSE(closeAccepted);
    EXPECT_EQ(cycles, 2);
    // Two cycles but one write: the connected luminaire is not written again in every cycle.
    EXPECT_EQ(h.driver.writes.size(), 1u);
    EXPECT_EQ(h.view.quits, 1);
    EXPECT_TRUE(window.isClosed());
    EXPECT_EQ(c.Form_Status, nullptr);
    EXPECT_EQ(c.FormLog, nullptr);
    EXPECT_EQ(h.driver.count("KX_DllFinish"), 1);
    // Clean-up first (DALI off before the driver is released), the report saved, then the close.
    const auto& calls = h.driver.calls;
    EXPECT_EQ(calls.back(), "KX_DllFinish()");
    EXPECT_EQ(calls[calls.size() - 2], "KX_SwitchStepUpConverter(0)");
    EXPECT_TRUE(QFile::exists(path("closing.txt")));
    const int destroyed = h.log.find("status window destroyed");
    // A missing event would give a negative position, and the loop below would then start at a
    // huge index and check nothing.
    ASSERT_GE(destroyed, 0);
    EXPECT_GT(destroyed, h.log.find("save dialog: "));
    EXPECT_GT(destroyed, h.log.find("enable: PermanentStart"));
    // Once the status window is gone, nothing may touch it or the buttons any more. The loop
    // starts at the destruction itself, which is why that event is exempt; rfind(prefix, 0) tests
    // whether the event starts with the prefix.
    for (size_t i = size_t(destroyed); i < h.log.events.size(); ++i) {
        const std::string& e = h.log.events[i];
        EXPECT_TRUE(e.rfind("status", 0) != 0 || e == "status window destroyed") << e;
        EXPECT_NE(e.rfind("action", 0), 0u) << e;
    }
    EXPECT_EQ(h.log.events.back(), "quit");
    EXPECT_EQ(h.view.logWindow->lines.back(), "---------------------------------------------");
}

// Here the run's own clean-up does not switch the bus off, so the close has to, whether it was
// asked for during the run or comes afterwards.
TEST(ProductionRun, RunThatLeftTheBusOnHasItSwitchedOffByTheClose) {
    for (bool closeDuringRun : {false, true}) {
        SCOPED_TRACE(closeDuringRun ? "close during the run" : "close after the run");
        LoopRunOn<ControllerHarness> t;
        t.h.writeIni("[General]\nDebugVersion=1\n");
        t.h.controller->FormCreate();
        t.connectLuminaire(kA, 3);
        t.h.driver.set("KX_SC_WriteEepValues", -17);  // ends on the communication-problem path
        t.h.dialogs.onMessage = [&](const QString&) {
            if (closeDuringRun) {
                EXPECT_FALSE(t.h.controller->FormClose());
            }
        };
        t.run();
        // Proves the run really took the path that leaves the bus on; otherwise the rest would
        // test an ordinary ending.
        ASSERT_TRUE(t.logLines().contains(
            "Communication problem -> kravix and Kravix tool has to be restarted"));
        if (!closeDuringRun) {
            // With no operation running, the close is accepted at once.
            EXPECT_TRUE(t.h.controller->FormClose());
        }

        EXPECT_TRUE(t.h.controller->isClosed());
        const auto& calls = t.h.driver.calls;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
                  (std::vector<std::string>{"KX_SwitchStepUpConverter(0)", "KX_DllFinish()"}));
        EXPECT_EQ(t.h.driver.count("KX_DllFinish"), 1);
        EXPECT_EQ(t.daliOff(), 1);  // the run itself left the bus on
    }
}

// The stop in cycle 1 has already ended the cycles when the close comes, yet the run still counts
// as running until its report is saved and its clean-up is over.
TEST_F(ProductionLoopClose, CloseDuringTheCleanUpWaitsForIt) {
    h.writeIni("[General]\nDebugVersion=1\n");
    window.FormCreate();
    stopInCycle = 1;
    bool closeAccepted = true;
    duringDelay = [&](quint32 ms) {
        if (ms == 1000) closeAccepted = window.FormClose();  // the last second of the clean-up
    };
    h.dialogs.saveAnswers = {path("late.txt")};
    run();

    EXPECT_FALSE(closeAccepted);
    EXPECT_TRUE(QFile::exists(path("late.txt")));
    EXPECT_EQ(h.view.quits, 1);
    EXPECT_GT(h.log.find("status window destroyed"), h.log.find("save dialog: "));
    EXPECT_EQ(h.driver.calls.back(), "KX_DllFinish()");
}

// A second stop during the clean-up must not make the run look finished. If it did, FormClose
// would return true and release the driver with the report still unsaved.
TEST_F(ProductionLoopClose, StopPressedDuringTheCleanUpDoesNotLetACloseCutIn) {
    h.writeIni("[General]\nDebugVersion=1\n");
    window.FormCreate();
    stopInCycle = 1;
    bool closeAccepted = true;
    duringDelay = [&](quint32 ms) {
        if (ms != 1000) return;
        PermanentParametrisation_Stop(c);  // the stop button is still enabled here
        closeAccepted = window.FormClose();
    };
    h.dialogs.saveAnswers = {path("late.txt")};
    run();

    EXPECT_FALSE(closeAccepted);
    EXPECT_TRUE(QFile::exists(path("late.txt")));
    EXPECT_EQ(h.driver.count("KX_DllFinish"), 1);
    EXPECT_EQ(h.driver.calls.back(), "KX_DllFinish()");
    EXPECT_GT(h.log.find("status window destroyed"), h.log.find("save dialog: "));
}
