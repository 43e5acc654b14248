#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "ecg/TarnelECGInformations.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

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
    return QStringLiteral(
               "<EEPROMValue><ByteAddress>%1</ByteAddress><Value>%2</Value></EEPROMValue>")
        .arg(address, value);
}

QString dataSet(const QString& entries) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AT90PWM316_DataSet>\n") +
           entries + QStringLiteral("\n</AT90PWM316_DataSet>\n");
}

struct SettingsFile : ::testing::Test {
    QTemporaryDir dir;
    TTarnelECGInformations info;
    int invalidEntries = 0;

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString write(const QString& name, const QByteArray& content) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }
    QString write(const QString& name, const QString& content) const {
        return write(name, content.toUtf8());
    }
    static QByteArray contentOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    TECGSettings load(const QString& file) {
        return info.GetECGSettingFromfile(file, [this] { ++invalidEntries; });
    }
    // The message of the error the load ends with, or "<no error>".
    QString loadError(const QString& file) {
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
    EXPECT_EQ(contentOf(path("old.xml")), QByteArray(kStartupFile));
}

TEST_F(SettingsFile, WhatIsWrittenReadsBackTheSame) {
    const TECGSettings records[] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 0x141},
        {0, 255, 255, 255, 102, 102, 200, 255, 0xFFFF},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        // Values a file may bring in, with no range check on the way.
        {0, -1, 0x7FFFFFFF, 256, -200, 0x1234, 0, 0, 0x12345},
        {0, 0, 0, 0, 0, 0, 0, 0, -1},
        {0, 0, 0, 0, 0, 0, 0, 0, INT32_MIN},
    };
    for (const TECGSettings& r : records) {
        TECGSettings withCount = r;
        withCount.NumECGinLuminaire = 3;  // never stored
        info.GetFileFromGUI(withCount, path("r.xml"));
        EXPECT_EQ(load(path("r.xml")), r) << contentOf(path("r.xml")).toStdString();
    }
    EXPECT_EQ(invalidEntries, 0);
    info.GetFileFromGUI({0, 10, 0, 0, 0, 0, 0, 0, 0}, path("hex.xml"));
    EXPECT_TRUE(contentOf(path("hex.xml")).contains("<Value>0A</Value>"));
}

TEST_F(SettingsFile, EntriesMayComeInAnyOrderAndSpelling) {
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
        {"32 bits",
         entry("1", "FFFFFFFF") + entry("419", "7fffffff"),
         {0, -1, INT32_MAX, 0, 0, 0, 0, 0, 0}},
        {"blanks around the texts",
         "<EEPROMValue>\n <ByteAddress> 426 </ByteAddress>\n"
         " <Value>\n  66\n </Value>\n</EEPROMValue>",
         {0, 0, 0, 0, 102, 0, 0, 0, 0}},
        {"any element name, comments skipped",
         "<!-- saved by hand --><Entry><Value>05</Value><ByteAddress>427</ByteAddress></Entry>",
         {0, 0, 0, 0, 0, 5, 0, 0, 0}},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(load(write("case.xml", dataSet(tc.entries))), tc.expected) << tc.what;
    }
    EXPECT_EQ(invalidEntries, 0);
}

TEST_F(SettingsFile, AnUnknownAddressIsReportedOnceAndTheRestApplies) {
    const QString file =
        write("421.xml", dataSet(entry("1", "C8") + entry("421", "55") + entry("420", "3F") +
                                 "<EEPROMValue><ByteAddress>0</ByteAddress></EEPROMValue>" +
                                 entry("440", "41")));
    EXPECT_EQ(load(file), (TECGSettings{0, 200, 0, 63, 0, 0, 0, 0, 0x41}));
    // 421 and 0: one report each; the missing Value of an unknown address is never looked at.
    EXPECT_EQ(invalidEntries, 2);
}

TEST_F(SettingsFile, ABrokenFileEndsTheLoadWithAMessageNamingFileAndProblem) {
    struct Case {
        const char* what;
        QByteArray content;
        const char* problem;
    };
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
        {"value not hex", dataSet(entry("1", "FE") + entry("419", "G7")).toUtf8(),
         "entry 2: Value \"G7\""},
        {"value with prefix", dataSet(entry("1", "0x7F")).toUtf8(), "Value \"0x7F\""},
        {"value negative", dataSet(entry("1", "-1")).toUtf8(), "Value \"-1\""},
        {"value beyond 32 bits", dataSet(entry("1", "100000000")).toUtf8(), "Value \"100000000\""},
    };
    for (const Case& tc : cases) {
        const QString file = write("broken.xml", tc.content);
        const QString message = loadError(file);
        EXPECT_TRUE(message.startsWith(QDir::toNativeSeparators(file) + ": "))
            << tc.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(tc.problem)))
            << tc.what << ": " << message.toStdString();
    }
    const QString missing = loadError(path("nothing-here.xml"));
    EXPECT_TRUE(missing.contains("nothing-here.xml: cannot be opened")) << missing.toStdString();
}

TEST_F(SettingsFile, ExternalEntitiesAreNeverFetched) {
    write("secret.txt", QByteArray("1"));
    const QString file =
        write("entity.xml", QStringLiteral("<?xml version=\"1.0\"?>\n"
                                           "<!DOCTYPE AT90PWM316_DataSet [\n"
                                           "  <!ENTITY one SYSTEM \"%1\">\n"
                                           "  <!ENTITY passwd SYSTEM \"file:///etc/passwd\">\n"
                                           "]>\n"
                                           "<AT90PWM316_DataSet>%2</AT90PWM316_DataSet>\n")
                                .arg(QUrl::fromLocalFile(path("secret.txt")).toString(),
                                     entry("1", "4&one;") + entry("419", "3&passwd;")));
    // Pulled in, the first would read as 0x41 and the second would not be a number.
    EXPECT_EQ(load(file), (TECGSettings{0, 4, 3, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SettingsFile, AnEntityBombIsRefusedQuickly) {
    QString doctype = QStringLiteral("<!DOCTYPE AT90PWM316_DataSet [\n  <!ENTITY a0 \"lol\">\n");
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
    EXPECT_TRUE(message.contains("not a valid XML file")) << message.toStdString();
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAsItWas) {
    // A directory in the way of the name, and a folder that does not exist.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.xml"));
    const QString targets[] = {path("taken.xml"), path("no-such-folder/LumConf.xml")};
    for (const QString& target : targets) {
        try {
            info.GetFileFromGUI(kStartupSettings, target);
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
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    try {
        info.GetFileFromGUI(kStartupSettings, file);
    } catch (const SettingsFileError& e) {
        error = e.message;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(error.contains("keep.xml: cannot be written")) << error.toStdString();
    EXPECT_EQ(contentOf(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before) << "a half-written file was left";
#endif
}
