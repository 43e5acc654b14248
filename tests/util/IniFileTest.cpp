/*
 * Checks that IniFile finds values the way an ini reader should and that a change touches no byte
 * it need not touch. Most tests feed bytes in with setData or load, change a value with setValue
 * and compare the whole result from data or from the saved file, so a stray change to a line
 * break, a blank or the encoding shows up. The encoding found on reading also governs how a new
 * value is written. Tests that save work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "tests/support/FileBytes.h"
#include "util/IniFile.h"

TEST(IniFile, ReadsCaseInsensitiveTrimmedValues) {
    IniFile ini;
    // The blanks around the name and the value must both go, and the second Language, in [Other],
    // shows that a lookup stays inside its section.
    ini.setData("; comment\n[general]\n  LANGUAGE =  Deutsch  \nSound=1\n[Other]\nLanguage=x\n");
    EXPECT_EQ(ini.value("General", "Language").value(), "Deutsch");
    EXPECT_EQ(ini.value("GENERAL", "sound").value(), "1");
    EXPECT_EQ(ini.value("Other", "Language").value(), "x");
    // A missing key and a missing section both give no value, which a caller can tell from an
    // empty one.
    EXPECT_FALSE(ini.value("General", "DebugVersion").has_value());
    EXPECT_FALSE(ini.value("Missing", "Language").has_value());
}

TEST(IniFile, SettingAValueKeepsEveryOtherLineAsWritten) {
    IniFile ini;
    // The sample mixes what a rewrite could lose: both comment signs, a key in lower case, blanks
    // around the equals sign and after the value, an empty line, and a value with backslashes and
    // a comma.
    const QByteArray before =
        "; installer settings\r\n[General]\r\n# sound off on line 3\r\nlanguage = English  \r\n"
        "Sound=0\r\n\r\n[Custom]\r\nKey=C:\\Games\\x, y\r\n";
    ini.setData(before);
    ini.setValue("General", "Language", "Deutsch");
    QByteArray expected = before;
    // The word alone is exchanged; the key keeps its lower case and the two trailing blanks stay.
    expected.replace("language = English  ", "language = Deutsch  ");
    EXPECT_EQ(ini.data(), expected);
}

TEST(IniFile, AddsMissingKeyAfterTheSectionsLastKeyAndMissingSectionAtTheEnd) {
    IniFile ini;
    // The blank line belongs to the gap before [Other], so the new key must go above it, directly
    // after Sound=1.
    ini.setData("[General]\nSound=1\n\n[Other]\nA=1\n");
    ini.setValue("General", "Language", "English");
    EXPECT_EQ(ini.data(), "[General]\nSound=1\nLanguage=English\n\n[Other]\nA=1\n");

    IniFile empty;
    empty.setValue("General", "Language", "English");
    EXPECT_EQ(empty.data(), "[General]\nLanguage=English\n");
}

TEST(IniFile, SaveReplacesTheFileAndAMissingFileLoadsEmpty) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("a.ini");
    IniFile ini;
    // A file that does not exist counts as loaded, with no content, so settings can be built up
    // from nothing and saved.
    EXPECT_TRUE(ini.load(path));
    ini.setValue("General", "Language", "English");
    QString error;
    ASSERT_TRUE(ini.save(path, &error)) << error.toStdString();
    EXPECT_EQ(readBytes(path), "[General]\nLanguage=English\n");
    IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.value("General", "Language").value(), "English");

    // Saving does not create missing folders: it fails and gives the caller a message.
    EXPECT_FALSE(ini.save(QDir(dir.path()).filePath("no/such/dir/a.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniBoolean, NumbersAndTrueFalseInAnyCase) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    };
    // Any number other than zero is true, also a negative or fractional one. Text that is neither
    // a number nor true or false gives no value instead of false; "1,5" is such a text, as the
    // decimal sign is a point.
    const Case cases[] = {{"1", true},        {"0", false},          {"2", true},
                          {"-1", true},       {"0.0", false},        {"1.5", true},
                          {"True", true},     {"tRUE", true},        {"false", false},
                          {"", std::nullopt}, {"yes", std::nullopt}, {"1,5", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(IniBoolean(c.text), c.value) << c.text;
}

TEST(IniFile, EachLineKeepsItsOwnLineBreak) {
    struct Case {
        const char* before;
        const char* after;
    };
    // In the first two cases a changed line keeps its own break and its neighbours keep theirs,
    // even where the file mixes them. In the last two the final line has no break: it must get one
    // before anything is appended, or the new text would run on behind it. The added lines take
    // the kind of break the file already uses, CR LF in the third case and a lone CR in the
    // fourth.
    const Case cases[] = {
        {"[General]\nLanguage=English\nSound=1\r", "[General]\nLanguage=Deutsch\nSound=1\r"},
        {"[General]\r\nLanguage=English\nSound=1\n", "[General]\r\nLanguage=Deutsch\nSound=1\n"},
        {"[General]\r\nSound=1", "[General]\r\nSound=1\r\nLanguage=Deutsch\r\n"},
        {"[Other]\rA=1", "[Other]\rA=1\r[General]\rLanguage=Deutsch\r"},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.setData(c.before);
        EXPECT_EQ(ini.data(), c.before);  // reading alone changes nothing
        ini.setValue("General", "Language", "Deutsch");
        EXPECT_EQ(ini.data(), c.after);
        ini.setValue("General", "Language", "Deutsch");
        EXPECT_EQ(ini.data(), c.after);  // the same write again is a no-op
    }
}

// A file in each encoding Windows reads, with 8-bit text in a comment and a value: a close that
// changes nothing gives the file back byte for byte, and a new language changes that line alone,
// written in the file's own encoding.
TEST(IniFile, EveryEncodingRoundTripsByteForByte) {
    const QString text = QString::fromUtf8(
        "; Konfiguration für Halle 3\r\n[General]\r\nStation=München\r\nLanguage=English\r\n"
        "Sound=1\r\n[Line]\r\nNote=Größe 5 µm – “ok”\r\n");
    const QString changed = QString(text).replace("Language=English", "Language=Deutsch");
    const auto encoded = [](QStringConverter::Encoding encoding, const QString& s, bool bom) {
        // A new encoder for each call, because an encoder writes the byte order mark only at the
        // start of its output.
        QStringEncoder encoder(
            encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(s));
    };
    struct Case {
        const char* what;
        QByteArray before, after;
        IniFile::Encoding encoding;
    };
    // The same text as above, spelled out in Windows-1252 bytes. The dash and the quotes are \x96,
    // \x93 and \x94, which Latin-1 would read as control characters. The literal is split after
    // \xDF because the following e is a hex digit and would be taken into the escape; the splits
    // further down have the same reason.
    const QByteArray ansi =
        "; Konfiguration f\xFCr Halle 3\r\n[General]\r\nStation=M\xFCnchen\r\nLanguage=English\r\n"
        "Sound=1\r\n[Line]\r\nNote=Gr\xF6\xDF"
        "e 5 \xB5m \x96 \x93ok\x94\r\n";
    const QByteArray ansiChanged = QByteArray(ansi).replace("Language=English", "Language=Deutsch");
    // To drop the final line break, the ANSI case cuts one byte, as its breaks are already LF,
    // while the UTF-16 case cuts two characters, CR and LF, before encoding.
    const Case cases[] = {
        {"ANSI", ansi, ansiChanged, IniFile::Encoding::Windows1252},
        {"ANSI, LF lines, no final line break", QByteArray(ansi).replace("\r\n", "\n").chopped(1),
         QByteArray(ansiChanged).replace("\r\n", "\n").chopped(1), IniFile::Encoding::Windows1252},
        {"UTF-8 with BOM", encoded(QStringConverter::Utf8, text, true),
         encoded(QStringConverter::Utf8, changed, true), IniFile::Encoding::Utf8},
        {"UTF-8 without BOM", encoded(QStringConverter::Utf8, text, false),
         encoded(QStringConverter::Utf8, changed, false), IniFile::Encoding::Utf8},
        {"UTF-16 LE", encoded(QStringConverter::Utf16LE, text, true),
         encoded(QStringConverter::Utf16LE, changed, true), IniFile::Encoding::Utf16LE},
        {"UTF-16 BE, LF lines",
         encoded(QStringConverter::Utf16BE, QString(text).replace("\r\n", "\n"), true),
         encoded(QStringConverter::Utf16BE, QString(changed).replace("\r\n", "\n"), true),
         IniFile::Encoding::Utf16BE},
        {"UTF-16 LE, no final line break",
         encoded(QStringConverter::Utf16LE, text.chopped(2), true),
         encoded(QStringConverter::Utf16LE, changed.chopped(2), true), IniFile::Encoding::Utf16LE},
    };
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("Kravix_Tool.ini");
    for (const Case& c : cases) {
        writeBytes(path, c.before);
        IniFile ini;
        ASSERT_TRUE(ini.load(path)) << c.what;
        EXPECT_EQ(ini.encoding(), c.encoding) << c.what;
        EXPECT_EQ(ini.value("General", "Language"), "English") << c.what;
        EXPECT_EQ(ini.value("general", "SOUND"), "1") << c.what;
        EXPECT_EQ(ini.value("General", "Station"), QString::fromUtf8("München")) << c.what;
        // Setting the value that is already there must leave the file byte for byte as it was, in
        // each encoding.
        ini.setValue("General", "Language", "English");
        ASSERT_TRUE(ini.save(path)) << c.what;
        EXPECT_EQ(readBytes(path), c.before) << c.what;

        ini.setValue("General", "Language", "Deutsch");
        ASSERT_TRUE(ini.save(path)) << c.what;
        EXPECT_EQ(readBytes(path), c.after) << c.what;
    }

    // A file without a mark whose bytes are UTF-8 (what Debian's editors save) takes a new value
    // in UTF-8, still without a mark.
    IniFile utf8;
    utf8.setData(
        "[General]\nStation=Pr\xC3\xBC"
        "fplatz\n");
    EXPECT_EQ(utf8.value("General", "Station"), QString::fromUtf8("Prüfplatz"));
    utf8.setValue("General", "Language", QString::fromUtf8("Français"));
    EXPECT_EQ(utf8.data(),
              "[General]\nStation=Pr\xC3\xBC"
              "fplatz\nLanguage=Fran\xC3\xA7"
              "ais\n");

    // The 8-bit code page is read as such, and written back the same.
    IniFile ini;
    // \xFC followed by n is not valid UTF-8, so the text is read as Windows-1252. There \x80 is
    // the euro sign, while \x81 has no character assigned: it is read as U+0081 so that it can be
    // written back as the same byte.
    ini.setData(
        "[General]\nStation=M\xFCnchen \x80 \x81\nLanguage=Fran\xE7"
        "ais\n");
    EXPECT_EQ(ini.value("General", "Station"), QString::fromUtf8("München € \u0081"));
    EXPECT_EQ(ini.value("General", "Language"), QString::fromUtf8("Français"));
    // Going to another language and back must restore \xE7 as a single byte, not as the UTF-8 pair
    // \xC3\xA7.
    ini.setValue("General", "Language", "Deutsch");
    ini.setValue("General", "Language", QString::fromUtf8("Français"));
    EXPECT_EQ(ini.data(),
              "[General]\nStation=M\xFCnchen \x80 \x81\nLanguage=Fran\xE7"
              "ais\n");
}

TEST(IniFile, LinesAddedToAUtf16FileAreUtf16) {
    QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // The last line has no break, so a CR LF in UTF-16 has to be added before the new key.
    const QByteArray before = le.encode(QStringLiteral("[General]\r\nSound=1"));
    IniFile ini;
    ini.setData(before);
    ini.setValue("General", "Language", "English");
    // The first encoder has already written its mark and would leave it out here.
    QStringEncoder again(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    EXPECT_EQ(
        ini.data(),
        QByteArray(again.encode(QStringLiteral("[General]\r\nSound=1\r\nLanguage=English\r\n"))));

    // A BOM alone: the new section follows it in UTF-16 big endian.
    IniFile empty;
    empty.setData("\xFE\xFF");
    empty.setValue("General", "Language", "English");
    // The length is given because the bytes contain zeros, at which a plain C string would end: 2
    // bytes of mark, then 27 characters of 2 bytes each, namely 9 for [General], 16 for
    // Language=English and 2 line feeds.
    EXPECT_EQ(empty.data(), QByteArray("\xFE\xFF\0[\0G\0e\0n\0e\0r\0a\0l\0]\0\n"
                                       "\0L\0a\0n\0g\0u\0a\0g\0e\0=\0E\0n\0g\0l\0i\0s\0h\0\n",
                                       2 + 2 * 27));
}

// A file without a mark is Windows-1252 only through a byte of the language's line; its other
// lines beyond ASCII are valid UTF-8. Written back with a plain language, it would be read as
// UTF-8 and the station would change its letters: the write is refused and the file left alone.
TEST(IniFile, AWriteThatWouldChangeHowOtherLinesReadIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kravix_Tool.ini");
    // \x80 without a lead byte before it is invalid in UTF-8, and this one byte makes the whole
    // file count as Windows-1252.
    const QByteArray bytes =
        "[General]\nLanguage=Deutsch\x80\nStation=Pr\xC3\xBC"
        "fplatz\n";
    {
        // The block closes the file, so its bytes are on disk before load reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    ASSERT_EQ(ini.encoding(), IniFile::Encoding::Windows1252);
    // Read as Windows-1252, the two bytes of the ü become two letters, Ã and ¼.
    EXPECT_EQ(ini.value("General", "Station"), QString::fromUtf8("Pr\xC3\x83\xC2\xBC"
                                                                 "fplatz"));
    // This removes the \x80, the only byte that spoke against UTF-8; on the next reading \xC3\xBC
    // would turn into ü and the station would differ from the value seen above.
    ini.setValue("General", "Language", "English");
    EXPECT_FALSE(ini.readsBackAsWritten());
    QString error;
    EXPECT_FALSE(ini.save(path, &error));
    EXPECT_TRUE(error.contains("one encoding")) << error.toStdString();
    EXPECT_EQ(readBytes(path), bytes);

    // The same file with the language line in UTF-8 too is written as asked.
    IniFile utf8;
    // Here the text is UTF-8 before and after the change, so the station reads the same and the
    // save goes through.
    utf8.setData(
        "[General]\nLanguage=Deutsch\nStation=Pr\xC3\xBC"
        "fplatz\n");
    utf8.setValue("General", "Language", "English");
    EXPECT_TRUE(utf8.readsBackAsWritten());
    EXPECT_TRUE(utf8.save(path, &error)) << error.toStdString();
}
