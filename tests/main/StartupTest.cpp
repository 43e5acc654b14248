/*
 * Drives the main controller's start-up and shut-down on fakes and compares what reached each of
 * them: status panels, icons, messages, log lines and the order of driver calls. A test sets the
 * ini text and the driver's results first and then calls FormCreate, which runs a chain of port,
 * ping, connect and four identity readings. A failure in the first three steps ends the chain,
 * while a failed reading lets the others run. Tests that loop build a new harness for each pass,
 * so counts and logs start from nothing.
 */
#include <gtest/gtest.h>

#include "driver/KravixDll.h"
#include "tests/support/ControllerHarness.h"

namespace {

const char* const kSeparator = "---------------------------------------------";

struct Startup : ::testing::Test {
    ControllerHarness h;
    // Bound to the harness's controller, so h has to stay declared above it: members are
    // initialised in the order of their declaration.
    MainController& c = *h.controller;
    // Gives an empty list when no log window exists, so a comparison fails with a readable
    // difference instead of following a null pointer.
    QStringList logLines() const {
        return h.view.logWindow ? h.view.logWindow->lines : QStringList();
    }
};

}  // namespace

TEST_F(Startup, ConnectedBoxFillsEveryPanelAndLogsEachStep) {
    h.writeIni("[General]\nDebugVersion=1\n");
    // 5000000001 is above 4294967295, the largest unsigned 32-bit number: panel 5 can show it
    // whole only if the serial number stays wider than 32 bits on its way.
    h.driver.set("KX_ReadSnr", 5000000001LL);
    // The reading counts thousandths of a volt and is shown with two decimals: 3704 becomes 3.704
    // and then "3.70V" in panel 6.
    h.driver.set("KX_GetBatteryVoltage", 3704);
    h.driver.errorText = "ok";
    c.FormCreate();

    EXPECT_EQ(h.view.applicationTitle, "Kravix Tool");
    EXPECT_EQ(h.view.panels[1], "Kravix WIFI connected");
    EXPECT_EQ(h.view.panels[2], "DLL Version = 100");
    EXPECT_EQ(h.view.panels[3], "HW=3");
    EXPECT_EQ(h.view.panels[4], "FW=12");
    EXPECT_EQ(h.view.panels[5], "SNr=5000000001");
    EXPECT_EQ(h.view.panels[6], "U_Bat=3.70V");
    EXPECT_EQ(h.view.icons, (std::vector<int>{4, 1}));
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    EXPECT_EQ((std::array<int, 9>{25, 180, 100, 50, 50, 110, 80, 50, 230}), h.view.panelWidths);

    // The -42 is the error code the fake reports when a test sets none; the port line carries it
    // even on success. The battery has two lines, one with the driver's text and one with the
    // value, while the library version and an answered ping leave none.
    const QStringList expected = {
        "KX_SetPort2(1, 1); -42; ok",
        "KX_WIFI_Connect_Form(1000); Kravix WIFI connected; ok",
        "KX_ReadTypeOfHW; HW=3",
        "KX_ReadVersionFW; FW=12",
        "KX_ReadSnr; SNr=5000000001",
        "KX_GetBatteryVoltage; ok",
        "KX_GetBatteryVoltage; U_Bat=3.70V",
        kSeparator,
    };
    EXPECT_EQ(logLines(), expected);
    for (bool stamped : h.view.logWindow->withDateTime) EXPECT_TRUE(stamped);
    EXPECT_EQ(h.driver.calls,
              (std::vector<std::string>{"KX_GetDllVersion()", "KX_SetPort2(1, 1)",
                                        "KX_WIFI_Ping_Form(5000)", "KX_WIFI_Connect_Form(1000)",
                                        "KX_ReadTypeOfHW()", "KX_ReadVersionFW()", "KX_ReadSnr()",
                                        "KX_GetBatteryVoltage()"}));
}

