#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "operations/ReadParameters.h"
#include "tests/support/EditorFakes.h"
#include "tests/support/OperationHarness.h"

namespace {

// Slider positions of an untouched editor. The first three are levels counted down from 254, so
// 127 stands for level 127 and 191 for level 63.
const std::array<int, 7> kStartupPositions{0, 127, 191, 0, 0, 0, 0};
// The buttons that must be disabled while the driver is busy and enabled again however the run
// ends: success, failed call or exception.
const MainButton kOperationButtons[] = {MainButton::Send2Luminaire, MainButton::PermanentStart,
                                        MainButton::PermanentStop, MainButton::ReadParameters};

// Members are initialised in declaration order, so the harness has to stay ahead of the reference
// and the editor that are built from it.
struct ReadParameters : ::testing::Test {
    OperationHarness h;
    OperationContext& c = h.ctx;
    EditorHarness editor{c, h.view, h.dialogs};

    // These error details are preset for all fixture tests, so they must not appear in a message
    // unless a driver call reports a failure.
    void SetUp() override {
        h.driver.errorCode = -5;
        h.driver.errorText = "bus fault";
    }
    // Clears what building the harness and editor may have recorded, because the tests compare
    // whole histories and not just their ends.
    void run() {
        h.log.events.clear();
        h.view.panel7History.clear();
        ReadEcgParameters(c);
    }
    void expectButtonsEnabled() {
        for (MainButton b : kOperationButtons) EXPECT_TRUE(h.view.isEnabled(b));
    }
    // The expected value queries: indexes 0 to 8, then 0 to 6 once more, which makes 9 + 7 = 16
    // calls.
    std::vector<std::string> paramCalls() const {
        std::vector<std::string> out;
        for (int i = 0; i <= 8; ++i)
            out.push_back("KX_SC_GetParamValue(" + std::to_string(i) + ")");
        for (int i = 0; i <= 6; ++i)
            out.push_back("KX_SC_GetParamValue(" + std::to_string(i) + ")");
        return out;
    }
};

}  // namespace

TEST_F(ReadParameters, AnEcgsParametersBecomeTheCurrentSettingsAndReachTheEditor) {
    h.driver.params = {200, 100, 50, 10, 20, 5, 6, 1, 0x41};
    // Timer mode is selected already, so the editor keeps the feature word as read.
    editor.controls.mode = 3;
    // Starts false so that the test also fails if the hook below is never reached.
    bool buttonsDisabledWhileReading = false;
    h.driver.onCall = [&](const std::string& call) {
        if (call == "KX_GetBatteryVoltage()") {
            // Set to true first, then a single button that is still enabled turns it false for
            // good.
            buttonsDisabledWhileReading = true;
            for (MainButton b : kOperationButtons)
                buttonsDisabledWhileReading &= !h.view.isEnabled(b);
            // At the first driver call the start icon 4 is already shown and no result icon has
            // followed it.
            EXPECT_EQ(h.view.icons, std::vector<int>{4});
        }
    };
    run();

    EXPECT_TRUE(buttonsDisabledWhileReading);
    // Answer 7 is the high byte of the feature word and answer 8 the low byte: 1 * 256 + 0x41 =
    // 0x141. The leading 0 is the ECG count, which is not among the nine answers.
    EXPECT_EQ(c.ECGSettings, (TECGSettings{0, 200, 100, 50, 10, 20, 5, 6, 0x141}));
    // Level sliders run downwards from 254, so 200, 100 and 50 give 54, 154 and 204. The other
    // four values are positions as they are.
    EXPECT_EQ(editor.controls.positions, (std::array<int, 7>{54, 154, 204, 10, 20, 5, 6}));
    EXPECT_EQ(editor.controls.mode, 3);
    EXPECT_TRUE(editor.controls.clfc);

    std::vector<std::string> expectedCalls{"KX_GetBatteryVoltage()", "KX_SwitchStepUpConverter(1)",
                                           "KX_SC_ReadParametrising(255)"};
    for (const auto& call : paramCalls()) expectedCalls.push_back(call);
    EXPECT_EQ(h.driver.calls, expectedCalls);  // and the bus stays powered
    EXPECT_EQ(h.view.panel7History,
              (std::vector<QString>{"read battery voltage ...", "switch on DALI voltage ...",
                                    "read parameter ...", "read"}));
    EXPECT_EQ(h.view.panels[6], "U_Bat=7.20V");
    // Icon 4 marks the start and 1 a completed read; the failure tests expect 3 in its place.
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 1}));
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    expectButtonsEnabled();
}

