// The program run from the command line while its local history file is in trouble: locked by
// another program, on a full disk, shared with a second instance, left by a killed run. What the
// line controller reads (JSON lines, standard error, the report) and what lies in the file.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <memory>

#include "ecg/TarnelECGInformations.h"
#include "tests/history/HistoryTestSupport.h"

namespace {

class HistoryCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(KX_BIN_DIR "/KravixTool", path("KravixTool")));
        ASSERT_TRUE(QFile::copy(KX_BIN_DIR "/libKravixDLL.so", path("libKravixDLL.so")));
        TECGSettings profile{};
        profile.PON_Level = 200;
        TTarnelECGInformations().GetFileFromGUI(profile, path("profile.xml"));
        scenario("");
        ini("");
    }
    void TearDown() override {
        for (auto& p : programs)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString database() const { return path("KravixHistory.db"); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void scenario(const QByteArray& more) {
        write("scenario.ini", "[Sim]\nTrace=trace.txt\n" + more +
                                  "\n[Line]\nRemoveAfterBlinkSeconds=0\nGapSeconds=0\n");
    }
    void ini(const QByteArray& more) {
        write("Kravix_Tool.ini", "[General]\nLanguage=English\n" + more);
    }

    QProcess* start(const QStringList& args) {
        programs.push_back(std::make_unique<QProcess>());
        QProcess* p = programs.back().get();
        p->setProcessEnvironment(lineControllerEnvironment(dir.path()));
        p->setWorkingDirectory(dir.path());
        p->start(path("KravixTool"), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    QProcess* production(int luminaires, const QString& report = QStringLiteral("report.txt")) {
        return start({"--production", "profile.xml", "--report", report, "--max-luminaires",
                      QString::number(luminaires), "--json"});
    }
    // The next JSON line of a run, and when it came.
    static QJsonObject nextLine(QProcess* p, qint64* at = nullptr) {
        while (!p->canReadLine())
            if (!p->waitForReadyRead(30000)) return {};
        const QByteArray line = p->readLine();
        if (at) *at = QDateTime::currentMSecsSinceEpoch();
        return QJsonDocument::fromJson(line).object();
    }
    static QString standardError(QProcess* p, int exitCode = 0) {
        EXPECT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), exitCode);
        return QString::fromUtf8(p->readAllStandardError());
    }
    QString rows(const QString& file = {}) const {
        return sqliteRows(file.isEmpty() ? database() : file,
                          "SELECT result, count(*) FROM history GROUP BY result ORDER BY result");
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> programs;
};

// Another program holding the file's write lock, as sqlite3 does in a transaction.
class Sqlite3Lock {
  public:
    explicit Sqlite3Lock(const QString& file) {
        shell_.start(QStringLiteral("sqlite3"), {file});
        held_ = shell_.waitForStarted() && say("BEGIN EXCLUSIVE;", "locked");
    }
    ~Sqlite3Lock() { release(); }
    bool held() const { return held_; }
    void release() {
        if (!held_) return;
        held_ = false;
        say("ROLLBACK;", "free");
        shell_.closeWriteChannel();
        shell_.waitForFinished();
    }

  private:
    bool say(const char* statement, const char* answer) {
        shell_.write(QByteArray(statement) + "\nSELECT '" + answer + "';\n");
        QByteArray out;
        while (!out.contains(answer) && shell_.waitForReadyRead(10000))
            out += shell_.readAllStandardOutput();
        return out.contains(answer);
    }
    QProcess shell_;
    bool held_ = false;
};

}  // namespace

// A lock held over three luminaires of a run: the line goes at its pace, every luminaire's row
// waits instead of failing and is in the file once the lock goes; a lock held beyond the end of
// the run leaves the rows beside the file, and the next start stores them.
TEST_F(HistoryCommandLine, ALockedFileNeitherSlowsTheLineNorLosesARow) {
    ASSERT_EQ(start({"--read", "first.xml"})->waitForFinished(30000), true);
    QProcess* run = production(7);
    std::vector<qint64> at(8);
    QStringList history;
    std::unique_ptr<Sqlite3Lock> lock;
    for (int i = 1; i <= 7; ++i) {
        const QJsonObject line = nextLine(run, &at[size_t(i)]);
        ASSERT_FALSE(line.isEmpty()) << i;
        history << line["history"].toString();
        // Held while the luminaires 2 to 4 are written and recorded.
        if (i == 1) {
            lock = std::make_unique<Sqlite3Lock>(database());
            ASSERT_TRUE(lock->held());
        }
        if (i == 4) lock->release();
    }
    const QString err = standardError(run);
    EXPECT_FALSE(history.contains("failed")) << history.join(' ').toStdString();
    EXPECT_TRUE(history.contains("waiting")) << history.join(' ').toStdString();
    // The gaps while the lock was held against the gaps after; the file's own busy wait made
    // them 5 s longer for each of a luminaire's two rows.
    const auto gap = [&](int i) { return at[size_t(i)] - at[size_t(i - 1)]; };
    const qint64 lockedGap = std::max({gap(2), gap(3), gap(4)});
    const qint64 freeGap = std::max(gap(6), gap(7));
    RecordProperty("locked_gap_ms", int(lockedGap));
    RecordProperty("free_gap_ms", int(freeGap));
    EXPECT_LT(lockedGap, freeGap + 1000) << lockedGap << " ms locked, " << freeGap << " ms free";
    EXPECT_TRUE(err.contains("waiting for the file")) << err.toStdString();
    EXPECT_EQ(rows(), "0|8");

    // Held beyond the end of the run.
    Sqlite3Lock longer(database());
    ASSERT_TRUE(longer.held());
    QProcess* second = production(2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(nextLine(second)["history"].toString(), "waiting");
    const QString told = standardError(second);
    EXPECT_TRUE(told.contains("rows are not in the history file yet")) << told.toStdString();
    EXPECT_EQ(waitingJournalLines(database()), 4);
    longer.release();
    QProcess* third = start({"--read", "third.xml"});
    EXPECT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(rows(), "0|11");
    EXPECT_FALSE(hasWaitingJournal(database()));
}

// The disk holding the history and the report fills during a run: every luminaire with a report
// line has its completed row, none is left to be called interrupted at the next start.
TEST_F(HistoryCommandLine, AFullDiskLeavesNoWrittenLuminaireWithoutItsOutcome) {
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs can be mounted only as root";
    QTemporaryDir small;
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs", 0, "size=4m"),
              0);
    // Unmounted however the test ends.
    const std::unique_ptr<QTemporaryDir, void (*)(QTemporaryDir*)> unmount(
        &small,
        [](QTemporaryDir* d) { ::umount2(QFile::encodeName(d->path()).constData(), MNT_DETACH); });
    const QString file = small.filePath("KravixHistory.db");
    ini("HistoryDatabase=" + file.toUtf8() + "\n");
    ASSERT_TRUE(start({"--read", "first.xml"})->waitForFinished(30000));
    // 150 kB left.
    QProcess fill;
    fill.start("sh", {"-c", QStringLiteral("avail=$(df -k --output=avail %1 | tail -1); dd "
                                           "if=/dev/zero of=%1/filler bs=1k count=$((avail-150))")
                                .arg(small.path())});
    ASSERT_TRUE(fill.waitForFinished());
    QProcess* run = production(12, small.filePath("REPORT.txt"));
    QStringList history;
    for (int i = 0; i < 12; ++i) history << nextLine(run)["history"].toString();
    standardError(run);
    const int reported = int(fileBytes(small.filePath("REPORT.txt")).count('\n'));
    EXPECT_EQ(reported, 12);
    ASSERT_TRUE(start({"--read", "again.xml"})->waitForFinished(30000));
    EXPECT_EQ(rows(file), "0|14") << history.join(' ').toStdString();
}

// A single write whose server does not answer: the status says the row waits, not that all rows
// are on the server.
TEST_F(HistoryCommandLine, ASingleWriteToAServerThatIsAwaySaysItsRowWaits) {
    ini("HistoryDatabase=postgresql://kravix@127.0.0.1:1/history\n");
    QProcess* p = start({"--write", "profile.xml", "--json"});
    EXPECT_EQ(nextLine(p)["history"].toString(), "waiting");
    const QString err = standardError(p);
    EXPECT_TRUE(err.contains("History: 1 waiting for the server")) << err.toStdString();
    EXPECT_FALSE(err.contains("all rows on the server")) << err.toStdString();
    EXPECT_EQ(sqliteRows(database(), "SELECT result FROM outbox"), "0");
}

// A second program started while the first one writes leaves that write alone; a write the
// program was killed in is marked interrupted at the next start, which says so.
TEST_F(HistoryCommandLine, OnlyAWriteNoRunningProgramHoldsIsMarkedInterrupted) {
    scenario("EcgCallMilliseconds=400\n");
    QProcess* writing = start({"--write", "profile.xml", "--verify"});
    QElapsedTimer waited;
    waited.start();
    while (!fileBytes(path("trace.txt")).contains("KX_SC_WriteEepValues(") &&
           waited.elapsed() < 20000)
        QThread::msleep(5);
    ASSERT_EQ(sqliteRows(database(), "SELECT result FROM history"), "-1");
    // What the write's row reads while the second program starts and runs.
    QProcess* second = start({"--read", "second.xml"});
    QSet<QString> seen;
    while (!second->waitForFinished(5))
        seen << sqliteRows(database(), "SELECT result FROM history WHERE operation = 'write'");
    EXPECT_FALSE(seen.contains(QString::number(kHistoryInterruptedResult)))
        << QStringList(seen.begin(), seen.end()).join(' ').toStdString();
    EXPECT_TRUE(seen.contains("-1"));
    EXPECT_FALSE(QString::fromUtf8(second->readAllStandardError()).contains("interrupted"));
    standardError(writing);
    EXPECT_EQ(sqliteRows(database(), "SELECT operation, result FROM history ORDER BY seq"),
              "write|0\nread|0");

    QProcess* killed = start({"--write", "profile.xml", "--verify"});
    waited.restart();
    while (sqliteRows(database(), "SELECT count(*) FROM history WHERE result = -1") != "1" &&
           waited.elapsed() < 20000)
        QThread::msleep(5);
    ::kill(pid_t(killed->processId()), SIGKILL);
    killed->waitForFinished();
    QProcess* next = start({"--read", "next.xml"});
    const QString told = standardError(next);
    EXPECT_TRUE(told.contains("1 write(s) of an earlier run were interrupted"))
        << told.toStdString();
    EXPECT_EQ(sqliteRows(database(), "SELECT result FROM history ORDER BY seq").split('\n').at(2),
              QString::number(kHistoryInterruptedResult));
}

// ":memory:" would lose every row at exit while the program said "stored"; a name with a leading
// ':' would create a folder ':' where the program was started. Both are refused and said so.
TEST_F(HistoryCommandLine, AnInMemoryDatabaseIsRefused) {
    for (const char* value : {":memory:", ":line2.db"}) {
        SCOPED_TRACE(value);
        ini(QByteArray("HistoryDatabase=") + value + "\n");
        QProcess* p = start({"--write", "profile.xml", "--json"});
        EXPECT_NE(nextLine(p)["history"].toString(), "stored");
        const QString err = standardError(p);
        EXPECT_TRUE(err.contains("beginning with ':' is no file")) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(":")));
    }
}