TEST_F(Startup, NoBoxOrNoWifiEndsGreenWithoutAMessage) {
    struct Case {
        int64_t ping, connect;
        const char* panelEn;
        const char* panelDe;
        const char* log;
    };
    // For ping and connect 0 is the failure. The second row needs a ping of 1, or the chain would
    // end before it reached the connection.
    const Case cases[] = {
        {0, 1, "no KX available", "keine KX verfügbar",
         "KX_WIFI_Ping_Form(5000); no KX available; e"},
        {1, 0, "Kravix WIFI not connected", "Kravix WIFI nicht verbunden",
         "KX_WIFI_Connect_Form(1000); Kravix WIFI not connected; e"},
    };
    for (const Case& k : cases) {
        for (const char* language : {"English", "Deutsch"}) {
            ControllerHarness x;
            x.writeIni(QString("[General]\nDebugVersion=1\nLanguage=%1\n").arg(language));
            x.driver.set("KX_WIFI_Ping_Form", k.ping);
            x.driver.set("KX_WIFI_Connect_Form", k.connect);
            x.driver.errorText = "e";
            x.controller->FormCreate();
            const bool english = QString(language) == "English";
            EXPECT_EQ(x.view.panels[1], QString::fromUtf8(english ? k.panelEn : k.panelDe));
            // Panel 2 stays out of the range because the library's version is read before any box
            // is looked for; panels 3 to 6 need a connected box.
            for (int p = 3; p <= 6; ++p) EXPECT_TRUE(x.view.panels[size_t(p)].isEmpty());
            EXPECT_TRUE(x.dialogs.messages.isEmpty());
            EXPECT_EQ(x.view.lastIcon(), 1);
            const QStringList lines = x.view.logWindow->lines;
            // The port line, the line of the failed step and the separator. Both cases come to
            // three, since a ping that succeeds is not logged.
            ASSERT_EQ(lines.size(), 3);
            EXPECT_EQ(lines[1], k.log);  // log lines stay English
            EXPECT_EQ(lines.last(), kSeparator);
            EXPECT_EQ(x.driver.count("KX_ReadTypeOfHW"), 0);
        }
    }
}

TEST_F(Startup, FailedSetPortShowsTheMessageAndStopsThere) {
    h.writeIni("[General]\nDebugVersion=1\n");
    h.driver.set("KX_SetPort2", -7);
    h.driver.errorCode = -7;
    h.driver.errorText = "no port";
    c.FormCreate();
    EXPECT_EQ(h.dialogs.messages, QStringList{"Setport2 : -7\nno port"});
    EXPECT_TRUE(h.view.panels[1].isEmpty());
    // A port failure ends earlier than a missing box does: no icon is set, no separator is logged
    // and no ping follows.
    EXPECT_TRUE(h.view.icons.empty());
    EXPECT_EQ(logLines(), QStringList{"KX_SetPort2(1, 1); -7; no port"});
    EXPECT_EQ(h.driver.calls.back(), "KX_SetPort2(1, 1)");
}

TEST_F(Startup, MissingDriverLibraryEndsWithTheSetportMessageNamingTheFile) {
    // A real KravixDll, not the fake, pointed into the test's program folder. The second
    // controller shares the harness's view and dialogs, so its messages are read from h as usual.
    KravixDll missing(QDir(h.programDir()).filePath("KravixDLL"));
    MainController controller(MainControllerPorts{missing, h.view, h.editor, h.dialogs, h.sound,
                                                  ProgramPaths::forProgram(h.programDir())});
    controller.FormCreate();
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    const QString message = h.dialogs.messages[0];
    EXPECT_TRUE(message.startsWith(QString("Setport2 : %1\n").arg(KravixDll::kLoadErrorCode)))
        << message.toStdString();
    EXPECT_TRUE(message.contains("KravixDLL")) << message.toStdString();
    EXPECT_TRUE(h.view.icons.empty());
}

