// The five production steps on their own: texts, icons, log lines, messages and sounds.

#include <gtest/gtest.h>

#include "ecg/TarnelECGInformations.h"
#include "operations/ProductionSteps.h"
#include "tests/support/OperationHarness.h"

namespace {

// One space before the code here, two in the text below. Battery check and identification use the
// first form, DALI switching and the LED blink the second, and the tests compare them exactly.
const QString kFailure1 =
    QStringLiteral("!spontaneous massive existence failure! : -42\nfake driver error");
const QString kFailure2 =
    QStringLiteral("!spontaneous massive existence failure! :  -42\nfake driver error");

// The steps' ports with the status and log windows, as after start-up in debug mode.
struct Steps {
    Steps() {
        // The steps reach these windows through the context; the tests read the texts back from
        // the fake view.
        c.Form_Status = h.view.createStatusWindow();
        c.FormLogVisible = true;
        c.FormLog = h.view.createLogWindow();
    }
    QStringList logLines() const { return h.view.logWindow->lines; }
    FakeStatusWindow& status() { return *h.view.statusWindow; }

    // Has to come before c, which refers to a part of it.
    OperationHarness h;
    OperationContext& c = h.ctx;
};

struct ProductionStep : ::testing::Test, Steps {};

// One luminaire's write step, for the tests that look at what it returns: the luminaire as the
// identification left it (c.GTIN) is written.
OperationResult Vis(OperationContext& c) {
    LuminaireOutcome luminaire;
    luminaire.gtin = c.GTIN;
    return ParametrisationVis(c, luminaire);
}

}  // namespace

TEST(ProductionSteps, BatteryCheckThresholdAndFailedReading) {
    struct Case {
        int64_t millivolts;
        OperationResult result;
        const char* panel6;
        // The icons in the order they were set: 4 while the step works, then 3 on failure. A
        // passed check leaves 4 standing, unlike the DALI steps, which end on 1.
        std::vector<int> icons;
        QStringList messages;
        QStringList log;
    };
    // 4400 mV passes and 4399 does not, although both read 4.40V: the limit is applied to the
    // reading itself, while the text is rounded to two decimals. In the same way 7254 gives 7.25V.
    const Case cases[] = {
        {4400, OperationResult::Ok, "U_Bat=4.40V", {4}, {}, {"U_Bat=4.40V"}},
        {4399,
         OperationResult::BatteryLow,
         "U_Bat=4.40V",
         {4, 3},
         {"!Batteryvoltage low, please change batteries!"},
         {"U_Bat=4.40V"}},
        {7254, OperationResult::Ok, "U_Bat=7.25V", {4}, {}, {"U_Bat=7.25V"}},
        // A failed reading is the driver's failure, not a low battery.
        {-7,
         OperationResult::DriverFailure,
         "U_Bat=???V",
         {4, 3},
         {kFailure1},
         {"KX_GetBatteryVoltage ;-7; fake driver error"}},
    };
    for (const Case& k : cases) {
        // New fakes for each row, because icons, messages and log lines pile up in them.
        Steps t;
        t.h.view.panels[6] = "U_Bat=9.99V";
        t.h.driver.set("KX_GetBatteryVoltage", k.millivolts);
        EXPECT_EQ(CheckBatteryVoltage(t.c), k.result) << k.millivolts;
        // iError keeps the raw result, be it millivolts or an error code.
        EXPECT_EQ(t.c.iError, k.millivolts);
        EXPECT_EQ(t.h.view.panels[6], k.panel6) << k.millivolts;
        EXPECT_EQ(t.h.view.icons, k.icons) << k.millivolts;
        EXPECT_EQ(t.h.dialogs.messages, k.messages) << k.millivolts;
        EXPECT_EQ(t.logLines(), k.log) << k.millivolts;
        EXPECT_EQ(t.status().action, "read battery voltage ...");
        EXPECT_EQ(t.h.view.panel7History, std::vector<QString>{"read battery voltage ..."});
    }
}

TEST_F(ProductionStep, GermanTextsOfTheBatteryCheck) {
    c.Language = "Deutsch";
    // Well below the limit of 4400 mV, so one call shows both the German action text and the
    // German warning.
    h.driver.set("KX_GetBatteryVoltage", 3000);
    EXPECT_EQ(CheckBatteryVoltage(c), OperationResult::BatteryLow);
    EXPECT_EQ(status().action, "lese Batteriespannung ...");
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"!Batteriespannung niedrig, bitte Batterien tauschen!"});
}

