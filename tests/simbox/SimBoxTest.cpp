/*
 * Runs the simulated box through the program's own wrapper and checks what it returns, what it
 * keeps as its last error, what its EEPROM holds and what it writes to the trace. Most tests start
 * with connect, which writes a scenario, loads the library and makes the port, ping and connect
 * calls; a test that expects one of these to fail builds its own KravixDll and finishes it itself.
 * After the connection the order still matters: ECG calls need the step-up converter switched on,
 * and single parameter values need a successful read of the whole set. The last error outlives
 * later successful calls, so several tests provoke a failure first and look at it afterwards.
 */
#include <QFileInfo>
#include <QLibrary>
#include <functional>

#include "tests/simbox/SimBoxTestSupport.h"

using Box = SimBoxTest;

// The values differ from those other tests see without these keys (version 215, hardware 3,
// firmware 112, serial number 210000123), so a key that was ignored would show here.
TEST_F(Box, ConnectionGivesTheScenariosIdentity) {
    KravixDll& kx = connect(
        "[Box]\nDllVersion=301\nHardwareType=7\nFirmwareVersion=1204\n"
        "SerialNumber=9876543210123\nBatteryMillivolts=4399\n");
    EXPECT_EQ(kx.KX_GetDllVersion(), 301);
    EXPECT_EQ(kx.KX_ReadTypeOfHW(), 7);
    EXPECT_EQ(kx.KX_ReadVersionFW(), 1204);
    EXPECT_EQ(kx.KX_ReadSnr(), 9876543210123);  // beyond 32 bits, kept whole
    EXPECT_EQ(kx.KX_GetBatteryVoltage(), 4399);
    // Nothing failed yet.
    EXPECT_EQ(kx.KX_GetKXError(), 0);
    EXPECT_EQ(kx.KX_DALI_IsDaliError(), 0);
}

// The two cases fail at different steps: with Ping=0 neither ping nor connect succeeds, with
// Connect=0 the ping still answers 1 and the connect alone is refused.
TEST_F(Box, WithoutAConnectionTheBoxDoesNotAnswer) {
    struct Case {
        const char* scenario;
        int32_t ping;
        const char* reason;  // part of the error text after the failed connect
    };
    const Case cases[] = {
        {"[Box]\nPing=0\n", 0, "WiFi connection"},
        {"[Box]\nConnect=0\n", 1, "WiFi connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        writeScenario(c.scenario);
        KravixDll kx(KX_BIN_DIR "/KravixDLL");
        // The port call succeeds in both cases because the scenario itself is valid; an
        // unreachable box shows later, at the ping or the connect.
        ASSERT_EQ(kx.KX_SetPort2(1, 1), 0);
        EXPECT_EQ(kx.KX_WIFI_Ping_Form(5000), c.ping);
        EXPECT_EQ(kx.KX_WIFI_Connect_Form(1000), 0);
        EXPECT_TRUE(kx.KX_GetKXErrorStr().contains(c.reason))
            << kx.KX_GetKXErrorStr().toStdString();

        // The results are widened to int64_t so that 32-bit and 64-bit calls fit one list. The
        // lambdas hold kx by reference, so the list is built anew for each case's wrapper.
        const std::function<int64_t()> boxCalls[] = {
            [&] { return kx.KX_ReadTypeOfHW(); },
            [&] { return kx.KX_ReadVersionFW(); },
            [&] { return kx.KX_ReadSnr(); },
            [&] { return kx.KX_GetBatteryVoltage(); },
            [&] { return kx.KX_SwitchStepUpConverter(1); },
            [&] { return kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS); },
            [&] { return kx.KX_Parametrisation_Blink_Success(); },
        };
        for (const auto& call : boxCalls) {
            const int64_t r = call();
            EXPECT_LT(r, 0);
            // The returned code and the stored one must agree, and the next call must replace the
            // one before it.
            EXPECT_EQ(kx.KX_GetKXError(), r);
            EXPECT_TRUE(kx.KX_GetKXErrorStr().contains("not connected"));
        }
        // TearDown finishes the fixture's dll and not this local wrapper, so each case ends its
        // session before the next one opens the still loaded library.
        kx.KX_DllFinish();
    }
}

