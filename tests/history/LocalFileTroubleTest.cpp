// The local history file when it does not take a row: locked by another program, on a full
// disk, damaged, read-only, changed behind the program's back, or left with writes a dead program
// never completed. Read back as a tool outside the program reads it.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "history/History.h"
#include "history/HistorySchema.h"
#include "tests/history/HistoryTestSupport.h"

namespace {

// A tmpfs of the given size (root only): a disk that really fills, or turns read-only.
class SmallDisk {
  public:
    explicit SmallDisk(int kilobytes) {
        if (::geteuid() != 0) return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                           options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes a filler file until nothing more fits.
    void fill() {
        QFile f(file(QStringLiteral("filler")));
        f.open(QIODevice::WriteOnly | QIODevice::Append);
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
        const QByteArray byte(1, 'x');
        while (f.write(byte) == 1 && f.flush()) {
        }
    }
    void makeRoom() { QFile::remove(file(QStringLiteral("filler"))); }
    bool remount(bool readOnly) {
        return ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

#define REQUIRE_SMALL_DISK(disk) \
    if (!(disk).mounted()) GTEST_SKIP() << "a tmpfs can be mounted only as root"

HistoryRow attemptOf(qint64 serial) {
    HistoryRow row = productionRow(serial);
    row.result = kHistoryWritingResult;
    row.message.clear();
    row.verified.reset();
    return row;
}

class LocalFileTrouble : public ::testing::Test {
  protected:
    QString file() const { return QDir(dir.path()).filePath(QStringLiteral("KravixHistory.db")); }
    QString rows(const QString& columns = QStringLiteral("serial, result")) const {
        return sqliteRows(file(),
                          QStringLiteral("SELECT %1 FROM history ORDER BY seq").arg(columns));
    }
    QTemporaryDir dir;
};

}  // namespace

// A write's outcome that the full disk refused is kept and stored once there is room again: the
// row of a luminaire written and reported is never left at "writing" for the next start to call
// interrupted.
TEST(LocalFileFull, AnOutcomeTheFullDiskRefusedIsStoredOnceThereIsRoom) {
    SmallDisk disk(1024);
    REQUIRE_SMALL_DISK(disk);
    const QString file = disk.file(QStringLiteral("KravixHistory.db"));
    {
        auto history = openHistory(QStringLiteral("S"), QString(), disk.path());
        ASSERT_EQ(history->recordAttempt(attemptOf(1)), RecordOutcome::Stored);
        disk.fill();
        HistoryRow done = productionRow(1);
        EXPECT_NE(history->record(done), RecordOutcome::Stored);
        EXPECT_EQ(history->unstoredCount(), 1);
        EXPECT_TRUE(history->lastError().text(QStringLiteral("English")).contains("full"))
            << history->lastError().text(QStringLiteral("English")).toStdString();
        EXPECT_EQ(sqliteRows(file, "SELECT serial, result FROM history"), "1|-1");

        disk.makeRoom();
        EXPECT_TRUE(history->waitUntilSent(5000));
        EXPECT_EQ(history->unstoredCount(), 0);
        EXPECT_EQ(sqliteRows(file, "SELECT serial, result, message FROM history"), "1|0|OK");
    }
    auto again = openHistory(QStringLiteral("S"), QString(), disk.path());
    EXPECT_FALSE(again->takeErrorToTell().isError());
    EXPECT_EQ(sqliteRows(file, "SELECT serial, result FROM history"), "1|0");
}

// Another program holding the file's write lock (an administrator's VACUUM, a tool's long
// transaction) costs the line a few milliseconds per row, not seconds; the rows wait beside the
// file, survive a kill there, and go into the file in their order once the lock goes.
TEST_F(LocalFileTrouble, ALockedFileNeitherHoldsUpTheLineNorLosesARow) {
    openHistory(QStringLiteral("S"), QString(), dir.path());  // the file exists
    {
        FileLock lock(file());
        ASSERT_TRUE(lock.held());
        auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
        for (qint64 serial = 1; serial <= 3; ++serial) {
            QElapsedTimer took;
            took.start();
            EXPECT_EQ(history->recordAttempt(attemptOf(serial)), RecordOutcome::Waiting);
            EXPECT_EQ(history->record(productionRow(serial)), RecordOutcome::Waiting);
            // A bound a loaded test machine keeps; the file's own busy wait was 5 s per row.
            EXPECT_LT(took.elapsed(), 1000) << serial;
        }
        EXPECT_TRUE(history->recording());
        EXPECT_EQ(history->unstoredCount(), 6);
        EXPECT_EQ(history->lastError().kind, HistoryError::Kind::RowsWaitForFile);
        EXPECT_EQ(waitingJournalLines(file()), 6);
        EXPECT_EQ(rows(), "");

        lock.release();
        EXPECT_TRUE(history->waitUntilSent(5000));
        EXPECT_EQ(rows(), "1|0\n2|0\n3|0");
        EXPECT_FALSE(hasWaitingJournal(file()));
    }

    // The same, killed while the rows wait: the next start stores them.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    FileLock lock(file());
    ASSERT_TRUE(lock.held());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
        history->recordAttempt(attemptOf(4));
        const bool waits = history->record(productionRow(4)) == RecordOutcome::Waiting &&
                           history->recordAttempt(attemptOf(5)) == RecordOutcome::Waiting;
        const char answer = waits ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &answer, 1);
        ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(answer, 'y');
    lock.release();
    auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
    EXPECT_TRUE(history->waitUntilSent(5000));
    // The write cut short by the kill reads as interrupted, and the start says so.
    EXPECT_EQ(rows(), QStringLiteral("1|0\n2|0\n3|0\n4|0\n5|%1").arg(kHistoryInterruptedResult));
    const HistoryError told = history->takeErrorToTell();
    EXPECT_EQ(told.kind, HistoryError::Kind::InterruptedFound);
    EXPECT_TRUE(told.text(QStringLiteral("English")).startsWith("1 write(s) of an earlier run"))
        << told.text(QStringLiteral("English")).toStdString();
    EXPECT_FALSE(hasWaitingJournal(file()));
}

// Two programs on one file, both with rows waiting: each keeps its own journal, and a start takes
// over only the journal of a program that is no longer running.
TEST_F(LocalFileTrouble, EachProgramKeepsItsOwnWaitingRows) {
    openHistory(QStringLiteral("S"), QString(), dir.path());  // the file exists
    FileLock lock(file());
    ASSERT_TRUE(lock.held());
    auto first = openHistory(QStringLiteral("A"), QString(), dir.path());
    EXPECT_EQ(first->record(productionRow(1)), RecordOutcome::Waiting);
    auto second = openHistory(QStringLiteral("B"), QString(), dir.path());
    EXPECT_EQ(second->unstoredCount(), 0);  // the first one's rows are the first one's
    EXPECT_EQ(second->record(productionRow(2)), RecordOutcome::Waiting);
    EXPECT_EQ(waitingJournalLines(file()), 2);
    second.reset();  // ends with its row still waiting
    EXPECT_EQ(waitingJournalLines(file()), 2);
    lock.release();
    EXPECT_TRUE(first->waitUntilSent(5000));
    EXPECT_EQ(rows(), "1|0");
    EXPECT_EQ(waitingJournalLines(file()), 1);
    auto third = openHistory(QStringLiteral("C"), QString(), dir.path());
    EXPECT_TRUE(third->waitUntilSent(5000));
    EXPECT_EQ(rows(), "1|0\n2|0");
    EXPECT_FALSE(hasWaitingJournal(file()));
}

// Writes left half-done are recovered whichever station wrote them (Station renamed, the host
// renamed), but not a write that another running program is doing right now.
TEST_F(LocalFileTrouble, HalfWrittenRowsOfEveryStationAreRecoveredButNotThoseOfARunningProgram) {
    auto running = openHistory(QStringLiteral("Line 1"), QString(), dir.path());
    ASSERT_EQ(running->recordAttempt(attemptOf(2)), RecordOutcome::Stored);
    // A row a dead program of another name left.
    ASSERT_EQ(sqliteRows(file(),
                         QStringLiteral("INSERT INTO history (id, time_utc, station, operation, "
                                        "eeprom, result, message) VALUES ('%1', "
                                        "'2026-01-01T00:00:00.000Z', 'old-host', 'production', '', "
                                        "-1, '')")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))),
              "");

