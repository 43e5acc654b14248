/*
 * Runs the endurance test against a simulated driver, clock, view and dialogs, and checks the
 * driver calls, the report file, the icons and the messages it leaves behind. EnduranceTest_Start
 * returns only when the run is over, so a test acts from inside it, through the clock's and the
 * driver's callbacks. These have to be installed before the start; a run without errors goes on
 * until one of them calls EnduranceTest_End. The report is a real file, read back as bytes or
 * split into entries without their time stamps. Further tests cover which folder the report goes
 * into and what happens when it can't be written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "ecg/TarnelECGInformations.h"
#include "operations/EnduranceTest.h"
#include "operations/WriteParameters.h"
#include "tests/support/EditorFakes.h"
#include "tests/support/OperationHarness.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The first two are accepted as the maker's ECGs and get written, the third is turned away.
// Thirteen digits don't fit into 32 bits, hence int64_t.
constexpr int64_t kPremiumGtin = 4012345000016;
constexpr int64_t kBasicGtin = 4012345100013;
constexpr int64_t kForeignGtin = 1234567890123;

std::string s(const QString& text) {
    return text.toStdString();
}

// Built with the HF_ helpers, so the expected stamps follow the date and time format those
// produce.
QString timeStamp(const QDateTime& t) {
    return HF_ShortDateStr(t) + QLatin1Char(' ') + HF_LongTimeStr(t);
}

// A missing file and an empty one both give empty bytes; a test that has to tell them apart asks
// QFile::exists.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The report's entries, each line checked to begin with the time stamp of one cycle (a cycle
// writes while the simulated clock stands at start + k * 5 s) and a blank.
std::vector<std::string> reportEntries(const QString& path, const QDateTime& start) {
    std::vector<std::string> out;
    // The report is written in the system's 8-bit encoding, not necessarily UTF-8, so it is
    // decoded the same way.
    const QString text = QString::fromLocal8Bit(fileBytes(path));
    // Only CR LF separates lines: a lone LF would stay inside an entry and spoil the comparison.
    // Skipping empty parts drops the piece behind the last line end, but also hides blank lines.
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        bool stamped = false;
        // Tries the stamps of 200 cycles, up to start + 995 s; a line from the third cycle matches
        // at k = 2 (start + 10 s). The stamp of any cycle is accepted, so which cycle wrote a line
        // is not checked here.
        for (int k = 0; k < 200 && !stamped; ++k) {
            const QString stamp = timeStamp(start.addMSecs(k * 5000)) + QLatin1Char(' ');
            if (line.startsWith(stamp)) {
                out.push_back(s(line.mid(stamp.size())));
                stamped = true;
            }
        }
        if (!stamped) ADD_FAILURE() << "line without time stamp: " << s(line);
    }
    return out;
}

// The order of the members matters: c refers into h, and start reads h's clock before anything has
// advanced it, which makes it the time stamp of the first cycle.
struct EnduranceTest : ::testing::Test {
    OperationHarness h;
    OperationContext& c = h.ctx;
    const QDateTime start = h.clock.now();
    int waits = 0;

    void SetUp() override {
        // The caption the button has to show again after a write; tests compare it with "write
        // parameter".
        c.Send2LuminaireCaption = c.tr2("write parameter", "schreibe Parameter");
    }

    // "Beenden" is clicked during the n-th 5-second wait.
    void stopDuringWait(int n) {
        // Delays of other lengths are not counted. The counter lives in the fixture and is not
        // reset here, so a second run in the same test must set waits to 0 first. The cycle in
        // which the stop arrives still finishes its wait: n cycles take n * 5000 ms.
        h.clock.onDelay = [this, n](quint32 ms) {
            if (ms == 5000 && ++waits == n) EnduranceTest_End(c);
        };
    }
    QByteArray reportBytes() const { return fileBytes(c.EnduranceReportPath); }
    std::vector<std::string> entries() const { return reportEntries(c.EnduranceReportPath, start); }
};

}  // namespace

TEST_F(EnduranceTest, StopClickedEarlyInTheFirstCycleStillCompletesItsWait) {
    c.Language = QStringLiteral("Deutsch");  // the test's texts stay English
    c.Send2LuminaireCaption = c.tr2("write parameter", "schreibe Parameter");
    // The click arrives at the first chance, while the cycle's first events are handled.
    h.clock.onProcessEvents = [this] { EnduranceTest_End(c); };
    qint64 switchedOffAt = -1;
    // Notes the simulated time of the switch-off. 5000 shows that the whole wait came first; 0
    // would mean that the early click had cut it short.
    h.driver.onCall = [&](const std::string& call) {
        if (call == "KX_SwitchStepUpConverter(0)") switchedOffAt = h.clock.elapsedMs;
    };

    EnduranceTest_Start(c);

    EXPECT_EQ(h.driver.count("KX_GetBatteryVoltage"), 1);
    EXPECT_EQ(h.driver.count("KX_SC_WriteEepValues"), 1);
    EXPECT_EQ(h.clock.delays, std::vector<quint32>{5000});
    EXPECT_EQ(switchedOffAt, 5000);
    EXPECT_EQ(
        h.driver.callsOf("KX_SwitchStepUpConverter"),
        (std::vector<std::string>{"KX_SwitchStepUpConverter(1)", "KX_SwitchStepUpConverter(0)"}));
    EXPECT_EQ(h.view.panel7History,
              (std::vector<QString>{"switch on DALI voltage ...", "read battery voltage ...",
                                    "read GTIN ...", "parametrisation ...", "wait a little bit ...",
                                    "switch off DALI voltage ..."}));
    EXPECT_EQ(h.view.panels[6], "U_Bat=7.20V");
    EXPECT_EQ(h.dialogs.messages, QStringList{"Dauertest beendet"});
    // 1 follows a successful write and 2 the normal end. The first 4 comes before the result of
    // switching on is known, since a failed switch-on leaves {4, 3}.
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 4, 1, 2}));
    EXPECT_TRUE(c.stoptest);  // stays set until the next start
}

TEST_F(EnduranceTest, RunsCyclesUntilStoppedAndReportsOneLinePerWrite) {
    stopDuringWait(3);
    EnduranceTest_Start(c);

    EXPECT_EQ(h.driver.count("KX_SC_WriteEepValues"), 3);
    // Three full waits of 5000 ms: the stop during the third doesn't shorten it.
    EXPECT_EQ(h.clock.elapsedMs, 15000);
    EXPECT_EQ(entries(), std::vector<std::string>(3, "7.20V;ECG succesfully parameterized!"));
    EXPECT_EQ(h.driver.count("KX_SwitchStepUpConverter(0)"), 1);
    EXPECT_EQ(h.dialogs.messages, QStringList{"Dauertest beendet"});
    EXPECT_EQ(h.view.lastIcon(), 2);
}

// Each case runs exactly one cycle in a fresh harness, with the driver's answers set beforehand.
TEST(EnduranceTestCycle, OutcomesBecomeReportEntriesAndIcons) {
    struct Case {
        const char* name;
        int64_t battery;
        int64_t gtin;
        int64_t writeResult;
        std::vector<std::string> entries;
        // The icon that stands when the wait begins: 1 after a successful write, 3 when no ECG was
        // accepted or the write failed.
        int iconBeforeWait;
        // Attempted writes, so a failed one counts too.
        int writes;
    };
    // The battery value is in millivolts and shown with two decimals: 7200 gives 7.20V, and 3125,
    // exactly halfway, is rounded up to 3.13V. The negative results only signal failure; the code
    // in the report is the harness's -42, not the -1 or -5 returned here. For a write, any result
    // other than 0 is a failure, and its entry carries the error text without a code.
    const Case cases[] = {
        {"written", 7200, kPremiumGtin, 0, {"7.20V;ECG succesfully parameterized!"}, 1, 1},
        {"basic ECGs are written too",
         3125,
         kBasicGtin,
         0,
         {"3.13V;ECG succesfully parameterized!"},
         1,
         1},
        {"battery read fails: U stays empty",
         -1,
         kPremiumGtin,
         0,
         {"Get Battery Voltage  -42;fake driver error", ";ECG succesfully parameterized!"},
         1,
         1},
        {"GTIN read fails: two lines",
         7200,
         -5,
         0,
         {"7.20V;Read GTIN;-42;fake driver error", "7.20V;No Tarnel ECG connected!"},
         3,
         0},
        {"not the maker's ECG", 7200, kForeignGtin, 0, {"7.20V;No Tarnel ECG connected!"}, 3, 0},
        {"write fails",
         7200,
         kPremiumGtin,
         -3,
         {"7.20V;Error occurred while parameterizing ECG!;fake driver error"},
         3,
         1},
        {"a positive write result is a failure",
         7200,
         kPremiumGtin,
         1,
         {"7.20V;Error occurred while parameterizing ECG!;fake driver error"},
         3,
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OperationHarness fresh;  // error code -42, text "fake driver error"
        OperationContext& m = fresh.ctx;
        m.Send2LuminaireCaption = m.tr2("write parameter", "schreibe Parameter");
        fresh.driver.set("KX_GetBatteryVoltage", k.battery);
        fresh.driver.set("KX_SC_ReadGTIN", k.gtin);
        fresh.driver.set("KX_SC_WriteEepValues", k.writeResult);
        // No case measures 1.00 V, so a panel that was left alone can be told from one that was
        // written again.
        const QString panel6Before = QStringLiteral("U_Bat=1.00V");
        fresh.view.panels[6] = panel6Before;
        int iconBeforeWait = -1;
        // The icon is read before the stop is requested, because the end of the test sets an icon
        // of its own. Stopping in the first wait limits the case to one cycle.
        fresh.clock.onDelay = [&](quint32) {
            iconBeforeWait = fresh.view.lastIcon();
            EnduranceTest_End(m);
        };

        EnduranceTest_Start(m);

        // The single wait has moved the clock on by 5 s, so the cycle's stamp lies 5000 ms back.
        EXPECT_EQ(reportEntries(m.EnduranceReportPath, fresh.clock.now().addMSecs(-5000)),
                  k.entries);
        EXPECT_EQ(iconBeforeWait, k.iconBeforeWait);
        EXPECT_EQ(fresh.driver.count("KX_SC_WriteEepValues"), k.writes);
        EXPECT_EQ(fresh.driver.count("KX_SC_ReadGTIN(255)"), 1);
        if (k.battery < 0)
            EXPECT_EQ(fresh.view.panels[6], panel6Before);
        else
            EXPECT_NE(fresh.view.panels[6], panel6Before);
        // Failures inside a cycle go to the report only; the test still ends normally.
        EXPECT_EQ(fresh.dialogs.messages, QStringList{"Dauertest beendet"});
        EXPECT_EQ(fresh.driver.count("KX_SwitchStepUpConverter(0)"), 1);
    }
}

TEST_F(EnduranceTest, WritesTheDrawnValuesInOrderWithTimerAndConstantLumen) {
    // Each draw answers with its own index, so the image shows where each draw went.
    std::vector<int> highest;
    // The n-th draw gives 10 * n + 1, from 11 for the first to 71 for the seventh. All seven
    // differ and stay below both limits, so a swapped pair of fields would show in the image.
    c.EnduranceRandom = [&](int maxInclusive) {
        highest.push_back(maxInclusive);
        return int(highest.size()) * 10 + 1;
    };
    stopDuringWait(1);
    EnduranceTest_Start(c);

    // Three draws for the levels, then four for the times; the order decides which field each
    // answer lands in.
    EXPECT_EQ(highest, (std::vector<int>{253, 253, 253, 101, 101, 101, 101}));
    ASSERT_EQ(h.driver.writes.size(), 1u);
    // Value-initialised, so fields not set below are zero.
    TECGSettings expected{};
    expected.PON_Level = 11;
    expected.Red_Level_1 = 21;
    expected.Red_Level_2 = 31;
    expected.Time_A = 41;
    expected.Time_B = 51;
    expected.Time_C = 61;
    expected.Time_D = 71;
    expected.Feature_Word = 0x41;
    const EepromWriteImage image = BuildEepromWriteImage(expected);
    EXPECT_EQ(h.driver.writes[0], std::vector<uint8_t>(image.begin(), image.end()));
    // 28 characters take in the call's name and its first two arguments; the rest of the text is
    // not compared.
    EXPECT_EQ(h.driver.callsOf("KX_SC_WriteEepValues")[0].substr(0, 28),
              "KX_SC_WriteEepValues(255, 9,");
    // The image holds a value at every third byte from index 2: three levels, four times, then the
    // feature word as two bytes, high byte at 23 and low byte at 26. Checked as plain numbers
    // because expected went through BuildEepromWriteImage itself, which could hide a change in the
    // layout.
    EXPECT_EQ(h.driver.writes[0][23], 0x00);
    EXPECT_EQ(h.driver.writes[0][26], 0x41);
    // The drawn profile was the test's own: the record is the one from before.
    EXPECT_EQ(c.ECGSettings, kStartupSettings);
}

// The test's drawn profiles must not remain as the current record: afterwards the record has to
// match the controls, whether or not they were moved during the run, and the next ordinary write
// has to send it.
TEST(EnduranceTestEnd, WriteParameterAfterTheTestWritesWhatTheEditorShows) {
    // The profile the editor shows, read off its controls as the user reads them.
    auto shownProfile = [](const FakeEditorControls& editor) {
        const auto& p = editor.positions;  // levels on inverted sliders, times as they are
        const int32_t modeBits[] = {0, fwSignalOff, fwSignalOn, fwTimer, fwSDI};
        TECGSettings shown{};
        // Sliders run from 254 down to 0, so position 54 stands for level 200.
        shown.PON_Level = 254 - p[0];
        shown.Red_Level_1 = 254 - p[1];
        shown.Red_Level_2 = 254 - p[2];
        shown.Time_A = p[3];
        shown.Time_B = p[4];
        shown.Time_C = p[5];
        shown.Time_D = p[6];
        // The mode is an index into modeBits and must lie between 0 and 4; item 3, chosen below,
        // is fwTimer. Constant lumen is a separate bit on top of the mode.
        shown.Feature_Word = modeBits[editor.mode] | (editor.clfc ? fwConstantLumen : 0);
        return shown;
    };
    struct Case {
        const char* name;
        bool editDuringTest;
    };
    for (const Case& k :
         {Case{"editor left alone", false}, Case{"editor changed meanwhile", true}}) {
        SCOPED_TRACE(k.name);
        OperationHarness fresh;
        OperationContext& m = fresh.ctx;
        EditorHarness editor(m, fresh.view, fresh.dialogs);
        m.Send2LuminaireCaption = m.tr2("write parameter", "schreibe Parameter");
        // Moves the editor to a profile no draw will produce: the PON slider at 54 means level
        // 200, while the draws below give 253.
        editor.controls.setModeItem(3);
        editor.controls.userSetSlider(EditorSlider::PON, 54);
        editor.controls.userSetSlider(EditorSlider::TimeB, 30);
        m.EnduranceRandom = [](int highest) { return highest; };
        const TECGSettings before = m.ECGSettings;
        int waitsSeen = 0;
        // The edit falls into the first wait, so a whole cycle with freshly drawn values follows
        // it before the stop in the second. That cycle must not overwrite the edit.
        fresh.clock.onDelay = [&](quint32 ms) {
            if (ms != 5000) return;
            if (++waitsSeen == 1 && k.editDuringTest)
                editor.controls.userSetSlider(EditorSlider::Red1, 100);
            if (waitsSeen == 2) EnduranceTest_End(m);
        };
        EnduranceTest_Start(m);
        ASSERT_EQ(fresh.driver.writes.size(), 2u);
        // With the edit the record has to differ from before: Red1 at position 100 is level 154.
        if (!k.editDuringTest) {
            EXPECT_EQ(m.ECGSettings, before);
        }
        EXPECT_EQ(m.ECGSettings, shownProfile(editor.controls));

        // Removes the end message of the endurance test, so that only the answer of the ordinary
        // write is compared.
        fresh.dialogs.messages.clear();
        Send2Luminaire(m);

        ASSERT_EQ(fresh.driver.writes.size(), 3u);
        const EepromWriteImage image = BuildEepromWriteImage(shownProfile(editor.controls));
        EXPECT_EQ(fresh.driver.writes.back(), std::vector<uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(fresh.dialogs.messages, QStringList{"ECG succesfully parameterized!"});
    }
}

// EnduranceRandom is not replaced here, so the draws are really random and only their range and
// spread can be checked.
TEST_F(EnduranceTest, ProgramGeneratorStaysWithinRangeAndVaries) {
    stopDuringWait(60);
    EnduranceTest_Start(c);

    ASSERT_EQ(h.driver.writes.size(), 60u);
    std::vector<int> pon;
    for (const auto& w : h.driver.writes) {
        // Positions of the three levels in the image; the four times follow at 11 to 20.
        for (size_t level : {2u, 5u, 8u}) EXPECT_LE(w[level], 253) << level;
        for (size_t time : {11u, 14u, 17u, 20u}) EXPECT_LE(w[time], 101) << time;
        EXPECT_EQ(w[23], 0x00);
        EXPECT_EQ(w[26], 0x41);
        pon.push_back(w[2]);
    }
    // std::unique drops only neighbouring duplicates, so the values must be sorted before the
    // distinct ones are counted. Even draws from 0 to 253 would give about 53 different values in
    // 60, so more than 20 leaves wide room for chance.
    std::sort(pon.begin(), pon.end());
    EXPECT_GT(std::unique(pon.begin(), pon.end()) - pon.begin(), 20);
}

TEST_F(EnduranceTest, ShowsTheWaitCaptionOnlyWhileWriting) {
    QString captionDuringWrite;
    // The caption is taken during the driver call, as it is already back to normal when
    // EnduranceTest_Start returns. Position 0 in rfind makes this a test for the beginning of the
    // text, since the arguments follow the name.
    h.driver.onCall = [&](const std::string& call) {
        if (call.rfind("KX_SC_WriteEepValues", 0) == 0)
            captionDuringWrite = h.view.captions[MainButton::Send2Luminaire];
    };
    stopDuringWait(1);
    EnduranceTest_Start(c);

    // The exact length also catches a lost or added blank that the checks on parts of the text
    // would let through.
    EXPECT_EQ(captionDuringWrite.size(), 191);
    EXPECT_TRUE(captionDuringWrite.startsWith("Parametrization - Please Wait - Parametrierung"));
    EXPECT_EQ(captionDuringWrite.count("Parameterization"), 2);
    EXPECT_EQ(captionDuringWrite.count("Bitte Warten"), 3);
    EXPECT_TRUE(captionDuringWrite.contains("Bitte Warten -Parameterization - Please Wait"));
    EXPECT_TRUE(captionDuringWrite.endsWith("Bitte Warten "));
    EXPECT_EQ(h.view.captions[MainButton::Send2Luminaire], "write parameter");
}

TEST_F(EnduranceTest, ReportIsCreatedThenExtendedWithStampedCrLfLines) {
    ASSERT_FALSE(QFile::exists(c.EnduranceReportPath));
    stopDuringWait(2);
    EnduranceTest_Start(c);

    const QByteArray afterFirstRun = reportBytes();
    // Encodes as the report does, so the comparison holds under any system locale.
    QStringEncoder system(QStringEncoder::System);
    const QByteArray expected = system.encode(
        timeStamp(start) + " 7.20V;ECG succesfully parameterized!\r\n" +
        timeStamp(start.addMSecs(5000)) + " 7.20V;ECG succesfully parameterized!\r\n");
    EXPECT_EQ(afterFirstRun, expected);  // no byte-order mark, CR LF after every line

    h.driver.set("KX_SC_ReadGTIN", kForeignGtin);
    // The first run left the counter at 2; without the reset it would never equal 1 again and the
    // second run would not stop.
    waits = 0;
    stopDuringWait(1);
    EnduranceTest_Start(c);
    // Two waits have passed, so the new line is stamped start + 10 s. The bytes of the first run
    // must stand unchanged in front of it.
    EXPECT_EQ(reportBytes(), expected + system.encode(timeStamp(start.addMSecs(10000)) +
                                                      " 7.20V;No Tarnel ECG connected!\r\n"));
}

TEST_F(EnduranceTest, EntryAfterAHandEditedLastLineStartsOnALineOfItsOwn) {
    {
        // The block closes the file, and so writes its content out, before the report is extended.
        QFile f(c.EnduranceReportPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("note without line end");
    }
    ASSERT_TRUE(AppendEnduranceReport(c, QStringLiteral("entry")));
    // The missing CR LF is put in before the entry, while the note itself keeps its bytes. No wait
    // has run, so the clock still shows the entry's time.
    EXPECT_EQ(
        reportBytes(),
        "note without line end\r\n" +
            QStringEncoder(QStringEncoder::System).encode(timeStamp(h.clock.now()) + " entry\r\n"));
}

TEST_F(EnduranceTest, UnwritableReportEndsTheTestAtOnceAndSwitchesTheBusOff) {
    // A path below a folder that doesn't exist can't be opened whatever rights the user has,
    // unlike a write-protected file, which root could still write.
    const QString folder = QDir(h.programDir()).filePath(QStringLiteral("missing"));
    c.EnduranceReportPath = QDir(folder).filePath(QStringLiteral("report.txt"));
    // With a foreign ECG nothing is written to the device, so the first report entry is the line
    // about the missing ECG.
    h.driver.set("KX_SC_ReadGTIN", kForeignGtin);

    EnduranceTest_Start(c);

    EXPECT_TRUE(h.clock.delays.empty());  // ended before the cycle's wait
    EXPECT_EQ(h.driver.count("KX_GetBatteryVoltage"), 1);
    EXPECT_EQ(h.driver.count("KX_SwitchStepUpConverter(0)"), 1);
    // The error takes the place of the usual end message; the two are not shown one after the
    // other.
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_TRUE(h.dialogs.messages[0].contains(QDir::toNativeSeparators(c.EnduranceReportPath)))
        << s(h.dialogs.messages[0]);
    EXPECT_TRUE(h.dialogs.messages[0].contains("could not be written"));
    EXPECT_FALSE(QFileInfo::exists(folder));  // the folder is not created
    EXPECT_EQ(h.view.lastIcon(), 3);
    EXPECT_FALSE(c.EnduranceTestRunning);
    EXPECT_TRUE(h.view.isEnabled(MainButton::Send2Luminaire));
    EXPECT_EQ(h.view.captions[MainButton::Send2Luminaire], "write parameter");
}

TEST(EnduranceReport, ALinkPlantedAtTheReportIsNotFollowed) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows: the report lies in the user's own temporary folder, where no other "
                    "user can plant anything, and a link there needs a privilege users lack";
#endif
    struct Case {
        const char* name;
        bool targetExists;
    };
    // The second case matters because an existence check follows links: a link to a missing file
    // looks like no report at all, and creating the report would then create the target.
    for (const Case& k : {Case{"to a file", true}, Case{"to a file not there yet", false}}) {
        SCOPED_TRACE(k.name);
        OperationHarness fresh;
        OperationContext& m = fresh.ctx;
        m.Send2LuminaireCaption = m.tr2("write parameter", "schreibe Parameter");
        const QString victim = QDir(fresh.programDir()).filePath(QStringLiteral("victim.txt"));
        if (k.targetExists) {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("someone else's data\n");
        }
        // The link stands at the report's path and points to victim.
        ASSERT_TRUE(QFile::link(victim, m.EnduranceReportPath));
        // Only needed if the run gets as far as its wait; without it such a run would not end and
        // the test would hang instead of failing.
        fresh.clock.onDelay = [&m](quint32) { EnduranceTest_End(m); };

        EnduranceTest_Start(m);

        if (k.targetExists)
            EXPECT_EQ(fileBytes(victim), "someone else's data\n");
        else
            EXPECT_FALSE(QFileInfo::exists(victim));
        // The link itself must also stay: it is neither deleted nor replaced by a report.
        EXPECT_TRUE(QFileInfo(m.EnduranceReportPath).isSymLink());
        ASSERT_EQ(fresh.dialogs.messages.size(), 1);
        EXPECT_TRUE(fresh.dialogs.messages[0].contains(
            QDir::toNativeSeparators(m.EnduranceReportPath) + " could not be written"))
            << s(fresh.dialogs.messages[0]);
        EXPECT_TRUE(fresh.dialogs.messages[0].contains("symbolic link"))
            << s(fresh.dialogs.messages[0]);
        EXPECT_EQ(fresh.driver.count("KX_SwitchStepUpConverter(0)"), 1);
        EXPECT_EQ(fresh.view.lastIcon(), 3);
    }
}

#ifndef Q_OS_WIN
// Sets an environment variable for one test and puts the old state back.
struct ScopedEnv {
    // Only remembers the state; the variable changes with set(). had keeps an unset variable apart
    // from one that is set but empty, which qgetenv returns alike.
    ScopedEnv(const char* name)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {}
    // Runs on an early return from a failed ASSERT too, so later tests see the old environment.
    ~ScopedEnv() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    // An empty value removes the variable instead of setting it to an empty text.
    void set(const QString& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    // Kept as a pointer, so the text must outlive the object; the callers pass literals.
    const char* name;
    bool had;
    QByteArray old;
};

// The folder the report goes into when the program chooses it: one no one else can write into.
TEST(EnduranceReportLocation, IsAFolderOnlyTheUserCanWriteInto) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR");
    ScopedEnv tmpDir("TMPDIR");
    // Moves the temporary folder into scratch, so the per-user folder is created there and
    // disappears with it.
    tmpDir.set(scratch.path());
    const QString perUser = scratch.filePath(QStringLiteral("kravix-tool-%1").arg(geteuid()));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions everyone =
        ownerOnly | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Permissions are set explicitly because the process's umask limits what mkpath grants. EXPECT
    // instead of ASSERT, since the lambda returns a value.
    auto folder = [&](const QString& path, QFile::Permissions perms) {
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(QFile::setPermissions(path, perms));
        return path;
    };
    const QString runtime = folder(scratch.filePath(QStringLiteral("runtime")), ownerOnly);
    const QString open = folder(scratch.filePath(QStringLiteral("open")), everyone);
    const QString elsewhere = folder(scratch.filePath(QStringLiteral("elsewhere")), ownerOnly);

    enum class Planted { Nothing, OpenFolder, Link };
    struct Case {
        const char* name;
        QString runtimeDir;  // empty: unset
        Planted planted;     // what stands where the per-user folder belongs
        QString expectedFolder;
    };
    // The order matters, as all cases share scratch: the second finds no per-user folder, the
    // third finds the one left by the second.
    const Case cases[] = {
        {"the user's runtime folder", runtime, Planted::Nothing, runtime},
        {"no runtime folder: a per-user folder", {}, Planted::Nothing, perUser},
        {"the per-user folder again", {}, Planted::Nothing, perUser},
        {"a runtime folder others can write into", open, Planted::Nothing, perUser},
        {"a per-user folder others can write into", {}, Planted::OpenFolder, {}},
        {"a link planted as the per-user folder", {}, Planted::Link, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        runtimeDir.set(k.runtimeDir);
        if (k.planted != Planted::Nothing) {
            // QFile::remove takes away a link without touching its target and fails on a folder,
            // which removeRecursively then deletes. The other way round, a link would lead the
            // deletion into the folder it points to.
            QFile::remove(perUser);
            QDir(perUser).removeRecursively();
            if (k.planted == Planted::Link)
                ASSERT_TRUE(QFile::link(elsewhere, perUser));
            else
                folder(perUser, everyone);
        }

        const QString report = DefaultEnduranceReportPath();

        const QFileInfo info(report);
        EXPECT_EQ(info.fileName(), "KX2EnduranceTest.txt");
        // Where the per-user place is spoilt, the name of the folder used instead is left open;
        // only the checks below apply to it.
        if (!k.expectedFolder.isEmpty()) {
            EXPECT_EQ(info.path(), k.expectedFolder);
        }
        EXPECT_NE(info.path(), elsewhere);
        struct stat st {};
        // lstat describes a link itself, where stat would describe its target, so a link to a
        // proper folder fails the S_ISDIR check.
        ASSERT_EQ(lstat(QFile::encodeName(info.path()).constData(), &st), 0) << s(info.path());
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << s(info.path());
        EXPECT_EQ(st.st_uid, geteuid());
        // 022 are the write bits of group and others: 0700 leaves 0, while 0707, the mode of the
        // open folders above, leaves 02.
        EXPECT_EQ(st.st_mode & 022, 0u) << s(info.path());
    }
}
#else
TEST(EnduranceReportLocation, IsTheUsersOwnTemporaryFolder) {
    const QFileInfo info(DefaultEnduranceReportPath());
    EXPECT_EQ(info.fileName(), "KX2EnduranceTest.txt");
    // Canonical paths on both sides, so two spellings of the same folder compare equal.
    EXPECT_EQ(QDir(info.path()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath())
        << s(info.filePath());
}
#endif

TEST_F(EnduranceTest, SwitchOnFailureShowsOneMessageAndRunsNoCycle) {
    // One queued answer, used up by switching on. The message shows the harness's -42, not this
    // -7.
    h.driver.queue("KX_SwitchStepUpConverter", {-7});

    EnduranceTest_Start(c);

    EXPECT_EQ(h.dialogs.messages,
              QStringList{"!spontaneous massive existence failure! :  -42;fake driver error"});
    // After a failed switch-on there is no switch-off call either.
    EXPECT_EQ(h.driver.callsOf("KX_SwitchStepUpConverter"),
              std::vector<std::string>{"KX_SwitchStepUpConverter(1)"});
    EXPECT_EQ(h.driver.count("KX_GetBatteryVoltage"), 0);
    EXPECT_FALSE(QFile::exists(c.EnduranceReportPath));
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 3}));
    EXPECT_FALSE(c.EnduranceTestRunning);
    EXPECT_TRUE(h.view.isEnabled(MainButton::ReadParameters));
}

TEST_F(EnduranceTest, SwitchOffFailureReplacesTheEndMessage) {
    // The first answer lets switching on succeed, the second makes switching off fail.
    h.driver.queue("KX_SwitchStepUpConverter", {0, -7});
    stopDuringWait(1);

    EnduranceTest_Start(c);

    EXPECT_EQ(h.dialogs.messages,
              QStringList{"!spontaneous massive existence failure! :  -42\nfake driver error"});
    EXPECT_EQ(h.view.lastIcon(), 3);
}

TEST_F(EnduranceTest, OtherOperationsAreBlockedWhileItRunsAndFreedAfterwards) {
    const MainButton blocked[] = {MainButton::Send2Luminaire, MainButton::ReadParameters,
                                  MainButton::PermanentStart, MainButton::EnduranceTest};
    bool checked = false;
    // Runs inside the wait, with EnduranceTest_Start still on the stack, as a click handled by the
    // event loop would.
    h.clock.onDelay = [&](quint32) {
        for (MainButton b : blocked) EXPECT_FALSE(h.view.isEnabled(b));
        EXPECT_TRUE(h.view.isEnabled(MainButton::EnduranceEnd));
        EXPECT_TRUE(c.EnduranceTestRunning);
        // Has to return without effect. If it began a run, that run's wait would call this hook
        // again, and so on without end.
        EnduranceTest_Start(c);  // a second start, through the wait's event loop
        checked = true;
        EnduranceTest_End(c);
    };

    EnduranceTest_Start(c);

    // The checks in the hook count only if it was called at all.
    ASSERT_TRUE(checked);
    EXPECT_EQ(h.driver.count("KX_SwitchStepUpConverter(1)"), 1);
    // Just the end message: the refused second start shows none of its own.
    EXPECT_EQ(h.dialogs.messages.size(), 1);
    for (MainButton b : blocked) EXPECT_TRUE(h.view.isEnabled(b));
    EXPECT_FALSE(c.EnduranceTestRunning);
}