TEST(ProductionSteps, DaliVoltageStepsLogEveryResultAndEndGreen) {
    struct Case {
        bool on;
        int64_t driverResult;
    };
    for (const Case k : {Case{true, 0}, Case{false, 0}, Case{true, -3}, Case{false, -8}}) {
        Steps t;
        t.h.driver.set("KX_SwitchStepUpConverter", k.driverResult);
        // Both functions hand back the driver's result unchanged and leave the same number in
        // iError.
        const int result = k.on ? SwitchOnDaliVoltage(t.c) : SwitchOffDaliVoltage(t.c);
        const std::string call =
            k.on ? "KX_SwitchStepUpConverter(1)" : "KX_SwitchStepUpConverter(0)";
        const QString text = k.on ? "switch on DALI voltage ..." : "switch off DALI voltage ...";
        SCOPED_TRACE(call + " -> " + std::to_string(k.driverResult));

        EXPECT_EQ(result, k.driverResult);
        EXPECT_EQ(t.c.iError, k.driverResult);
        EXPECT_EQ(t.h.driver.calls, std::vector<std::string>{call});
        EXPECT_EQ(t.status().action, text);
        EXPECT_EQ(t.h.view.panels[7], text);
        // Success is logged as well. The line carries the driver's last error code and text, not
        // the result of the call, so -42 stands there even when the result is 0.
        EXPECT_EQ(t.logLines(),
                  QStringList{QString::fromStdString(call) + "; -42; fake driver error"});
        if (k.driverResult < 0) {
            EXPECT_EQ(t.h.dialogs.messages, QStringList{kFailure2});
            // Green again once the message is closed.
            EXPECT_EQ(t.h.view.icons, (std::vector<int>{4, 3, 1}));
            // The icon list shows the order among icons alone; the shared event log also places
            // the message before the change to 1.
            EXPECT_LT(t.h.log.find("message: "), t.h.log.find("icon: 1"));
        } else {
            EXPECT_TRUE(t.h.dialogs.messages.isEmpty());
            EXPECT_EQ(t.h.view.icons, (std::vector<int>{4, 1}));
        }
    }
}

