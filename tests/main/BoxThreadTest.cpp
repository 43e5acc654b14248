// The box thread: every driver call of the program's life made on the one thread that loaded the
// library, with the caller's events served while it waits.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "driver/BoxThread.h"
#include "tests/support/ControllerHarness.h"
#include "tests/support/GuiGap.h"

namespace {

// A scripted driver built on the box thread, noting the thread of every call.
struct RecordedBox {
    // BoxThread calls this factory on its own thread. The tests use fake straight after
    // construction, so they rely on the factory having run by then.
    RecordedBox()
        : box([this] {
              auto d = std::make_unique<FakeDriver>();
              builtOn = std::this_thread::get_id();
              d->onCall = [this](const std::string& call) {
                  const std::lock_guard<std::mutex> lock(mutex);
                  threads.push_back(std::this_thread::get_id());
                  // The call text carries its arguments, as in "KX_SC_ReadGTIN(255)", so slowCall
                  // is matched as a prefix. Empty means no call is slowed; without that test an
                  // empty prefix would match each call.
                  if (slowCall.empty() || call.rfind(slowCall, 0) != 0) return;
                  std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
              };
              fake = d.get();
              return d;
          }) {}

    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::thread::id builtOn;
    std::string slowCall;
    int slowMs = 0;
    FakeDriver* fake = nullptr;
    // Must stay the last member: the factory writes to the members above from the other thread, so
    // they have to exist before the box starts and outlive it.
    BoxThread box;
};

}  // namespace

TEST(BoxThread, EveryCallOfTheProgramsLifeRunsOnTheOneThreadThatBuiltTheDriver) {
    FakePorts ports;
    FakeEditorControls editor;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    std::thread::id builtOn;
    {
        RecordedBox r;
        MainController controller(MainControllerPorts{r.box, ports.view, editor, ports.dialogs,
                                                      ports.sound,
                                                      ProgramPaths::forProgram(ports.dir.path())});
        editor.logic = &controller.parameterEditor();
        controller.FormCreate();
        controller.Btn_Send2LuminaireClick();
        controller.Button_ReadParametersClick();
        // One luminaire, then the stop button during the cycle's wait.
        ports.clock.onDelay = [&](quint32) {
            controller.Button_PermanentParametrisation_StopClick();
        };
        controller.Button_PermanentParametrisation_StartClick();
        controller.Beenden1Click();
        // The editor outlives the controller, so its pointer into the controller is cleared before
        // the scope ends. The records are copied out for the same reason: they go with r.
        editor.logic = nullptr;
        calls = r.fake->calls;
        threads = r.threads;
        builtOn = r.builtOn;
    }

    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "KX_GetDllVersion()");
    EXPECT_EQ(calls.back(), "KX_DllFinish()");
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string& c) { return c.rfind("KX_SC_WriteEepValues", 0) == 0; }),
        2)
        << "the write and the production run's luminaire";
    // One thread was noted per call, so index i means the same call in both lists. The loop below
    // depends on that.
    ASSERT_EQ(threads.size(), calls.size());
    EXPECT_NE(builtOn, std::this_thread::get_id());
    for (size_t i = 0; i < threads.size(); ++i)
        ASSERT_EQ(threads[i], builtOn) << "call " << i << ": " << calls[i];
}

TEST(BoxThread, ACallThatTakesLongLeavesTheCallersTimersServedAndGivesItsResult) {
    RecordedBox r;
    r.slowCall = "KX_GetBatteryVoltage";
    r.slowMs = 400;
    r.fake->set("KX_GetBatteryVoltage", 3704);
    GuiGap gap;
    gap.start();
    const int32_t millivolts = r.box.KX_GetBatteryVoltage();
    gap.stop();
    EXPECT_EQ(millivolts, 3704);
    // A quarter of the possible ticks is enough, which leaves room for a busy machine. A caller
    // that was simply blocked would show one gap of about 400 ms.
    EXPECT_GE(gap.ticks(), 20) << "about 80 ticks of 5 ms fit into 400 ms";
    EXPECT_LE(gap.longestMs(), 50);
}

TEST(BoxThread, ACallMadeFromATimerDuringAnotherCallWaitsItsTurnAndBothGetTheirAnswers) {
    RecordedBox r;
    r.slowCall = "KX_SC_ReadGTIN";
    r.slowMs = 300;
    r.fake->set("KX_SC_ReadGTIN", 4012345000016);
    r.fake->set("KX_GetBatteryVoltage", 7200);
    int32_t nested = 0;
    // Fires 50 ms into the 300 ms read, while the caller serves its events, so this call starts
    // inside the first one on the same thread. The outer call cannot return before the nested one
    // has, so nested is set by the time it is checked.
    QTimer::singleShot(50, [&] { nested = r.box.KX_GetBatteryVoltage(); });
    EXPECT_EQ(r.box.KX_SC_ReadGTIN(KX_ECG_ADDRESS), 4012345000016);
    EXPECT_EQ(nested, 7200);
    EXPECT_EQ(r.fake->calls,
              (std::vector<std::string>{"KX_SC_ReadGTIN(255)", "KX_GetBatteryVoltage()"}));
}

TEST(BoxThread, AnApplicationThatIsQuittingStillGetsItsAnswers) {
    RecordedBox r;
    r.slowCall = "KX_DllFinish";
    r.slowMs = 100;
    r.fake->set("KX_DllFinish", 7);
    // A quit makes every event loop of the thread return at once; the wait must neither spin nor
    // return without the answer.
    int32_t finished = 0;
    // The quit has to come from inside exec, as exit has no effect before the event loop runs.
    // exec returns only after this function has ended, so finished is set by then.
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        finished = r.box.KX_DllFinish();
    });
    QCoreApplication::exec();
    EXPECT_EQ(finished, 7);
}