    auto second = openHistory(QStringLiteral("Line 1 renamed"), QString(), dir.path());
    EXPECT_EQ(sqliteRows(file(), "SELECT station, result FROM history ORDER BY seq"),
              QStringLiteral("Line 1|-1\nold-host|%1").arg(kHistoryInterruptedResult));
    EXPECT_EQ(second->takeErrorToTell().rows, 1);

    EXPECT_EQ(running->record(productionRow(2)), RecordOutcome::Stored);
    EXPECT_EQ(sqliteRows(file(), "SELECT station, result FROM history ORDER BY seq"),
              QStringLiteral("Line 1|0\nold-host|%1").arg(kHistoryInterruptedResult));
}

// A file the program cannot use is told with SQLite's own reason, whatever it is.
TEST_F(LocalFileTrouble, AnUnusableFileIsToldWithSqlitesOwnReason) {
    QByteArray header("SQLite format 3\0", 16);
    header += QByteArray(84, '\x01') + QByteArray(4000, '\xA5');
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"random bytes", QByteArray(8192, '\x5A'), "file is not a database"},
        {"a valid header, then garbage", header, "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("KravixHistory.db"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        auto history = openHistory(QStringLiteral("S"), QString(), folder.path());
        const QString told = history->takeErrorToTell().text(QStringLiteral("English"));
        EXPECT_TRUE(told.contains(c.reason)) << told.toStdString();
        EXPECT_FALSE(told.contains("Parameter count mismatch")) << told.toStdString();
        EXPECT_FALSE(history->recording());
        EXPECT_EQ(fileBytes(path), c.bytes);
    }
}

