// The rows the operations leave in the history, read from the SQLite file as a tool outside the
// program reads them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ecg/TarnelECGInformations.h"
#include "operations/HistoryRecording.h"
#include "operations/PermanentParametrisation.h"
#include "operations/ReadParameters.h"
#include "operations/WriteParameters.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/OperationHarness.h"

namespace {

const int64_t kA = PremiumPlusECGGTINs1[0];
// The start-up profile as the write puts it into the EEPROM.
const char* const kStartupEeprom = "FE 7F 3F 00 00 00 00 00 40";
const char* const kColumns = "operation, station, gtin, serial, eeprom, result, message, verified";

struct HistoryRecording : ::testing::Test {
    OperationHarness h;
    OperationContext& c = h.ctx;
    std::unique_ptr<IHistory> history;

    void open(const QString& historyDatabase = {}) {
        OpenHistory(c, history, QStringLiteral("Line 3"), historyDatabase, h.programDir());
        // What the front ends do with each luminaire's outcome.
        c.LuminaireDone = [this](const LuminaireOutcome& o) { RecordInHistory(c, o); };
        c.LuminaireWriting = [this](const LuminaireOutcome& o) {
            return RecordWriteAttemptInHistory(c, o);
        };
    }
    QString database() const { return QDir(h.programDir()).filePath("KravixHistory.db"); }
    QString rows() const {
        return sqliteRows(database(), QStringLiteral("SELECT %1 FROM history ORDER BY seq")
                                          .arg(QString::fromLatin1(kColumns)));
    }
    int rowCount() const { return sqliteRows(database(), "SELECT COUNT(*) FROM history").toInt(); }

    // A production run in which the given serial numbers come one per cycle; stopped after the
    // last has been written.
    void produce(const std::vector<int64_t>& serials) {
        h.driver.set("KX_SC_ReadGTIN", KX_NO_GTIN);
        h.driver.set("KX_DALI_IsDaliError", 1);
        size_t next = 0;
        h.clock.onDelay = [&](quint32 ms) {
            if (ms != 3000) return;
            if (next == serials.size()) return PermanentParametrisation_Stop(c);
            h.driver.set("KX_SC_ReadGTIN", kA);
            h.driver.set("KX_SC_ReadSerialNumber", serials[next++]);
        };
        PermanentParametrisation_Start(c);
    }
};

}  // namespace

TEST_F(HistoryRecording, SuccessfulWriteLeavesItsRowWithWhatTheUserWasTold) {
    open();
    h.driver.set("KX_GetBatteryVoltage", 7200);
    Send2Luminaire(c);
    ASSERT_EQ(h.dialogs.messages, QStringList{"ECG succesfully parameterized!"});
    EXPECT_EQ(rows(), QStringLiteral("write|Line 3|4012345000016|NULL|%1|0|"
                                     "ECG succesfully parameterized!|NULL")
                          .arg(kStartupEeprom));
    // The columns tools outside the program rely on.
    const QString row = sqliteRows(database(), "SELECT id, time_utc FROM history");
    EXPECT_FALSE(QUuid::fromString(row.section(QLatin1Char('|'), 0, 0)).isNull())
        << row.toStdString();
    EXPECT_TRUE(row.section(QLatin1Char('|'), 1).endsWith(QLatin1Char('Z'))) << row.toStdString();
}

TEST_F(HistoryRecording, FailedWritesLeaveTheirResultAndMessage) {
    struct Case {
        const char* name;
        std::function<void(FakeDriver&)> script;
        QString expected;  // gtin|eeprom|result|message
    };
    const QString driverFailure =
        QStringLiteral("!spontaneous massive existence failure! : -5\nbus fault");
    const std::vector<Case> cases = {
        {"battery unreadable", [](FakeDriver& d) { d.set("KX_GetBatteryVoltage", -5); },
         "NULL||8|" + driverFailure},
        {"no GTIN", [](FakeDriver& d) { d.set("KX_SC_ReadGTIN", KX_NO_GTIN); }, "NULL||5|no GTIN"},
        {"write refused by the driver", [](FakeDriver& d) { d.set("KX_SC_WriteEepValues", -5); },
         QStringLiteral("4012345000016|%1|8|Error occurred while parameterizing ECG!\nbus fault")
             .arg(kStartupEeprom)},
        // Nothing reached the refused ECG: no values are recorded as written.
        {"foreign ECG", [](FakeDriver& d) { d.set("KX_SC_ReadGTIN", 1234); },
         "1234||7|No Tarnel ECG connected!"},
    };
    open();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeDriver fresh;
        h.driver.results = fresh.results;
        h.driver.errorCode = -5;
        h.driver.errorText = "bus fault";
        k.script(h.driver);
        h.dialogs.messages.clear();
        Send2Luminaire(c);
        const QString last = sqliteRows(
            database(),
            "SELECT gtin, eeprom, result, message FROM history ORDER BY seq DESC LIMIT 1");
        EXPECT_EQ(last, k.expected);
        // Exactly the text of the box the user saw.
        EXPECT_EQ(h.dialogs.messages.join('\n'), last.section('|', 3));
    }
    EXPECT_EQ(rowCount(), int(cases.size()));
}

