// The simulated production line, driven on a simulated clock: every driver call takes the
// scenario's SecondsPerCall, so no test sleeps.

#include <algorithm>
#include <vector>

#include "ecg/TarnelECGInformations.h"
#include "tests/simbox/SimBoxTestSupport.h"

namespace {

constexpr int64_t kA = 4012345000023;
constexpr int64_t kB = 4012345100013;  // a Basic ECG: the line does not care
constexpr int64_t kNone = KX_NO_GTIN;

}  // namespace

class ProductionLine : public SimBoxTest {
  protected:
    std::vector<int64_t> pollGtins(int calls) {
        std::vector<int64_t> gtins;
        for (int i = 0; i < calls; ++i) gtins.push_back(dll->KX_SC_ReadGTIN(KX_ECG_ADDRESS));
        return gtins;
    }

    // What the production loop does with a new luminaire, with the bus on.
    void writeAndBlink() {
        ASSERT_EQ(dll->KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), 0);
        ASSERT_EQ(dll->KX_Parametrisation_Blink_Success(), 0);
    }
};

TEST_F(ProductionLine, NextLuminaireComesAfterTheSuccessBlinkAndAGap) {
    connect(
        "SecondsPerCall=1\n[Line]\nGTINs=4012345000023, 4012345100013\nFirstSerial=500\n"
        "RemoveAfterBlinkSeconds=4\nGapSeconds=3\n");
    ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
    ASSERT_EQ(dll->KX_SC_ReadGTIN(KX_ECG_ADDRESS), kA);
    ASSERT_EQ(dll->KX_SC_ReadSerialNumber(KX_ECG_ADDRESS), 500);
    writeAndBlink();

    // One second per call: still there for 3 calls, gone at the 4th, back 3 s later.
    EXPECT_EQ(pollGtins(7), (std::vector<int64_t>{kA, kA, kA, kNone, kNone, kNone, kB}));
    EXPECT_EQ(dll->KX_SC_ReadSerialNumber(KX_ECG_ADDRESS), 501);
    // The new luminaire has its own EEPROM, not the one written into its predecessor.
    EXPECT_NE(readParameterSet(), kStartupValues);
}

TEST_F(ProductionLine, LineClockRunsOnlyWhileTheBusIsOn) {
    struct Case {
        const char* clockAlwaysRuns;
        std::vector<int64_t> afterwards;
    };
    const Case cases[] = {
        // The 20 calls with the bus off do not count: 2 more seconds of the 4, then gone.
        {"0", {kA, kA, kNone}},
        // They do count: the first is long gone and the second there.
        {"1", {kB, kB, kB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockAlwaysRuns);
        connect(QByteArray("SecondsPerCall=1\n[Line]\nGTINs=4012345000023,4012345100013\n"
                           "ClockAlwaysRuns=") +
                c.clockAlwaysRuns + "\n");
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
        ASSERT_EQ(dll->KX_SC_ReadGTIN(KX_ECG_ADDRESS), kA);
        ASSERT_EQ(dll->KX_SC_ReadSerialNumber(KX_ECG_ADDRESS), 100001);
        writeAndBlink();
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(0), 0);
        for (int i = 0; i < 20; ++i) ASSERT_EQ(dll->KX_GetBatteryVoltage(), 7200);
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
        EXPECT_EQ(pollGtins(3), c.afterwards);
    }
}

TEST_F(ProductionLine, ASingleWriteLeavesTheLuminaireToBeReadBack) {
    struct Case {
        const char* scenario;
        bool stays;
    };
    const Case cases[] = {
        {"SecondsPerCall=1\n", true},
        {"SecondsPerCall=1\n[Line]\nRemoveAfterSingleWrite=1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        connect(c.scenario);
        // "write parameter": bus on, GTIN, write, bus off, then the blink.
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
        ASSERT_EQ(dll->KX_SC_ReadGTIN(KX_ECG_ADDRESS), 4012345000016);
        ASSERT_EQ(dll->KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), 0);
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(0), 0);
        ASSERT_EQ(dll->KX_Parametrisation_Blink_Success(), 0);
        // "read parameter" leaves the bus on; the user looks at the values for a while.
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
        EXPECT_EQ(readParameterSet(), kStartupValues);
        const std::vector<int64_t> gtins = pollGtins(30);
        EXPECT_EQ(std::count(gtins.begin(), gtins.end(), 4012345000016) == 30, c.stays);
    }
}

