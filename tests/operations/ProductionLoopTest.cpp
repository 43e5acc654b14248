// The production loop on simulated time: HF_Delay advances the fake clock and fires the
// one-second counter, so ten simulated minutes take milliseconds.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "ecg/TarnelECGInformations.h"
#include "operations/PermanentParametrisation.h"
#include "tests/support/OperationHarness.h"
#include "tests/support/ProductionLoopRun.h"

namespace {

// Two GTINs that the write step accepts, so a test can exchange one luminaire for another and
// still expect both to be written.
const int64_t kA = PremiumPlusECGGTINs1[0];
const int64_t kB = PremiumPlusECGGTINs2[5];
// The -42 is the driver's error code, not the result of the call that failed: the tests below let
// calls return -9 or -17 and still expect this text. The comparison is exact, so the single space
// after the colon matters; a failure to switch the DALI voltage has two.
const QString kFailure1 =
    QStringLiteral("!spontaneous massive existence failure! : -42\nfake driver error");

using LoopRun = LoopRunOn<OperationHarness>;
struct ProductionLoop : ::testing::Test, LoopRun {};

}  // namespace

TEST_F(ProductionLoop, StopDuringACycleFinishesItThenSwitchesOffAndSavesTheReport) {
    connectLuminaire(kA, 11);
    // Stop is pressed while the first write is under way.
    h.driver.onCall = [&](const std::string& call) {
        // This hook replaces the one of the constructor, so the time is noted here as well. The
        // stop then falls inside the write call, before the cycle has reached its wait.
        if (call.rfind("KX_SC_WriteEepValues", 0) == 0) {
            writeTimes.push_back(h.clock.now());
            PermanentParametrisation_Stop(c);
        }
    };
    QFile old(path("report.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the single report line, so leftover bytes would show if the file were written
    // over without being cut to its new length.
    old.write("previous contents that are longer than the new report\r\n");
    old.close();
    // Each save dialog takes one answer from this list; a dialog that finds none left counts as
    // cancelled.
    h.dialogs.saveAnswers = {path("report.txt")};
    run();

    EXPECT_EQ(h.driver.writes.size(), 1u);
    // The cycle ran to its wait, then the clean-up waited its second.
    EXPECT_EQ(h.clock.delays, (std::vector<quint32>{3000, 1000}));
    EXPECT_EQ(daliOff(), 1);
    // The fakes share one event log, so comparing positions shows that the DALI voltage goes off
    // while the status window can still report it.
    EXPECT_LT(h.log.find("panel7: switch off DALI voltage ..."), h.log.find("status closed"));
    EXPECT_EQ(h.view.lastIcon(), 1);
    ASSERT_EQ(writeTimes.size(), 1u);
    EXPECT_EQ(fileBytes(path("report.txt")), (line(writeTimes[0], kA, 11) + "\r\n").toUtf8());
    ASSERT_EQ(h.dialogs.saveRequests.size(), 1u);
    // The clock starts at 09:05:00 and the run takes 4 seconds. The name holds the date 14122026
    // and then the minutes 05 before the hour 09.
    EXPECT_EQ(h.dialogs.saveRequests[0].fileName, "Param_14122026_0509.txt");
    EXPECT_EQ(h.dialogs.saveRequests[0].filter, "log files|*.txt");
    // Same name within the same minute: the dialog asks before an earlier report is replaced.
    EXPECT_TRUE(h.dialogs.saveRequests[0].confirmOverwrite);
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    expectButtonsRestored();
    const QStringList log = logLines();
    EXPECT_EQ(log.mid(0, 2), (QStringList{"---------------------------------------------",
                                          "duration parametrisation start"}));
    EXPECT_TRUE(log.contains("CLEANUPEND reached"));
    EXPECT_FALSE(
        log.contains("Communication problem -> kravix and Kravix tool has to be restarted"));
}

TEST_F(ProductionLoop, SameLuminaireLeftConnectedIsWrittenOnceAndTimesOut) {
    // It comes after five minutes of an empty bus: the write restarts the ten minutes.
    duringDelay = [&](quint32) {
        // This falls at the start of the wait of cycle 100, 99 * 3 = 297 s into the run. Cycle 101
        // reads the luminaire at 300 s, hence the write at 09:10:00.
        if (cycles == 100) connectLuminaire(kA, 11);
    };
    QDateTime stopped;
    // Taken when the message appears, because after run() the clock would include the second of
    // the clean-up.
    h.dialogs.onMessage = [&](const QString&) { stopped = h.clock.now(); };
    run();

    ASSERT_EQ(writeTimes.size(), 1u);
    EXPECT_EQ(writeTimes[0], QDateTime(QDate(2026, 12, 14), QTime(9, 10, 0)));  // 300 s in
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"!same GTIN, same SNR for 600s!\n!endurance parametrisation stopped!"});
    const qint64 seconds = writeTimes[0].secsTo(stopped);
    // The counter is looked at once per cycle of 3 s. At 600 s it is not yet past the limit, so
    // the next cycle, at 603 s, is the latest that may end the run.
    EXPECT_GT(seconds, 600);
    EXPECT_LE(seconds, 603);
    EXPECT_TRUE(logLines().contains("same GTIN, same SNR for 600s!"));
    EXPECT_EQ(daliOff(), 1);
    expectButtonsRestored();
}