// A refused port must not count as set: after the -2 the ping fails as if KX_SetPort2 had not been
// called. The ping reports failure as 0 and not as a negative code, so the reason is found in the
// error text.
TEST_F(Box, PortMustBeSetBeforeThePing) {
    writeScenario({});
    KravixDll kx(KX_BIN_DIR "/KravixDLL");
    ASSERT_EQ(kx.KX_SetPort2(0, 1), -2);
    EXPECT_TRUE(kx.KX_GetKXErrorStr().contains("port 0"));
    EXPECT_EQ(kx.KX_WIFI_Ping_Form(5000), 0);
    EXPECT_TRUE(kx.KX_GetKXErrorStr().contains("KX_SetPort2 first"));
    kx.KX_DllFinish();
}

// With the connection up but the converter off, ECG calls fail with the DALI flag set, which tells
// a silent bus from a wrong argument. The GTIN read returns KX_NO_GTIN, and the cause, -114, is in
// the last error.
TEST_F(Box, ECGCallsFailAsDaliErrorsWhileTheBusIsOff) {
    KravixDll& kx = connect();
    EXPECT_EQ(kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS), KX_NO_GTIN);
    EXPECT_EQ(kx.KX_DALI_IsDaliError(), 1);
    EXPECT_EQ(kx.KX_GetKXError(), -114);
    EXPECT_TRUE(kx.KX_GetKXErrorStr().contains("DALI bus voltage is off"));

    const std::function<int64_t()> ecgCalls[] = {
        [&] { return kx.KX_SC_ReadSerialNumber(KX_ECG_ADDRESS); },
        [&] { return kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26); },
        [&] { return kx.KX_SC_ReadParametrising(KX_ECG_ADDRESS); },
    };
    for (const auto& call : ecgCalls) {
        // Index 42 lies outside 0 to 8, so this call fails and clears the DALI flag. Without it
        // the flag could be left over from the ECG call before, and the check after call() would
        // prove nothing.
        kx.KX_SC_GetParamValue(42);  // a non-DALI failure in between
        ASSERT_EQ(kx.KX_DALI_IsDaliError(), 0);
        EXPECT_LT(call(), 0);
        EXPECT_EQ(kx.KX_DALI_IsDaliError(), 1);
    }

    // No new connection is needed: switching the converter on is enough for the same session to
    // reach the first luminaire.
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    EXPECT_EQ(kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS), 4012345000016);
    EXPECT_EQ(kx.KX_SC_ReadSerialNumber(KX_ECG_ADDRESS), 100001);

    // Switched off again, the ECG is silent again.
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(0), 0);
    // The GTIN read successfully a moment ago must not be handed out again once the bus is off.
    EXPECT_EQ(kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS), KX_NO_GTIN);
    EXPECT_EQ(kx.KX_DALI_IsDaliError(), 1);
}

// Wrong arguments give -10 and leave the DALI flag at 0 even though the bus is on and the first
// call is an ECG call. The address that works is 255, and the converter takes 0 or 1.
TEST_F(Box, OtherFailuresAreNoDaliErrors) {
    KravixDll& kx = connect();
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    EXPECT_EQ(kx.KX_SC_ReadGTIN(7), -10);  // only the broadcast address is supported
    EXPECT_EQ(kx.KX_DALI_IsDaliError(), 0);
    EXPECT_TRUE(kx.KX_GetKXErrorStr().contains("ECG address 7"));
    EXPECT_EQ(kx.KX_SwitchStepUpConverter(2), -10);
    EXPECT_EQ(kx.KX_DALI_IsDaliError(), 0);
}

