// The history as start-up opens it from the configuration.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "history/History.h"
#include "operations/HistoryRecording.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/ControllerHarness.h"
#include "tests/support/GuiGap.h"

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

// A large history of the previous version: the upgrade (six indexes over a million rows, seconds
// of work) runs beside the window, which the status line tells; a write made meanwhile waits for
// it with the window served, and its row lands in the upgraded file.
TEST(HistoryStartup, AMillionRowUpgradeRunsBesideTheWindowAndAWriteMeanwhileWaitsForIt) {
    ControllerHarness h;
    h.writeIni("[General]\nLanguage=English\n");
    const QString file = QDir(h.programDir()).filePath("KravixHistory.db");
    // Schema 4 as the previous version left it: the tables, the first three indexes, the rows
    // (made by one statement), no index on the window's other sort columns yet.
    ASSERT_EQ(sqliteRows(file, QString::fromLatin1(kVersion1Schema) +
                                   ";WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                   "FROM n WHERE i < 1000000) "
                                   "INSERT INTO history (id, time_utc, station, operation, gtin, "
                                   "serial, eeprom, result, message, verified) "
                                   "SELECT 'row-' || i, strftime('%Y-%m-%dT%H:%M:%fZ', "
                                   "1700000000 + i, 'unixepoch'), 'Line ' || (i % 7), "
                                   "'production', 4012345000016, 100000 + i, "
                                   "'FE 7F 3F 00 00 00 00 00 40', i % 3, 'message ' || (i % 11), "
                                   "i % 2 FROM n"
                                   ";CREATE INDEX history_time ON history (time_utc, seq)"
                                   ";CREATE INDEX history_gtin ON history (gtin, time_utc, seq)"
                                   ";CREATE INDEX history_serial ON history (serial, time_utc, seq)"
                                   ";UPDATE schema_version SET version = 4"),
              "");
    h.controller->HistoryOpensAfterShow = true;
    h.controller->FormCreate();

    GuiGap gap;
    gap.start();
    h.controller->OpenHistoryNow();
    ASSERT_NE(h.controller->history(), nullptr);
    EXPECT_TRUE(h.controller->history()->upgrading());
    EXPECT_EQ(h.view.panels[StatusPanel::History], QString::fromUtf8("History: upgrading …"));
    h.controller->Btn_Send2LuminaireClick();
    gap.stop();

    RecordProperty("gui_longest_gap_ms", int(gap.longestMs()));
    EXPECT_LE(gap.longestMs(), 50) << gap.ticks() << " ticks";
    EXPECT_FALSE(h.controller->history()->upgrading());
    EXPECT_EQ(sqliteRows(file,
                         "SELECT version FROM schema_version; SELECT count(*) FROM history; "
                         "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                         "name LIKE 'history_%'"),
              "5\n1000001\n9");
    EXPECT_EQ(lastRow(file), "write|" + defaultStationName() + "|0");
    ShowHistoryStatus(h.controller->context());
    EXPECT_EQ(h.view.panels[StatusPanel::History], "History: recording");
}