TEST_F(Startup, EachFailedIdentityReadingShowsOneMessageAndTheOthersStillRun) {
    const char* functions[] = {"KX_ReadTypeOfHW", "KX_ReadVersionFW", "KX_ReadSnr",
                               "KX_GetBatteryVoltage"};
    for (int failing = 0; failing < 4; ++failing) {
        ControllerHarness x;
        x.writeIni("[General]\nDebugVersion=1\n");
        x.driver.set(functions[failing], -3);
        x.driver.errorCode = -3;
        x.driver.errorText = "gone";
        x.controller->FormCreate();
        EXPECT_EQ(x.dialogs.messages,
                  QStringList{"!spontaneous massive existence failure! : -3\ngone"});
        // The readings fill panels 3 to 6 in the order of the array, so only the failed one's
        // panel is empty: with failing at 1, panel 4 is empty and 3, 5 and 6 are filled.
        for (int panel = 3; panel <= 6; ++panel)
            EXPECT_EQ(x.view.panels[size_t(panel)].isEmpty(), panel - 3 == failing) << panel;
        const QStringList lines = x.view.logWindow->lines;
        const QString failedLine = QString(functions[failing]) + "; gone";
        // A failed battery reading puts the error text in both of its lines, so the same line
        // appears twice, though the driver is asked only once.
        EXPECT_EQ(lines.count(failedLine), failing == 3 ? 2 : 1);
        EXPECT_EQ(lines.last(), kSeparator);
        EXPECT_EQ(x.view.lastIcon(), 1);
        EXPECT_EQ(x.driver.count("KX_GetBatteryVoltage"), 1);
    }
}

TEST_F(Startup, WithoutDebugModeThereIsNoLogWindowAndLinesAreDropped) {
    c.FormCreate();
    EXPECT_EQ(h.view.logWindowsCreated, 0);
    EXPECT_FALSE(c.context().FormLogVisible);
    // There is no log window to take the line; the call just has to return.
    c.context().AddLogLine(true, "dropped");
    EXPECT_EQ(h.view.visible[MainButton::EnduranceTest], false);
    EXPECT_EQ(h.view.visible[MainButton::EnduranceEnd], false);
}

TEST_F(Startup, CloseByTitleBarOrMenuRunsTheSequenceOnce) {
    for (bool byMenu : {false, true}) {
        ControllerHarness x;
        x.writeIni("[General]\nDebugVersion=1\n");
        x.controller->FormCreate();
        // Start-up's events are dropped, so the positions found below belong to the closing alone.
        x.log.events.clear();
        if (byMenu) {
            x.controller->Beenden1Click();
        } else {
            EXPECT_TRUE(x.controller->FormClose());
        }
        // The window's close event follows the menu's quit; it must not run the sequence again.
        EXPECT_TRUE(x.controller->FormClose());
        EXPECT_EQ(x.view.logWindowsDestroyed, 1);
        EXPECT_EQ(x.view.statusWindowsDestroyed, 1);
        EXPECT_EQ(x.driver.count("KX_DllFinish"), 1);
        EXPECT_EQ(x.iniText(), "[General]\nDebugVersion=1\n");  // nothing changed, nothing written
        const int logGone = x.log.find("log window destroyed");
        const int statusGone = x.log.find("status window destroyed");
        // The first check proves that the log window's event is there at all, the second that the
        // status window goes after it.
        EXPECT_GE(logGone, 0);
        EXPECT_GT(statusGone, logGone);
        EXPECT_EQ(x.view.quits, byMenu ? 1 : 0);
    }
}

// Start-up tells what its connection attempt came to, in the words the user was shown.
TEST(StartupConnection, FormCreateReturnsWhetherItConnectedAndWhyNot) {
    struct Case {
        const char* function;
        int64_t result;
        bool connected;
        QString failure;
    };
    // The port call returns -7, yet the message names -42: the result only tells that the call
    // failed, and the number shown is the driver's own error code, here the fake's default. The
    // last row is the success, with an empty failure text.
    const Case cases[] = {
        {"KX_SetPort2", -7, false, "Setport2 : -42\nfake driver error"},
        {"KX_WIFI_Ping_Form", 0, false, "no KX available"},
        {"KX_WIFI_Connect_Form", 0, false, "Kravix WIFI not connected"},
        {"KX_ReadTypeOfHW", 3, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.function);
        ControllerHarness h;
        h.writeIni("[General]\nLanguage=English\n");
        h.driver.set(k.function, k.result);
        const MainController::Connection connection = h.controller->FormCreate();
        EXPECT_EQ(connection.connected, k.connected);
        EXPECT_EQ(connection.failure, k.failure);
    }
}