// Follows one luminaire from its factory bytes through a full write to a write of a single cell,
// reading back after each step.
TEST_F(Box, WrittenValuesAreReadBackFromTheSameLuminaire) {
    KravixDll& kx = connect();
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    // A new luminaire comes with its factory profile.
    const std::array<int, 9> factory = {0xFE, 0xC8, 0x96, 0x18, 0x18, 0x0C, 0x0C, 0x00, 0x01};
    EXPECT_EQ(readParameterSet(), factory);

    // The image is nine triples of address high byte, address low byte and value. The last
    // argument is the highest index of the data, not its length: 9 * 3 - 1 = 26.
    ASSERT_EQ(kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), 0)
        << kx.KX_GetKXErrorStr().toStdString();
    EXPECT_EQ(readParameterSet(), kStartupValues);

    // The values read are a snapshot: a later write changes the ECG, not the set last read.
    const uint8_t timeA[] = {0x01, 0xAA, 0x42};
    // One triple, so the highest index is 2. It puts 0x42 at address 0x01AA, which is the fourth
    // triple of the image and therefore parameter index 3.
    ASSERT_EQ(kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 1, timeA, 2), 0);
    // Still the 0 from the read before this write; the 0x42 appears once readParameterSet has read
    // the ECG again.
    EXPECT_EQ(kx.KX_SC_GetParamValue(3), 0);
    EXPECT_EQ(readParameterSet()[3], 0x42);
}

TEST_F(Box, FactoryProfileComesFromTheScenario) {
    KravixDll& kx = connect("[Line]\nFactoryEeprom=00 00 00 00 00 00 00 00 00\n");
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    // The empty braces give nine zeros. In the default profile eight of the nine bytes are not
    // zero, so this cannot pass if the key is ignored.
    EXPECT_EQ(readParameterSet(), (std::array<int, 9>{}));
}

// The scenario gives the addresses in decimal: 420 is 0x01A4, the third triple, and 440 is 0x01B8,
// the ninth. Since the write returns 0 all the same, reading back is the way to notice the
// difference.
TEST_F(Box, CellsThatIgnoreWritesKeepTheirByteWhileTheWriteReportsSuccess) {
    KravixDll& kx = connect("[Line]\nIgnoreWritesAt=420, 440\n");
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    const std::array<int, 9> factory = readParameterSet();

    ASSERT_EQ(kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), 0);
    // The other seven cells must take the new bytes; index 2 stays at 0x96 instead of 63, and
    // index 8 stays at 0x01 instead of 64.
    std::array<int, 9> expected = kStartupValues;
    expected[2] = factory[2];  // address 420
    expected[8] = factory[8];  // address 440
    EXPECT_EQ(readParameterSet(), expected);
}

// A write is all or nothing. The factory values differ from the image in several cells, such as
// index 1 with 0xC8 against 0x7F, so a partly executed write would be seen.
TEST_F(Box, AWriteItCannotCarryOutChangesNothing) {
    KravixDll& kx = connect();
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    const std::array<int, 9> before = readParameterSet();

    // The bad address sits in the last triple on purpose: eight good triples come before it, and a
    // box that wrote them while checking would already have changed cells.
    std::array<uint8_t, 27> unknownAddress = kStartupImage;
    unknownAddress[25] = 0x02;  // 0x0102 instead of 0x01B8, the last triple
    struct Case {
        const char* what;
        int32_t address;
        int32_t count;
        const uint8_t* data;
        int32_t highIndex;
        int32_t code;
        const char* text;
    };
    // The highest index must be count * 3 - 1. Zero triples with -1 satisfy that rule and must
    // still be refused. For 2147483647 triples the index is 6442450940, beyond 32 bits, so the
    // exact number in the text shows that the product did not wrap. Wrong arguments give -10, an
    // unknown EEPROM address -11.
    const Case cases[] = {
        {"address", 1, 9, kStartupImage.data(), 26, -10, "ECG address 1"},
        {"count against index", KX_ECG_ADDRESS, 9, kStartupImage.data(), 25, -10,
         "highest index 26"},
        {"count", KX_ECG_ADDRESS, 0, kStartupImage.data(), -1, -10, "0 triples"},
        {"null data", KX_ECG_ADDRESS, 9, nullptr, 26, -10, "no data"},
        {"runaway count", KX_ECG_ADDRESS, 2147483647, kStartupImage.data(), 26, -10,
         "need the highest index 6442450940, not 26"},
        {"EEPROM address", KX_ECG_ADDRESS, 9, unknownAddress.data(), 26, -11, "0x0102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kx.KX_SC_WriteEepValues(c.address, c.count, c.data, c.highIndex), c.code);
        EXPECT_EQ(kx.KX_GetKXError(), c.code);
        EXPECT_TRUE(kx.KX_GetKXErrorStr().contains(c.text)) << kx.KX_GetKXErrorStr().toStdString();
        EXPECT_EQ(kx.KX_DALI_IsDaliError(), 0);
        // This comes last because it makes calls of its own; the error of the write is checked
        // before them.
        EXPECT_EQ(readParameterSet(), before);
    }
}

// Two codes keep the causes apart: -12 while no set has been read, -10 for an index outside 0 to 8
// once there is one.
TEST_F(Box, ParameterValuesNeedARead) {
    KravixDll& kx = connect();
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    EXPECT_EQ(kx.KX_SC_GetParamValue(0), -12);
    ASSERT_EQ(kx.KX_SC_ReadParametrising(KX_ECG_ADDRESS), 0);
    EXPECT_EQ(kx.KX_SC_GetParamValue(9), -10);
    EXPECT_EQ(kx.KX_SC_GetParamValue(-1), -10);
    EXPECT_EQ(kx.KX_SC_GetParamValue(8), 0x01);
    // A failed read leaves no stale set behind.
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(0), 0);
    // Index 8 gave 0x01 just before. The failed read must drop that set, so a caller who overlooks
    // the failure gets -12 and not old values.
    EXPECT_LT(kx.KX_SC_ReadParametrising(KX_ECG_ADDRESS), 0);
    EXPECT_EQ(kx.KX_SC_GetParamValue(8), -12);
}