TEST(ProductionSteps, ReadDeviceIdentifierForms) {
    const int64_t gtin = PremiumPlusECGGTINs1[2];
    struct Case {
        const char* name;
        int64_t gtinResult, serialResult;
        // Decides what a negative result means: with 1 it is no answer, giving NoEcg and no
        // message, with 0 it is a driver failure with a message. So -114 with 1 is NoEcg, while -9
        // with 0 is Failed.
        int daliError;
        DeviceIdentifier::State state;
        // c.GTIN after the step: 0 if the GTIN could not be read, but the GTIN just read if it was
        // the serial number that failed.
        int64_t gtinAfter;
        // The last text of the step, expected in the action line and in panel 7 alike.
        QString lastAction;
        QStringList messages;
        QStringList log;
        std::vector<int> icons;
    };
    const QString gtinText = QString::number(gtin);
    const Case cases[] = {
        {"identified",
         gtin,
         77,
         0,
         DeviceIdentifier::State::Identified,
         gtin,
         "read Snr ...",
         {},
         {"ReadDeviceIdentifier; Identifier = " + gtinText + ";77"},
         {4, 1}},
        {"no ECG",
         KX_NO_GTIN,
         77,
         1,
         DeviceIdentifier::State::NoEcg,
         0,
         "no GTIN ...",
         {},
         {"KX_SC_ReadGTIN(255); no GTIN"},
         {4, 3}},
        {"GTIN driver error",
         -9,
         77,
         0,
         DeviceIdentifier::State::Failed,
         0,
         "read GTIN ...",
         {kFailure1},
         {"KX_SC_ReadGTIN(255); -42\nfake driver error"},
         {4, 3}},
        {"serial: no answer",
         gtin,
         -114,
         1,
         DeviceIdentifier::State::NoEcg,
         gtin,
         "no SNR ...",
         {},
         {"KX_SC_ReadSerialNumber(255); no SNR"},
         {4, 3}},
        {"serial driver error",
         gtin,
         -9,
         0,
         DeviceIdentifier::State::Failed,
         gtin,
         "read Snr ...",
         {kFailure1},
         {"KX_SC_ReadSerialNumber(255); -42\nfake driver error"},
         {4, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Steps t;
        // Neither 0 nor a GTIN from the table, so a field that the step left alone would show.
        t.c.GTIN = 123;
        t.c.iError = 555;
        t.h.driver.set("KX_SC_ReadGTIN", k.gtinResult);
        t.h.driver.set("KX_SC_ReadSerialNumber", k.serialResult);
        t.h.driver.set("KX_DALI_IsDaliError", k.daliError);
        const DeviceIdentifier identifier = ReadDeviceIdentifier(t.c);
        EXPECT_EQ(identifier.state, k.state);
        // gtin and serial count once the state is Identified; in the other states the test makes
        // no demand on them.
        if (k.state == DeviceIdentifier::State::Identified) {
            EXPECT_EQ(identifier.gtin, gtin);
            EXPECT_EQ(identifier.serial, 77);
        }
        // A failure text goes two ways: it is shown in a dialog and also handed back with the
        // identifier.
        EXPECT_EQ(identifier.messages, k.messages);
        EXPECT_EQ(t.c.GTIN, k.gtinAfter);
        EXPECT_EQ(t.c.iError, 555);  // identification leaves the last step result alone
        EXPECT_EQ(t.status().action, k.lastAction);
        EXPECT_EQ(t.h.view.panels[7], k.lastAction);
        EXPECT_EQ(t.h.dialogs.messages, k.messages);
        EXPECT_EQ(t.logLines(), k.log);
        EXPECT_EQ(t.h.view.icons, k.icons);
    }
}

TEST(ProductionSteps, DriverFailureWithoutUsableTextStillReadsAsAFailure) {
    // Whatever the driver's text, a failure is never taken for "no ECG" or an identified ECG.
    for (const QString& text : {QString(), QStringLiteral(";1;2")}) {
        Steps t;
        // The state has to follow from the result of the read. The text is empty in one round and,
        // in the other, made of semicolons and numbers, much like the GTIN and serial pair in the
        // log.
        t.h.driver.set("KX_SC_ReadGTIN", -9);
        t.h.driver.errorText = text;
        const DeviceIdentifier identifier = ReadDeviceIdentifier(t.c);
        EXPECT_EQ(identifier.state, DeviceIdentifier::State::Failed) << text.toStdString();
        // The driver's own last error code, not the -9 that the read returned.
        EXPECT_EQ(identifier.driverCode, -42);
    }
}

TEST_F(ProductionStep, SuccessfulWriteTurnsTheStatusGreenAndPlaysOnce) {
    c.SoundActive = true;
    // The write step takes the GTIN from the context, where identification leaves it in a real
    // run, so the tests set it by hand.
    c.GTIN = PremiumPlusECGGTINs2[0];
    EXPECT_EQ(Vis(c), OperationResult::Ok);
    // Only the start of the call is matched, which leaves the written values open here.
    EXPECT_EQ(h.driver.count("KX_SC_WriteEepValues(255, 9,"), 1);
    EXPECT_EQ(h.sound.plays, std::vector<bool>{false});
    EXPECT_EQ(status().status, "successful parametrised");
    EXPECT_EQ(status().color, QColor(0, 255, 0));
    EXPECT_EQ(status().action, "");
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 1}));
    EXPECT_EQ(logLines(), QStringList{"ParametrisationVis : successful parametrised; "});
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    // Status before the sound, the sound before the LEDs; "write values" is not a panel text.
    const int green = h.log.find("status: successful parametrised #00ff00");
    // Has to end the test on a miss: with -1 the index green + 1 would be 0, and the checks below
    // would look at unrelated events.
    ASSERT_GE(green, 0);
    EXPECT_EQ(h.log.events[size_t(green + 1)], "action: ");
    EXPECT_EQ(h.log.events[size_t(green + 2)], "sound: async");
    EXPECT_EQ(h.log.find("action: write values ..."), 1);
    EXPECT_TRUE(h.view.panel7History.empty());
    EXPECT_EQ(h.driver.calls.back(), "KX_Parametrisation_Blink_Success()");
}

TEST_F(ProductionStep, SuccessWhoseBlinkFailsStillCountsAsWritten) {
    c.GTIN = PremiumPlusECGGTINs1[0];
    h.driver.set("KX_Parametrisation_Blink_Success", -4);
    LuminaireOutcome luminaire;
    luminaire.gtin = c.GTIN;
    EXPECT_EQ(ParametrisationVis(c, luminaire), OperationResult::Ok);
    // Written, so the run goes on; but the box failed, and the luminaire's outcome says so.
    EXPECT_TRUE(luminaire.writeSent);
    EXPECT_EQ(luminaire.result, OperationResult::DriverFailure);
    EXPECT_EQ(luminaire.messages, QStringList{kFailure2});
    EXPECT_EQ(h.dialogs.messages, QStringList{kFailure2});
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 1, 3}));
    EXPECT_EQ(logLines().last(), "ParametrisationVis; -42; fake driver error");
    EXPECT_TRUE(h.sound.plays.empty());  // sound is off
}

