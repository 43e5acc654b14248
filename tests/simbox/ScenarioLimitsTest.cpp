// Scenarios that once broke the simulated box: numbers beyond what its arithmetic holds, a line
// whose luminaires come faster than calls can follow, and failures inside the library, which
// must reach the program as a failed call, never as an exception or an abort.

#include <QElapsedTimer>
#include <cstdlib>
#include <fstream>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "tests/simbox/SimBoxTestSupport.h"

using ScenarioLimits = SimBoxTest;

// The scenario's own lines start at line 3: writeScenario puts the trace before them.
TEST_F(ScenarioLimits, NumbersOutsideTheirRangeMakeSetPortFail) {
    struct Case {
        const char* ini;
        const char* problem;
    };
    const Case cases[] = {
        {"[Line]\nConnectedSeconds=0.000000001\nGapSeconds=0\n",
         "line 4: ConnectedSeconds: 0, or from 0.001 to 86400"},
        {"SecondsPerCall=1\nEcgCallMilliseconds=1e300\n[Line]\nConnectedSeconds=1\n",
         "line 4: EcgCallMilliseconds: from 0 to 60000"},
        {"[Line]\nFirstSerial=9223372036854775807\n",
         "line 4: FirstSerial: a whole number from 0 to 999999999999999"},
        {"EcgCallMilliseconds=1e308\n", "line 3: EcgCallMilliseconds: from 0 to 60000"},
        {"SecondsPerCall=3601\n", "line 3: SecondsPerCall: from 0 to 3600"},
        {"[Line]\nLuminaires=1000000000000001\n",
         "line 4: Luminaires: endless, or a count from 0 to 1000000000000000"},
        {"[Line]\nGTINs=4012345000016 100000000000000\n",
         "line 4: GTINs: \"100000000000000\" is not a GTIN from 0 to 99999999999999"},
        {"[Line]\nFirstArrivalSeconds=86400.5\n", "line 4: FirstArrivalSeconds: from 0 to 86400"},
        {"[Line]\nRemoveAfterBlinkSeconds=1e9\n",
         "line 4: RemoveAfterBlinkSeconds: negative, or from 0 to 86400"},
        {"[Box]\nBatteryMillivolts=-1\n",
         "line 4: BatteryMillivolts: a whole number from 0 to 65535"},
        {"[Box]\nSerialNumber=-5\n",
         "line 4: SerialNumber: a whole number from 0 to 9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        writeScenario(c.ini);
        KravixDll kx(KX_BIN_DIR "/KravixDLL");
        EXPECT_EQ(kx.KX_SetPort2(1, 1), -1);
        const QString text = kx.KX_GetKXErrorStr();
        EXPECT_TRUE(text.contains(path("scenario.ini") + ", " + c.problem)) << text.toStdString();
        kx.KX_DllFinish();
    }

    // The ends of the ranges are accepted.
    KravixDll& kx = connect(
        "SecondsPerCall=3600\nEcgCallMilliseconds=60000\n[Box]\nBatteryMillivolts=65535\n"
        "SerialNumber=9223372036854775807\n[Line]\nFirstSerial=999999999999999\n"
        "Luminaires=1000000000000000\nConnectedSeconds=0.001\nRemoveAfterBlinkSeconds=-1e300\n"
        "GTINs=99999999999999\n");
    EXPECT_EQ(kx.KX_GetBatteryVoltage(), 65535);
    EXPECT_EQ(kx.KX_ReadSnr(), INT64_MAX);
}

// One luminaire a millisecond, and an hour of line time per call: millions come and go between
// two calls. Each call still returns at once, the trace names the first hundred of a step and
// the rest in one line, and the serial numbers count on exactly.
TEST_F(ScenarioLimits, AFastLineAdvancesInBoundedWork) {
    QElapsedTimer timer;
    timer.start();
    KravixDll& kx = connect(
        "SecondsPerCall=3600\n[Line]\nConnectedSeconds=0.001\nGapSeconds=0.001\n"
        "ClockAlwaysRuns=1\nFirstSerial=999999999999999\nGTINs=4012345000016\n");
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    for (int i = 0; i < 20; ++i) kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS);
    // 25 calls after the first luminaire came at 0 s: 90,000 s, 45,000,000 luminaires.
    const int64_t serial = kx.KX_SC_ReadSerialNumber(KX_ECG_ADDRESS);
    EXPECT_LT(timer.elapsed(), 5000);
    kx.KX_DllFinish();
    if (serial != KX_NO_GTIN && serial != -110) {
        EXPECT_GE(serial, 999999999999999 + 44999999);
        EXPECT_LE(serial, 999999999999999 + 45000001);
    }
    const QStringList lines = traceLines();
    EXPECT_LT(lines.size(), 26 * 200);
    EXPECT_TRUE(lines.filter(" connected and taken away unwritten").size() >= 24)
        << lines.mid(0, 5).join('\n').toStdString();

    // A line of a given length ends although its luminaires pass unseen.
    KravixDll& again = connect(
        "SecondsPerCall=3600\n[Line]\nConnectedSeconds=0.001\nGapSeconds=0\n"
        "ClockAlwaysRuns=1\nLuminaires=5000000\n");
    ASSERT_EQ(again.KX_SwitchStepUpConverter(1), 0);
    EXPECT_EQ(again.KX_SC_ReadGTIN(KX_ECG_ADDRESS), KX_NO_GTIN);
    again.KX_DllFinish();
    EXPECT_TRUE(traceLines().contains("# line: no more luminaires"));
    EXPECT_TRUE(traceLines().filter("luminaire 5000000 taken away").size() == 1);
}

