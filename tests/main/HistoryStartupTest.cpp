// The history as start-up opens it from the configuration.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "history/History.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Fakes.h"

namespace {

QString lastRow(const QString& file) {
    return sqliteRows(file,
                      "SELECT operation, station, result FROM history ORDER BY seq DESC "
                      "LIMIT 1");
}

}  // namespace

TEST(HistoryStartup, IniKeysChooseStationAndDatabaseAndAreKeptAsTheyAre) {
    ControllerHarness h;
    const QString ini =
        "[General]\nLanguage=English\nStation = Line 7\nHistoryDatabase=rows/line.db\n";
    h.writeIni(ini);
    h.controller->FormCreate();
    EXPECT_TRUE(h.dialogs.messages.isEmpty()) << h.dialogs.messages.join('\n').toStdString();
    h.controller->Btn_Send2LuminaireClick();
    EXPECT_EQ(lastRow(QDir(h.programDir()).filePath("rows/line.db")), "write|Line 7|0");
    EXPECT_FALSE(QFile::exists(QDir(h.programDir()).filePath("KravixHistory.db")));
    h.controller->FormClose();
    // Closing with the language unchanged gives back the same text, including the blanks around
    // the equals sign after Station.
    EXPECT_EQ(h.iniText(), ini);
}

TEST(HistoryStartup, WithoutKeysTheDefaultDatabaseLiesBesideTheIniUnderTheHostName) {
    ControllerHarness h;
    h.writeIni("[General]\nLanguage=English\n");
    h.controller->FormCreate();
    h.controller->Button_ReadParametersClick();
    // The fake ECG answers nothing but zeros: no ECG, and the row says so.
    EXPECT_EQ(lastRow(QDir(h.programDir()).filePath("KravixHistory.db")),
              "read|" + defaultStationName() + "|5");
}

TEST(HistoryStartup, DatabaseThatCannotBeOpenedIsToldOnceAndStartUpGoesOn) {
    ControllerHarness h;
    // A plain file stands where the database path needs a folder, so "blocked/history.db" cannot
    // be created.
    QFile blocker(QDir(h.programDir()).filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    h.writeIni("[General]\nHistoryDatabase=blocked/history.db\n");
    h.controller->FormCreate();
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_TRUE(h.dialogs.messages[0].contains("blocked")) << h.dialogs.messages[0].toStdString();
    // The connection to the box is made all the same.
    EXPECT_EQ(h.driver.count("KX_WIFI_Connect_Form"), 1);
    // Start-up also got as far as asking the box for its battery voltage, after the history had
    // failed.
    EXPECT_EQ(h.driver.count("KX_GetBatteryVoltage"), 1);
}
