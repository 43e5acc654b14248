/*
 * Drives the local history store on a database file in a temporary folder, then checks that file
 * from outside with sqliteRows instead of relying on the store's own answers. The tests cover the
 * stored form of a row, upgrades from older schemas, databases the store must refuse, a writer
 * killed in mid-run, errors that come and go, and two stations on one file. Where a test needs an
 * existing database, it builds one with raw SQL before openHistory runs, because opening is what
 * triggers the upgrade or the refusal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <thread>

#include "history/History.h"
#include "history/HistorySchema.h"
#include "history/HistoryTableModel.h"
#include "tests/history/HistoryTestSupport.h"

namespace {

// GoogleTest builds a new fixture for each test, so no rows carry over, and QTemporaryDir deletes
// the folder with it.
class SqliteHistory : public ::testing::Test {
  protected:
    // Must match the name the store picks inside its data folder, or a prepared database would lie
    // unused beside the real one. The first test compares it with target().localFile.
    QString file() const { return QDir(dir.path()).filePath(QStringLiteral("KravixHistory.db")); }
    QTemporaryDir dir;
};

QString theStoresConnectionPragma(const char* pragma) {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(QLatin1String("kravix-history-local-"))) continue;
        // With false, a closed connection is not opened by the lookup; its query fails and the
        // loop goes on to the next name.
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma))) && q.next())
            return q.value(0).toString();
    }
    return QStringLiteral("<no open store>");
}

}  // namespace

TEST_F(SqliteHistory, RecordsEveryColumnAsOutsideToolsReadThem) {
    auto history = openHistory(QStringLiteral("Line 2"), QString(), dir.path());
    EXPECT_FALSE(history->takeErrorToTell().isError());
    EXPECT_EQ(history->target().localFile, file());

    HistoryRow full;
    full.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // 10:26:53.589 at one hour east of UTC is 09:26:53.589Z, the text expected below: the store
    // must convert the time and keep the milliseconds.
    full.timeUtc = QDateTime(QDate(2026, 3, 14), QTime(10, 26, 53, 589), QTimeZone(3600));
    full.operation = HistoryOperation::Production;
    // Larger than 32 bits can hold; typeof(gtin) below shows that it is still stored as a number,
    // not as text.
    full.gtin = 4052899000017;
    full.serial = 100734;
    full.eeprom = QStringLiteral("FE 7F 3F 00 00 00 00 00 40");
    full.message = QStringLiteral("Parameter geschrieben, Prüfung \"OK\"");
    full.verified = true;
    HistoryRow sparse;  // no id, time or station: the store fills them in
    sparse.operation = HistoryOperation::Read;
    sparse.result = -3;
    sparse.message = QStringLiteral("no ECG");
    // The two clock readings bracket the calls, so the time the store fills in can be checked
    // without knowing it exactly.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(history->record(full), RecordOutcome::Stored);
    EXPECT_EQ(history->record(sparse), RecordOutcome::Stored);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(history->pendingCount(), 0);
    // In WAL mode FULL syncs the log at each commit; with NORMAL a power cut could take back the
    // last commits.
    EXPECT_EQ(theStoresConnectionPragma("synchronous"), "2");  // FULL

    // Sorted by seq, the order of recording: the full row comes first whatever the times say.
    const QStringList rows =
        sqliteRows(
            file(),
            "SELECT id, time_utc, station, operation, gtin, serial, eeprom, result, message, "
            "verified, typeof(gtin), typeof(result) FROM history ORDER BY seq")
            .split('\n');
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[0],
              "0f8fad5b-d9cb-469f-a165-70867728950e|2026-03-14T09:26:53.589Z|Line 2|production|"
              "4052899000017|100734|FE 7F 3F 00 00 00 00 00 40|0|Parameter geschrieben, Prüfung "
              "\"OK\"|1|integer|integer");
    // split keeps empty parts, so the empty eeprom still counts as a column and the indexes below
    // hold.
    const QStringList second = rows[1].split('|');
    ASSERT_EQ(second.size(), 12);
    EXPECT_FALSE(QUuid::fromString(second[0]).isNull()) << second[0].toStdString();
    const QDateTime recorded = historyTimeFromText(second[1]);
    EXPECT_GE(recorded, before.addMSecs(-1));
    EXPECT_LE(recorded, after);
    // Columns 2 to 9, station to verified. Unset gtin, serial and verified are NULL, while an
    // unset eeprom is empty text.
    EXPECT_EQ(second.mid(2, 8).join('|'), "Line 2|read|NULL|NULL||-3|no ECG|NULL");

    // Unlike synchronous, the WAL mode is kept in the file itself, so an outside connection sees
    // it too.
    EXPECT_EQ(sqliteRows(file(), "SELECT version FROM schema_version; PRAGMA journal_mode"),
              QString("%1\nwal").arg(kHistorySchemaVersion));
    // The id is unique: the same row again is kept once.
    EXPECT_EQ(history->record(full), RecordOutcome::Stored);
    // Stored therefore means that the row is in the file, not that this call inserted it;
    // recording a row again does no harm.
    EXPECT_EQ(sqliteRows(file(), "SELECT count(*) FROM history"), "2");

    // A station name of blanks counts as none and falls back to the host name.
    EXPECT_EQ(openHistory(QStringLiteral("  "), QString(), dir.path())->station(),
              QSysInfo::machineHostName());
}

TEST_F(SqliteHistory, UpgradesAnOlderVersionAndKeepsItsRows) {
    // The file does not exist yet, so this creates it in the version 1 layout. Empty output means
    // that no statement failed.
    ASSERT_EQ(sqliteRows(file(), QString::fromLatin1(kVersion1Schema) +
                                     ";INSERT INTO history (id, time_utc, station, operation, "
                                     "gtin, serial, eeprom, result, message, verified) VALUES "
                                     "('old-1', '2025-01-02T03:04:05.006Z', 'S1', 'write', 7, "
                                     "8, 'FE 00 00 00 00 00 00 00 00', 0, 'OK', NULL)"),
              "");
    auto history = openHistory(QStringLiteral("S2"), QString(), dir.path());
    EXPECT_FALSE(history->takeErrorToTell().isError());
    // A row written after the upgrade shows that the changed table still takes new rows, behind
    // the old ones.
    EXPECT_EQ(history->record(productionRow(9)), RecordOutcome::Stored);

    EXPECT_EQ(sqliteRows(file(), "SELECT version FROM schema_version"),
              QString::number(kHistorySchemaVersion));
    // The full list is compared, so adding or dropping a history_ index means changing it here as
    // well.
    EXPECT_EQ(sqliteRows(file(),
                         "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE "
                         "'history_%' ORDER BY name"),
              "history_eeprom\nhistory_gtin\nhistory_message\nhistory_operation\n"
              "history_result\nhistory_serial\nhistory_station\nhistory_time\nhistory_verified");
    // Every column the window sorts by comes off an index either way: no sort of all rows.
    for (const char* column :
         {"station", "operation", "result", "message", "eeprom", "verified", "gtin", "serial"}) {
        // SQLite ranks NULL below every value, so these NULLS clauses match the order in which an
        // index is read forwards or backwards. The opposite ones would not fit a plain scan.
        for (const char* order : {"ASC NULLS FIRST", "DESC NULLS LAST"}) {
            // Takes the first word, ASC or DESC, for time_utc and seq too: one index can serve all
            // three columns only if they run the same way.
            const QString direction = QString::fromLatin1(order).section(' ', 0, 0);
            const QString plan = sqliteRows(
                file(), QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM history ORDER BY %1 %2, "
                                       "time_utc %3, seq %3 LIMIT 200")
                            .arg(QLatin1String(column), QLatin1String(order), direction));
            // SQLite's plan names a TEMP B-TREE when it has to sort the rows itself.
            EXPECT_FALSE(plan.contains("TEMP B-TREE"))
                << column << " " << order << ": " << plan.toStdString();
        }
    }
    // The new row's id is read back from the file, so the check rests on its place, station and
    // serial.
    EXPECT_EQ(
        sqliteRows(file(), "SELECT id, station, serial FROM history ORDER BY seq"),
        "old-1|S1|8\n" + sqliteRows(file(), "SELECT id FROM history WHERE serial = 9") + "|S2|9");
}

// Rows of version 2 held each step's own code; they take the shared result codes.
TEST_F(SqliteHistory, UpgradeGivesOldRowsTheSharedResultCodes) {
    // The old number alone does not settle the new one: 0 stays 0 in the first row but becomes 9
    // in the second. The two rows with -3 become 7 and 8, and as both are writes with verified
    // NULL, only their messages tell them apart.
    const char* const rows[][4] = {
        // operation, old result, message, verified
        {"write", "0", "ECG succesfully parameterized!", "1"},
        {"write", "0", "Verification failed, the ECG holds other values:", "0"},
        {"read", "0", "no ecg or wrong ecg connected", "NULL"},
        {"write", "-114", "no GTIN", "NULL"},
        {"production", "-2", "Tarnel Basic ECG, parameterization not possible!", "NULL"},
        {"write", "-3", "Kein Tarnel ECG verbunden!", "NULL"},
        {"production", "-4", "Verification failed, the ECG holds other values:", "0"},
        {"write", "-3", "!spontaneous massive existence failure! : -3", "NULL"},
        {"read", "-110", "!spontaneous massive existence failure! :  -110", "NULL"},
    };
    QString sql = QString::fromLatin1(kVersion1Schema);
    int n = 0;
    // The texts are pasted between single quotes, so a message with a quote in it would break the
    // statement. The last column stands unquoted to let NULL through as a keyword.
    for (const auto& r : rows)
        sql += QStringLiteral(
                   ";INSERT INTO history (id, time_utc, station, operation, result, "
                   "message, eeprom, verified) VALUES ('r%1', '2026-01-01T00:00:00.000Z',"
                   " 'S', '%2', %3, '%4', '', %5)")
                   .arg(++n)
                   .arg(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]),
                        QString::fromUtf8(r[2]), QString::fromLatin1(r[3]));
    // Version 2 as it was: the indexes made, nothing mapped yet.
    sql += QStringLiteral(";UPDATE schema_version SET version = 2");
    ASSERT_EQ(sqliteRows(file(), sql), "");
    auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
    EXPECT_FALSE(history->takeErrorToTell().isError());
    EXPECT_EQ(sqliteRows(file(),
                         "SELECT group_concat(result, ' ') FROM "
                         "(SELECT result FROM history ORDER BY seq)"),
              "0 9 5 5 6 7 9 8 8");
}

TEST_F(SqliteHistory, ANewerOrForeignDatabaseIsRefusedAndLeftByteForByte) {
    struct Case {
        const char* name;
        QString setup;
        HistoryError::Kind kind;
    };
    // The first case holds only while the program's own schema version is below 7. The second has
    // a table of the right name but with other columns and no schema_version.
    const Case cases[] = {
        {"newer",
         QString::fromLatin1(kVersion1Schema) +
             ";UPDATE schema_version SET version = 7; PRAGMA journal_mode=WAL",
         HistoryError::Kind::NewerSchema},
        {"foreign",
         QStringLiteral("CREATE TABLE history (what TEXT); INSERT INTO history "
                        "VALUES ('someone else''s')"),
         HistoryError::Kind::NotHistory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, as the fixture's would still hold the first case's file when the
        // second is set up.
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("KravixHistory.db"));
        // Switching the journal mode returns a row, so the output is not empty on success; only
        // the ERROR prefix tells of a failure.
        ASSERT_FALSE(sqliteRows(path, c.setup).startsWith("ERROR"));
        const QByteArray before = fileBytes(path);
        // Without this, a wrong path would compare nothing with nothing at the end and pass.
        ASSERT_GT(before.size(), 0);
        {
            // The store and the model live in this inner block so that their connections are
            // closed before the bytes are compared; SQLite may write to the file when the last one
            // closes.
            auto history = openHistory(QStringLiteral("S"), QString(), folder.path());
            const HistoryError told = history->takeErrorToTell();
            EXPECT_EQ(told.kind, c.kind);
            EXPECT_EQ(history->record(productionRow(1)), RecordOutcome::Lost);
            if (c.kind == HistoryError::Kind::NewerSchema) {
                EXPECT_EQ(told.foundVersion, 7);
                EXPECT_TRUE(told.text(QStringLiteral("English")).contains("version 7"));
                EXPECT_TRUE(told.text(QStringLiteral("Deutsch")).contains("Version 7"));
            }
            // The window's model is given the target, not the store, and has to report the refusal
            // itself and stay empty.
            HistoryTableModel model(history->target(), QStringLiteral("English"));
            ASSERT_TRUE(model.waitUntilLoaded(10000));
            EXPECT_EQ(model.rowCount(), 0);
            EXPECT_EQ(model.error().kind, c.kind == HistoryError::Kind::NewerSchema
                                              ? HistoryError::Kind::NewerSchema
                                              : HistoryError::Kind::NotHistory);
        }
        EXPECT_EQ(fileBytes(path), before);
        // In WAL mode changes can sit in the -wal file while the main file stays the same, so both
        // are checked.
        EXPECT_FALSE(QFile::exists(path + "-wal") && QFileInfo(path + "-wal").size() > 0);
    }
}

TEST_F(SqliteHistory, RowsCommittedBeforeAKillSurviveIt) {
    // The child sends each serial through this pipe only after record() has answered Stored, so a
    // number read here stands for a committed row.
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    // The store is opened after the fork, in the child alone: an SQLite connection must not be
    // carried across one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit or the kill. A normal return would run the fixture's
    // destructor and delete the folder the parent still needs.
    if (child == 0) {
        ::close(acks[0]);
        auto history = openHistory(QStringLiteral("Killed"), QString(), dir.path());
        for (qint64 serial = 0;; ++serial) {
            if (history->record(productionRow(serial)) != RecordOutcome::Stored) ::_exit(3);
            if (::write(acks[1], &serial, sizeof serial) != sizeof serial) ::_exit(4);
        }
    }
    ::close(acks[1]);
    // With the parent's write end closed, read returns 0 once the child is dead and the pipe is
    // empty, which ends the second loop. That loop collects serials sent between the last read and
    // the kill.
    qint64 acked = -1;
    qint64 serial = 0;
    while (acked < 40 && ::read(acks[0], &serial, sizeof serial) == sizeof serial) acked = serial;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(acks[0], &serial, sizeof serial) == sizeof serial) acked = serial;
    ::close(acks[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    ASSERT_GE(acked, 40);

    // Every row the child had been told was committed is there, in order; at most the one in
    // flight at the kill is missing or extra.
    const QStringList serials =
        sqliteRows(file(), "SELECT serial FROM history ORDER BY seq").split('\n');
    // Serials start at 0, so acked = 40 means at least 41 rows. There may be 42 if the kill fell
    // between the commit and the write to the pipe.
    ASSERT_GE(serials.size(), acked + 1);
    ASSERT_LE(serials.size(), acked + 2);
    for (int i = 0; i < serials.size(); ++i) ASSERT_EQ(serials[i], QString::number(i));
    EXPECT_EQ(sqliteRows(file(), "PRAGMA integrity_check"), "ok");
}

TEST_F(SqliteHistory, AnErrorIsToldOncePerRunAndRecordingRecovers) {
    // The data folder lies below a plain file: nothing can be created there.
    const QString blocker = QDir(dir.path()).filePath(QStringLiteral("blocker"));
    // A path below a plain file cannot be created even by root, whom missing permissions would not
    // stop.
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString dataDir = blocker + QStringLiteral("/data");
    auto history = openHistory(QStringLiteral("S"), QString(), dataDir);

    EXPECT_EQ(history->takeErrorToTell().kind, HistoryError::Kind::CannotOpen);  // at start-up
    EXPECT_EQ(history->record(productionRow(1)), RecordOutcome::Lost);
    EXPECT_FALSE(history->takeErrorToTell().isError());  // start-up's error was told already
    // takeErrorToTell() hands an error out once, while lastError() keeps it for as long as
    // recording fails.
    EXPECT_EQ(history->lastError().kind, HistoryError::Kind::CannotOpen);

    // A new run may tell the same error again, but three lost rows still give one telling.
    history->beginRun();
    for (int serial = 2; serial < 5; ++serial)
        EXPECT_EQ(history->record(productionRow(serial)), RecordOutcome::Lost);
    EXPECT_EQ(history->takeErrorToTell().kind, HistoryError::Kind::CannotOpen);
    EXPECT_FALSE(history->takeErrorToTell().isError());

    ASSERT_TRUE(QFile::remove(blocker));
    history->beginRun();
    // The same store object recovers: once the path can be created, the next record() makes the
    // database without a new openHistory.
    EXPECT_EQ(history->record(productionRow(5)), RecordOutcome::Stored);
    EXPECT_FALSE(history->lastError().isError());
    EXPECT_FALSE(history->takeErrorToTell().isError());
    // Only serial 5 is there; rows answered with Lost are not kept for later.
    EXPECT_EQ(sqliteRows(history->target().localFile, "SELECT serial FROM history"), "5");
}

TEST_F(SqliteHistory, TwoStationsShareOneFile) {
    constexpr int kRows = 100;
    std::atomic<int> lost = 0;
    // Runs wholly inside its thread, opening included, because a Qt database connection may be
    // used only by the thread that created it.
    auto station = [&](const QString& name, qint64 firstSerial) {
        auto history = openHistory(name, QString(), dir.path());
        // A row the other station's commit holds up waits beside the file, behind it in order.
        for (int i = 0; i < kRows; ++i)
            if (history->record(productionRow(firstSerial + i)) == RecordOutcome::Lost) ++lost;
        // Rows still waiting must reach the file before the store goes out of scope and the rows
        // are counted.
        EXPECT_TRUE(history->waitUntilSent(10000));
    };
    std::thread a(station, QStringLiteral("A"), 1000);
    std::thread b(station, QStringLiteral("B"), 2000);
    a.join();
    b.join();
    EXPECT_EQ(lost, 0);
    for (const char* name : {"A", "B"}) {
        const QStringList serials =
            sqliteRows(file(), QStringLiteral(
                                   "SELECT serial FROM history WHERE station = '%1' ORDER BY seq")
                                   .arg(QLatin1String(name)))
                .split('\n');
        ASSERT_EQ(serials.size(), kRows);
        // A wrote 1000 to 1099 and B 2000 to 2099. The stations may interleave freely, so order is
        // checked only within each one.
        const qint64 first = name[0] == 'A' ? 1000 : 2000;
        for (int i = 0; i < kRows; ++i) EXPECT_EQ(serials[i].toLongLong(), first + i);
    }
}