// An ECG call of a minute on the wall clock really waits (the overflow of 1e308 ms is refused
// above); a short one is waited for as given.
TEST_F(ScenarioLimits, EcgCallTimeIsSpentOnTheWallClock) {
    KravixDll& kx = connect("EcgCallMilliseconds=120.5\n");
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS), 4012345000016);
    EXPECT_GE(timer.elapsed(), 120);
}

#if defined(Q_OS_UNIX) && !defined(__SANITIZE_ADDRESS__)
// Out of memory inside a call: the call fails with -7 and says why; the process goes on. The
// child process runs with a limit on its address space just above what it uses, and a fault
// text so long that handing it out as UTF-16 does not fit.
TEST_F(ScenarioLimits, AFailureInsideTheLibraryIsAFailedCallNotAnAbort) {
    const std::string longText(32 << 20, 'x');
    writeScenario(QByteArray("[Faults]\nKX_GetBatteryVoltage=always:-5:") + longText.c_str() +
                  "\n");
    EXPECT_EXIT(
        {
            KravixDll kx(KX_BIN_DIR "/KravixDLL");
            if (kx.KX_SetPort2(1, 1) != 0 || kx.KX_WIFI_Connect_Form(1000) != 1 ||
                kx.KX_GetBatteryVoltage() != -5)
                std::_Exit(2);
            std::ifstream statm("/proc/self/statm");
            long pages = 0;
            statm >> pages;
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            const rlim_t saved = limit.rlim_cur;
            limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (16 << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
            const QString first = kx.KX_GetKXErrorStr();
            limit.rlim_cur = saved;
            setrlimit(RLIMIT_AS, &limit);
            const QString second = kx.KX_GetKXErrorStr();
            fprintf(stderr, "first: %s\nsecond: %s\nerror: %d\n", qPrintable(first.left(100)),
                    qPrintable(second.left(100)), kx.KX_GetKXError());
            const bool ok = first.contains("the simulated box failed") &&
                            second.startsWith("KX_GetKXErrorStr: the simulated box failed (") &&
                            kx.KX_GetKXError() == -7;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#elif !defined(__SANITIZE_ADDRESS__)
TEST_F(ScenarioLimits, AFailureInsideTheLibraryIsAFailedCallNotAnAbort) {
    GTEST_SKIP() << "an address-space limit (setrlimit) is POSIX";
}
#endif