// A fault line reads when, optionally ",dali", then the code and the text. "always" hits each
// call, "once" the first, and "callN" the Nth alone. The function name is matched without regard
// to case, and the text may itself contain a colon and letters beyond ASCII, as the battery line
// shows.
TEST_F(Box, InjectedFaultsFailWithTheirCodeAndText) {
    KravixDll& kx = connect(
        "[Faults]\n"
        "KX_GetBatteryVoltage=always:-5:Batterie nicht lesbar: Fühler \xE2\x80\x93 defekt\n"
        "KX_ReadTypeOfHW=once:-7:first read fails\n"
        "kx_readversionfw=call3:-8:third read fails\n"
        "KX_SC_ReadSerialNumber=call2,dali:-110:no answer\n"
        "KX_ReadSnr=once:-99999999999:wide\n");
    struct Case {
        const char* function;
        std::function<int64_t()> call;
        std::array<int64_t, 4> results;  // of four calls in a row
        int64_t code;
        QString text;
    };
    // The connection and this switch call none of the functions with faults, so their counters
    // still stand at zero when the cases begin.
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    // The box serial case has two codes: KX_ReadSnr returns 64 bits and gives -99999999999 whole,
    // while KX_GetKXError returns 32 bits and is held at the lowest value, -2147483648. That is
    // written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is
    // applied.
    const Case cases[] = {
        {"battery",
         [&] { return kx.KX_GetBatteryVoltage(); },
         {-5, -5, -5, -5},
         -5,
         QString::fromUtf8("Batterie nicht lesbar: Fühler \xE2\x80\x93 defekt")},
        {"hardware", [&] { return kx.KX_ReadTypeOfHW(); }, {-7, 3, 3, 3}, -7, "first read fails"},
        {"firmware",
         [&] { return kx.KX_ReadVersionFW(); },
         {112, 112, -8, 112},
         -8,
         "third read fails"},
        {"serial",
         [&] { return kx.KX_SC_ReadSerialNumber(255); },
         {100001, -110, 100001, 100001},
         -110,
         "no answer"},
        {"box serial",
         [&] { return kx.KX_ReadSnr(); },
         {-99999999999, 210000123, 210000123, 210000123},
         -2147483647 - 1,
         "wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        std::array<int64_t, 4> results{};
        for (int64_t& r : results) {
            r = c.call();
            // The failure stays the last failure however many calls succeed after it.
            if (r < 0) {
                EXPECT_EQ(kx.KX_GetKXError(), c.code);
                EXPECT_EQ(kx.KX_GetKXErrorStr(), c.text);
                // The serial number fault, recognised here by its code -110, is the one marked
                // dali in the scenario.
                EXPECT_EQ(kx.KX_DALI_IsDaliError(), c.code == -110 ? 1 : 0);
            }
        }
        // For the firmware, call3 gives 112, 112, -8, 112: the fault strikes once and the fourth
        // call works again.
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(kx.KX_GetKXError(), c.code);
        EXPECT_EQ(kx.KX_GetKXErrorStr(), c.text);
    }
}

// An injected failure must stop the call before it acts; otherwise a program that retries would
// meet a box already changed.
TEST_F(Box, AFailedCallHasNoEffect) {
    KravixDll& kx = connect(
        "[Faults]\nKX_SwitchStepUpConverter=once:-3:relay stuck\n"
        "KX_SC_WriteEepValues=once:-40:EEPROM busy\n");
    EXPECT_EQ(kx.KX_SwitchStepUpConverter(1), -3);
    EXPECT_EQ(kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS), KX_NO_GTIN);  // still off
    // "once" is used up by the first attempt, so the same call now succeeds.
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    const std::array<int, 9> before = readParameterSet();
    EXPECT_EQ(kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), -40);
    // The many successful calls in this read lie between the write and the blink, and none of them
    // may overwrite the write's error.
    EXPECT_EQ(readParameterSet(), before);
    // What the production step shows after the fail blink is still the write's failure.
    EXPECT_EQ(kx.KX_Parametrisation_Blink_Fail(), 0);
    EXPECT_EQ(kx.KX_GetKXErrorStr(), "EEPROM busy");
}

