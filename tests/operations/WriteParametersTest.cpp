/*
 * Runs Send2Luminaire against a fake driver and checks the sequence of driver calls, step texts,
 * messages and icons. A run reads the battery voltage, switches on the DALI voltage, reads the
 * GTIN and writes the parameters, and a failure skips the steps that remain. Whatever happened, it
 * ends by switching the voltage off, blinking success or failure, enabling the buttons and
 * restoring the caption. In these runs icon 4 comes first, 1 marks success and 3 a failure.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ecg/TarnelECGInformations.h"
#include "operations/WriteParameters.h"
#include "tests/support/OperationHarness.h"

namespace {

// Compared character by character: the missing space after one of the hyphens and the trailing
// space both belong to the 189 characters.
const char* const kPleaseWait =
    "Parametrisation - Please Wait - Parametrierung - Bitte Warten - Parametrisation - Please "
    "Wait - Parametrierung - Bitte Warten -Parametrisation - Please Wait - Parametrierung - Bitte "
    "Warten ";

struct WriteParameters : ::testing::Test {
    OperationHarness h;
    OperationContext& c = h.ctx;

    void SetUp() override {
        // The run puts this stored caption back on the button at the end, so it has to be set
        // before the first run.
        c.Send2LuminaireCaption = c.tr2("write parameter", "schreibe Parameter");
        h.driver.errorCode = -5;
        h.driver.errorText = "bus fault";
    }
    // Clears only the event log and the step history. Driver calls, messages and icons pile up
    // over several runs, so a test that runs more than once clears the messages itself.
    void run() {
        h.log.events.clear();
        h.view.panel7History.clear();
        Send2Luminaire(c);
    }
    // The closing steps that every run ends with, whatever happened before.
    void expectClosingSteps(bool successBlink) {
        const auto& calls = h.driver.calls;
        // The size checks here and below keep the unsigned subtractions from wrapping around when
        // a run recorded too little.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "KX_SwitchStepUpConverter(0)");
        EXPECT_EQ(calls.back(), successBlink ? "KX_Parametrisation_Blink_Success()"
                                             : "KX_Parametrisation_Blink_Fail()");
        for (MainButton b :
             {MainButton::Send2Luminaire, MainButton::PermanentStart, MainButton::PermanentStop})
            EXPECT_TRUE(h.view.isEnabled(b));
        EXPECT_EQ(h.view.captions[MainButton::Send2Luminaire], "write parameter");
        EXPECT_EQ(h.view.panels[7], "");
        ASSERT_GE(h.view.panel7History.size(), 3u);
        const auto n = h.view.panel7History.size();
        // The last history entry is the emptied panel, so the two closing steps stand at n - 3 and
        // n - 2. The texts are English, so this helper does not fit a German run.
        EXPECT_EQ(h.view.panel7History[n - 3], "switch off DALI voltage ...");
        EXPECT_EQ(h.view.panel7History[n - 2], "show kravix status LEDs ...");
    }
};

}  // namespace

TEST_F(WriteParameters, SuccessWritesTheProfileAndBlinksSuccess) {
    h.driver.set("KX_GetBatteryVoltage", 7200);
    run();
    EXPECT_EQ(h.dialogs.messages, QStringList{"ECG succesfully parameterized!"});
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 1}));
    EXPECT_EQ(h.view.panels[6], "U_Bat=7.20V");
    // The nine entries are triples of address high byte, address low byte and value: 01 A3 7F puts
    // 127 at address 0x01A3. The battery answer 7200 is shown above as 7.20V.
    EXPECT_EQ(h.driver.calls,
              (std::vector<std::string>{
                  "KX_GetBatteryVoltage()", "KX_SwitchStepUpConverter(1)", "KX_SC_ReadGTIN(255)",
                  "KX_SC_WriteEepValues(255, 9, 00 01 FE 01 A3 7F 01 A4 3F 01 AA 00 01 AB 00 01 AC "
                  "00 01 AD 00 01 B7 00 01 B8 40, 26)",
                  "KX_SwitchStepUpConverter(0)", "KX_Parametrisation_Blink_Success()"}));
    EXPECT_EQ(
        h.view.panel7History,
        (std::vector<QString>{"read battery voltage ...", "switch on DALI voltage ...",
                              "read GTIN ...", "write parameters ...",
                              "switch off DALI voltage ...", "show kravix status LEDs ...", ""}));
    // Only the three buttons are disabled; "read parameter" is left alone.
    EXPECT_EQ(h.log.count("disable: "), 3);
    EXPECT_EQ(h.log.count("disable: ReadParameters"), 0);
    EXPECT_EQ(c.GTIN, 4012345000016);
    expectClosingSteps(true);
}

TEST_F(WriteParameters, TheLongCaptionShowsWhileWriting) {
    QString captionDuringWrite;
    // The caption is changed back before the run returns, so it can only be caught from inside the
    // write call.
    h.driver.onCall = [&](const std::string& call) {
        if (call.rfind("KX_SC_WriteEepValues", 0) == 0)
            captionDuringWrite = h.view.captions[MainButton::Send2Luminaire];
    };
    run();
    EXPECT_EQ(captionDuringWrite, kPleaseWait);
    EXPECT_EQ(captionDuringWrite.size(), 189);
    EXPECT_EQ(h.view.captions[MainButton::Send2Luminaire], "write parameter");
}

TEST_F(WriteParameters, EveryEarlyFailureStillSwitchesOffAndBlinksFail) {
    struct Case {
        const char* name;
        std::function<void(FakeDriver&)> script;
        QStringList messages;
        const char* stepText;
        bool writeCalled;
    };
    // Setting an answer by bare function name covers both switching on and switching off, hence
    // two messages in the "switch on" case. The number shown is the driver's errorCode, -5, not
    // the result of the failed call. A basic or foreign ECG is turned away once the write step is
    // already displayed, but before anything is written.
    const Case cases[] = {
        {"battery",
         [](FakeDriver& d) { d.set("KX_GetBatteryVoltage", -5); },
         {"!spontaneous massive existence failure! : -5\nbus fault"},
         "read battery voltage ...",
         false},
        {"switch on",
         [](FakeDriver& d) { d.set("KX_SwitchStepUpConverter", -5); },
         {"!spontaneous massive existence failure! :  -5\nbus fault",
          "!spontaneous massive existence failure! :  -5\nbus fault"},
         "switch on DALI voltage ...",
         false},
        {"no GTIN",
         [](FakeDriver& d) { d.set("KX_SC_ReadGTIN", -114); },
         {"no GTIN"},
         "no GTIN ...",
         false},
        {"GTIN error",
         [](FakeDriver& d) { d.set("KX_SC_ReadGTIN", -3); },
         {"!spontaneous massive existence failure! : -5\nbus fault"},
         "read GTIN ...",
         false},
        {"write error",
         [](FakeDriver& d) { d.set("KX_SC_WriteEepValues", -9); },
         {"Error occurred while parameterizing ECG!\nbus fault"},
         "write parameters ...",
         true},
        {"write positive",
         [](FakeDriver& d) { d.set("KX_SC_WriteEepValues", 1); },
         {"Error occurred while parameterizing ECG!\nbus fault"},
         "write parameters ...",
         true},
        {"basic",
         [](FakeDriver& d) { d.set("KX_SC_ReadGTIN", BasicECGGTINs[2]); },
         {"Tarnel Basic ECG, parameterization not possible!"},
         "write parameters ...",
         false},
        {"foreign",
         [](FakeDriver& d) { d.set("KX_SC_ReadGTIN", 4006381333931); },
         {"No Tarnel ECG connected!"},
         "write parameters ...",
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OperationHarness x;
        x.ctx.Send2LuminaireCaption = QStringLiteral("write parameter");
        x.driver.errorCode = -5;
        x.driver.errorText = "bus fault";
        k.script(x.driver);
        Send2Luminaire(x.ctx);
        EXPECT_EQ(x.dialogs.messages, k.messages);
        EXPECT_EQ(x.view.lastIcon(), 3);
        EXPECT_EQ(x.driver.count("KX_SC_WriteEepValues"), k.writeCalled ? 1 : 0);
        // The voltage is switched off once in every case, even when the battery failure came
        // before it was switched on.
        EXPECT_EQ(x.driver.count("KX_SwitchStepUpConverter(0)"), 1);
        EXPECT_EQ(x.driver.calls.back(), "KX_Parametrisation_Blink_Fail()");
        const auto& p7 = x.view.panel7History;
        ASSERT_GE(p7.size(), 4u);
        // The last three entries are the two closing steps and the emptied panel, so the fourth
        // from the end is the step at which the run stopped.
        EXPECT_EQ(p7[p7.size() - 4], k.stepText);
        EXPECT_EQ(x.view.panels[7], "");
        EXPECT_EQ(x.view.captions[MainButton::Send2Luminaire], "write parameter");
        for (MainButton b :
             {MainButton::Send2Luminaire, MainButton::PermanentStart, MainButton::PermanentStop})
            EXPECT_TRUE(x.view.isEnabled(b));
    }
}

TEST_F(WriteParameters, SwitchOnFailureMessageComesBeforeTheSwitchOffMessage) {
    h.driver.set("KX_SwitchStepUpConverter", -5);
    run();
    // Both the switch-on and the switch-off fail here, each with its own message.
    ASSERT_EQ(h.dialogs.messages.size(), 2);
    const int first = h.log.find("message: ");
    const int off = h.log.find("panel7: switch off DALI voltage ...");
    // Searching from first + 1 skips the switch-on message and finds the one for the switch-off.
    const int second = h.log.find("message: ", first + 1);
    EXPECT_LT(first, off);
    EXPECT_GT(second, off);
    expectClosingSteps(false);
}

TEST_F(WriteParameters, BlinkFailingAfterSuccessEndsRedAfterTheSuccessMessage) {
    h.driver.set("KX_Parametrisation_Blink_Success", -8);
    run();
    EXPECT_EQ(h.dialogs.messages,
              (QStringList{"ECG succesfully parameterized!",
                           "!spontaneous massive existence failure! :  -5\nbus fault"}));
    // The write itself succeeded, so icon 1 is shown before the failed blink turns it to 3.
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 1, 3}));
    // True is right here: the success blink remains the last call, and no fail blink follows it.
    expectClosingSteps(true);
}

TEST_F(WriteParameters, GermanTexts) {
    c.Language = "Deutsch";
    // SetUp chose the caption while the language was still English, so it has to be chosen again.
    c.Send2LuminaireCaption = c.tr2("write parameter", "schreibe Parameter");
    h.driver.set("KX_SC_ReadGTIN", -114);
    run();
    EXPECT_EQ(h.dialogs.messages, QStringList{"keine GTIN"});
    EXPECT_EQ(h.view.panel7History,
              (std::vector<QString>{"lese Batteriespannung ...", "DALI Spannung einschalten ...",
                                    "lese GTIN ...", "keine GTIN ...",
                                    "schalte DALI Spannung aus..", "schalte Kravix LEDs ...", ""}));
    EXPECT_EQ(h.view.captions[MainButton::Send2Luminaire], "schreibe Parameter");

    for (auto [gtin, text] :
         {std::pair<int64_t, const char*>{BasicECGGTINs[0],
                                          "Tarnel Basic ECG, Parametrierung nicht möglich!"},
          {4006381333931, "Kein Tarnel ECG verbunden!"},
          {PremiumPlusECGGTINs1[0], "ECG erfolgreich parametriert!"}}) {
        // The runs share one harness and differ only in the GTIN, so old messages have to go
        // before each comparison.
        h.dialogs.messages.clear();
        h.driver.set("KX_SC_ReadGTIN", gtin);
        run();
        EXPECT_EQ(h.dialogs.messages, QStringList{QString::fromUtf8(text)});
    }
    h.dialogs.messages.clear();
    // The last GTIN set in the loop was one that allows writing, so this run gets as far as the
    // write and fails there.
    h.driver.set("KX_SC_WriteEepValues", -1);
    run();
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"Fehler beim Parametzrieren des ECG aufgetreten!\nbus fault"});
}

TEST_F(WriteParameters, AnErrorRaisedInsideStillRunsTheClosingStepsAndIsShown) {
    h.driver.onCall = [](const std::string& call) {
        // The exception comes after the voltage was switched on, the point at which skipping the
        // closing steps would leave it on. Its text is shown as the message and it does not leave
        // Send2Luminaire.
        if (call == "KX_SC_ReadGTIN(255)") throw std::runtime_error("driver crashed");
    };
    run();
    EXPECT_EQ(h.dialogs.messages, QStringList{"driver crashed"});
    expectClosingSteps(false);
}
