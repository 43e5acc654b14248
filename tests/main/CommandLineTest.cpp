// The program run with arguments, as a line controller runs it: a copy of the program and the
// simulated box in a folder of their own (the configuration lies beside the program), no display,
// the box's trace read afterwards.

#include <gtest/gtest.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <random>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "driver/LibraryMachine.h"
#include "ecg/TarnelECGInformations.h"
#include "tests/history/HistoryTestSupport.h"
#include "util/ProgramPaths.h"

namespace {

// Runs a copy of the program as a child process against the simulated box and judges it from
// outside, by exit status, output, driver trace, report file and history database. A test writes a
// scenario, starts the program and collects an Outcome through finish(). Tests that need a certain
// moment poll the trace while the program runs and then send it a signal. The files of one test
// share a folder and outlast each run, so loops remove a trace that could be mistaken for the next
// run's.
struct Outcome {
    // Also the value finish() reports when the program did not exit normally, for instance when a
    // signal killed it.
    int exitCode = -1;
    QByteArray out, err;
};

// A profile unlike the box's factory bytes in every cell.
TECGSettings Profile() {
    TECGSettings s{};
    s.PON_Level = 200;
    s.Red_Level_1 = 100;
    s.Red_Level_2 = 50;
    s.Time_A = 10;
    s.Time_B = 20;
    s.Time_C = 5;
    s.Time_D = 6;
    // Stored as two cells, high byte first: 0x0141 becomes 01 and 41, which the JSON values show
    // as 1 and 65.
    s.Feature_Word = 0x0141;
    return s;
}
// The trace line for writing Profile(): nine cells, each as address high byte, address low byte
// and value. For example, 01 A4 32 puts 50 (Red_Level_2) at address 420, and 00 01 C8 puts 200 at
// address 1.
const char* const kProfileWrite =
    "KX_SC_WriteEepValues(255, 9, 00 01 C8 01 A3 64 01 A4 32 01 AA 0A 01 AB 14 01 AC 05 01 AD 06 "
    "01 B7 01 01 B8 41, 26) -> 0";

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString library = driverLibraryFileName();
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_BIN_DIR "/") + kProgram, path(kProgram)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_BIN_DIR "/") + library, path(library)));
        scenario({});
        TTarnelECGInformations().GetFileFromGUI(Profile(), path("profile.xml"));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void scenario(const QByteArray& ini) {
        QFile f(path("scenario.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Sim]\nTrace=trace.txt\n" + ini);
    }

#ifdef Q_OS_WIN
    static constexpr const char* kProgram = "KravixTool.exe";
#else
    static constexpr const char* kProgram = "KravixTool";
#endif
    QProcess* start(const QStringList& args) {
        return startProgram(path(kProgram), args);
    }

    // The history's file named below a plain file: it can never be opened.
    void historyThatCannotBeOpened() {
        QFile blocker(path("not-a-folder"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QFile ini(path("Kravix_Tool.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nLanguage=English\nHistoryDatabase=not-a-folder/h.db\n");
    }

    // A shell line in the folder, the program as ./KravixTool: for what the shell does to it
    // (pipes that close).
    Outcome runInShell(const QString& line) {
        return finish(startProgram("/bin/bash", {"-c", line}));
    }

    QProcess* startProgram(const QString& program, const QStringList& args) {
        auto* p = new QProcess;
        processes.emplace_back(p);
        p->setProcessEnvironment(lineControllerEnvironment(dir.path()));
        p->setWorkingDirectory(dir.path());
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    Outcome finish(QProcess* p) {
        // Waiting also lets QProcess collect the output, so a program that writes a lot does not
        // block on a full pipe. The limit is 60 seconds.
        EXPECT_TRUE(p->waitForFinished(60000));
        Outcome r;
        r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        r.out = p->readAllStandardOutput();
        r.err = p->readAllStandardError();
        return r;
    }

    Outcome run(const QStringList& args) {
        return finish(start(args));
    }

    // The trace's calls; asking for the last error changes nothing and is left out.
    QStringList calls() const {
        // Can be called while the program is still running, which the signal tests use for
        // polling. A trace that does not exist yet gives an empty list.
        QFile f(path("trace.txt"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith('#') && !line.startsWith("KX_GetKXError")) out << line;
        return out;
    }

    // Whatever happened: the bus is off when the driver is released, and it is released last.
    void expectBusOffAtTheEnd() const {
        const QStringList c = calls();
        // An empty trace fails here, so this check suits only runs that are expected to reach the
        // driver.
        ASSERT_FALSE(c.isEmpty());
        EXPECT_EQ(c.last(), "KX_DllFinish() -> 0");
        const QStringList bus = c.filter("KX_SwitchStepUpConverter(");
        // A run that stopped before switching the bus has nothing to switch off. Otherwise the
        // last switch must be to 0; its return value is not looked at.
        if (!bus.isEmpty()) {
            EXPECT_TRUE(bus.last().startsWith("KX_SwitchStepUpConverter(0)"));
        }
    }

    QTemporaryDir dir;
    // Declared after the folder and so destroyed before it: a QProcess still running is killed by
    // its destructor before the folder is removed.
    std::vector<std::unique_ptr<QProcess>> processes;
};

QByteArray FileBytes(const QString& name) {
    QFile f(name);
    // The marker keeps a missing file apart from an empty one, which matters where a test expects
    // a report that exists without lines.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A 64 kB file system of its own, for a disk that fills: mounted where the test may mount one.
struct SmallDisk {
    explicit SmallDisk(const QString& folder) : where(folder) {
        mounted = QDir().mkpath(where) &&
                  ::system(QStringLiteral("mount -t tmpfs -o size=64k tmpfs '%1' 2>/dev/null")
                               .arg(where)
                               .toLocal8Bit()
                               .constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted) {
            [[maybe_unused]] int r =
                ::system(QStringLiteral("umount '%1'").arg(where).toLocal8Bit().constData());
        }
    }
    // Takes every free page.
    void fill() const {
        QFile filler(where + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size() && filler.flush()) {
        }
    }
    QString where;
    bool mounted = false;
};

}  // namespace

TEST_F(CommandLine, WriteSendsTheFilesBytesAndReportsTheResultAsJson) {
    const Outcome r = run({"--write", "profile.xml", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList c = calls();
    EXPECT_TRUE(c.contains(kProfileWrite)) << c.join('\n').toStdString();
    const qsizetype blink = c.indexOf("KX_Parametrisation_Blink_Success() -> 0");
    // Rules out both a missing blink (-1) and a blink with no call before it (0), so the index
    // below is valid.
    ASSERT_GT(blink, 0);
    EXPECT_EQ(c[blink - 1], "KX_SwitchStepUpConverter(0) -> 0");
    expectBusOffAtTheEnd();

    const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed()).object();
    EXPECT_EQ(o["operation"].toString(), "write");
    EXPECT_EQ(o["result"].toString(), "ok");
    EXPECT_EQ(o["gtin"].toString(), "4012345000016");
    EXPECT_EQ(QJsonDocument(o["values"].toArray()).toJson(QJsonDocument::Compact),
              "[200,100,50,10,20,5,6,1,65]");
    // Without --verify the field is null, which is distinct from the false of a failed read-back.
    EXPECT_TRUE(o["verified"].isNull());
    EXPECT_TRUE(r.err.contains("ECG succesfully parameterized!")) << r.err.toStdString();
}

TEST_F(CommandLine, ReadSavesTheEcgsValuesAsASettingsFile) {
    // The nine bytes are Profile() in hexadecimal and in the same order: C8 is 200, 64 is 100, and
    // the closing 01 41 is the feature word. The saved file must therefore equal profile.xml.
    scenario("[Line]\nFactoryEeprom=C8 64 32 0A 14 05 06 01 41\n");
    const Outcome r = run({"--read", "out.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(FileBytes(path("out.xml")), FileBytes(path("profile.xml")));
    expectBusOffAtTheEnd();
}

TEST_F(CommandLine, EachFailureHasItsOwnExitStatus) {
    QFile bad(path("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The document breaks off with two elements still open, so it cannot be parsed as XML.
    bad.write("<AT90PWM316_DataSet><EEPROMValue><ByteAddress>1</ByteAddress>");
    bad.close();

    struct Case {
        const char* name;
        QByteArray scenario;
        QStringList args;
        int exitCode;
        // Decides which trace check applies: the bus ends off, or no KX_SetPort2 call was made at
        // all.
        bool touchesTheBox;
    };
    const QStringList write{"--write", "profile.xml"};
    const Case cases[] = {
        {"option without its value", {}, {"--write"}, 2, false},
        {"two operations", {}, {"--read", "o.xml", "--write", "profile.xml"}, 2, false},
        {"production without report", {}, {"--production", "profile.xml"}, 2, false},
        {"invalid settings file", {}, {"--write", "bad.xml"}, 3, false},
        {"missing settings file", {}, {"--write", "none.xml"}, 3, false},
        {"no box", "[Box]\nPing=0\n", write, 4, true},
        {"no luminaire", "[Line]\nLuminaires=0\n", write, 5, true},
        // The read tells "no ECG answered" apart from a failing box, as the write does.
        {"no luminaire to read", "[Line]\nLuminaires=0\n", {"--read", "o.xml"}, 5, true},
        {"read fails on the bus",
         "[Faults]\nKX_SC_ReadParametrising=always:-5:bus fault\n",
         {"--read", "o.xml"},
         8,
         true},
        {"Basic ECG", "[Line]\nGTINs=4012345100013\n", write, 6, true},
        {"foreign ECG", "[Line]\nGTINs=1234567890128\n", write, 7, true},
        {"write fails", "[Faults]\nKX_SC_WriteEepValues=always:-5:write failed\n", write, 8, true},
        {"byte not taken", "[Line]\nIgnoreWritesAt=420\n", write + QStringList{"--verify"}, 9,
         true},
        // Ends the run with iError back at 0 for its clean-up: still a failure.
        {"identification fails in production",
         "[Faults]\nKX_SC_ReadGTIN=always:-5:GTIN read timed out\n",
         {"--production", "profile.xml", "--report", "report.txt"},
         8,
         true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A case that must not touch the box would otherwise be judged by the calls of the case
        // before it.
        QFile::remove(path("trace.txt"));
        scenario(tc.scenario);
        const Outcome r = run(tc.args);
        EXPECT_EQ(r.exitCode, tc.exitCode) << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        if (tc.touchesTheBox)
            expectBusOffAtTheEnd();
        else
            EXPECT_TRUE(calls().filter("KX_SetPort2").isEmpty());
    }
}

TEST_F(CommandLine, ALibraryOfTheOtherBitnessIsNoBoxAndSaysWhatToInstall) {
    if (ThisProgramPeMachine() != kPeMachineAmd64) GTEST_SKIP() << "the case is a 64-bit program's";
    // A 32-bit Windows library's header in the driver library's place.
    QByteArray header(0x46, '\0');
    header.replace(0, 2, "MZ");
    header[0x3C] = 0x40;
    header.replace(0x40, 6, QByteArray("PE\0\0\x4C\x01", 6));
    QFile library(path(driverLibraryFileName()));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
    library.write(header);
    library.close();
    const Outcome r = run({"--write", "profile.xml", "--json"});
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(result["result"].toString(), "no box");
    EXPECT_TRUE(result["message"].toString().contains(
        driverLibraryFileName() +
        " is a 32-bit library; this Kravix Tool is 64-bit: install the 32-bit Kravix Tool"))
        << r.out.toStdString();
}

// Address 420 is 0x01A4, the cell of Red_Level_2. The box accepts the write call but keeps its old
// byte there, so the read-back finds 0x96 where 0x32 (50) was sent.
TEST_F(CommandLine, VerificationMismatchNamesTheAddressAndBlinksFailure) {
    scenario("[Line]\nIgnoreWritesAt=420\n");
    const Outcome r = run({"--write", "profile.xml", "--verify", "--json"});
    EXPECT_EQ(r.exitCode, 9);
    const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed()).object();
    EXPECT_EQ(o["result"].toString(), "verification mismatch");
    EXPECT_EQ(o["verified"], QJsonValue(false));
    EXPECT_EQ(o["message"].toString(),
              "Verification failed, the ECG holds other values:\n"
              "address 0x01A4: written 0x32 / read 0x96");
    EXPECT_TRUE(calls().contains("KX_Parametrisation_Blink_Fail() -> 0"));
}

TEST_F(CommandLine, ProductionStopsAfterTheLuminairesAskedForWithEachInTheReport) {
    scenario("[Line]\nFirstSerial=500\n");
    const Outcome r =
        run({"--production", "profile.xml", "--report", "report.txt", "--max-luminaires", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = FileBytes(path("report.txt")).split('\n');
    // Two lines ending in CR LF split at LF into three pieces: each line with its CR still
    // attached, and an empty remainder.
    ASSERT_EQ(lines.size(), 3) << FileBytes(path("report.txt")).toStdString();
    EXPECT_TRUE(lines[0].endsWith(";4012345000016;500\r"));
    EXPECT_TRUE(lines[1].endsWith(";4012345000023;501\r"));
    // Counts the writes as well as the report lines, so a third luminaire written after the limit
    // would be noticed.
    EXPECT_EQ(calls().filter("KX_SC_WriteEepValues").size(), 2);
    expectBusOffAtTheEnd();
}

// A name whose bytes are no UTF-8 would be opened as another name (0xFF as U+FFFD): refused.
TEST_F(CommandLine, AFileNameThatIsNoTextIsRefusedNotReplaced) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a name of bytes that are no UTF-8 comes through a POSIX shell; Windows hands "
                    "a program its arguments as UTF-16";
#endif
    const Outcome r = runInShell(
        "./KravixTool --production profile.xml --report $'rep\\xff.txt' --max-luminaires 1");
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("KravixTool: argument 4 is not valid text"))
        << r.err.toStdString();
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList({"rep*"}), QStringList{});
}

// The command line never writes the configuration: not its bytes, not its inode, not its mode,
// and a missing one is not made.
TEST_F(CommandLine, TheConfigurationIsOnlyRead) {
    const Outcome none = run({"--write", "profile.xml"});
    EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("Kravix_Tool.ini")));

    const QByteArray text = "; the line's settings\r\n[General]\r\nlanguage = Deutsch\r\n";
    QFile ini(path("Kravix_Tool.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(text);
    ini.close();
    ASSERT_TRUE(QFile::setPermissions(path("Kravix_Tool.ini"), QFile::ReadOwner | QFile::ReadUser |
                                                                   QFile::ReadGroup |
                                                                   QFile::ReadOther));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path("Kravix_Tool.ini")).constData(), &before), 0);
    const Outcome r = run({"--read", "out.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("could not be saved")) << r.err.toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path("Kravix_Tool.ini")).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(FileBytes(path("Kravix_Tool.ini")), text);
}

// An INI saved as UTF-8 without a mark, as Debian's editors save it: the station's name reaches
// the history as written.
TEST_F(CommandLine, AUtf8ConfigurationWithoutAMarkIsReadAsUtf8) {
    QFile ini(path("Kravix_Tool.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[General]\nStation=Pr\xC3\xBC"
        "fplatz\n");
    ini.close();
    const Outcome r = run({"--write", "profile.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(sqliteRows(path("KravixHistory.db"), "SELECT station FROM history"),
              QString::fromUtf8("Prüfplatz"));
}

// A report whose last line was left without its line end (edited by hand) gets one first.
TEST_F(CommandLine, ALineIsNeverGluedOntoAnUnendedLastLine) {
    QFile report(path("report.txt"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("01.01.2026;08:00:00;4012345000016;99");
    report.close();
    const Outcome r =
        run({"--production", "profile.xml", "--report", "report.txt", "--max-luminaires", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = FileBytes(path("report.txt")).split('\n');
    ASSERT_EQ(lines.size(), 3) << FileBytes(path("report.txt")).toStdString();
    EXPECT_EQ(lines[0], "01.01.2026;08:00:00;4012345000016;99\r");
    EXPECT_TRUE(lines[1].endsWith(";4012345000016;100001\r"));
    EXPECT_EQ(lines[2], "");
}

TEST_F(CommandLine, ProductionEndsAfterTheSecondsAskedForWithOneJsonLinePerLuminaire) {
    QElapsedTimer elapsed;
    elapsed.start();
    const Outcome r = run({"--production", "profile.xml", "--report", "report.txt", "--max-seconds",
                           "2", "--json", "--verify"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Far above the 2 seconds asked for, to leave room for starting up and finishing, yet low
    // enough to catch a run that ignores its limit.
    EXPECT_LT(elapsed.elapsed(), 15000);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(o["operation"].toString(), "production");
    EXPECT_EQ(o["gtin"].toString(), "4012345000016");
    // Serial numbers are JSON strings here; toString() would return an empty string for a number.
    EXPECT_EQ(o["serial"].toString(), "100001");
    EXPECT_EQ(o["verified"], QJsonValue(true));
    EXPECT_EQ(o["history"].toString(), "stored");
    expectBusOffAtTheEnd();
}

// A write is only a success when its closing steps worked too: the box's failure is the result.
TEST_F(CommandLine, AWriteWhoseBusOffOrBlinkFailsIsADriverFailure) {
    struct Case {
        const char* name;
        QByteArray scenario;
    };
    // The fault takes effect on the second call of the bus switch. The first call turns the bus
    // on, so it is the switching off after the write that returns -5.
    const Case cases[] = {
        {"bus off fails", "[Faults]\nKX_SwitchStepUpConverter=call2:-5:bus stuck\n"},
        {"success blink fails", "[Faults]\nKX_Parametrisation_Blink_Success=always:-31:LED\n"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        scenario(tc.scenario);
        const Outcome r = run({"--write", "profile.xml", "--json"});
        EXPECT_EQ(r.exitCode, 8) << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed()).object();
        EXPECT_EQ(o["result"].toString(), "driver failure") << r.out.toStdString();
        EXPECT_EQ(o["exit"].toInt(), 8);
        EXPECT_TRUE(o["message"].toString().contains("!spontaneous massive existence failure!"));
    }
}

// The box's error text reaches the terminal and the JSON without its control characters.
TEST_F(CommandLine, TheDriversErrorTextReachesNoTerminalRaw) {
    scenario("[Faults]\nKX_SC_WriteEepValues=always:-5:\x1b]0;owned\x07\x1b[2Jwrite failed\n");
    const Outcome r = run({"--write", "profile.xml", "--json"});
    EXPECT_EQ(r.exitCode, 8) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains('\x1b') || r.err.contains('\x07')) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("\\u001b")) << r.out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed()).object();
    EXPECT_TRUE(o["message"].toString().endsWith(
        QString::fromUtf8("\xEF\xBF\xBD]0;owned\xEF\xBF\xBD\xEF\xBF\xBD[2Jwrite failed")))
        << r.out.toStdString();
}

// The bus left on by a read, or by a run that failed on the bus, is switched off at the end; a
// switch-off that fails there is a driver failure with its message, and the bus is named.
TEST_F(CommandLine, ABusThatDoesNotGoOffAtTheEndIsADriverFailure) {
    scenario("[Faults]\nKX_SwitchStepUpConverter=call2:-20:bus stuck\n");
    const Outcome read = run({"--read", "out.xml", "--json"});
    EXPECT_EQ(read.exitCode, 8) << read.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(read.out.trimmed()).object();
    EXPECT_EQ(o["result"].toString(), "driver failure") << read.out.toStdString();
    EXPECT_EQ(o["exit"].toInt(), 8);
    EXPECT_TRUE(o["message"].toString().endsWith(
        "!spontaneous massive existence failure! :  -20\nbus stuck"))
        << read.out.toStdString();
    EXPECT_TRUE(
        read.err.contains("KravixTool: !spontaneous massive existence failure! :  -20 | "
                          "bus stuck"))
        << read.err.toStdString();
    EXPECT_EQ(calls().filter("KX_SwitchStepUpConverter(0)"),
              QStringList{"KX_SwitchStepUpConverter(0) -> -20"});

    // A production run whose write failed on the bus leaves it on for the close to switch off.
    scenario(
        "[Faults]\nKX_SwitchStepUpConverter=call2:-20:bus stuck\n"
        "KX_SC_WriteEepValues=always:-5:write failed\n");
    const Outcome production =
        run({"--production", "profile.xml", "--report", "report.txt", "--json"});
    EXPECT_EQ(production.exitCode, 8) << production.err.toStdString();
    EXPECT_TRUE(
        production.err.contains("KravixTool: !spontaneous massive existence failure! :  "
                                "-20 | bus stuck"))
        << production.err.toStdString();
    const QJsonObject last =
        QJsonDocument::fromJson(production.out.trimmed().split('\n').last()).object();
    EXPECT_TRUE(last["message"].toString().contains("bus stuck")) << production.out.toStdString();
}

// Descriptors the caller closed are not handed to anything of the program's own: the output is
// lost, and that is what the status says, for a read to standard output as for a run.
TEST_F(CommandLine, ClosedStandardDescriptorsAreNeverTheProgramsOwn) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the program's descriptors are closed by a POSIX shell (>&-)";
#endif
    scenario("[Line]\nRemoveAfterBlinkSeconds=0\nGapSeconds=0\n");
    struct Case {
        const char* line;
        int exitCode;
        int writes;
    };
    const Case cases[] = {
        {"./KravixTool --production profile.xml --report report.txt --max-luminaires 3 >&-", 3, 1},
        {"./KravixTool --read - >&-", 3, 0},
        {"./KravixTool --production profile.xml --report report.txt --max-luminaires 3 --json "
         "2>&-",
         3, 0},
        {"./KravixTool --write - --json <&-", 3, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.line);
        QFile::remove(path("trace.txt"));
        const Outcome r = runInShell(QString::fromLatin1(tc.line));
        EXPECT_EQ(r.exitCode, tc.exitCode) << r.err.toStdString() << r.out.toStdString();
        EXPECT_EQ(calls().filter("KX_SC_WriteEepValues").size(), tc.writes);
        if (!calls().isEmpty()) expectBusOffAtTheEnd();
        if (!r.out.isEmpty()) {
            EXPECT_EQ(QJsonDocument::fromJson(r.out.trimmed().split('\n').last())
                          .object()["exit"]
                          .toInt(),
                      tc.exitCode)
                << r.out.toStdString();
        }
    }
}

// The last line's "exit" is the process's status, and a luminaire whose report line was lost is
// not told as a success.
TEST_F(CommandLine, TheLastJsonLineCarriesTheExitStatus) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a full standard error is /dev/full through a POSIX shell: Windows has none";
#endif
    const Outcome r = runInShell(
        "./KravixTool --production profile.xml --report report.txt --max-luminaires 2 --json "
        "2>/dev/full");
    EXPECT_EQ(r.exitCode, 3) << r.out.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    EXPECT_EQ(QJsonDocument::fromJson(lines.last()).object()["exit"].toInt(), 3)
        << r.out.toStdString();

    const QString full = path("full");
    const SmallDisk disk(full);
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    disk.fill();
    const Outcome lost =
        run({"--production", "profile.xml", "--report", full + "/report.txt", "--json"});
    EXPECT_EQ(lost.exitCode, 3) << lost.err.toStdString();
    const QList<QByteArray> results = lost.out.trimmed().split('\n');
    ASSERT_EQ(results.size(), 1) << lost.out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(results[0]).object();
    EXPECT_EQ(o["result"].toString(), "file error");
    EXPECT_EQ(o["exit"].toInt(), 3);
    EXPECT_TRUE(o["message"].toString().contains("No space left on device"));
}

TEST_F(CommandLine, AProductionRunWhoseSuccessBlinkFailedIsADriverFailure) {
    // The fault hits the first blink only, and the run is limited to one luminaire, so the failure
    // belongs to the luminaire in the first JSON line.
    scenario("[Faults]\nKX_Parametrisation_Blink_Success=once:-31:LED driver timeout\n");
    const Outcome r = run({"--production", "profile.xml", "--report", "report.txt",
                           "--max-luminaires", "1", "--json"});
    EXPECT_EQ(r.exitCode, 8) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    const QJsonObject luminaire = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(luminaire["result"].toString(), "driver failure") << r.out.toStdString();
    EXPECT_EQ(luminaire["serial"].toString(), "100001");
    // Written all the same: its report line is there.
    EXPECT_TRUE(FileBytes(path("report.txt")).endsWith(";4012345000016;100001\r\n"));
    expectBusOffAtTheEnd();
}

// The history's result column, the exit status and the JSON agree: a write that did not stick is
// never recorded as a success, single or in production.
TEST_F(CommandLine, AWriteThatFailedVerificationIsRecordedAsSuch) {
    scenario("[Line]\nIgnoreWritesAt=420\n");
    const Outcome single = run({"--write", "profile.xml", "--verify", "--json"});
    EXPECT_EQ(single.exitCode, 9) << single.err.toStdString();
    // No limit is given: the mismatch itself has to end the run, and with status 9.
    const Outcome production =
        run({"--production", "profile.xml", "--report", "report.txt", "--verify", "--json"});
    EXPECT_EQ(production.exitCode, 9) << production.err.toStdString();
    EXPECT_EQ(
        QJsonDocument::fromJson(production.out.trimmed().split('\n')[0]).object()["exit"].toInt(),
        9);
    // Both runs used the same folder and so the same database. Each row reads operation, result
    // and verified; the result column holds the exit status, 9, and verified is 0.
    EXPECT_EQ(sqliteRows(path("KravixHistory.db"),
                         "SELECT operation, result, verified FROM history ORDER BY seq"),
              "write|9|0\nproduction|9|0");
}

TEST_F(CommandLine, AHistoryThatCannotBeOpenedDoesNotBecomeTheWritesMessage) {
    historyThatCannotBeOpened();
    const Outcome r = run({"--write", "profile.xml", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed()).object();
    EXPECT_EQ(o["result"].toString(), "ok");
    EXPECT_EQ(o["message"].toString(), "ECG succesfully parameterized!");
    EXPECT_TRUE(r.err.contains("not-a-folder")) << "the database's problem is still told";
}

#ifdef Q_OS_UNIX
// A signal that comes while a write is under way does not undo it: the write is reported as
// what it was, with its exit status.
TEST_F(CommandLine, ATerminateSignalDuringAWriteReportsTheCompletedWrite) {
    scenario("[Sim]\nEcgCallMilliseconds=400\n");
    QProcess* p = start({"--write", "profile.xml", "--verify", "--json"});
    for (int i = 0; i < 300 && calls().filter("KX_SC_ReadGTIN").isEmpty(); ++i) QThread::msleep(20);
    ASSERT_FALSE(calls().filter("KX_SC_ReadGTIN").isEmpty());
    ::kill(pid_t(p->processId()), SIGTERM);
    const Outcome r = finish(p);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed()).object();
    EXPECT_EQ(o["result"].toString(), "ok") << r.out.toStdString();
    EXPECT_EQ(o["exit"].toInt(), 0);
    EXPECT_EQ(o["verified"], QJsonValue(true));
    EXPECT_TRUE(calls().contains(kProfileWrite));
    expectBusOffAtTheEnd();
}

// ---- whatever ends the program, the bus ends off ----

// Each signal once the first luminaire has been written: the run stops with the bus off and the
// written luminaire's report line kept.
TEST_F(CommandLine, EverySignalThatWouldEndTheProgramStopsTheRunWithTheBusOff) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        // Both files have to go before the next start: the old trace already contains the blink
        // waited for below, and the old report already holds the expected line.
        QFile::remove(path("trace.txt"));
        QFile::remove(path("report.txt"));
        QProcess* p = start({"--production", "profile.xml", "--report", "report.txt"});
        for (int i = 0; i < 300 && !calls().contains("KX_Parametrisation_Blink_Success() -> 0");
             ++i)
            QThread::msleep(50);
        ASSERT_TRUE(calls().contains("KX_Parametrisation_Blink_Success() -> 0"));
        ::kill(pid_t(p->processId()), signal);
        const Outcome r = finish(p);
        EXPECT_EQ(r.exitCode, 10) << r.err.toStdString();
        const QStringList c = calls();
        ASSERT_GE(c.size(), 2);
        // The stopped run ends with exactly these two calls, so nothing reaches the driver between
        // bus off and release.
        EXPECT_EQ(c.mid(c.size() - 2),
                  (QStringList{"KX_SwitchStepUpConverter(0) -> 0", "KX_DllFinish() -> 0"}));
        // Each start meets the simulated box anew, so the first luminaire has the same GTIN and
        // serial number for every signal.
        EXPECT_TRUE(FileBytes(path("report.txt")).endsWith(";4012345000016;100001\r\n"));
    }
}

// Under nohup, or as a shell's background job, the signals the caller ignores stay ignored: the
// run goes on to its limit.
TEST_F(CommandLine, SignalsIgnoredByTheCallerStayIgnored) {
    scenario("[Line]\nRemoveAfterBlinkSeconds=0\nGapSeconds=0\n");
    QProcess* p = startProgram("/bin/bash",
                               {"-c",
                                "trap '' HUP INT QUIT; exec ./KravixTool --production profile.xml "
                                "--report report.txt --max-luminaires 2"});
    for (int i = 0; i < 300 && !calls().contains("KX_Parametrisation_Blink_Success() -> 0"); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(calls().contains("KX_Parametrisation_Blink_Success() -> 0"));
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) ::kill(pid_t(p->processId()), signal);
    const Outcome r = finish(p);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(calls().filter("KX_SC_WriteEepValues").size(), 2);
    EXPECT_TRUE(r.err.contains("production run ended: limit reached")) << r.err.toStdString();
}

// A script that stops reading (| head -1, | true) makes the next write fail: the run stops as on
// a signal, with the bus off, and the status says the output was lost.
TEST_F(CommandLine, AClosedOutputStopsTheRunWithTheBusOff) {
    // The first line closes standard output, where the JSON goes. In the second, redirections
    // apply from left to right: standard error takes over the pipe and standard output then moves
    // to /dev/null, so the messages are what gets lost.
    const char* const pipes[] = {
        "./KravixTool --production profile.xml --report report.txt --json | true",
        "./KravixTool --production profile.xml --report report.txt 2>&1 >/dev/null | true",
    };
    for (const char* pipe : pipes) {
        // Bash's PIPESTATUS[0] is the status of the first command in the pipe. The plain status of
        // the line would be that of true, which is 0.
        SCOPED_TRACE(pipe);
        QFile::remove(path("trace.txt"));
        // Once the reader has gone, the program's status.
        const Outcome r = runInShell(QStringLiteral("%1; exit ${PIPESTATUS[0]}").arg(pipe));
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        expectBusOffAtTheEnd();
        // Stopped at the first line it could not write, not at an inactivity time-out.
        EXPECT_LE(calls().filter("KX_SC_WriteEepValues").size(), 1);
    }
}

TEST_F(CommandLine, AStopRequestBeforeTheFirstWriteWritesNothing) {
    // The slowed ECG calls stretch the time between switching the bus on and the first write, and
    // the signal has to land in that gap.
    scenario("[Sim]\nEcgCallMilliseconds=400\n");
    QProcess* p = start({"--production", "profile.xml", "--report", "report.txt", "--json"});
    for (int i = 0; i < 300 && !calls().contains("KX_SwitchStepUpConverter(1) -> 0"); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(calls().contains("KX_SwitchStepUpConverter(1) -> 0"));
    ::kill(pid_t(p->processId()), SIGTERM);
    const Outcome r = finish(p);
    EXPECT_EQ(r.exitCode, 10) << r.err.toStdString();
    EXPECT_TRUE(calls().filter("KX_SC_WriteEepValues").isEmpty())
        << calls().join('\n').toStdString();
    // The report exists but is empty. FileBytes() would return its marker if the file had not been
    // created before the first luminaire.
    EXPECT_EQ(FileBytes(path("report.txt")), "");
    expectBusOffAtTheEnd();
}

// The handler is in place before anything of ours runs: when the signal is first caught, the
// box's library is not loaded yet. The dynamic loader's time before main()
// cannot be covered from inside the program.
TEST_F(CommandLine, ASignalRightAtTheStartGivesTheDocumentedStatus) {
    bool handlerNeverCame = false;
    auto caughtBeforeTheBox = [&handlerNeverCame](QProcess* p) {
        const QString proc = QStringLiteral("/proc/%1/").arg(p->processId());
        auto terminateCaught = [&proc] {
            QFile f(proc + QStringLiteral("status"));
            if (!f.open(QIODevice::ReadOnly)) return false;
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("SigCgt:"))
                    return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) &
                            1) != 0;
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!terminateCaught() && waited.elapsed() < 10000) QThread::usleep(200);
        // Held still while looked at, so that what is seen is what the signal meets.
        ::kill(pid_t(p->processId()), SIGSTOP);
        const bool caught = terminateCaught();
        // Still running (stopped, not ended) after all that time, and still without it.
        QFile status(proc + QStringLiteral("status"));
        handlerNeverCame =
            !caught && status.open(QIODevice::ReadOnly) && status.readAll().contains("\nState:\tT");
        QFile maps(proc + QStringLiteral("maps"));
        return caught && maps.open(QIODevice::ReadOnly) &&
               !maps.readAll().contains("libKravixDLL.so");
    };
    // A loaded machine may run the program past its first steps before this test looks: such a
    // start shows nothing and is made again. A handler installed after the library never shows;
    // one that never came at all will not come on a retry either.
    QProcess* p = nullptr;
    for (int attempt = 0; attempt < 20 && !p; ++attempt) {
        QFile::remove(path("trace.txt"));
        p = start({"--write", "profile.xml", "--json"});
        if (caughtBeforeTheBox(p)) break;
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(10000);
        p = nullptr;
        if (handlerNeverCame) break;
    }
    ASSERT_NE(p, nullptr) << "the box's library came first, or the handler never came";
    ::kill(pid_t(p->processId()), SIGTERM);
    ::kill(pid_t(p->processId()), SIGCONT);
    const Outcome r = finish(p);
    EXPECT_EQ(r.exitCode, 10) << r.err.toStdString();
    EXPECT_TRUE(calls().filter("KX_SC_WriteEepValues").isEmpty());
    if (!calls().isEmpty()) expectBusOffAtTheEnd();
    // Told as every failure is: a line of its own on standard error, an object on standard output.
    EXPECT_TRUE(r.err.startsWith("KravixTool: ") || r.err.contains("\nKravixTool: "))
        << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed()).object();
    EXPECT_EQ(o["exit"].toInt(), 10) << r.out.toStdString();
    EXPECT_EQ(o["result"].toString(), "interrupted");
}

// Under --quiet a failure is still one line on standard error with the program's prefix: a
// history that cannot store the row, a box that is not there.
TEST_F(CommandLine, EveryFailureIsAPrefixedLineAlsoUnderQuiet) {
    historyThatCannotBeOpened();
    const Outcome history = run({"--write", "profile.xml", "--quiet"});
    EXPECT_EQ(history.exitCode, 0);
    EXPECT_TRUE(history.err.startsWith("KravixTool: ")) << history.err.toStdString();
    EXPECT_TRUE(history.err.contains("not-a-folder")) << history.err.toStdString();

    scenario("[Box]\nPing=0\n");
    const Outcome noBox = run({"--write", "profile.xml", "--quiet"});
    EXPECT_EQ(noBox.exitCode, 4);
    const QList<QByteArray> lines = noBox.err.trimmed().split('\n');
    EXPECT_TRUE(lines.last().startsWith("KravixTool: no box: ")) << noBox.err.toStdString();
}
#else
TEST_F(CommandLine, ATerminateSignalDuringAWriteReportsTheCompletedWrite) {
    GTEST_SKIP() << "POSIX signals: Windows ends a program by its own messages";
}
TEST_F(CommandLine, EverySignalThatWouldEndTheProgramStopsTheRunWithTheBusOff) {
    GTEST_SKIP() << "POSIX signals: Windows ends a program by its own messages";
}
TEST_F(CommandLine, AClosedOutputStopsTheRunWithTheBusOff) {
    GTEST_SKIP() << "its pipelines are a POSIX shell's";
}
TEST_F(CommandLine, AStopRequestBeforeTheFirstWriteWritesNothing) {
    GTEST_SKIP() << "POSIX signals: Windows ends a program by its own messages";
}
TEST_F(CommandLine, ASignalRightAtTheStartGivesTheDocumentedStatus) {
    GTEST_SKIP() << "POSIX signals: Windows ends a program by its own messages";
}
#endif

// ---- inputs checked before the box is touched ----

TEST_F(CommandLine, InputsAreCheckedBeforeTheBoxIsTouched) {
    auto file = [this](const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray entry =
        "<EEPROMValue><ByteAddress>%1</ByteAddress><Value>%2</Value>"
        "</EEPROMValue>";
    QByteArray some = "<?xml version=\"1.0\"?><AT90PWM316_DataSet>";
    for (const char* address : {"1", "419", "420", "426", "427", "428", "429"})
        some += QString::fromLatin1(entry).arg(address, "10").toLatin1();
    file("empty.xml", "<?xml version=\"1.0\"?><AT90PWM316_DataSet></AT90PWM316_DataSet>");
    file("some.xml", some + "</AT90PWM316_DataSet>");
    file("typo.xml", some + QString::fromLatin1(entry).arg("4390", "01").toLatin1() +
                         QString::fromLatin1(entry).arg("440", "41").toLatin1() +
                         "</AT90PWM316_DataSet>");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xml"));
#ifdef Q_OS_UNIX
    ASSERT_EQ(::mkfifo(path("fifo.txt").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("profile.xml"), path("alias.txt")));
#endif
    const QByteArray profileBytes = FileBytes(path("profile.xml"));

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* told;
    };
    const QStringList production{"--production", "profile.xml", "--report"};
    std::vector<Case> cases = {
        {"no values", {"--write", "empty.xml"}, 3, "sets no value for address 1, 419, 420"},
        {"some values", {"--write", "some.xml"}, 3, "sets no value for address 439, 440"},
        {"mistyped address",
         {"--production", "typo.xml", "--report", "r.txt"},
         3,
         "sets no value for address 439 "},
        {"a folder", {"--write", "folder.xml"}, 3, "folder.xml: is a folder"},
        {"report is the settings file", production + QStringList{"./profile.xml"}, 3,
         "settings file itself"},
        {"read into a missing folder", {"--read", "nowhere/out.xml"}, 3, "does not exist"},
        {"read onto a folder", {"--read", "folder.xml"}, 3, "is a folder"},
        {"a name longer than the folder allows",
         {"--read", QString(5000, 'n') + ".xml"},
         3,
         "the file name is longer than the folder allows"},
        {"more seconds than a timer holds",
         production + QStringList{"r.txt", "--max-seconds", "2147484"}, 2, "at most 2147483"},
    };
#ifdef Q_OS_UNIX  // (a Windows link is a .lnk file of its own; Windows has no FIFO)
    cases.push_back({"report is a link to it", production + QStringList{"alias.txt"}, 3,
                     "settings file itself"});
    cases.push_back(
        {"report is a FIFO", production + QStringList{"fifo.txt"}, 3, "not a regular file"});
#endif
#ifdef Q_OS_WIN  // names Windows takes for the same file
    ASSERT_TRUE(::CreateHardLinkW(reinterpret_cast<const wchar_t*>(path("alias.txt").utf16()),
                                  reinterpret_cast<const wchar_t*>(path("profile.xml").utf16()),
                                  nullptr));
    cases.push_back({"report is a hard link to it", production + QStringList{"alias.txt"}, 3,
                     "settings file itself"});
    cases.push_back({"report is it in capitals", production + QStringList{"PROFILE.XML"}, 3,
                     "settings file itself"});
#endif
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        QFile::remove(path("trace.txt"));
        QElapsedTimer elapsed;
        elapsed.start();
        const Outcome r = run(tc.args);
        EXPECT_EQ(r.exitCode, tc.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(tc.told)) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("KravixTool: ")) << r.err.toStdString();
        EXPECT_TRUE(calls().filter("KX_SetPort2").isEmpty());
        EXPECT_LT(elapsed.elapsed(), 10000);
    }
    EXPECT_EQ(FileBytes(path("profile.xml")), profileBytes);
}

// A report line is whole or absent, and the error names the real cause. Needs a small file
// system of its own: skipped where mounting one is not allowed.
TEST_F(CommandLine, AFullDiskLeavesNoHalfReportLine) {
    const QString full = path("full");
    const SmallDisk disk(full);
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    // An earlier line that ends 10 bytes short of a page: the next line fits only partly.
    const QByteArray earlier = QByteArray(4096 - 10 - 2, 'x') + "\r\n";
    {
        QFile report(full + "/report.txt");
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        ASSERT_EQ(report.write(earlier), earlier.size());
    }
    disk.fill();
    const Outcome r = run({"--production", "profile.xml", "--report", full + "/report.txt"});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.toStdString();
    EXPECT_EQ(FileBytes(full + "/report.txt"), earlier);
    expectBusOffAtTheEnd();
}

// A report that fills up after its first luminaire: the second is in its ECG but not in the
// report, so the run stops there, and the end line, the last JSON line and the exit status all
// count both luminaires written and tell the file error.
TEST_F(CommandLine, AReportThatFillsUpMidRunEndsItWithOneVerdictEverywhere) {
    const QString full = path("full");
    const SmallDisk disk(full);
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    scenario("[Line]\nFirstSerial=500\n");
    ASSERT_EQ(run({"--production", "profile.xml", "--report", "probe.txt", "--max-luminaires", "1"})
                  .exitCode,
              0);
    const qsizetype lineLength = FileBytes(path("probe.txt")).size();
    ASSERT_GT(lineLength, 20);
    // Room left in the last page for one line and a half.
    const QByteArray earlier = QByteArray(4096 - lineLength - lineLength / 2 - 2, 'x') + "\r\n";
    {
        QFile report(full + "/report.txt");
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        ASSERT_EQ(report.write(earlier), earlier.size());
    }
    disk.fill();
    QFile::remove(path("trace.txt"));
    const Outcome r = run({"--production", "profile.xml", "--report", full + "/report.txt",
                           "--max-luminaires", "3", "--json"});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    const QByteArray report = FileBytes(full + "/report.txt");
    EXPECT_TRUE(report.startsWith(earlier));
    EXPECT_TRUE(report.endsWith(";4012345000016;500\r\n")) << report.toStdString();
    EXPECT_EQ(report.size(), earlier.size() + lineLength);
    EXPECT_EQ(calls().filter("KX_SC_WriteEepValues").size(), 2);
    EXPECT_TRUE(
        r.err.contains("production run ended: stopped, 2 luminaire(s) written, result "
                       "file error"))
        << r.err.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject last = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(first["result"].toString(), "ok");
    EXPECT_EQ(last["serial"].toString(), "501");
    EXPECT_EQ(last["result"].toString(), "file error");
    EXPECT_EQ(last["exit"].toInt(), 3);
    EXPECT_TRUE(last["message"].toString().contains("No space left on device"));
    expectBusOffAtTheEnd();
}

// ---- what a script and a person expect ----

TEST_F(CommandLine, HelpListsTheExitStatusesAndResultLines) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* part :
         {"Exit status", "10  interrupted", "11  battery low", "OPERATION;RESULT",
          "\"gtin\" and \"serial\" (strings", "--quiet", "--timestamps"})
        EXPECT_TRUE(r.out.contains(part)) << part << "\n" << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("--help-all"));
    // Qt's standard help option can bring --help-all along with it. Here it has to be rejected
    // like an unknown option, with status 2.
    EXPECT_EQ(run({"--help-all"}).exitCode, 2);
}

// An option twice, or one whose value is missing, is a usage error before the box is touched,
// never a file named after the next option.
TEST_F(CommandLine, AnOptionTwiceOrWithoutItsValueIsAUsageError) {
    struct Case {
        QStringList args;
        const char* told;
    };
    const QStringList production{"--production", "profile.xml", "--report", "r.txt"};
    const Case cases[] = {
        {{"--write", "profile.xml", "--write", "other.xml"}, "--write is given more than once"},
        {production + QStringList{"--report", "s.txt"}, "--report is given more than once"},
        {production + QStringList{"--max-luminaires", "1", "--max-luminaires", "2"},
         "--max-luminaires is given more than once"},
        {{"--read", "--json"}, "--read is missing its value (--json is an option)"},
        {{"--production", "profile.xml", "--report", "--json"},
         "--report is missing its value (--json is an option)"},
        {{"--production", "profile.xml", "--report", "-"}, "--report takes a file name, not -"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.args.join(' ').toStdString());
        QFile::remove(path("trace.txt"));
        const Outcome r = run(tc.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QByteArray("KravixTool: ") + tc.told)) << r.err.toStdString();
        EXPECT_TRUE(calls().isEmpty());
        EXPECT_FALSE(QFile::exists(path("--json")));
        EXPECT_FALSE(QFile::exists(path("-")));
    }
}