TEST(ProductionSteps, FailedWritesSignalFailureInTheirOrder) {
    struct Case {
        const char* name;
        // A GTIN of 0, which identification leaves behind when it reads none, is refused like a
        // foreign one.
        int64_t gtin;
        // Stays 0 for the refused ECGs, whose GTIN alone rules them out. For an accepted ECG the
        // table has -17 and 3: a positive result is a failure just as a negative one is.
        int64_t writeResult;
        bool german;
        // The log line is English in both languages, while the message follows the language
        // setting.
        QString logLine;
        QString message;
        OperationResult result;  // a refused ECG is told apart from a failed driver
    };
    const Case cases[] = {
        {"Basic", BasicECGGTINs[4], 0, false,
         "ParametrisationVis; Tarnel Basic ECG, parameterization not possible!",
         "Tarnel Basic ECG, parameterization not possible!", OperationResult::BasicRefused},
        {"Basic de", BasicECGGTINs[4], 0, true,
         "ParametrisationVis; Tarnel Basic ECG, parameterization not possible!",
         "Tarnel Basic ECG, keine Parametrierung möglich!", OperationResult::BasicRefused},
        {"not Tarnel", 0, 0, false, "ParametrisationVis; No Tarnel ECG connected!",
         "No Tarnel ECG connected!", OperationResult::ForeignEcg},
        {"not Tarnel de", 4006381333931, 0, true, "ParametrisationVis; No Tarnel ECG connected!",
         "Kein Tarnel ECG angeschlossen!", OperationResult::ForeignEcg},
        {"write error", PremiumPlusECGGTINs1[1], -17, false, "ParametrisationVis; EEPROM busy",
         "Error occurred while parameterizing ECG!\nEEPROM busy", OperationResult::DriverFailure},
        {"write error de", PremiumPlusECGGTINs1[1], 3, true, "ParametrisationVis; EEPROM busy",
         "Fehler beim Parametrieren aufgetreten!\nEEPROM busy", OperationResult::DriverFailure},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Steps t;
        t.c.SoundActive = true;
        if (k.german) t.c.Language = "Deutsch";
        t.c.GTIN = k.gtin;
        t.h.driver.set("KX_SC_WriteEepValues", k.writeResult);
        // Differs from the fake's usual text, so the expected messages show that the wording comes
        // from the driver.
        t.h.driver.errorText = "EEPROM busy";
        // Puts the driver calls into the same log as sounds and messages, because the order
        // between them is what is checked below.
        t.h.driver.onCall = [&t](const std::string& call) { t.h.log.add("driver: " + call); };
        EXPECT_EQ(Vis(t.c), k.result);
        EXPECT_EQ(t.h.sound.plays, (std::vector<bool>{true, true, true, true, false}));
        EXPECT_EQ(t.h.driver.count("KX_Parametrisation_Blink_Fail()"), 1);
        EXPECT_EQ(t.h.driver.count("KX_Parametrisation_Blink_Success()"), 0);
        EXPECT_EQ(t.h.dialogs.messages, QStringList{k.message});
        EXPECT_EQ(t.logLines(), QStringList{k.logLine});
        EXPECT_EQ(t.h.view.icons, (std::vector<int>{4, 3}));
        EXPECT_EQ(t.status().status, "");  // no green status
        // The sounds come first, then the LEDs blink, then the message is shown.
        const int blink = t.h.log.find("driver: KX_Parametrisation_Blink_Fail()");
        ASSERT_GE(blink, 0);
        EXPECT_LT(t.h.log.find("sound: async"), blink);
        EXPECT_LT(blink, t.h.log.find("message: "));
        EXPECT_EQ(t.h.driver.calls.back(), "KX_Parametrisation_Blink_Fail()");
    }
}