TEST_F(HistoryRecording, VerifiedHoldsTheReadBacksOutcome) {
    open();
    c.VerifyAfterWrite = true;
    struct Case {
        std::array<int32_t, 9> readBack;
        const char* verified;
        const char* result;  // a write that did not stick is never recorded as a success
    };
    for (const Case& k : {Case{{0xFE, 0x7F, 0x3F, 0, 0, 0, 0, 0, 0x40}, "1", "0"},
                          Case{{0xFE, 0x7F, 0x3E, 0, 0, 0, 0, 0, 0x40}, "0", "9"}}) {
        h.driver.params = k.readBack;
        h.dialogs.messages.clear();
        Send2Luminaire(c);
        EXPECT_EQ(sqliteRows(database(),
                             "SELECT result, message, verified FROM history ORDER BY seq DESC "
                             "LIMIT 1"),
                  k.result + ("|" + h.dialogs.messages.join('\n')) + "|" + k.verified);
    }
    c.VerifyAfterWrite = false;
    Send2Luminaire(c);
    EXPECT_EQ(sqliteRows(database(), "SELECT verified FROM history ORDER BY seq DESC LIMIT 1"),
              "NULL");
}

TEST_F(HistoryRecording, EachLuminaireOfAProductionRunIsCommittedBeforeTheNextIsLookedFor) {
    open();
    c.Form_Status = h.view.createStatusWindow();
    int written = 0;
    std::vector<int> rowsSeenAtLookUp;
    h.driver.onCall = [&](const std::string& call) {
        if (call.rfind("KX_SC_WriteEepValues", 0) == 0) ++written;
        if (call == "KX_SC_ReadGTIN(255)" && written > 0)
            rowsSeenAtLookUp.push_back(rowCount() - written);
    };
    produce({100734, 100735, 100736});

    ASSERT_EQ(written, 3);
    // At every look for a luminaire, each one written so far is already in the file.
    EXPECT_FALSE(rowsSeenAtLookUp.empty());
    for (int missing : rowsSeenAtLookUp) EXPECT_EQ(missing, 0);
    const QString ok = QStringLiteral("|%1|0|successful parametrised|NULL").arg(kStartupEeprom);
    EXPECT_EQ(rows(), QStringList({"production|Line 3|" + QString::number(kA) + "|100734" + ok,
                                   "production|Line 3|" + QString::number(kA) + "|100735" + ok,
                                   "production|Line 3|" + QString::number(kA) + "|100736" + ok})
                          .join('\n'));
}

TEST_F(HistoryRecording, ReadLeavesTheNineValuesRead) {
    open();
    h.driver.params = {0xFE, 0x7F, 0x3F, 0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x40};
    ReadEcgParameters(c);
    EXPECT_EQ(rows(), "read|Line 3|NULL|NULL|FE 7F 3F 0A 0B 0C 0D 00 40|0||NULL");

    h.driver.set("KX_SC_ReadParametrising", -7);
    h.driver.errorCode = -7;
    h.driver.errorText = "no answer";
    h.dialogs.messages.clear();
    ReadEcgParameters(c);
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_TRUE(h.dialogs.messages[0].endsWith("-7\nno answer"));
    EXPECT_EQ(sqliteRows(database(),
                         "SELECT eeprom, result, message FROM history ORDER BY seq DESC LIMIT 1"),
              "|8|" + h.dialogs.messages[0]);
}