TEST_F(CommandLine, UsageAndFileErrorsAreJsonUnderJson) {
    // The unknown option comes before --json, so the JSON form has to be honoured even though the
    // arguments as a whole are refused.
    const Outcome usage = run({"--write", "profile.xml", "--bogus", "--json"});
    EXPECT_EQ(usage.exitCode, 2);
    const QJsonObject u = QJsonDocument::fromJson(usage.out.trimmed()).object();
    EXPECT_EQ(u["exit"].toInt(), 2) << usage.out.toStdString();
    EXPECT_EQ(u["result"].toString(), "usage error");
    EXPECT_TRUE(u["message"].toString().contains("bogus"));
    const Outcome missing = run({"--write", "none.xml", "--json"});
    const QJsonObject m = QJsonDocument::fromJson(missing.out.trimmed()).object();
    EXPECT_EQ(m["exit"].toInt(), 3) << missing.out.toStdString();
    EXPECT_EQ(m["result"].toString(), "file error");
    EXPECT_EQ(m["operation"].toString(), "write");
}

TEST_F(CommandLine, DashIsStandardInputAndOutput) {
    QProcess* p = start({"--write", "-", "--json"});
    p->write(FileBytes(path("profile.xml")));
    // Closing the channel gives the program its end of input; until then the settings document has
    // no end.
    p->closeWriteChannel();
    const Outcome w = finish(p);
    EXPECT_EQ(w.exitCode, 0) << w.err.toStdString();
    EXPECT_TRUE(calls().contains(kProfileWrite));
    // Qt's own warnings about the pipe are not shown.
    EXPECT_FALSE(w.err.contains("QIODevice") || w.err.contains("QFile")) << w.err.toStdString();

    scenario("[Line]\nFactoryEeprom=C8 64 32 0A 14 05 06 01 41\n");
    const Outcome r = run({"--read", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Standard output carries the document and nothing else, otherwise it would differ from the
    // file.
    EXPECT_EQ(r.out, FileBytes(path("profile.xml")));
    EXPECT_FALSE(QFile::exists(path("-")));
}

// Standard input is read no further than a settings file may be long, and a refusal names it,
// never the program's own copy of it.
TEST_F(CommandLine, StandardInputIsReadUpToTheLimitAndNamedAsSuch) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "standard input is /dev/zero piped by a POSIX shell: Windows has none";
#endif
    QFile big(path("big.xml"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(10 * 1024 * 1024, ' '));
    big.close();
    struct Case {
        const char* line;
        const char* told;
    };
    const Case cases[] = {
        // The writer is left with the rest: it gets SIGPIPE (141) once the program stops reading.
        {"head -c 300000000 /dev/zero | ./KravixTool --write - --json; s=(${PIPESTATUS[@]}); "
         "echo \"writer ${s[0]}\" >&2; exit ${s[1]}",
         "KravixTool: standard input: not a valid settings file: larger than 262144 bytes\n"},
        {"./KravixTool --write - --json < big.xml",
         "KravixTool: standard input: not a valid settings file: larger than 262144 bytes\n"},
        {"echo '<AT90PWM316_DataSet>' | ./KravixTool --write - --json",
         "KravixTool: standard input: not a valid XML file"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.line);
        QElapsedTimer elapsed;
        elapsed.start();
        const Outcome r = runInShell(QString::fromLatin1(tc.line));
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(tc.told)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("KravixTool.")) << r.err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(r.out.trimmed()).object()["exit"].toInt(), 3)
            << r.out.toStdString();
        EXPECT_LT(elapsed.elapsed(), 10000);
        EXPECT_TRUE(calls().isEmpty());
        if (r.err.contains("writer ")) {
            EXPECT_TRUE(r.err.contains("writer 141")) << "read to the end: " << r.err.toStdString();
        }
    }
}