TEST_F(ProductionStep, GermanTextsOfIdentificationWritingAndSwitchingOff) {
    c.Language = "Deutsch";
    // An ECG that gives its GTIN but then no serial number: no answer on the bus.
    h.driver.set("KX_SC_ReadGTIN", PremiumPlusECGGTINs1[0]);
    h.driver.set("KX_SC_ReadSerialNumber", -1);
    h.driver.set("KX_DALI_IsDaliError", 1);
    EXPECT_EQ(ReadDeviceIdentifier(c).state, DeviceIdentifier::State::NoEcg);
    // The panel history holds all three texts in order, whereas the action line shows just the
    // last one.
    EXPECT_EQ(h.view.panel7History,
              (std::vector<QString>{"lese GTIN ...", "lese Snr ...", "keine SNR ..."}));
    EXPECT_EQ(status().action, "keine SNR ...");

    // The DALI flag is still 1 from above, so this too counts as no answer and not as a driver
    // failure.
    h.driver.set("KX_SC_ReadGTIN", -1);
    ReadDeviceIdentifier(c);
    EXPECT_EQ(h.view.panels[7], "keine GTIN ...");
    EXPECT_EQ(status().action, "keine GTIN ...");

    // Writing shows in the action line only; success turns the status green.
    const size_t panelTexts = h.view.panel7History.size();
    // The failed read before this has set c.GTIN to 0, and with that the write would be refused.
    c.GTIN = PremiumPlusECGGTINs1[0];
    EXPECT_EQ(Vis(c), OperationResult::Ok);
    const int writing = h.log.find("action: schreibe Werte ...");
    ASSERT_GE(writing, 0);
    EXPECT_GT(h.log.find("status: erfolgreich Parametriert #00ff00"), writing);
    EXPECT_EQ(status().status, "erfolgreich Parametriert");
    // Comparing the number of texts would also catch one that was shown in panel 7 and then
    // replaced.
    EXPECT_EQ(h.view.panel7History.size(), panelTexts);

    EXPECT_EQ(SwitchOffDaliVoltage(c), 0);
    EXPECT_EQ(h.view.panels[7], "DALI Spannung ausschalten ...");
    EXPECT_EQ(status().action, "DALI Spannung ausschalten ...");
}

TEST_F(ProductionStep, WriteErrorMessageKeepsTheWriteTextWhenTheBlinkFailsToo) {
    c.GTIN = PremiumPlusECGGTINs1[0];
    h.driver.set("KX_SC_WriteEepValues", -17);
    h.driver.set("KX_Parametrisation_Blink_Fail", -2);
    h.driver.errorText = "EEPROM busy";
    h.driver.onCall = [&](const std::string& call) {
        // The driver's text changes at the blink. The step therefore has to fetch the text of the
        // write error before it signals the failure, or the first message would say LED timeout.
        if (call == "KX_Parametrisation_Blink_Fail()") h.driver.errorText = "LED timeout";
    };
    EXPECT_EQ(Vis(c), OperationResult::DriverFailure);
    EXPECT_EQ(h.dialogs.messages,
              (QStringList{"Error occurred while parameterizing ECG!\nEEPROM busy",
                           "!spontaneous massive existence failure! :  -42\nLED timeout"}));
    EXPECT_EQ(logLines(), (QStringList{"ParametrisationVis; EEPROM busy",
                                       "ParametrisationVis; -42; LED timeout"}));
}

TEST_F(ProductionStep, StepsRunWithoutStatusWindowAfterItIsGone) {
    // The steps test this pointer before they use the status window, and the rest of their work,
    // such as the text in panel 7, goes on without it.
    c.Form_Status = nullptr;
    c.GTIN = PremiumPlusECGGTINs1[0];
    EXPECT_EQ(CheckBatteryVoltage(c), OperationResult::Ok);
    EXPECT_EQ(SwitchOnDaliVoltage(c), 0);
    // Identification stores the GTIN it reads in the context, so the write below works with the
    // fake's answer and not with the value set above.
    ReadDeviceIdentifier(c);
    EXPECT_EQ(Vis(c), OperationResult::Ok);
    EXPECT_EQ(h.log.count("status"), 0);
    EXPECT_EQ(h.log.count("action"), 0);
    // Still the text of identification, the last step here that sets panel 7: the write leaves
    // that panel alone.
    EXPECT_EQ(h.view.panels[7], "read Snr ...");
}

// The step writes the luminaire it is handed, whatever GTIN the context read last.
TEST_F(ProductionStep, WritesTheLuminaireItIsHandedNotTheContextsLastGtin) {
    struct Case {
        qint64 luminaireGtin;
        qint64 leftInContext;
        OperationResult expected;
    };
    const Case cases[] = {
        {PremiumPlusECGGTINs1[0], 4006381333931, OperationResult::Ok},
        {4006381333931, PremiumPlusECGGTINs1[0], OperationResult::ForeignEcg},
        {BasicECGGTINs[0], PremiumPlusECGGTINs1[0], OperationResult::BasicRefused},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.luminaireGtin);
        c.GTIN = k.leftInContext;
        LuminaireOutcome luminaire;
        luminaire.gtin = k.luminaireGtin;
        EXPECT_EQ(ParametrisationVis(c, luminaire), k.expected);
        EXPECT_EQ(luminaire.writeSent, k.expected == OperationResult::Ok);
    }
}