TEST(ProductionRun, NoEcgForTenMinutesEndsWithTheInactivityMessage) {
    struct Case {
        const char* language;
        QString message;
    };
    for (const Case& k :
         {Case{"English", "!inactivity for more than 600s!\n!endurance parametrisation stopped!"},
          Case{"Deutsch", "!keine Aktivität seit 600s!\n!Dauerparametrierung gestoppt!"}}) {
        // A fresh harness per language: messages, log lines and elapsed time pile up in the fakes
        // and would carry over into the second run.
        LoopRun t;
        t.c.Language = k.language;
        qint64 stoppedMs = 0;
        t.h.dialogs.onMessage = [&](const QString&) { stoppedMs = t.h.clock.elapsedMs; };
        t.run();
        EXPECT_EQ(t.h.dialogs.messages, QStringList{k.message}) << k.language;
        EXPECT_GT(stoppedMs, 600000);
        EXPECT_LE(stoppedMs, 603000);
        // The log line is the English one in both languages; the message is what follows the
        // language setting.
        EXPECT_TRUE(t.logLines().contains("inactivity for more than 600s!"));
        EXPECT_TRUE(t.h.driver.writes.empty());
        EXPECT_EQ(t.daliOff(), 1);
        t.expectButtonsRestored();
    }
}

TEST_F(ProductionLoop, LuminaireRemovedForOneCycleIsWrittenAgainAndListedTwice) {
    h.driver.set("KX_SC_ReadSerialNumber", 11);
    // One answer per cycle: cycle 1 writes, 2 meets the same luminaire, 3 finds nothing and so
    // forgets it, 4 writes again and 5 is a repeat.
    h.driver.queue("KX_SC_ReadGTIN", {kA, kA, KX_NO_GTIN, kA, kA});
    stopInCycle = 5;
    h.dialogs.saveAnswers = {path("twice.txt")};
    run();

    ASSERT_EQ(writeTimes.size(), 2u);
    // Three waits lie between the writes of cycles 1 and 4: 3 * 3000 ms.
    EXPECT_EQ(writeTimes[1].toMSecsSinceEpoch() - writeTimes[0].toMSecsSinceEpoch(), 9000);
    EXPECT_EQ(
        fileBytes(path("twice.txt")),
        (line(writeTimes[0], kA, 11) + "\r\n" + line(writeTimes[1], kA, 11) + "\r\n").toUtf8());
    expectButtonsRestored();
}