TEST_F(HistoryRecording, DatabaseThatCannotBeOpenedIsToldOncePerRunAndTheRunGoesOn) {
    // A file where the database's folder would have to be.
    QFile blocker(QDir(h.programDir()).filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open(QDir(h.programDir()).filePath("not-a-folder/KravixHistory.db"));
    ASSERT_EQ(h.dialogs.messages.size(), 1) << "told at start-up";
    const QString told = h.dialogs.messages[0];
    EXPECT_TRUE(told.contains("not-a-folder")) << told.toStdString();

    h.dialogs.messages.clear();
    c.Form_Status = h.view.createStatusWindow();
    produce({1, 2, 3});
    EXPECT_EQ(h.driver.writes.size(), 3u);
    ASSERT_EQ(h.dialogs.messages.size(), 1) << h.dialogs.messages.join("\n---\n").toStdString();
    EXPECT_TRUE(h.dialogs.messages[0].contains("not-a-folder"));

    // A single write is a run of its own: told once again, after the write's own message.
    h.dialogs.messages.clear();
    FakeDriver fresh;
    h.driver.results = fresh.results;
    h.clock.onDelay = nullptr;
    Send2Luminaire(c);
    ASSERT_EQ(h.dialogs.messages.size(), 2);
    EXPECT_EQ(h.dialogs.messages[0], "ECG succesfully parameterized!");
    EXPECT_TRUE(h.dialogs.messages[1].contains("not-a-folder"));
}

// The write's row is on disk before the EEPROM image goes out, and the outcome completes that
// same row; an attempt a dead program left open reads as interrupted at the next start.
TEST_F(HistoryRecording, TheRowIsOnDiskBeforeTheWriteGoesOut) {
    open();
    c.VerifyAfterWrite = true;
    h.driver.params = {0xFE, 0x7F, 0x3F, 0, 0, 0, 0, 0, 0x40};
    QStringList seenAtWrite;
    h.driver.onCall = [&](const std::string& call) {
        if (call.rfind("KX_SC_WriteEepValues", 0) == 0)
            seenAtWrite << sqliteRows(
                database(),
                QStringLiteral("SELECT %1 FROM history").arg(QString::fromLatin1(kColumns)));
    };
    produce({77001});
    ASSERT_FALSE(seenAtWrite.isEmpty());
    EXPECT_EQ(
        seenAtWrite.first(),
        QStringLiteral("production|Line 3|4012345000016|77001|%1|-1||NULL").arg(kStartupEeprom));
    EXPECT_EQ(sqliteRows(database(), "SELECT serial, result, verified FROM history"), "77001|0|1");

    // As if the program had died during the next write.
    h.driver.onCall = {};
    c.LuminaireDone = {};
    produce({77002});
    history.reset();
    c.History = nullptr;
    open();
    EXPECT_EQ(sqliteRows(database(), "SELECT serial, result, message FROM history ORDER BY seq"),
              QStringLiteral("77001|0|successful parametrised\n77002|10|%1")
                  .arg(QString::fromLatin1(kHistoryInterruptedMessage)));
}

TEST_F(HistoryRecording, HistoryRequiredStopsTheRunWhenNoRowCanBeStored) {
    // A history file that cannot be written: a folder where the file should be.
    QDir(h.programDir()).mkpath(QStringLiteral("KravixHistory.db"));
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "HistoryRequired=1" : "HistoryRequired=0");
        open();
        c.HistoryRequired = required;
        h.driver.calls.clear();
        h.dialogs.messages.clear();
        const std::vector<int64_t> serials{88001, 88002};
        produce(serials);
        EXPECT_EQ(h.driver.callsOf("KX_SC_WriteEepValues").size(), required ? 0u : 2u);
        EXPECT_EQ(h.dialogs.messages.filter("HistoryRequired=1").size(), required ? 1 : 0)
            << h.dialogs.messages.join(" / ").toStdString();
        // Not recording is shown all the time, not only in a message.
        EXPECT_EQ(h.view.panels[StatusPanel::History], "History: NOT RECORDING");
    }
}

// Rows that cannot go to the server wait locally: the status bar counts them as the run goes on,
// and the run's end message says how many still wait.
TEST_F(HistoryRecording, TheWaitingCountIsShownDuringTheRun) {
    open(QStringLiteral("postgresql://kravix:secret@db.example/history"));  // refused, no network
    c.Language = QStringLiteral("English");
    QStringList shown;
    h.driver.onCall = [&](const std::string& call) {
        if (call.rfind("KX_SC_ReadGTIN", 0) == 0) shown << h.view.panels[StatusPanel::History];
    };
    h.dialogs.messages.clear();
    produce({99001, 99002});
    EXPECT_TRUE(shown.contains("History: 1 waiting for the server"))
        << shown.join(" / ").toStdString();
    EXPECT_EQ(h.view.panels[StatusPanel::History], "History: 2 waiting for the server");
    EXPECT_EQ(h.dialogs.messages.filter("2 rows wait.").size(), 1)
        << h.dialogs.messages.join(" / ").toStdString();
}