TEST_F(CommandLine, QuietTimestampsAndTheLastLineSayingWhyTheRunEnded) {
    const Outcome quiet = run({"--write", "profile.xml", "--quiet"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(quiet.out.startsWith("write;ok;GTIN=4012345000016")) << quiet.out.toStdString();

    const Outcome run1 = run({"--production", "profile.xml", "--report", "report.txt",
                              "--max-luminaires", "1", "--timestamps"});
    EXPECT_EQ(run1.exitCode, 0);
    const QList<QByteArray> lines = run1.err.trimmed().split('\n');
    // At least two lines are needed for the comparison of neighbours below to check anything.
    ASSERT_GE(lines.size(), 2);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ")
                        .match(QString::fromUtf8(line))
                        .hasMatch())
            << line.toStdString();
    EXPECT_TRUE(lines.last().contains("production run ended: limit reached"))
        << run1.err.toStdString();
    // The timestamp HH:MM:SS.mmm and the space after it take 13 characters. Dropping them exposes
    // a message repeated directly after itself at a different time.
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_NE(lines[i].mid(13), lines[i - 1].mid(13)) << "repeated: " << lines[i].toStdString();

    // A battery at 4000 mV makes the run end with its own status, 11, while the closing line still
    // calls it a failure.
    scenario("[Box]\nBatteryMillivolts=4000\n");
    const Outcome low = run({"--production", "profile.xml", "--report", "report.txt"});
    EXPECT_EQ(low.exitCode, 11);
    EXPECT_TRUE(low.err.trimmed().split('\n').last().contains("production run ended: failure"))
        << low.err.toStdString();
}

// A line engineer's setting: the cycle's period from the program's INI. The end line tells the
// pace the line ran at, on the real program and box, on the wall clock.
TEST_F(CommandLine, AShortProductionCycleKeepsPaceWithTheLineAndTheEndLineSaysHowFast) {
    scenario("[Line]\nRemoveAfterBlinkSeconds=0.2\nGapSeconds=0.3\n");
    QFile ini(path("Kravix_Tool.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nProductionCycleMilliseconds=250\n");
    ini.close();
    const Outcome r =
        run({"--production", "profile.xml", "--report", "report.txt", "--max-luminaires", "4"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(FileBytes(path("report.txt")).count('\n'), 4);
    const QString last = QString::fromUtf8(r.err.trimmed().split('\n').last());
    const QRegularExpressionMatch m =
        QRegularExpression(
            "^production run ended: limit reached, 4 luminaire\\(s\\) written, result "
            "ok, ([0-9.]+) luminaires per minute, connection to write ([0-9.]+) s "
            "on average$")
            .match(last);
    ASSERT_TRUE(m.hasMatch()) << last.toStdString();
    // Half a second of handling per luminaire: a 3 s cycle would write at most 20 a minute.
    EXPECT_GT(m.captured(1).toDouble(), 25.0) << last.toStdString();
    EXPECT_LT(m.captured(2).toDouble(), 0.6) << last.toStdString();
    expectBusOffAtTheEnd();
}

// The program killed at random moments of a production run with read-back on a slow bus: every
// write the box acknowledged has its row, every report line a completed row, and a row whose
// write was cut short reads as interrupted once the program has started again.
TEST_F(CommandLine, NoAcknowledgedWriteGoesUnrecordedWhateverMomentTheProgramDies) {
    constexpr int kKills = 10;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(300, 3500);
    QSet<qint64> acknowledged;
    for (int run = 0; run < kKills; ++run) {
        const QString trace = QStringLiteral("trace-%1.txt").arg(run);
        scenario(QStringLiteral("[Line]\nFirstSerial=%1\nRemoveAfterBlinkSeconds=0\nGapSeconds=0\n"
                                "[Sim]\nEcgCallMilliseconds=150\nTrace=%2\n")
                     .arg(run * 1000 + 1)
                     .arg(trace)
                     .toUtf8());
        QProcess* p = start({"--production", "profile.xml", "--report", "report.txt", "--verify"});
        if (run % 2 == 0) {
            QThread::msleep(killAfterMs(random));
        } else {
            // The moment that matters most: the box has acknowledged, the read-back runs.
            QElapsedTimer waited;
            waited.start();
            while (!FileBytes(path(trace)).contains("KX_SC_WriteEepValues(") &&
                   waited.elapsed() < 8000)
                QThread::msleep(5);
            QThread::msleep(killAfterMs(random) / 10);
        }
        p->kill();  // SIGKILL, or TerminateProcess on Windows
        p->waitForFinished(10000);
        QFile f(path(trace));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        qint64 serial = -1;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("KX_SC_ReadSerialNumber(") && !line.endsWith("-> -1"))
                serial = line.mid(line.lastIndexOf(' ') + 1).toLongLong();
            if (line.startsWith("KX_SC_WriteEepValues(") && line.endsWith("-> 0"))
                acknowledged.insert(serial);
        }
    }
    // A start afterwards marks the attempt the last kill left open.
    run({"--read", "read.xml"});

    const QString history = path("KravixHistory.db");
    QSet<qint64> recorded;
    for (const QString& s :
         sqliteRows(history, "SELECT serial FROM history WHERE serial IS NOT NULL").split('\n'))
        if (!s.isEmpty()) recorded.insert(s.toLongLong());
    EXPECT_FALSE(acknowledged.isEmpty());
    for (const qint64 s : acknowledged) EXPECT_TRUE(recorded.contains(s)) << "serial " << s;
    EXPECT_EQ(sqliteRows(history, "SELECT count(*) FROM history WHERE result = -1"), "0");
    // The report line follows its completed row.
    for (const QByteArray& line : FileBytes(path("report.txt")).split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const QByteArray s = line.trimmed().split(';').last();
        EXPECT_EQ(sqliteRows(history, "SELECT result FROM history WHERE serial = " + s), "0")
            << line.toStdString();
    }
}