TEST_F(ProductionLoop, TwoLuminairesSwappedEveryCycleAreEachWrittenEveryCycle) {
    // The luminaire is compared with the one before it, not with a list of those already done. A
    // returning in cycle 3 therefore counts as new, although it was written in cycle 1.
    h.driver.queue("KX_SC_ReadGTIN", {kA, kB, kA, kB});
    h.driver.queue("KX_SC_ReadSerialNumber", {1, 2, 1, 2});
    stopInCycle = 4;
    h.dialogs.saveAnswers = {path("swap.txt")};
    run();

    ASSERT_EQ(writeTimes.size(), 4u);
    QByteArray expected;
    for (size_t i = 0; i < 4; ++i)
        expected += (line(writeTimes[i], i % 2 ? kB : kA, i % 2 ? 2 : 1) + "\r\n").toUtf8();
    EXPECT_EQ(fileBytes(path("swap.txt")), expected);
}

TEST_F(ProductionLoop, NewLuminaireAfterTheTimeOutIsNotWritten) {
    // Nothing on the bus until the counter has passed 600; then a new ECG answers.
    h.driver.onCall = [&](const std::string& call) {
        // Cycles start at multiples of 3000 ms, so this first holds at 603000. The hook has to run
        // before the fake picks its answer, so that this very read returns kB in the cycle that
        // finds the counter past its limit.
        if (call == "KX_SC_ReadGTIN(255)" && h.clock.elapsedMs > 600000) connectLuminaire(kB, 5);
        if (call.rfind("KX_SC_WriteEepValues", 0) == 0) writeTimes.push_back(h.clock.now());
    };
    run();

    EXPECT_TRUE(writeTimes.empty());
    // A luminaire has been identified by then, so the run ends with this message and not with the
    // one for inactivity, although nothing was written.
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"!same GTIN, same SNR for 600s!\n!endurance parametrisation stopped!"});
    EXPECT_EQ(daliOff(), 1);
}

TEST(ProductionRun, RefusedEcgShowsItsOwnMessageOnceThenEndsWithTheBusOff) {
    struct Case {
        const char* language;
        int64_t gtin;
        QString message;
    };
    const Case cases[] = {
        {"English", BasicECGGTINs[0], "Tarnel Basic ECG, parameterization not possible!"},
        {"Deutsch", 4006381333931, "Kein Tarnel ECG angeschlossen!"},  // not one of the maker's
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        LoopRun t;
        t.c.Language = k.language;
        t.c.SoundActive = true;
        t.connectLuminaire(k.gtin, 3);
        t.run();

        EXPECT_EQ(t.h.dialogs.messages, QStringList{k.message});
        // Four plays with true, then one with false, the asynchronous kind. A successful write has
        // the single false.
        EXPECT_EQ(t.h.sound.plays, (std::vector<bool>{true, true, true, true, false}));
        // The fail blink, then straight to the clean-up: no second cycle, the bus switched off.
        const auto& calls = t.h.driver.calls;
        const auto blink = std::find(calls.begin(), calls.end(), "KX_Parametrisation_Blink_Fail()");
        // Has to end the test when there is no blink, because blink + 1 is not a valid iterator if
        // blink is the end.
        ASSERT_NE(blink, calls.end());
        EXPECT_EQ(std::vector<std::string>(blink + 1, calls.end()),
                  std::vector<std::string>{"KX_SwitchStepUpConverter(0)"});
        // The refusal leaves the cycle before its 3000 ms wait; the one second belongs to the
        // clean-up.
        EXPECT_EQ(t.h.clock.delays, std::vector<quint32>{1000});
        EXPECT_FALSE(t.logLines().contains(
            "Communication problem -> kravix and Kravix tool has to be restarted"));
        EXPECT_EQ(t.h.log.find("action: WiFi"), -1);
        EXPECT_EQ(t.h.log.find("panel7: WiFi"), -1);
        EXPECT_EQ(t.h.dialogs.saveRequests.size(), 1u);
        t.expectButtonsRestored();
    }
}

