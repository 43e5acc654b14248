#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "util/IniFile.h"

TEST(IniFile, ReadsCaseInsensitiveTrimmedValues) {
    IniFile ini;
    ini.setText("; comment\n[general]\n  LANGUAGE =  Deutsch  \nSound=1\n[Other]\nLanguage=x\n");
    EXPECT_EQ(ini.value("General", "Language").value(), "Deutsch");
    EXPECT_EQ(ini.value("GENERAL", "sound").value(), "1");
    EXPECT_EQ(ini.value("Other", "Language").value(), "x");
    EXPECT_FALSE(ini.value("General", "DebugVersion").has_value());
    EXPECT_FALSE(ini.value("Missing", "Language").has_value());
}

TEST(IniFile, SettingAValueKeepsEveryOtherLineAsWritten) {
    IniFile ini;
    const QString before =
        "; installer settings\r\n[General]\r\n# sound off on line 3\r\nlanguage = English\r\n"
        "Sound=0\r\n\r\n[Custom]\r\nKey=C:\\Games\\x, y\r\n";
    ini.setText(before);
    ini.setValue("General", "Language", "Deutsch");
    QString expected = before;
    expected.replace("language = English", "language = Deutsch");
    EXPECT_EQ(ini.text(), expected);
}

TEST(IniFile, AddsMissingKeyAfterTheSectionsLastKeyAndMissingSectionAtTheEnd) {
    IniFile ini;
    ini.setText("[General]\nSound=1\n\n[Other]\nA=1\n");
    ini.setValue("General", "Language", "English");
    EXPECT_EQ(ini.text(), "[General]\nSound=1\nLanguage=English\n\n[Other]\nA=1\n");

    IniFile empty;
    empty.setValue("General", "Language", "English");
    EXPECT_EQ(empty.text(), "[General]\nLanguage=English\n");
}

TEST(IniFile, SaveReplacesTheFileAndAMissingFileLoadsEmpty) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("a.ini");
    IniFile ini;
    EXPECT_TRUE(ini.load(path));
    ini.setValue("General", "Language", "English");
    QString error;
    ASSERT_TRUE(ini.save(path, &error)) << error.toStdString();
    IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.value("General", "Language").value(), "English");

    EXPECT_FALSE(ini.save(QDir(dir.path()).filePath("no/such/dir/a.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniBoolean, NumbersAndTrueFalseInAnyCase) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    };
    const Case cases[] = {{"1", true},        {"0", false},          {"2", true},
                          {"-1", true},       {"0.0", false},        {"1.5", true},
                          {"True", true},     {"tRUE", true},        {"false", false},
                          {"", std::nullopt}, {"yes", std::nullopt}, {"1,5", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(IniBoolean(c.text), c.value) << c.text;
}

TEST(IniFile, EachLineKeepsItsOwnLineBreakAndAByteOrderMarkStays) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"[General]\nLanguage=English\nSound=1\r", "[General]\nLanguage=Deutsch\nSound=1\r"},
        {"[General]\r\nLanguage=English\nSound=1\n", "[General]\r\nLanguage=Deutsch\nSound=1\n"},
        {"[General]\r\nSound=1", "[General]\r\nSound=1\r\nLanguage=Deutsch\r\n"},
        {"[Other]\rA=1", "[Other]\rA=1\r[General]\rLanguage=Deutsch\r"},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.setText(c.before);
        EXPECT_EQ(ini.text(), c.before);  // reading alone changes nothing
        ini.setValue("General", "Language", "Deutsch");
        EXPECT_EQ(ini.text(), c.after);
        ini.setValue("General", "Language", "Deutsch");
        EXPECT_EQ(ini.text(), c.after);  // the same write again is a no-op
    }

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("bom.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF[General]\nLanguage=English\n");
    f.close();
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.value("General", "Language").value(), "English");
    ini.setValue("General", "Language", "Deutsch");
    ASSERT_TRUE(ini.save(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF[General]\nLanguage=Deutsch\n"));
}