// The fault text holds quotes and a closing backslash, which the trace must escape so that each
// call stays on one readable line.
TEST_F(Box, TraceHasOneLinePerCallWrittenAtOnce) {
    KravixDll& kx = connect("[Faults]\nKX_SC_ReadSerialNumber=once:-77:said \"no\"\\\n");
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    ASSERT_EQ(kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS), 4012345000016);
    ASSERT_EQ(kx.KX_SC_ReadSerialNumber(KX_ECG_ADDRESS), -77);
    ASSERT_EQ(kx.KX_GetKXErrorStr(), "said \"no\"\\");
    ASSERT_EQ(kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), 0);
    // The null pointer comes with a count of 9; the trace must print "null" and not try to list 27
    // bytes.
    ASSERT_EQ(kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, nullptr, 26), -10);

    // Read while the library still has the file open: every line is already there.
    const QStringList expected = {
        "KX_SetPort2(1, 1) -> 0",
        "KX_WIFI_Ping_Form(5000) -> 1",
        "KX_WIFI_Connect_Form(1000) -> 1",
        "KX_SwitchStepUpConverter(1) -> 0",
        "KX_SC_ReadGTIN(255) -> 4012345000016",
        "KX_SC_ReadSerialNumber(255) -> -77",
        "KX_GetKXErrorStr() -> \"said \\\"no\\\"\\\\\"",
        "KX_SC_WriteEepValues(255, 9, 00 01 FE 01 A3 7F 01 A4 3F 01 AA 00 01 AB 00 01 AC 00 01 "
        "AD 00 01 B7 00 01 B8 40, 26) -> 0",
        "KX_SC_WriteEepValues(255, 9, null, 26) -> -10",
    };
    // The list is complete without error text calls from connect, because a message streamed to a
    // check is evaluated only when that check fails.
    EXPECT_EQ(traceCalls(), expected);

    kx.KX_DllFinish();
    // With the pointer empty, TearDown does not call KX_DllFinish a second time.
    dll.reset();
    EXPECT_EQ(traceCalls().last(), "KX_DllFinish() -> 0");
    // Notes name the scenario and the line's events.
    const QStringList lines = traceLines();
    EXPECT_TRUE(lines.first().startsWith("# session: scenario ") &&
                lines.first().endsWith("scenario.ini"))
        << lines.first().toStdString();
    EXPECT_TRUE(
        lines.contains("# line 0.0 s: luminaire 1 connected, GTIN 4012345000016, serial "
                       "number 100001"));
}