TEST_F(ProductionLine, TimedLineWithoutBlinksEndsAfterItsLuminaires) {
    connect(
        "SecondsPerCall=1\n[Line]\nGTINs=4012345000023,4012345100013\nConnectedSeconds=2\n"
        "GapSeconds=1\nLuminaires=2\n");
    ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
    EXPECT_EQ(pollGtins(8), (std::vector<int64_t>{kA, kNone, kB, kB, kNone, kNone, kNone, kNone}));
    EXPECT_EQ(dll->KX_DALI_IsDaliError(), 1);
}

TEST_F(ProductionLine, LineCanStartEmptyAndStayEmpty) {
    connect("SecondsPerCall=1\n[Line]\nLuminaires=0\n");
    ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
    const std::vector<int64_t> gtins = pollGtins(50);
    EXPECT_EQ(std::count(gtins.begin(), gtins.end(), kNone), 50);
    EXPECT_TRUE(dll->KX_GetKXErrorStr().contains("no ECG answered"));
}

// The built-in line, driven the way the production mode drives it (a cycle every 3 s: battery,
// GTIN and serial number, one write and success blink per new luminaire), gives a new user
// several luminaires within a minute.
TEST_F(ProductionLine, DefaultLineServesAProductionRunWithinAMinute) {
    connect("SecondsPerCall=0.1\n");
    ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
    struct Written {
        int64_t gtin;
        int64_t serial;
    };
    std::vector<Written> written;
    std::pair<int64_t, int64_t> previous{0, 0};
    double elapsed = 0;
    int callsThisCycle = 0;
    const auto call = [&callsThisCycle](auto result) {
        ++callsThisCycle;
        return result;
    };
    while (elapsed < 60) {
        callsThisCycle = 0;
        ASSERT_EQ(call(dll->KX_GetBatteryVoltage()), 7200);
        std::pair<int64_t, int64_t> current{0, 0};
        const int64_t gtin = call(dll->KX_SC_ReadGTIN(KX_ECG_ADDRESS));
        if (gtin >= 0) current = {gtin, call(dll->KX_SC_ReadSerialNumber(KX_ECG_ADDRESS))};
        if (gtin >= 0 && current != previous) {
            callsThisCycle += 2;
            writeAndBlink();
            written.push_back({current.first, current.second});
        }
        previous = current;
        // The 3 s wait between cycles: 30 calls of 0.1 s that leave the box alone.
        for (int i = 0; i < 30; ++i) call(dll->KX_GetKXError());
        elapsed += 0.1 * callsThisCycle;
    }

    ASSERT_GE(written.size(), 5u);
    const std::vector<int64_t> line = {4012345000016, 4012345000023, 4012345200010};
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i].serial, 100001 + int64_t(i));
        EXPECT_EQ(written[i].gtin, line[i % line.size()]);
    }
    // Every GTIN of the built-in line is one the program writes: a Premium or Plus ECG.
    for (int64_t gtin : line) {
        const bool premiumOrPlus =
            std::count(PremiumPlusECGGTINs1.begin(), PremiumPlusECGGTINs1.end(), gtin) +
                std::count(PremiumPlusECGGTINs2.begin(), PremiumPlusECGGTINs2.end(), gtin) ==
            1;
        EXPECT_TRUE(premiumOrPlus) << gtin;
    }
}

// DaliFrames=1: each ECG call takes the bus time of its frames at 1200 bit/s (a GTIN read 0.29 s,
// the nine-cell write 0.50 s), so a luminaire taken away after a second outlasts three reads,
// and one that stays 0.7 s is gone before its write is through.
TEST_F(ProductionLine, DaliFramesMakeEachEcgCallTakeItsBusTime) {
    struct Case {
        const char* frames;
        std::vector<int64_t> afterBlink;
        int32_t write;  // on a luminaire that stays 0.7 s, right after its GTIN was read
    };
    const Case cases[] = {
        {"0", {kA, kA, kA, kA, kA}, 0},
        {"1", {kA, kA, kA, kNone, kNone}, -110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        connect(QByteArray("SecondsPerCall=0.001\nDaliFrames=") + c.frames +
                "\n[Line]\nGTINs=4012345000023\nRemoveAfterBlinkSeconds=1\n");
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
        ASSERT_EQ(dll->KX_SC_ReadGTIN(KX_ECG_ADDRESS), kA);
        writeAndBlink();
        EXPECT_EQ(pollGtins(5), c.afterBlink);

        connect(QByteArray("SecondsPerCall=0.001\nDaliFrames=") + c.frames +
                "\n[Line]\nGTINs=4012345000023\nConnectedSeconds=0.7\n");
        ASSERT_EQ(dll->KX_SwitchStepUpConverter(1), 0);
        ASSERT_EQ(dll->KX_SC_ReadGTIN(KX_ECG_ADDRESS), kA);
        EXPECT_EQ(dll->KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), c.write);
    }
}