TEST(ProductionRun, WriteFailureOfTheDriverKeepsTheCommunicationProblemPath) {
    struct Case {
        const char* language;
        QString writeMessage;
        const char* action;
        const char* panel;
    };
    const Case cases[] = {
        {"English", "Error occurred while parameterizing ECG!\nfake driver error",
         "action: WiFi Communication problem -> kravix and Kravix tool has to be restarted",
         "panel7: WiFi communication problem ..."},
        {"Deutsch", "Fehler beim Parametrieren aufgetreten!\nfake driver error",
         "action: WiFi Kommunikationsproblem -> bitte Kravix und Kravix Tool neu starten",
         "panel7: WiFi Kommunikationsproblem ..."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        LoopRun t;
        t.c.Language = k.language;
        t.connectLuminaire(kA, 3);
        // The GTIN is accepted and the write itself fails. Unlike a refused ECG this ends with the
        // bus left on and with the request to restart.
        t.h.driver.set("KX_SC_WriteEepValues", -17);
        t.run();

        // The write step shows the first message, then the run adds the general failure text.
        EXPECT_EQ(t.h.dialogs.messages, (QStringList{k.writeMessage, kFailure1}));
        EXPECT_EQ(t.daliOff(), 0);
        const int action = t.h.log.find(k.action);
        EXPECT_GT(action, t.h.log.find("message: !spontaneous"));
        // The second argument is where the search starts, so the panel text is looked for after
        // the action line.
        EXPECT_GT(t.h.log.find(k.panel, action), action);
        EXPECT_TRUE(t.logLines().contains(
            "Communication problem -> kravix and Kravix tool has to be restarted"));
        EXPECT_EQ(t.h.view.lastIcon(), 3);
        EXPECT_EQ(t.h.view.panels[7], "");
        t.expectButtonsRestored();
    }
}

TEST(ProductionRun, SetUpFailuresNeverSwitchTheDaliVoltageOff) {
    struct Case {
        const char* name;
        int64_t battery, daliOn;
        QStringList messages;
        // nullptr where the case expects no particular log line.
        const char* logLine;
    };
    const Case cases[] = {
        {"low battery", 4000, 0, {"!Batteryvoltage low, please change batteries!"}, nullptr},
        {"failed battery reading", -5, 0, {kFailure1}, nullptr},
        {"DALI voltage fails",
         7000,
         -6,
         {"!spontaneous massive existence failure! :  -42\nfake driver error"},
         "SwitchOnDaliVoltage ;-6; -> CleanupEnd"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoopRun t;
        // 4000 is below the limit of 4400 mV and 7000 is above it. A negative reading is a failure
        // of the driver and gets the failure text instead of the battery message.
        t.h.driver.set("KX_GetBatteryVoltage", k.battery);
        t.h.driver.set("KX_SwitchStepUpConverter", k.daliOn);
        t.run();
        EXPECT_EQ(t.h.dialogs.messages, k.messages);
        // Set-up did not get as far as a voltage that is on, so the clean-up has nothing to switch
        // off.
        EXPECT_EQ(t.daliOff(), 0);
        EXPECT_EQ(t.h.clock.delays, std::vector<quint32>{1000});
        EXPECT_EQ(t.h.view.lastIcon(), 3);
        EXPECT_GE(t.h.log.find("action: WiFi Communication problem"), 0);
        if (k.logLine) {
            EXPECT_TRUE(t.logLines().contains(k.logLine));
        }
        EXPECT_EQ(t.h.dialogs.saveRequests.size(), 1u);  // the (empty) report is still offered
        t.expectButtonsRestored();
    }
}

TEST(ProductionRun, FailuresInsideACycleSwitchTheDaliVoltageOff) {
    struct Case {
        const char* name;
        // A function per case, since the failures need different mixtures of standing answers,
        // queued answers and a stop.
        std::function<void(LoopRun&)> arrange;
        QStringList messages;
    };
    const Case cases[] = {
        {"identification driver error",
         [](LoopRun& t) {
             // With the DALI flag at 0 the -9 is a driver failure and not an absent ECG. The
             // identification step shows the text and the run shows it again, hence two equal
             // messages.
             t.h.driver.set("KX_SC_ReadGTIN", -9);
             t.h.driver.set("KX_DALI_IsDaliError", 0);
         },
         {kFailure1, kFailure1}},
        {"battery low in the second cycle",
         [](LoopRun& t) {
             // The first reading is the check before the loop and the second belongs to cycle 1.
             // The 4100 of cycle 2 is below 4400 and ends the run with the voltage already on.
             t.h.driver.queue("KX_GetBatteryVoltage", {7000, 7000, 4100});
         },
         {"!Batteryvoltage low, please change batteries!"}},
        {"DALI voltage cannot be switched off",
         [](LoopRun& t) {
             t.stopInCycle = 1;
             // Switching on gets the 0, switching off the -3. The switching step shows its text
             // with two spaces, then the run adds the one with a single space.
             t.h.driver.queue("KX_SwitchStepUpConverter", {0, -3});
         },
         {"!spontaneous massive existence failure! :  -42\nfake driver error", kFailure1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoopRun t;
        k.arrange(t);
        t.run();
        EXPECT_EQ(t.h.dialogs.messages, k.messages);
        // Counts the attempt, so the case in which switching off fails gives 1 as well.
        EXPECT_EQ(t.daliOff(), 1);
        EXPECT_FALSE(t.logLines().contains(
            "Communication problem -> kravix and Kravix tool has to be restarted"));
        t.expectButtonsRestored();
    }
}

TEST_F(ProductionLoop, EmptyReportGivesAnEmptyFile) {
    stopInCycle = 2;
    QFile old(path("empty.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // This text has to be gone afterwards, yet the file must exist: a missing one would read as
    // the marker text and not as empty.
    old.write("old");
    old.close();
    h.dialogs.saveAnswers = {path("empty.txt")};
    run();
    EXPECT_EQ(fileBytes(path("empty.txt")), QByteArray());
}

TEST_F(ProductionLoop, UnwritableReportIsOfferedAgainUntilSavedOrCancelled) {
    connectLuminaire(kA, 11);
    stopInCycle = 1;
    // The folder does not exist and saving does not create it, so opening the file fails.
    const QString bad = path("no-such-folder/report.txt");
    h.dialogs.saveAnswers = {bad, path("second.txt")};
    run();

    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_TRUE(h.dialogs.messages[0].contains(QDir::toNativeSeparators(bad)));
    EXPECT_TRUE(h.dialogs.messages[0].startsWith("The report could not be saved to "));
    ASSERT_EQ(h.dialogs.saveRequests.size(), 2u);
    // The second dialog proposes the file name of the failed attempt without its folder, not the
    // name made from the date.
    EXPECT_EQ(h.dialogs.saveRequests[1].fileName, "report.txt");
    ASSERT_EQ(writeTimes.size(), 1u);
    EXPECT_EQ(fileBytes(path("second.txt")), (line(writeTimes[0], kA, 11) + "\r\n").toUtf8());
    expectButtonsRestored();
}

TEST(ProductionRun, UnwritableReportThenCancelDiscardsItAfterTellingTheUser) {
    LoopRun t;
    t.connectLuminaire(kA, 11);
    t.stopInCycle = 1;
    const QString bad = t.path("no-such-folder/report.txt");
    // With one answer for two dialogs the second counts as cancelled, which ends the asking. The
    // single message belongs to the failed attempt; the cancel adds none.
    t.h.dialogs.saveAnswers = {bad};
    t.run();
    EXPECT_EQ(t.h.dialogs.messages.size(), 1);
    EXPECT_EQ(t.h.dialogs.saveRequests.size(), 2u);
    t.expectButtonsRestored();
}

TEST_F(ProductionLoop, ChangedSettingsApplyToTheNextLuminaire) {
    h.driver.queue("KX_SC_ReadGTIN", {kA, kB});
    stopInCycle = 2;
    duringDelay = [&](quint32 ms) {
        // Changed in the wait after the first write. The second write passes only if the run reads
        // the settings anew instead of keeping a copy from its start.
        if (ms == 3000 && cycles == 1) c.ECGSettings.PON_Level = 100;
    };
    const int before = c.ECGSettings.PON_Level;
    run();
    ASSERT_EQ(h.driver.writes.size(), 2u);
    // Byte 2 of the written values carries PON_Level.
    EXPECT_EQ(h.driver.writes[0][2], uint8_t(before));
    EXPECT_EQ(h.driver.writes[1][2], 100);
}

TEST_F(ProductionLoop, StopOutsideARunOnlyClearsTheFlag) {
    c.EnduranceProgrammingRunning = true;  // set with no run going on, so that clearing it shows
    // Stop itself touches no window and no driver. The work of ending belongs to the loop, which
    // finds the flag cleared.
    PermanentParametrisation_Stop(c);
    EXPECT_FALSE(c.EnduranceProgrammingRunning);
    EXPECT_TRUE(h.log.events.empty());
    EXPECT_TRUE(h.driver.calls.empty());
    // The next start runs as usual.
    stopInCycle = 2;
    run();
    EXPECT_EQ(cycles, 2);
    expectButtonsRestored();
}

// A configured production cycle: its period counts from the cycle's start. Every call that reaches
// the ECG takes busMs of simulated bus time, so the time a cycle spends in the driver is real.
struct CycleRun : LoopRun {
    CycleRun(std::optional<quint32> cycleMs, qint64 busMs) {
        c.ProductionCycleMs = cycleMs;
        h.driver.onCall = [this, busMs](const std::string& call) {
            if (call.rfind("KX_SC_", 0) == 0) h.clock.advance(busMs);
            if (connectAt.isValid() && h.clock.now() >= connectAt) connectLuminaire(kA, 11);
            if (call.rfind("KX_SC_WriteEepValues", 0) == 0) writeTimes.push_back(h.clock.now());
        };
        c.LuminaireDone = [this](const LuminaireOutcome& o) { done.push_back(o); };
        duringDelay = [this](quint32) {
            if (h.clock.elapsedMs > 1000 * 1000) {
                ADD_FAILURE() << "the run did not end by itself";
                PermanentParametrisation_Stop(c);
            }
        };
    }
    QDateTime connectAt;  // from then on the luminaire answers
    std::vector<LuminaireOutcome> done;
};

TEST(ProductionCycle, TheWaitIsWhatIsLeftOfThePeriodAndNeverLessThanATenthOfASecond) {
    struct Case {
        std::optional<quint32> cycleMs;
        qint64 busMs;  // per ECG call; an empty poll makes one (GTIN)
        quint32 wait;
    };
    const Case cases[] = {
        {std::nullopt, 0, 3000},  // without the setting: 3000 ms after the bus work, as ever
        {std::nullopt, 700, 3000}, {500u, 0, 500},   {500u, 120, 380},
        {3000u, 700, 2300},        {250u, 150, 100},  // 150 ms of a 250 ms period
        {500u, 2000, 100},  // a poll longer than the period still lets events through
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.cycleMs.value_or(0) << " ms, bus " << k.busMs);
        CycleRun t(k.cycleMs, k.busMs);
        t.duringDelay = [&t](quint32) {
            if (t.h.clock.delays.size() == 3) PermanentParametrisation_Stop(t.c);
        };
        t.run();
        EXPECT_EQ(t.h.clock.delays, (std::vector<quint32>{k.wait, k.wait, k.wait, 1000}));
        EXPECT_EQ(t.daliOff(), 1);
        t.expectButtonsRestored();
    }
}

TEST(ProductionCycle, ALuminaireConnectedDuringTheWaitIsWrittenWithinSixTenthsOfASecond) {
    // 40 ms per ECG call; the luminaire comes at moments spread over a cycle, ten seconds in.
    for (const qint64 intoTheRun : {10'010, 10'100, 10'250, 10'420, 10'499}) {
        SCOPED_TRACE(intoTheRun);
        CycleRun t(500u, 40);
        t.connectAt = t.h.clock.now().addMSecs(intoTheRun);
        t.c.LuminaireDone = [&t](const LuminaireOutcome& o) {
            t.done.push_back(o);
            PermanentParametrisation_Stop(t.c);
        };
        t.run();

        ASSERT_EQ(t.done.size(), 1u);
        const LuminaireOutcome& l = t.done[0];
        EXPECT_TRUE(l.ok());
        ASSERT_EQ(t.writeTimes.size(), 1u);
        const qint64 delay = t.connectAt.msecsTo(l.writeStartedAt);
        EXPECT_GT(delay, 0);
        EXPECT_LE(delay, 600);
        EXPECT_LE(l.writeStartedAt, t.writeTimes[0]);
        // The poll before did not find it, the one after did: the run's estimate of the delay
        // is off by at most half a cycle and one GTIN read.
        EXPECT_LT(l.absentAt, t.connectAt);
        EXPECT_GE(l.seenAt.addMSecs(40), t.connectAt);
        const ProductionPace pace = PaceOf(t.done);
        EXPECT_EQ(pace.luminaires, 1);
        EXPECT_FALSE(pace.perMinute);
        ASSERT_TRUE(pace.meanDelaySeconds);
        EXPECT_NEAR(*pace.meanDelaySeconds, double(delay) / 1000.0, 0.25 + 0.04);
    }
}

TEST(ProductionCycle, TheInactivityTimeOutComesAfterTenMinutesWhateverTheCycle) {
    const std::optional<quint32> cycles[] = {250u, 500u, 1700u, std::nullopt};
    for (const std::optional<quint32> cycle : cycles) {
        SCOPED_TRACE(cycle.value_or(0));
        // The luminaire stays after its write: every poll reads GTIN and serial (2 x 40 ms).
        CycleRun t(cycle, 40);
        t.connectAt = t.h.clock.now().addSecs(30);
        QDateTime stopped;
        t.h.dialogs.onMessage = [&](const QString&) { stopped = t.h.clock.now(); };
        t.run();

        ASSERT_EQ(t.writeTimes.size(), 1u);
        EXPECT_EQ(
            t.h.dialogs.messages,
            QStringList{"!same GTIN, same SNR for 600s!\n!endurance parametrisation stopped!"});
        const qint64 ms = t.writeTimes[0].msecsTo(stopped);
        EXPECT_GT(ms, 600'000);
        EXPECT_LE(ms, 600'000 + qint64(cycle.value_or(3000)) + 1100);
        EXPECT_EQ(t.daliOff(), 1);
    }
}

TEST(ProductionCycle, PaceOfTheRunCountsFromWriteToWriteAndFromHalfWayBetweenPolls) {
    // Three luminaires, the lines' clock in whole seconds: written at 10, 19 and 28 s.
    const QDateTime t0(QDate(2026, 12, 14), QTime(9, 0, 0));
    auto at = [&](double s) { return t0.addMSecs(qint64(s * 1000)); };
    auto luminaire = [&](double notSeen, double seen, double write) {
        LuminaireOutcome l;
        l.operation = LuminaireOperation::Production;
        l.result = OperationResult::Ok;
        if (notSeen >= 0) l.absentAt = at(notSeen);
        l.seenAt = at(seen);
        l.writeStartedAt = at(write);
        return l;
    };
    LuminaireOutcome single;  // a single write has no place in a run's pace
    single.writeStartedAt = at(1);
    // The first was there at the run's first poll: no delay known for it.
    const std::vector<LuminaireOutcome> run = {single, luminaire(-1, 9.5, 10),
                                               luminaire(18, 18.5, 19), luminaire(27, 27.5, 28)};
    const ProductionPace pace = PaceOf(run);
    EXPECT_EQ(pace.luminaires, 3);
    ASSERT_TRUE(pace.perMinute);
    EXPECT_DOUBLE_EQ(*pace.perMinute, 60.0 * 2 / 18);
    ASSERT_TRUE(pace.meanDelaySeconds);
    EXPECT_DOUBLE_EQ(*pace.meanDelaySeconds, 0.75);
    EXPECT_EQ(ProductionPaceText(pace, UiLanguage::english()),
              "6.7 luminaires per minute, connection to write 0.75 s on average");
    EXPECT_EQ(
        ProductionPaceText(pace, UiLanguage::german()),
        QString::fromUtf8("6.7 Leuchten pro Minute, Anschließen bis Schreiben im Mittel 0.75 s"));
    EXPECT_EQ(ProductionPaceText(PaceOf({}), UiLanguage::english()), "");
}