// A read-only file is "not recording" from the start, not from the first luminaire on.
TEST(LocalFileReadOnly, IsNotRecordingFromTheStart) {
    SmallDisk disk(1024);
    REQUIRE_SMALL_DISK(disk);
    openHistory(QStringLiteral("S"), QString(), disk.path())->record(productionRow(1));
    ASSERT_TRUE(disk.remount(true));
    auto history = openHistory(QStringLiteral("S"), QString(), disk.path());
    EXPECT_FALSE(history->recording());
    // SQLite's reason on a read-only disk: the file's shared-memory index cannot be made.
    const HistoryError told = history->takeErrorToTell();
    EXPECT_EQ(told.kind, HistoryError::Kind::CannotOpen);
    EXPECT_TRUE(told.text(QStringLiteral("English")).contains("unable to open database file"))
        << told.text(QStringLiteral("English")).toStdString();
    EXPECT_EQ(history->record(productionRow(2)), RecordOutcome::Lost);
    history.reset();
    ASSERT_TRUE(disk.remount(false));
}

// A trigger that removes what the program inserts would have it report "stored" for a row that
// is not there: such a file is refused and left as it is.
TEST_F(LocalFileTrouble, AFileWithTriggersOfSomeoneElseIsRefused) {
    openHistory(QStringLiteral("S"), QString(), dir.path())->record(productionRow(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "trigger");
        db.setDatabaseName(file());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(
            QSqlQuery(db).exec("CREATE TRIGGER gone AFTER INSERT ON history BEGIN DELETE "
                               "FROM history WHERE id = new.id; END"));
        db.close();
    }
    QSqlDatabase::removeDatabase("trigger");
    auto history = openHistory(QStringLiteral("S"), QString(), dir.path());
    const HistoryError told = history->takeErrorToTell();
    EXPECT_EQ(told.kind, HistoryError::Kind::NotHistory);
    EXPECT_TRUE(told.text(QStringLiteral("English")).contains("gone"))
        << told.text(QStringLiteral("English")).toStdString();
    EXPECT_EQ(history->record(productionRow(2)), RecordOutcome::Lost);
    EXPECT_EQ(rows(), "1|0");
}