TEST_F(Box, TraceFileFromTheEnvironmentWins) {
    const QString elsewhere = path("env-trace.txt");
    // Set before connect, since the box takes up its settings at KX_SetPort2. The scenario still
    // names trace.txt, so both places are given and the test shows which one counts.
    qputenv("KRAVIX_SIM_TRACE", QFile::encodeName(elsewhere));
    KravixDll& kx = connect();
    kx.KX_GetDllVersion();
    QFile f(elsewhere);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("KX_GetDllVersion() -> 215\n"));
    // traceLines also gives an empty list when the file does not exist, so either outcome passes.
    EXPECT_TRUE(traceLines().isEmpty());
}

// A station's folder or a user's name with letters beyond ASCII: the scenario is found there, the
// trace named relative to it is written beside it, and the session note names the folder.
TEST_F(Box, AScenarioInAFolderWithNonAsciiLettersIsReadAndTracedThere) {
    const QString folder = path(QStringLiteral("Pr\u00fcfplatz J\u00fcrgen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile scenario(QDir(folder).filePath("KravixSim.ini"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write("[Sim]\nTrace=trace.txt\n[Box]\nBatteryMillivolts=6900\n");
    scenario.close();
    qputenv("KRAVIX_SIM_SCENARIO", QFile::encodeName(scenario.fileName()));
    // connect would write scenario.ini and point the variable back at it; connectAgain keeps the
    // scenario set here.
    KravixDll& kx = connectAgain();
    EXPECT_EQ(kx.KX_GetBatteryVoltage(), 6900);
    kx.KX_DllFinish();
    QFile trace(QDir(folder).filePath("trace.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly)) << "no trace beside the scenario";
    // The trace is decoded as UTF-8, whatever encoding the system uses for file names.
    const QString text = QString::fromUtf8(trace.readAll());
    EXPECT_TRUE(text.contains("KX_GetBatteryVoltage() -> 6900\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Pr\u00fcfplatz J\u00fcrgen"))) << text.toStdString();
}

// A scenario with a mistake must stop the session at its first call and name the file and the
// problem, rather than run with defaults that a test would take for its own settings.
TEST_F(Box, BrokenScenarioMakesSetPortFail) {
    struct Case {
        const char* ini;
        const char* problem;
    };
    const Case cases[] = {
        {"[Box]\nBatery=4000\n", "line 4: unknown key Batery in [box]"},
        {"[Box]\nBatteryMillivolts=lots\n",
         "line 4: BatteryMillivolts: a whole number from 0 to 65535"},
        {"[Faults]\nKX_SC_ReadGTIN=sometimes:-5:x\n", "line 4: KX_SC_ReadGTIN: when must be"},
        {"[Faults]\nKX_GetKXError=always:-5:x\n", "no fault can be injected into KX_GetKXError"},
        {"[Faults]\nKX_GetBatteryVoltage=always:-99999999999:x\n", "32-bit"},
        {"[Line]\nGTINs=\n", "name at least one GTIN"},
        {"[Line]\nFactoryEeprom=00 01\n", "nine hex bytes"},
        {"[Line]\nGapSeconds=-1\n", "must not be negative"},
        {"[Line]\nIgnoreWritesAt=421\n", "\"421\" is not one of the ECG's nine EEPROM addresses"},
        {"[Lines]\n", "unknown section [Lines]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        writeScenario(c.ini);
        KravixDll kx(KX_BIN_DIR "/KravixDLL");
        EXPECT_EQ(kx.KX_SetPort2(1, 1), -1);
        const QString text = kx.KX_GetKXErrorStr();
        EXPECT_TRUE(text.contains(path("scenario.ini"))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.problem)) << text.toStdString();
        // Nothing else works without a port.
        EXPECT_EQ(kx.KX_WIFI_Ping_Form(5000), 0);
        kx.KX_DllFinish();
    }

    // A scenario that is named but absent is an error too; the box does not fall back to its
    // defaults.
    qputenv("KRAVIX_SIM_SCENARIO", QFile::encodeName(path("missing.ini")));
    KravixDll kx(KX_BIN_DIR "/KravixDLL");
    EXPECT_EQ(kx.KX_SetPort2(1, 1), -1);
    EXPECT_TRUE(kx.KX_GetKXErrorStr().contains("missing.ini cannot be read"));
    kx.KX_DllFinish();
}

TEST_F(Box, ScenarioNamingAFolderMakesSetPortFail) {
    // A folder opens like a file but gives no line: it must not pass for an empty scenario.
    ASSERT_TRUE(QDir(dir.path()).mkdir("scenarios"));
    qputenv("KRAVIX_SIM_SCENARIO", QFile::encodeName(path("scenarios")));
    // No scenario line can be read here, so the trace's place has to come from the environment.
    qputenv("KRAVIX_SIM_TRACE", QFile::encodeName(path("trace.txt")));
    KravixDll kx(KX_BIN_DIR "/KravixDLL");

    EXPECT_EQ(kx.KX_SetPort2(1, 1), -1);
    const QString text = kx.KX_GetKXErrorStr();
    EXPECT_TRUE(text.contains(path("scenarios"))) << text.toStdString();
    EXPECT_TRUE(text.contains("cannot be read")) << text.toStdString();
    EXPECT_EQ(kx.KX_WIFI_Ping_Form(5000), 0);
    // -6 is the answer of a box that is not connected; the failed port call leaves nothing behind
    // that a later call could use.
    EXPECT_EQ(kx.KX_GetBatteryVoltage(), -6);
    kx.KX_DllFinish();
    const QStringList calls = traceCalls();
    ASSERT_FALSE(calls.isEmpty());
    // The failed call itself must be in the trace, as its first call.
    EXPECT_EQ(calls[0].toStdString(), "KX_SetPort2(1, 1) -> -1");
}

TEST_F(Box, ScenarioBesideTheLibraryIsTheDefault) {
    // A copy of the library in a folder of its own, as it lies beside the installed program.
    QLibrary built(KX_BIN_DIR "/KravixDLL");
    // After loading, fileName() holds the full name with the platform's prefix and suffix, which
    // the copy needs in order to be found under the same short name.
    ASSERT_TRUE(built.load());
    const QString lib = QFileInfo(built.fileName()).fileName();
    ASSERT_TRUE(QFile::copy(built.fileName(), path(lib)));
    QFile ini(path("KravixSim.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Box]\nBatteryMillivolts=4321\n");
    ini.close();
    // With the variable gone, the library looks for KravixSim.ini in its own folder, so the copy
    // must be the one that is loaded.
    qunsetenv("KRAVIX_SIM_SCENARIO");
    KravixDll kx(path("KravixDLL"));
    ASSERT_EQ(kx.KX_SetPort2(1, 1), 0) << kx.KX_GetKXErrorStr().toStdString();
    // No ping is made before: the connect works without one once the port is set.
    ASSERT_NE(kx.KX_WIFI_Connect_Form(1000), 0);
    EXPECT_EQ(kx.KX_GetBatteryVoltage(), 4321);
    kx.KX_DllFinish();
}

// The wrapper and the loaded library stay the same; KX_SetPort2 alone must replace the box. The
// voltage shows the new scenario, and the bus and EEPROM show that no state was carried over.
TEST_F(Box, SetPortReadsTheScenarioAfresh) {
    KravixDll& kx = connect("[Box]\nBatteryMillivolts=5000\n");
    EXPECT_EQ(kx.KX_GetBatteryVoltage(), 5000);
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    ASSERT_EQ(kx.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, kStartupImage.data(), 26), 0);

    writeScenario("[Box]\nBatteryMillivolts=6100\n", "other.ini");
    // The fixture reuses its dll object, so the reference kx stays valid.
    connectAgain();
    EXPECT_EQ(kx.KX_GetBatteryVoltage(), 6100);
    // A new box: bus off, a fresh luminaire.
    EXPECT_EQ(kx.KX_SC_ReadGTIN(KX_ECG_ADDRESS), KX_NO_GTIN);
    ASSERT_EQ(kx.KX_SwitchStepUpConverter(1), 0);
    EXPECT_NE(readParameterSet(), kStartupValues);
}
