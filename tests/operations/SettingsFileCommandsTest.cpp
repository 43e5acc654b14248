/*
 * Drives SaveSettingsFile and OpenSettingsFile against scripted dialogs, a fake editor and files
 * in the harness's program directory. A test queues the path the user would pick, runs the command
 * and then checks the outcome in the recorded dialog messages, the settings in the operation
 * context and the positions of the editor's controls. A refused load must leave settings and
 * positions at their start-up values, while an accepted one replaces the whole settings record. In
 * the XML, addresses are decimal and values hexadecimal, so address 1 with value C8 becomes a PON
 * level of 200.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <memory>

#include "ecg/TarnelECGInformations.h"
#include "operations/SettingsFileCommands.h"
#include "tests/support/EditorFakes.h"
#include "tests/support/OperationHarness.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The editor shows the first three levels as 254 minus the setting, so the start-up levels 254,
// 127 and 63 give 0, 127 and 191. The other four positions equal their settings.
const std::array<int, 7> kStartupPositions{0, 127, 191, 0, 0, 0, 0};

// The member order matters: c refers into h, and the editor is built from c and from parts of h,
// so h has to be constructed first and destroyed last.
struct SettingsFileMenu : ::testing::Test {
    OperationHarness h;
    OperationContext& c = h.ctx;
    EditorHarness editor{c, h.view, h.dialogs};

    QString path(const QString& name) const { return QDir(h.programDir()).filePath(name); }
    // Opening with WriteOnly truncates, so a second write under the same name replaces the file.
    // The QFile closes when the function returns, which puts the content on disk before the caller
    // opens it.
    QString write(const QString& name, const QByteArray& content) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }
    // Reads a file without going through the menu command. The empty callback drops whatever the
    // reader reports through it, so only the settings are compared.
    TECGSettings readBack(const QString& file) const {
        return TTarnelECGInformations().GetECGSettingFromfile(file, [](int) {});
    }
    void open(const QString& answer) {
        h.dialogs.openAnswers.push_back(answer);
        OpenSettingsFile(c);
    }
    // File > Open, guarded against a load that never returns (a FIFO's). Windows has no FIFO,
    // and there a test program whose thread had used Qt crashed or did not end under Wine.
    bool openWithin(const QString& answer, std::chrono::seconds limit) {
#ifdef Q_OS_WIN
        (void)limit;
        // On Windows the load runs on the calling thread and the limit has no effect.
        open(answer);
        return true;
#endif
        // The lambda uses the answer by reference, and a running QThread must not be destroyed, so
        // both ways out below wait for the thread to end first. The load also works on the harness
        // without a lock, so a test may look at it only after this returns.
        std::unique_ptr<QThread> loader(QThread::create([&] { open(answer); }));
        loader->start();
        if (loader->wait(QDeadlineTimer(limit))) return true;
#ifdef Q_OS_UNIX
        // A writer that comes and goes lets an open of a FIFO return and its read end.
        ::close(::open(QFile::encodeName(answer).constData(), O_RDWR | O_NONBLOCK));
#endif
        // This wait has no limit and relies on the FIFO having been opened above to release the
        // loader. The result is still false, because the limit had already run out.
        loader->wait();
        return false;
    }
};

}  // namespace

TEST_F(SettingsFileMenu, SaveAsksForLumConfEveryTimeAndWritesTheCurrentSettings) {
    c.ECGSettings = {5, 200, 100, 50, 10, 20, 5, 6, 65};
    h.dialogs.saveAnswers = {path("first.xml"), path("second.xml")};
    SaveSettingsFile(c);
    SaveSettingsFile(c);
    ASSERT_EQ(h.dialogs.saveRequests.size(), 2u);
    for (const FileDialogRequest& r : h.dialogs.saveRequests) {
        EXPECT_EQ(r.fileName, "LumConf.xml");
        EXPECT_EQ(r.filter, "xml files|*.xml");
    }
    // The leading 5 is NumECGinLuminaire, which the file does not carry, so it reads back as 0.
    // The other eight values come back unchanged.
    EXPECT_EQ(readBack(path("first.xml")), (TECGSettings{0, 200, 100, 50, 10, 20, 5, 6, 65}));
    EXPECT_EQ(readBack(path("second.xml")), (TECGSettings{0, 200, 100, 50, 10, 20, 5, 6, 65}));
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
}

// The suffix is decided by a case-sensitive search for ".xml" anywhere in the full path, not by
// the file's extension.
TEST_F(SettingsFileMenu, SaveAddsXmlWhenTheWholeNameLacksIt) {
    // The last case saves into this directory, so it has to exist beforehand.
    QDir(h.programDir()).mkdir("set.xmlfiles");
    struct Case {
        const char* chosen;
        const char* written;
    };
    // "a.XML" gains a suffix because the case differs. "report.xml.bak" gains none because ".xml"
    // occurs in the middle, and "set.xmlfiles/conf" gains none because the directory name already
    // contains it.
    const Case cases[] = {
        {"conf", "conf.xml"},
        {"b.xml", "b.xml"},
        {"a.XML", "a.XML.xml"},
        {"report.xml.bak", "report.xml.bak"},
        {"set.xmlfiles/conf", "set.xmlfiles/conf"},
    };
    for (const Case& tc : cases) {
        h.dialogs.saveAnswers.push_back(path(tc.chosen));
        SaveSettingsFile(c);
        EXPECT_TRUE(QFileInfo(path(tc.written)).isFile()) << tc.chosen;
    }
    // The loop only proves that the expected files exist, so a wrongly doubled suffix is ruled out
    // separately here.
    EXPECT_FALSE(QFileInfo::exists(path("b.xml.xml")));
    EXPECT_FALSE(QFileInfo::exists(path("report.xml.bak.xml")));
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
}

TEST_F(SettingsFileMenu, ACancelledSaveWritesNothing) {
    SaveSettingsFile(c);  // no answer scripted: the user cancels
    EXPECT_EQ(h.dialogs.saveRequests.size(), 1u);
    // Listing directories as well as files catches any leftover, and it relies on the harness
    // starting with an empty program directory.
    EXPECT_EQ(QDir(h.programDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{});
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
}

// A directory that already holds the target name makes the write fail whatever rights the test
// runs with.
TEST_F(SettingsFileMenu, AFailedSaveIsShown) {
    QDir(h.programDir()).mkdir("taken.xml");
    h.dialogs.saveAnswers.push_back(path("taken.xml"));
    SaveSettingsFile(c);
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    // Only the start of the message is compared, since a further reason may follow it.
    EXPECT_TRUE(h.dialogs.messages[0].startsWith(QDir::toNativeSeparators(path("taken.xml")) +
                                                 ": cannot be written"))
        << h.dialogs.messages[0].toStdString();
    EXPECT_TRUE(QFileInfo(path("taken.xml")).isDir());
}

TEST_F(SettingsFileMenu, OpenMakesTheFileTheCurrentSettingsAndShowsIt) {
    TTarnelECGInformations().GetFileFromGUI({0, 200, 100, 50, 10, 20, 5, 6, 65}, path("p.xml"));
    // A count of 4 that ends up as 0 shows that the load replaces the whole record instead of
    // merging into it.
    c.ECGSettings.NumECGinLuminaire = 4;
    open(path("p.xml"));
    ASSERT_EQ(h.dialogs.openRequests.size(), 1u);
    EXPECT_EQ(h.dialogs.openRequests[0].fileName, "");
    EXPECT_EQ(h.dialogs.openRequests[0].filter, "");
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    EXPECT_EQ(c.ECGSettings, (TECGSettings{0, 200, 100, 50, 10, 20, 5, 6, 65}));
    // The levels 200, 100 and 50 appear as 254 - 200 = 54, 154 and 204. The remaining four values
    // are shown as they are.
    EXPECT_EQ(editor.controls.positions, (std::array<int, 7>{54, 154, 204, 10, 20, 5, 6}));
    EXPECT_EQ(editor.controls.mode, 3);
    EXPECT_TRUE(editor.controls.clfc);
}

TEST_F(SettingsFileMenu, SaveThenOpenGivesTheSameProfileBack) {
    const TECGSettings saved{0, 180, 90, 30, 40, 50, 20, 30, 65};
    c.ECGSettings = saved;
    c.ECGSettings.NumECGinLuminaire = 2;
    // The name is given without a suffix, so the save creates round.xml, which is the name opened
    // below.
    h.dialogs.saveAnswers.push_back(path("round"));
    SaveSettingsFile(c);
    // Going back to the start-up values makes sure that the final match can only come from the
    // file.
    c.ECGSettings = kStartupSettings;
    open(path("round.xml"));
    EXPECT_EQ(c.ECGSettings, saved);
}

// No choice, a missing path and a directory all end without a message, unlike a FIFO, which is
// reported as not being a regular file.
TEST_F(SettingsFileMenu, OpenStopsSilentlyWithoutAFile) {
    QDir(h.programDir()).mkdir("folder.xml");
    for (const QString& answer : {QString(), path("missing.xml"), path("folder.xml")}) {
        open(answer);
        EXPECT_TRUE(h.dialogs.messages.isEmpty()) << answer.toStdString();
        EXPECT_EQ(c.ECGSettings, kStartupSettings) << answer.toStdString();
        EXPECT_EQ(editor.controls.positions, kStartupPositions) << answer.toStdString();
    }
}

TEST_F(SettingsFileMenu, ABrokenFileIsShownAndChangesNothing) {
    // The error comes after two good entries and one unknown address.
    const QString file = write(
        "broken.xml",
        "<AT90PWM316_DataSet><EEPROMValue><ByteAddress>1</ByteAddress><Value>10</Value>"
        "</EEPROMValue><EEPROMValue><ByteAddress>421</ByteAddress><Value>10</Value></EEPROMValue>"
        "<EEPROMValue><ByteAddress>419</ByteAddress><Value>1</Value></EEPROMValue><EEPROMValue>"
        "<ByteAddress>420</ByteAddress><Value>zz</Value></EEPROMValue></AT90PWM316_DataSet>");
    open(file);
    // The unknown address 421 is reported even though the load fails later, and its message comes
    // before the one about the bad value.
    ASSERT_EQ(h.dialogs.messages.size(), 2);
    EXPECT_EQ(h.dialogs.messages[0], "invalid parameter in file");
    EXPECT_TRUE(h.dialogs.messages[1].startsWith(QDir::toNativeSeparators(file) + ": "))
        << h.dialogs.messages[1].toStdString();
    EXPECT_TRUE(h.dialogs.messages[1].contains("\"zz\""));
    // Addresses 1 and 419 were read correctly before the error, yet neither reaches the settings:
    // values are applied only once the whole file has been accepted.
    EXPECT_EQ(c.ECGSettings, kStartupSettings);
    EXPECT_EQ(editor.controls.positions, kStartupPositions);

    open(write("notxml.xml", "PON=254"));
    // The messages are not cleared in between, so 3 means that the second file added exactly one.
    EXPECT_EQ(h.dialogs.messages.size(), 3);
    EXPECT_EQ(c.ECGSettings, kStartupSettings);
}

TEST_F(SettingsFileMenu, AnUnknownAddressIsShownOnceAndTheRestIsApplied) {
    const QString file =
        write("421.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AT90PWM316_DataSet>"
              "<EEPROMValue><ByteAddress>1</ByteAddress><Value>C8</Value></EEPROMValue>"
              "<EEPROMValue><ByteAddress>421</ByteAddress><Value>C8</Value></EEPROMValue>"
              "<EEPROMValue><ByteAddress>440</ByteAddress><Value>40</Value></EEPROMValue>"
              "</AT90PWM316_DataSet>");
    open(file);
    EXPECT_EQ(h.dialogs.messages, QStringList{"invalid parameter in file"});
    // Settings without an entry in the file become 0; they keep neither the current nor the
    // start-up value. C8 is 200 and 40 is 64.
    EXPECT_EQ(c.ECGSettings, (TECGSettings{0, 200, 0, 0, 0, 0, 0, 0, 64}));
    EXPECT_EQ(editor.controls.positions[0], 54);
}

// Unknown addresses are collected into one message, so that a large foreign file does not bring up
// a thousand dialogs. From two upwards the text gives the count and the addresses, cut off after
// the first five.
TEST_F(SettingsFileMenu, ManyUnknownAddressesAreShownInOneMessage) {
    QString entries;
    for (int address = 2000; address < 3000; ++address)
        entries += QStringLiteral(
                       "<EEPROMValue><ByteAddress>%1</ByteAddress><Value>01</Value></EEPROMValue>")
                       .arg(address);
    const QString file = write(
        "many.xml", ("<AT90PWM316_DataSet>"
                     "<EEPROMValue><ByteAddress>1</ByteAddress><Value>C8</Value></EEPROMValue>" +
                     entries + "</AT90PWM316_DataSet>")
                        .toUtf8());
    open(file);
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"invalid parameter in file: 1000 entries with unknown addresses "
                          "(2000, 2001, 2002, 2003, 2004, ...)"});
    EXPECT_EQ(c.ECGSettings.PON_Level, 200);

    h.dialogs.messages.clear();
    open(write("two.xml",
               "<AT90PWM316_DataSet>"
               "<EEPROMValue><ByteAddress>421</ByteAddress><Value>C8</Value></EEPROMValue>"
               "<EEPROMValue><ByteAddress>0</ByteAddress></EEPROMValue></AT90PWM316_DataSet>"));
    // Two addresses fit in the list, so no dots follow. The entry for address 0 has no Value, but
    // it counts as unknown and is not reported as incomplete.
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"invalid parameter in file: 2 entries with unknown addresses (421, 0)"});
}

// Files that cannot be settings files: each gives one message naming the file and the problem,
// and the settings and the editor stay as they were.
TEST_F(SettingsFileMenu, AFileThatCannotBeASettingsFileIsRefusedAsAWhole) {
    const auto entry = [](const char* address, const char* value) {
        return QStringLiteral(
                   "<EEPROMValue><ByteAddress>%1</ByteAddress><Value>%2</Value></EEPROMValue>")
            .arg(address, value)
            .toUtf8();
    };
    // Two valid entries go ahead of the faulty one, so a load that applied entries as it read them
    // would change the settings and fail the test. They also make the faulty entry number 3.
    const QByteArray good = entry("419", "10") + entry("420", "20");
    struct Case {
        const char* name;
        QByteArray content;
        const char* problem;
    };
    // Hexadecimal 100 is 256, one more than a byte can hold. The 30000 nested elements go far past
    // the limit of 16. A vector is used because the FIFO case is added only on Unix.
    std::vector<Case> cases = {
        {"range.xml", "<AT90PWM316_DataSet>" + good + entry("1", "100") + "</AT90PWM316_DataSet>",
         "entry 3: address 1: Value \"100\" is out of range, a byte holds 00 to FF"},
        {"entity.xml",
         "<!DOCTYPE AT90PWM316_DataSet [<!ENTITY one SYSTEM \"one.txt\">]>"
         "<AT90PWM316_DataSet>" +
             good + entry("1", "4&one;") + "</AT90PWM316_DataSet>",
         "not a valid settings file: the document type declares or references entities"},
        {"deep.xml", QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30000),
         "not a valid settings file: elements nested more than 16 deep"},
    };
#ifdef Q_OS_UNIX
    ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.xml")).constData(), 0600), 0);
    cases.push_back({"fifo.xml", {}, "not a valid settings file: not a regular file"});
#endif
    for (const Case& tc : cases) {
        const QString file = path(tc.name);
        // The FIFO has no content and must be skipped here, since opening it for writing would
        // block until a reader appears.
        if (!tc.content.isEmpty()) write(tc.name, tc.content);
        h.dialogs.messages.clear();
        ASSERT_TRUE(openWithin(file, std::chrono::seconds(5))) << tc.name << ": the open hangs";
        ASSERT_EQ(h.dialogs.messages.size(), 1) << tc.name;
        EXPECT_EQ(h.dialogs.messages[0],
                  QDir::toNativeSeparators(file) + ": " + QString::fromUtf8(tc.problem));
        EXPECT_EQ(c.ECGSettings, kStartupSettings) << tc.name;
        EXPECT_EQ(editor.controls.positions, kStartupPositions) << tc.name;
    }
}

// FF is 255, one above the start-up PON level of 254, and it is stored without being clamped.
TEST_F(SettingsFileMenu, AByteAtItsLargestIsTakenAsRead) {
    open(write("ff.xml",
               "<AT90PWM316_DataSet>"
               "<EEPROMValue><ByteAddress>1</ByteAddress><Value>FF</Value></EEPROMValue>"
               "<EEPROMValue><ByteAddress>440</ByteAddress><Value>40</Value></EEPROMValue>"
               "</AT90PWM316_DataSet>"));
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    EXPECT_EQ(c.ECGSettings, (TECGSettings{0, 255, 0, 0, 0, 0, 0, 0, 64}));
}

// In German the program's own words about a file are German; the text fixed in one language
// ("invalid parameter in file") and the file's own names stay as they are.
TEST_F(SettingsFileMenu, AGermanUserReadsTheFilesProblemsInGerman) {
    c.Language = UiLanguage::german();
    struct Case {
        const char* name;
        QByteArray content;
        const char* german;
    };
    // A single unknown address keeps the fixed English text, while two or more give the German
    // sentence with the count.
    const Case cases[] = {
        {"root.xml", "<root/>", "das oberste Element ist <root>, nicht <AT90PWM316_DataSet>"},
        {"notxml.xml", "PON=254", "keine gültige XML-Datei (Zeile 1, Spalte 1)"},
        {"hex.xml",
         "<AT90PWM316_DataSet><EEPROMValue><ByteAddress>1</ByteAddress><Value>zz</Value>"
         "</EEPROMValue></AT90PWM316_DataSet>",
         "Eintrag 1: Value \"zz\" ist keine Hexadezimalzahl"},
        {"two.xml",
         "<AT90PWM316_DataSet>"
         "<EEPROMValue><ByteAddress>421</ByteAddress><Value>C8</Value></EEPROMValue>"
         "<EEPROMValue><ByteAddress>0</ByteAddress></EEPROMValue></AT90PWM316_DataSet>",
         "ungültige Parameter in der Datei: 2 Einträge mit unbekannten Adressen (421, 0)"},
        {"one.xml",
         "<AT90PWM316_DataSet>"
         "<EEPROMValue><ByteAddress>421</ByteAddress><Value>C8</Value></EEPROMValue>"
         "</AT90PWM316_DataSet>",
         "invalid parameter in file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        h.dialogs.messages.clear();
        open(write(QString::fromLatin1(k.name), k.content));
        ASSERT_EQ(h.dialogs.messages.size(), 1);
        // A substring is enough, because messages about a file's content put the file's path in
        // front.
        EXPECT_TRUE(h.dialogs.messages[0].contains(QString::fromUtf8(k.german)))
            << h.dialogs.messages[0].toStdString();
    }
    // The same file in English.
    c.Language = UiLanguage::english();
    h.dialogs.messages.clear();
    // The root.xml written in the loop is still there, so only the language differs between the
    // two loads.
    open(path("root.xml"));
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_TRUE(h.dialogs.messages[0].endsWith(
        "root.xml: the top element is <root>, not <AT90PWM316_DataSet>"))
        << h.dialogs.messages[0].toStdString();
}