// An answer beyond a byte is no value: its low byte is not taken (0x1FE is no 0xFE), and answers
// of 2^30 in the second pass neither overflow nor pass for an ECG.
TEST_F(ReadParameters, AnAnswerBeyondAByteIsAFailedRead) {
    struct Case {
        const char* name;
        std::function<void(FakeDriver&)> script;
        QString told;
    };
    const Case cases[] = {
        {"first pass", [](FakeDriver& d) { d.params[1] = 0x1FE; },
         "KX_SC_GetParamValue(1) answered 510, not a byte (0 to 255)"},
        {"second pass",
         [](FakeDriver& d) {
             d.onCall = [&d](const std::string& call) {
                 if (call == "KX_SC_GetParamValue(8)")
                     std::fill(d.params.begin(), d.params.begin() + 7, 1 << 30);
             };
         },
         "KX_SC_GetParamValue(0) answered 1073741824, not a byte (0 to 255)"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        OperationHarness fresh;
        EditorHarness freshEditor(fresh.ctx, fresh.view, fresh.dialogs);
        fresh.driver.params = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        tc.script(fresh.driver);
        const LuminaireOutcome outcome = ReadEcgParameters(fresh.ctx);
        EXPECT_EQ(outcome.result, OperationResult::DriverFailure);
        EXPECT_FALSE(outcome.values.has_value());
        EXPECT_EQ(fresh.dialogs.messages, QStringList{tc.told});
        EXPECT_EQ(fresh.ctx.ECGSettings, kStartupSettings);
        EXPECT_EQ(fresh.view.icons, (std::vector<int>{4, 3}));
    }
}

TEST_F(ReadParameters, AnyNonZeroAnswerIsAnEcg) {
    struct Case {
        std::array<int32_t, 9> params;
        TECGSettings expected;
    };
    // Each row has one non-zero answer, at opposite ends of the nine, so a check that looks at
    // just one of them would fail a row.
    const Case cases[] = {
        // Only the feature word's low byte: a profile of zero levels and times.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0x40}, {0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        // Only a level, feature word 0.
        {{254, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 254, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& tc : cases) {
        OperationHarness fresh;
        EditorHarness freshEditor(fresh.ctx, fresh.view, fresh.dialogs);
        fresh.driver.params = tc.params;
        // A stale count has to be gone afterwards: the whole structure is replaced, not just the
        // fields that were read.
        fresh.ctx.ECGSettings.NumECGinLuminaire = 7;
        ReadEcgParameters(fresh.ctx);
        EXPECT_TRUE(fresh.dialogs.messages.isEmpty())
            << fresh.dialogs.messages.join("|").toStdString();
        EXPECT_EQ(fresh.ctx.ECGSettings, tc.expected) << tc.params[0];
        // The slider starts at 127, so 254 shows that a zero level is applied like any other value
        // and not skipped.
        EXPECT_EQ(freshEditor.controls.positions[1], 254) << "Red_Level_1 0 reached the editor";
        EXPECT_EQ(fresh.view.icons, (std::vector<int>{4, 1}));
    }
}

// The answers are left as the fake starts with them. Having no ECG is a completed read with a
// message, so the icon ends at 1 and not at 3.
TEST_F(ReadParameters, AllZerosMeanNoEcgAndChangeNothing) {
    struct Case {
        const char* language;
        const char* message;
        std::vector<QString> panel7;
    };
    const Case cases[] = {
        {"English",
         "no ecg or wrong ecg connected",
         {"read battery voltage ...", "switch on DALI voltage ...", "read parameter ...", "read"}},
        {"Deutsch",
         "kein EVG oder falsches EVG kontaktiert",
         {"lese batteriespannung ...", "DALI Spannung einschalten ...", "lese parameter ...",
          "gelesen"}},
    };
    for (const Case& tc : cases) {
        OperationHarness fresh;
        EditorHarness freshEditor(fresh.ctx, fresh.view, fresh.dialogs);
        // The language selects both the dialog text and the progress texts in panel 7.
        fresh.ctx.Language = tc.language;
        ReadEcgParameters(fresh.ctx);
        EXPECT_EQ(fresh.dialogs.messages, QStringList{tc.message});
        EXPECT_EQ(fresh.view.panel7History, tc.panel7);
        EXPECT_EQ(fresh.view.icons, (std::vector<int>{4, 1}));
        EXPECT_EQ(fresh.ctx.ECGSettings, kStartupSettings);
        EXPECT_EQ(freshEditor.controls.positions, kStartupPositions);
        // Both passes are made even when all answers are zero; the first pass does not cut the run
        // short.
        EXPECT_EQ(fresh.driver.count("KX_SC_GetParamValue"), 16);
        for (MainButton b : kOperationButtons) EXPECT_TRUE(fresh.view.isEnabled(b));
    }
}

TEST_F(ReadParameters, AFailingDriverCallEndsTheRunWithItsMessage) {
    struct Case {
        const char* function;
        const char* message;
        std::vector<std::string> calls;
    };
    // The texts are compared exactly: the battery message has one space before the code, the other
    // two have two.
    const Case cases[] = {
        {"KX_GetBatteryVoltage",
         "!spontaneous massive existence failure! : -5\nbus fault",
         {"KX_GetBatteryVoltage()"}},
        {"KX_SwitchStepUpConverter",
         "!spontaneous massive existence failure! :  -5\nbus fault",
         {"KX_GetBatteryVoltage()", "KX_SwitchStepUpConverter(1)"}},
        {"KX_SC_ReadParametrising",
         "!spontaneous massive existence failure! :  -5\nbus fault",
         // Whether the ECG did not answer at all is asked last, after the code and text.
         {"KX_GetBatteryVoltage()", "KX_SwitchStepUpConverter(1)", "KX_SC_ReadParametrising(255)",
          "KX_DALI_IsDaliError()"}},
    };
    for (const Case& tc : cases) {
        OperationHarness fresh;
        EditorHarness freshEditor(fresh.ctx, fresh.view, fresh.dialogs);
        fresh.driver.errorCode = -5;
        fresh.driver.errorText = "bus fault";
        // Usable values are on offer, so a run that carried on after the failed call would change
        // the settings and be noticed.
        fresh.driver.params = {200, 100, 50, 10, 20, 5, 6, 0, 0x41};
        fresh.driver.set(tc.function, -3);
        ReadEcgParameters(fresh.ctx);
        EXPECT_EQ(fresh.dialogs.messages, QStringList{tc.message}) << tc.function;
        // Nothing read, nothing applied, and no switch-off: the bus stays as it is.
        EXPECT_EQ(fresh.driver.calls, tc.calls) << tc.function;
        EXPECT_EQ(fresh.ctx.ECGSettings, kStartupSettings) << tc.function;
        EXPECT_EQ(freshEditor.controls.positions, kStartupPositions) << tc.function;
        EXPECT_EQ(fresh.view.icons, (std::vector<int>{4, 3})) << tc.function;
        EXPECT_EQ(fresh.view.panels[7], "read") << tc.function;
        // The context keeps the call's own return value, -3, while the message shows the code
        // asked for afterwards, -5.
        EXPECT_EQ(fresh.ctx.iError, -3) << tc.function;
        for (MainButton b : kOperationButtons) EXPECT_TRUE(fresh.view.isEnabled(b)) << tc.function;
    }
}

TEST_F(ReadParameters, AnAnswerThatIsNoValueFailsTheReadAndChangesNothing) {
    struct Case {
        const char* name;
        // Changes the fake after the common setup, so each row differs from a good read in one
        // place.
        std::function<void(FakeDriver&)> script;
        int64_t iError;
        const char* lastCall;
    };
    const Case cases[] = {
        {"positive read result", [](FakeDriver& d) { d.set("KX_SC_ReadParametrising", 1); }, 1,
         "KX_SC_ReadParametrising(255)"},
        {"first value fails", [](FakeDriver& d) { d.params[0] = -12; }, -12,
         "KX_SC_GetParamValue(0)"},
        {"feature word's low byte fails", [](FakeDriver& d) { d.params[8] = -12; }, -12,
         "KX_SC_GetParamValue(8)"},
        {"second pass fails",
         [](FakeDriver& d) {
             // Index 8 is queried at the end of the first pass, so index 3 still answers 10 there
             // and gives -12 only when the second pass asks again. Values already collected must
             // then be discarded.
             d.onCall = [&d](const std::string& call) {
                 if (call == "KX_SC_GetParamValue(8)") d.params[3] = -12;
             };
         },
         -12, "KX_SC_GetParamValue(3)"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        OperationHarness fresh;
        EditorHarness freshEditor(fresh.ctx, fresh.view, fresh.dialogs);
        fresh.driver.errorCode = -12;
        fresh.driver.errorText = "no parameters read";
        fresh.driver.params = {200, 100, 50, 10, 20, 5, 6, 0, 0x41};
        tc.script(fresh.driver);
        ReadEcgParameters(fresh.ctx);

        EXPECT_EQ(
            fresh.dialogs.messages,
            QStringList{"!spontaneous massive existence failure! :  -12\nno parameters read"});
        // Nothing read after the failure; only whether the ECG answered at all.
        ASSERT_GE(fresh.driver.calls.size(), 2u);
        EXPECT_EQ(fresh.driver.calls[fresh.driver.calls.size() - 2], tc.lastCall);
        EXPECT_EQ(fresh.driver.calls.back(), "KX_DALI_IsDaliError()");
        // For the positive read result this is 1 although the message says -12: any result other
        // than zero counts as a failure of that call.
        EXPECT_EQ(fresh.ctx.iError, tc.iError);
        EXPECT_EQ(fresh.ctx.ECGSettings, kStartupSettings);
        EXPECT_EQ(freshEditor.controls.positions, kStartupPositions);
        EXPECT_EQ(freshEditor.controls.mode, 0);
        EXPECT_TRUE(freshEditor.controls.clfc);
        EXPECT_EQ(fresh.view.icons, (std::vector<int>{4, 3}));
        EXPECT_EQ(fresh.view.panels[7], "read");
        for (MainButton b : kOperationButtons) EXPECT_TRUE(fresh.view.isEnabled(b));
    }
}

TEST_F(ReadParameters, AnErrorRaisedMidwayEnablesTheButtonsAgainAndIsShown) {
    h.driver.params = {200, 100, 50, 10, 20, 5, 6, 0, 0x41};
    // The exception leaves the driver in the middle of the first pass, so the run has to catch it,
    // show its text and still restore the buttons.
    h.driver.onCall = [](const std::string& call) {
        if (call == "KX_SC_GetParamValue(4)") throw std::runtime_error("driver library crashed");
    };
    run();
    EXPECT_EQ(h.dialogs.messages, QStringList{"driver library crashed"});
    EXPECT_EQ(c.ECGSettings, kStartupSettings);
    EXPECT_EQ(editor.controls.positions, kStartupPositions);
    // An exception ends with the same icon and the same final panel text as a failed driver call.
    EXPECT_EQ(h.view.lastIcon(), 3);
    EXPECT_EQ(h.view.panels[7], "read");
    expectButtonsEnabled();
}
