/*
 * Saves and loads ECG settings as XML through TTarnelECGInformations and pins down the written
 * bytes, the variations a load accepts and the wording of its refusals. The shared fixture gives
 * each test a temporary folder, writes the input there and turns a SettingsFileError into its
 * message, so that tables of cases can compare plain strings. Later tests also bound the time
 * taken to refuse files that are too big, too deep or too full of markup. The cases that need
 * FIFOs, file size limits or a second user run only on Unix.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <future>
#include <vector>

#include "ecg/TarnelECGInformations.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "tests/support/Unprivileged.h"
#endif

namespace {

// The exact bytes a save of kStartupSettings must give: addresses in decimal, values as two
// upper-case hex digits, entries in ascending address order. The feature word takes two entries,
// high byte at 439 and low byte at 440, so 00 and 40 stand for 0x0040.
const char* const kStartupFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<AT90PWM316_DataSet xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"AT90PWM316_DataSetHex.xsd\">\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>1</ByteAddress>\n"
    "    <Value>FE</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>419</ByteAddress>\n"
    "    <Value>7F</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>420</ByteAddress>\n"
    "    <Value>3F</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>426</ByteAddress>\n"
    "    <Value>00</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>427</ByteAddress>\n"
    "    <Value>00</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>428</ByteAddress>\n"
    "    <Value>00</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>429</ByteAddress>\n"
    "    <Value>00</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>439</ByteAddress>\n"
    "    <Value>00</Value>\n"
    "  </EEPROMValue>\n"
    "  <EEPROMValue>\n"
    "    <ByteAddress>440</ByteAddress>\n"
    "    <Value>40</Value>\n"
    "  </EEPROMValue>\n"
    "</AT90PWM316_DataSet>\n";

// One entry as another program (or a hand) might write it.
QString entry(const QString& address, const QString& value) {
    // The texts go in unescaped, which lets a test pass an entity reference or broken text as a
    // value. The two-argument form of arg fills both places in one pass, so a percent sign in the
    // address would not be taken for a place marker.
    return QStringLiteral(
               "<EEPROMValue><ByteAddress>%1</ByteAddress><Value>%2</Value></EEPROMValue>")
        .arg(address, value);
}

// The root here lacks the two schema attributes that a save writes, so the loads that succeed on
// this text also show that those attributes are not required.
QString dataSet(const QString& entries) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AT90PWM316_DataSet>\n") +
           entries + QStringLiteral("\n</AT90PWM316_DataSet>\n");
}

struct SettingsFile : ::testing::Test {
    QTemporaryDir dir;
    TTarnelECGInformations info;
    // Grows over all loads of one test and is not cleared by load, so a single isEmpty check at
    // the end of a test covers the loads before it.
    QList<int> unknownAddresses;

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Replaces a file of the same name and returns its full path, so the call can stand directly
    // inside load or loadError; the file is closed, and so flushed, before the caller gets the
    // path. The open is checked with EXPECT because the ASSERT macros work only in functions
    // returning void.
    QString write(const QString& name, const QByteArray& content) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }
    // Text is stored as UTF-8. Cases that need another encoding go through the QByteArray
    // overload, which writes the bytes as they are.
    QString write(const QString& name, const QString& content) const {
        return write(name, content.toUtf8());
    }
    // The marker text keeps a file that cannot be opened apart from one that is empty.
    static QByteArray contentOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    TECGSettings load(const QString& file) {
        return info.GetECGSettingFromfile(file, [this](int a) { unknownAddresses.append(a); });
    }
    // The message of the error the load ends with, or "<no error>".
    QString loadError(const QString& file) {
        // Only SettingsFileError is turned into text. An exception of another type leaves this
        // function and fails the test, so a load cannot pass by ending with the wrong kind of
        // error.
        try {
            load(file);
        } catch (const SettingsFileError& e) {
            return e.message;
        }
        return QStringLiteral("<no error>");
    }
};

}  // namespace

TEST_F(SettingsFile, TheStartUpRecordIsWrittenByteForByte) {
    const QString file = path("LumConf.xml");
    info.GetFileFromGUI(kStartupSettings, file);
    EXPECT_EQ(contentOf(file), QByteArray(kStartupFile));
    // An existing file is replaced as a whole.
    info.GetFileFromGUI(kStartupSettings, write("old.xml", QByteArray(5000, 'x')));
    // The old content of 5000 bytes is longer than the new one, so a save that overwrote the start
    // without cutting the rest would leave a tail of x and fail here.
    EXPECT_EQ(contentOf(path("old.xml")), QByteArray(kStartupFile));
}

TEST_F(SettingsFile, WhatIsWrittenReadsBackTheSame) {
    const TECGSettings records[] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 0x141},
        {0, 255, 255, 255, 102, 102, 200, 255, 0xFFFF},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const TECGSettings& r : records) {
        // Only the copy gets the count of 3. The loaded record is compared with r, which keeps its
        // own count, so the saved count must not come back from the file.
        TECGSettings withCount = r;
        withCount.NumECGinLuminaire = 3;  // never stored
        info.GetFileFromGUI(withCount, path("r.xml"));
        EXPECT_EQ(load(path("r.xml")), r) << contentOf(path("r.xml")).toStdString();
    }
    EXPECT_TRUE(unknownAddresses.isEmpty());
    // 10 needs just one hex digit, so this shows that a value is padded to two digits and that its
    // letters are upper case.
    info.GetFileFromGUI({0, 10, 0, 0, 0, 0, 0, 0, 0}, path("hex.xml"));
    EXPECT_TRUE(contentOf(path("hex.xml")).contains("<Value>0A</Value>"));
}

TEST_F(SettingsFile, EntriesMayComeInAnyOrderAndSpelling) {
    // The entries run from the highest address to the lowest, with hex letters in mixed case. The
    // low byte 41 of the feature word is read before the high byte 01, and the sum must still be
    // 0x100 + 0x41 = 0x141.
    const QString reversed = dataSet(entry("440", "41") + entry("439", "01") + entry("429", "0d") +
                                     entry("428", "0C") + entry("427", "0b") + entry("426", "0A") +
                                     entry("420", "3f") + entry("419", "7F") + entry("1", "fe"));
    EXPECT_EQ(load(write("rev.xml", reversed)),
              (TECGSettings{0, 254, 127, 63, 10, 11, 12, 13, 0x141}));

    struct Case {
        const char* what;
        QString entries;
        TECGSettings expected;
    };
    // Repeated addresses follow two rules. A level is overwritten, so 10 and then 20 at 419 gives
    // 0x20 = 32. The feature word is summed, with entries at 439 counting 256 times their value:
    // 02 at 440 and 01 twice at 439 give 2 + 256 + 256 = 514. Leading zeros do not count towards a
    // value's size, so 0FE is 254. In the split text the pieces are joined to address 426 and
    // value 66, and the blank in the inner element drops out.
    const Case cases[] = {
        {"empty root", "", {}},
        {"no feature word", entry("1", "10"), {0, 16, 0, 0, 0, 0, 0, 0, 0}},
        {"feature word bytes",
         entry("439", "01") + entry("440", "02"),
         {0, 0, 0, 0, 0, 0, 0, 0, 258}},
        {"feature word bytes add up",
         entry("440", "02") + entry("439", "01") + entry("439", "01"),
         {0, 0, 0, 0, 0, 0, 0, 0, 514}},
        {"last level wins", entry("419", "10") + entry("419", "20"), {0, 0, 32, 0, 0, 0, 0, 0, 0}},
        {"lower case", entry("1", "fe"), {0, 254, 0, 0, 0, 0, 0, 0, 0}},
        {"upper case", entry("1", "FE"), {0, 254, 0, 0, 0, 0, 0, 0, 0}},
        {"leading zeros",
         entry("1", "0FE") + entry("419", "00000000001"),
         {0, 254, 1, 0, 0, 0, 0, 0, 0}},
        {"the largest values",
         entry("1", "FF") + entry("419", "00000000000ff") + entry("439", "FF") + entry("440", "FF"),
         {0, 255, 255, 0, 0, 0, 0, 0, 0xFFFF}},
        {"the feature word as a whole", entry("440", "FFFF"), {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF}},
        {"blanks around the texts",
         "<EEPROMValue>\n <ByteAddress> 426 </ByteAddress>\n"
         " <Value>\n  66\n </Value>\n</EEPROMValue>",
         {0, 0, 0, 0, 102, 0, 0, 0, 0}},
        {"any element name, comments skipped",
         "<!-- saved by hand --><Entry><Value>05</Value><ByteAddress>427</ByteAddress></Entry>",
         {0, 0, 0, 0, 0, 5, 0, 0, 0}},
        {"a text split by a comment, CDATA or an element within",
         "<EEPROMValue><ByteAddress>4<!-- x -->2<b>6</b></ByteAddress>"
         "<Value><![CDATA[6]]><i> </i>6</Value></EEPROMValue>",
         {0, 0, 0, 0, 102, 0, 0, 0, 0}},
        {"the first ByteAddress and the first Value count",
         "<?note a?><EEPROMValue><ByteAddress>427</ByteAddress><Value>05</Value>"
         "<ByteAddress>1</ByteAddress><Value>zz</Value></EEPROMValue>",
         {0, 0, 0, 0, 0, 5, 0, 0, 0}},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(load(write("case.xml", dataSet(tc.entries))), tc.expected) << tc.what;
    }
    EXPECT_TRUE(unknownAddresses.isEmpty());
}

TEST_F(SettingsFile, AnUnknownAddressIsReportedOnceAndTheRestApplies) {
    const QString file =
        write("421.xml", dataSet(entry("1", "C8") + entry("421", "55") + entry("420", "3F") +
                                 "<EEPROMValue><ByteAddress>0</ByteAddress></EEPROMValue>" +
                                 entry("440", "41")));
    // C8 is 200 and 3F is 63. The entries at 420 and 440 stand after the unknown 421 and still
    // apply, so an unknown address skips its own entry and does not end the load.
    EXPECT_EQ(load(file), (TECGSettings{0, 200, 0, 63, 0, 0, 0, 0, 0x41}));
    // 421 and 0: one report each; the missing Value of an unknown address is never looked at.
    EXPECT_EQ(unknownAddresses, (QList<int>{421, 0}));
}

TEST_F(SettingsFile, ABrokenFileEndsTheLoadWithAMessageNamingFileAndProblem) {
    struct Case {
        const char* what;
        QByteArray content;
        const char* problem;
    };
    // Entry numbers in the messages count the children of the root from 1. In the nested case the
    // group is therefore entry 2, and it has no ByteAddress because only its direct children are
    // searched. The cut-off file ends after 70 characters, within the start tag of the first
    // entry. 100000000 in hex is 2 to the power of 32, one more than 32 bits hold, and must be
    // reported as out of range rather than as bad hex.
    const Case cases[] = {
        {"not XML", "LumConf: PON=254", "not a valid XML file"},
        {"empty file", "", "not a valid XML file"},
        {"cut off", dataSet(entry("1", "FE")).left(70).toUtf8(), "not a valid XML file"},
        {"wrong root", "<DataSet>" + entry("1", "FE").toUtf8() + "</DataSet>",
         "the top element is <DataSet>"},
        {"no address", dataSet("<EEPROMValue><Value>FE</Value></EEPROMValue>").toUtf8(),
         "no ByteAddress"},
        {"address not decimal", dataSet(entry("1a", "FE")).toUtf8(), "ByteAddress \"1a\""},
        {"address in hex", dataSet(entry("0x1", "FE")).toUtf8(), "ByteAddress \"0x1\""},
        {"empty address", dataSet(entry("", "FE")).toUtf8(), "ByteAddress \"\""},
        {"no value", dataSet("<EEPROMValue><ByteAddress>1</ByteAddress></EEPROMValue>").toUtf8(),
         "entry 1: no Value"},
        {"an entry within an entry",
         dataSet(entry("1", "FE") + "<Group>" + entry("1", "FE") + "</Group>").toUtf8(),
         "entry 2: no ByteAddress"},
        {"a prefixed root", "<x:AT90PWM316_DataSet xmlns:x=\"urn:x\"/>",
         "the top element is <x:AT90PWM316_DataSet>"},
        {"value not hex", dataSet(entry("1", "FE") + entry("419", "G7")).toUtf8(),
         "entry 2: Value \"G7\""},
        {"value with prefix", dataSet(entry("1", "0x7F")).toUtf8(), "Value \"0x7F\""},
        {"value negative", dataSet(entry("1", "-1")).toUtf8(), "Value \"-1\""},
        {"value beyond 32 bits", dataSet(entry("1", "100000000")).toUtf8(),
         "address 1: Value \"100000000\" is out of range"},
    };
    for (const Case& tc : cases) {
        const QString file = write("broken.xml", tc.content);
        const QString message = loadError(file);
        // The message must begin with the path as the platform writes it, with backslashes on
        // Windows, so the expected path goes through toNativeSeparators as well.
        EXPECT_TRUE(message.startsWith(QDir::toNativeSeparators(file) + ": "))
            << tc.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(tc.problem)))
            << tc.what << ": " << message.toStdString();
    }
    const QString missing = loadError(path("nothing-here.xml"));
    EXPECT_TRUE(missing.contains("nothing-here.xml: cannot be opened")) << missing.toStdString();
}

// A value that does not fit its byte would reach the ECG as another value (0x100 as 00).
TEST_F(SettingsFile, AValueBeyondItsByteRefusesTheFile) {
    struct Case {
        const char* what;
        QString entries;
        const char* problem;
    };
    // 100 in hex is 256, the first value that no longer fits a byte. For the feature word the
    // running sum is checked after each entry: FF at 440 and FF at 439 make 255 + 65280 = 65535,
    // which still fits, so the blame falls on the third entry, whose 01 would make 65536. One
    // entry of 10000 at 440 is that same 65536 and is refused alone, while FFFF there loads.
    const Case cases[] = {
        {"level", entry("1", "100"), "entry 1: address 1: Value \"100\" is out of range"},
        {"time after good entries", entry("1", "FE") + entry("419", "7F") + entry("426", "0FFF"),
         "entry 3: address 426: Value \"0FFF\" is out of range"},
        {"32 bits", entry("420", "FFFFFFFF"), "address 420: Value \"FFFFFFFF\""},
        {"beyond 32 bits", entry("429", "123456789ABCDEF"),
         "address 429: Value \"123456789ABCDEF\""},
        {"feature word high byte", entry("439", "100"), "address 439: Value \"100\""},
        {"feature word as a whole", entry("440", "FF") + entry("439", "FF") + entry("440", "01"),
         "entry 3: address 440: Value \"01\" is out of range, the feature word"},
        {"feature word low entry", entry("440", "10000"), "address 440: Value \"10000\""},
    };
    for (const Case& tc : cases) {
        const QString file = write("range.xml", dataSet(tc.entries));
        const QString message = loadError(file);
        EXPECT_TRUE(message.startsWith(QDir::toNativeSeparators(file) + ": "))
            << tc.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(tc.problem)))
            << tc.what << ": " << message.toStdString();
    }
}

// Entities would be dropped unresolved (an external one) or expanded; a settings file has no use
// for them.
TEST_F(SettingsFile, EntitiesRefuseTheFile) {
    // The file holds the single digit 1, so the value in root would read 41 if the entity were
    // resolved and 4 if it were dropped. Both are valid hex levels, and without a refusal the
    // wrong one could be applied unnoticed.
    write("secret.txt", QByteArray("1"));
    const QString secret = QUrl::fromLocalFile(path("secret.txt")).toString();
    const QString root = "<AT90PWM316_DataSet>" + entry("1", "4&one;") + "</AT90PWM316_DataSet>\n";
    struct Case {
        const char* what;
        QString content;
    };
    // The last case declares an entity but never refers to it, so the declaration alone must be
    // enough for a refusal. Its root is a copy because replace changes the string it is called on.
    const Case cases[] = {
        {"external entity",
         "<!DOCTYPE AT90PWM316_DataSet [\n  <!ENTITY one SYSTEM \"" + secret + "\">\n]>\n" + root},
        {"internal entity", "<!DOCTYPE AT90PWM316_DataSet [<!ENTITY one \"1\">]>" + root},
        {"parameter entity",
         "<!DOCTYPE AT90PWM316_DataSet [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]>" + root},
        {"external document type",
         "<!DOCTYPE AT90PWM316_DataSet SYSTEM \"" + secret + "\">" + root},
        {"entity declared, not used", "<!DOCTYPE AT90PWM316_DataSet [<!ENTITY two \"2\">]>" +
                                          QString(root).replace("&one;", "")},
    };
    for (const Case& tc : cases) {
        const QString file = write("entity.xml", "<?xml version=\"1.0\"?>\n" + tc.content);
        const QString message = loadError(file);
        EXPECT_TRUE(
            message.startsWith(QDir::toNativeSeparators(file) + ": not a valid settings file: "))
            << tc.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains("entities")) << tc.what << ": " << message.toStdString();
    }
    // An undeclared reference is not XML at all; a document type without entities is harmless.
    EXPECT_TRUE(loadError(write("undeclared.xml", root)).contains("not a valid XML file"));
    const QString plain =
        "<!DOCTYPE AT90PWM316_DataSet [<!ELEMENT Value (#PCDATA)>]>"
        "<AT90PWM316_DataSet>" +
        entry("1", "4") + "</AT90PWM316_DataSet>";
    // A document type that declares only an element passes, and the entry's 4 is read as usual.
    // This keeps the entity check from growing into a ban on document types.
    EXPECT_EQ(load(write("plain-doctype.xml", plain)), (TECGSettings{0, 4, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SettingsFile, AnEntityBombIsRefusedQuickly) {
    QString doctype = QStringLiteral("<!DOCTYPE AT90PWM316_DataSet [\n  <!ENTITY a0 \"lol\">\n");
    // Each entity refers ten times to the one before it, so a9 would expand to 10 to the power of
    // 9 copies of a three-letter text, about 3 GB, from a file of well under 1 kB. A limit on file
    // size alone cannot catch this; the load has to refuse the declarations before it expands
    // them.
    for (int i = 1; i <= 9; ++i)
        doctype += QStringLiteral("  <!ENTITY a%1 \"%2\">\n")
                       .arg(i)
                       .arg(QStringLiteral("&a%1;").arg(i - 1).repeated(10));
    doctype += QStringLiteral("]>\n");
    const QString file =
        write("bomb.xml", "<?xml version=\"1.0\"?>\n" + doctype + "<AT90PWM316_DataSet>" +
                              entry("1", "&a9;") + "</AT90PWM316_DataSet>\n");
    QElapsedTimer timer;
    timer.start();
    const QString message = loadError(file);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(message.contains("not a valid settings file")) << message.toStdString();
}

// The file holds nine entries three levels deep. Deep nesting overflowed the stack inside the DOM
// (and took minutes before that); a huge file took its time and memory.
TEST_F(SettingsFile, ADeepOrHugeFileIsRefusedInWellUnderASecond) {
    // A level costs 7 bytes, 3 to open and 4 to close, so 200,000 levels make 1.4 MB and 30,000
    // make 210 kB. The case with 17 levels is the smallest that breaks the limit of 16.
    const auto nested = [](int levels) {
        return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
    };
    QByteArray many = dataSet(entry("1", "FE")).toUtf8();
    // The copies go in front of the one real entry, inside the root, so the file stays well-formed
    // and only its size can be the reason for the refusal. One copy is 74 bytes, which makes about
    // 2.2 MB.
    many.insert(many.indexOf("<EEPROMValue>"), entry("419", "7F").toUtf8().repeated(30000));
    struct Case {
        const char* what;
        QByteArray content;
        const char* problem;
    };
    const Case cases[] = {
        {"200,000 levels, 1.4 MB", nested(200000), "not a valid settings file: "},
        {"30,000 levels, 210 kB", nested(30000),
         "not a valid settings file: elements nested more than"},
        {"17 levels", nested(17), "not a valid settings file: elements nested more than 16 deep"},
        {"2 MB of entries", many, "not a valid settings file: larger than"},
    };
    for (const Case& tc : cases) {
        const QString file = write("deep.xml", tc.content);
        QElapsedTimer timer;
        timer.start();
        const QString message = loadError(file);
        EXPECT_LT(timer.elapsed(), 300) << tc.what;
        EXPECT_TRUE(message.startsWith(QDir::toNativeSeparators(file) + ": "))
            << tc.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(tc.problem)))
            << tc.what << ": " << message.toStdString();
    }

    // A file of many gigabytes is refused without being read.
    QFile huge(path("huge.xml"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(dataSet(entry("1", "FE")).toUtf8());
    // The cast comes before the shift because 8 shifted by 30 bits is 8 GiB, more than a 32-bit
    // int can hold. The time limit below shows that the size is checked before any attempt to read
    // it all.
    ASSERT_TRUE(huge.resize(qint64(8) << 30));  // sparse: no disk space taken
    huge.close();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(loadError(path("huge.xml")).contains("larger than"));
    EXPECT_LT(timer.elapsed(), 300);
}

#ifdef Q_OS_UNIX
// Opening a pipe waits for a writer, and a device may never end: only regular files are read.
TEST_F(SettingsFile, AFifoOrADeviceIsRefusedWithoutWaiting) {
    const QString fifo = path("fifo.xml");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO has no writer, so a plain blocking open for reading would wait. /dev/null reads as
    // empty at once and would not hang, but it must get the same refusal as the FIFO, by its file
    // type and not by its content.
    for (const QString& file : {fifo, QStringLiteral("/dev/null")}) {
        // The load runs on a second thread so that a blocked open shows up as a timeout after 5
        // seconds instead of hanging the whole test program.
        auto result = std::async(std::launch::async, [&] { return loadError(file); });
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // A writer that comes and goes lets the blocked open return and its read end.
            ::close(::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK));
            // The lambda refers to the loop variable and the fixture, so the thread has to end
            // before FAIL leaves the function.
            result.wait();
            FAIL() << file.toStdString() << ": the load waited";
        }
        const QString message = result.get();
        EXPECT_EQ(message, QDir::toNativeSeparators(file) +
                               ": not a valid settings file: not a regular file");
    }
}
#else
TEST_F(SettingsFile, AFifoOrADeviceIsRefusedWithoutWaiting) {
    GTEST_SKIP() << "Windows has no FIFO in its file system";
}
#endif

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAsItWas) {
    // A directory in the way of the name, and a folder that does not exist.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.xml"));
    const QString targets[] = {path("taken.xml"), path("no-such-folder/LumConf.xml")};
    for (const QString& target : targets) {
        try {
            info.GetFileFromGUI(kStartupSettings, target);
            // ADD_FAILURE records the failure and goes on, so the second target is still tried
            // when the first one saves without an error.
            ADD_FAILURE() << "no error for " << target.toStdString();
        } catch (const SettingsFileError& e) {
            EXPECT_TRUE(
                e.message.startsWith(QDir::toNativeSeparators(target) + ": cannot be written"))
                << e.message.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(path("taken.xml")).isDir());

#ifdef Q_OS_UNIX
    // The disk fills up while the new content is written: the old file must survive whole.
    const QByteArray old = dataSet(entry("1", "11")).toUtf8();
    const QString file = write("keep.xml", old);
    // The list of files before the save is compared with the list after it, so that a temporary
    // file left behind shows up. The directory taken.xml is not in either list because only files
    // are asked for.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the file size limit raises SIGXFSZ, which by default ends the process. With
    // the signal ignored the write fails with an error instead, as it would on a full disk, and
    // the save can report it.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, to less than the length of the new content. The hard limit
    // stays as it was, so the old soft limit can be set again without special rights.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    try {
        info.GetFileFromGUI(kStartupSettings, file);
    } catch (const SettingsFileError& e) {
        error = e.message;
    }
    // Limit and handler apply to the whole process, so both are put back before the checks, which
    // may write output of their own and can end the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(error.contains("keep.xml: cannot be written")) << error.toStdString();
    EXPECT_EQ(contentOf(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before) << "a half-written file was left";
#endif
}

#ifdef Q_OS_UNIX
// A settings file the user may write, in a folder where they may not create files: the save
// cannot make its temporary file there and writes the file itself.
TEST_F(SettingsFile, ASaveNextToAWritableFileInAReadOnlyFolderWritesIt) {
    // The save runs as an ordinary user because root is not held back by permission bits and could
    // create the temporary file in the read-only folder.
    const auto user = UnprivilegedUser();
    if (!user) GTEST_SKIP() << "no ordinary user to run as";
    const QString folder = path("shared");
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    const QString file = QDir(folder).filePath("LumConf.xml");
    write("shared/LumConf.xml", dataSet(entry("1", "11")));
    ASSERT_TRUE(HandOver(folder, *user) && HandOver(file, *user));
    // 0555 takes away the right to create or rename files in the folder, while the file inside
    // keeps its own write permission. It comes after the file has been created and handed over.
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // The test's own folder must let the user through to it.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const std::string outcome = RunAs(*user, [&]() -> std::string {
        try {
            info.GetFileFromGUI(kStartupSettings, file);
        } catch (const SettingsFileError& e) {
            return e.message.toStdString();
        }
        return {};
    });
    // The folder is made writable again before the checks so that the file in it can be deleted
    // when the temporary directory is cleaned up.
    chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(contentOf(file), QByteArray(kStartupFile));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"LumConf.xml"});
}
#else
TEST_F(SettingsFile, ASaveNextToAWritableFileInAReadOnlyFolderWritesIt) {
    GTEST_SKIP() << "POSIX permission bits and another user";
}
#endif

// The stream reader checks each attribute of an element against all before it: 23,500 on the
// root took seconds. Whatever no settings file holds is refused before it is parsed, however the
// file is encoded and wherever quotes or comments stand.
TEST_F(SettingsFile, MarkupNoSettingsFileHoldsIsRefusedAtOnce) {
    // The names a0, a1 and so on differ because a repeated attribute name is not well-formed XML,
    // and the file would then be refused for another reason than the number of attributes.
    const auto manyAttributes = [](int count, const char* value) {
        QString root = QStringLiteral("<AT90PWM316_DataSet");
        for (int i = 0; i < count; ++i) root += QStringLiteral(" a%1=\"%2\"").arg(i).arg(value);
        return root + QStringLiteral(">") + entry("1", "FE") +
               QStringLiteral("</AT90PWM316_DataSet>");
    };
    // The two bytes are the little-endian byte order mark, written by hand in front of the encoded
    // text so that a reader can tell the encoding without a declaration.
    QByteArray utf16 = QByteArray("\xFF\xFE");
    {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        utf16 += encoder(manyAttributes(10000, ""));
    }
    QByteArray ebcdic = "<?xml version=\"1.0\" encoding=\"IBM037\"?>";
    // Qt without ICU (the Windows build made from Debian's sources) has no EBCDIC to write the
    // case with.
    QStringEncoder ebcdicEncoder("IBM037");
#ifndef Q_OS_WIN
    ASSERT_TRUE(ebcdicEncoder.isValid());
#endif
    // The declaration stays in ASCII and only the text after it is EBCDIC, where quotes and '='
    // have other byte values. A count made on the raw bytes as if they were ASCII would miss the
    // attributes.
    if (ebcdicEncoder.isValid()) ebcdic += ebcdicEncoder(manyAttributes(23500, ""));
    QByteArray flat = "<AT90PWM316_DataSet>";
    while (flat.size() < 250000) flat += "<a/>";
    flat += "</AT90PWM316_DataSet>";
    struct Case {
        const char* what;
        QByteArray content;
        const char* problem;
    };
    // A vector, because the EBCDIC case is added only where the encoder exists. Nine attributes
    // are one more than allowed, and the case with '>' in the values checks that a quoted '>' is
    // not taken for the end of the tag.
    std::vector<Case> cases = {
        {"23,500 attributes, 247 kB",
         ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + manyAttributes(23500, "")).toUtf8(),
         "an element with more than 8 attributes"},
        {"nine attributes", manyAttributes(9, "").toUtf8(), "more than 8 attributes"},
        {"'>' in every value", manyAttributes(20000, ">").toUtf8(), "more than 8 attributes"},
        {"after a comment and a document type holding quotes",
         ("<!-- it's \"here\" --><!DOCTYPE AT90PWM316_DataSet [<!ATTLIST a b CDATA \"]>\">"
          "<?pi ' ?>]>" +
          manyAttributes(20000, ""))
             .toUtf8(),
         "more than 8 attributes"},
        {"UTF-16, 10,000 attributes", utf16, "more than 8 attributes"},
        {"62,000 elements", flat, "more than 5000 elements and comments"},
        {"comments",
         "<AT90PWM316_DataSet>" + QByteArray("<!---->").repeated(30000) + "</AT90PWM316_DataSet>",
         "more than 5000 elements and comments"},
    };
    if (ebcdicEncoder.isValid())
        cases.push_back({"EBCDIC after its declaration", ebcdic, "more than 8 attributes"});
    for (const Case& tc : cases) {
        const QString file = write("markup.xml", tc.content);
        QElapsedTimer timer;
        timer.start();
        const QString message = loadError(file);
        // Well under 100 ms on a quiet machine; the bound leaves room for a busy one.
        EXPECT_LT(timer.elapsed(), 400) << tc.what;
        EXPECT_TRUE(
            message.startsWith(QDir::toNativeSeparators(file) + ": not a valid settings file: "))
            << tc.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(tc.problem)))
            << tc.what << ": " << message.toStdString();
    }

    // What a hand may add around a real file still loads: its two attributes and a few more,
    // quotes, '=' and '>' in comments, values and the document type.
    const QString tolerated =
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        "<!DOCTYPE AT90PWM316_DataSet [<!ATTLIST EEPROMValue note CDATA \"a=b>c\">]>\n"
        "<!-- don't = touch -->"
        "<AT90PWM316_DataSet xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:noNamespaceSchemaLocation=\"AT90PWM316_DataSetHex.xsd\" a='1' b=\"x=y\" c='>' d='' "
        "e='' f=''>" +
        QStringLiteral("<EEPROMValue note='=>'>") +
        "<ByteAddress>1</ByteAddress><Value>FE</Value></EEPROMValue>" +
        entry("419", "7F").repeated(400) + "</AT90PWM316_DataSet>";
    // The root carries exactly eight attributes, the most that is allowed, and 401 entries of
    // three elements each stay well below 5000. The 400 equal entries for 419 overwrite one
    // another and leave 127.
    EXPECT_EQ(load(write("tolerated.xml", tolerated)),
              (TECGSettings{0, 254, 127, 0, 0, 0, 0, 0, 0}));
}
