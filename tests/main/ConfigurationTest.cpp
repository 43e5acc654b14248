#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "tests/support/ControllerHarness.h"

TEST(Configuration, MissingFileGivesDefaultsAndIsNotCreatedWhenNothingChanged) {
    ControllerHarness h;
    h.controller->FormCreate();
    MainController& c = *h.controller;
    EXPECT_EQ(c.context().Language, "English");
    EXPECT_FALSE(c.context().SoundActive);
    EXPECT_FALSE(c.context().FormLogVisible);
    EXPECT_FALSE(c.context().BriskoIstLieb);
    EXPECT_EQ(c.UserGuideName, "KravixTool_en.pdf");
    EXPECT_EQ(h.view.texts[UiText::WriteButton], "write parameter");
    EXPECT_TRUE(h.iniText().isEmpty());
    c.FormClose();
    EXPECT_FALSE(QFile::exists(QDir(h.programDir()).filePath("Kravix_Tool.ini")));

    // A language chosen is stored, in a file made for it.
    ControllerHarness chosen;
    chosen.controller->FormCreate();
    chosen.controller->Deutsch1Click();
    chosen.controller->FormClose();
    EXPECT_EQ(chosen.iniText(), "[General]\nLanguage=Deutsch\n");
}

// The file is only written when there is something to store, and then keeps its mode.
TEST(Configuration, AFileIsRewrittenOnlyForAChangeAndKeepsItsMode) {
    ControllerHarness h;
    h.writeIni("[General]\nLanguage=English\n");
    const QString ini = QDir(h.programDir()).filePath("Kravix_Tool.ini");
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &before), 0);
    h.controller->FormCreate();
    h.controller->FormClose();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten though nothing changed";

    ControllerHarness changed;
    changed.writeIni("[General]\nLanguage=English\n");
    const QString other = QDir(changed.programDir()).filePath("Kravix_Tool.ini");
    ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions mode = QFile::permissions(other);
    changed.controller->FormCreate();
    changed.controller->Deutsch1Click();
    changed.controller->FormClose();
    EXPECT_EQ(changed.iniText(), "[General]\nLanguage=Deutsch\n");
    EXPECT_EQ(QFile::permissions(other), mode);
}

TEST(Configuration, SwitchesAreReadAsBooleanTexts) {
    struct Case {
        const char* ini;
        bool sound, debug, brisko;
        const char* language;
        const char* guide;
    };
    // Any non-zero number counts as on, so DebugVersion=2 gives true, and true or False may be in
    // any case. Section and key names ignore case, blanks around the equals sign are dropped, and
    // an absent key is off without a message. The language value does keep its case: "english"
    // stays as it is and selects the German guide.
    const Case cases[] = {
        {"[General]\nLanguage=Deutsch\nSound=1\nDebugVersion=2\nBriskoIstLieb=true\n", true, true,
         true, "Deutsch", "KravixTool_ger.pdf"},
        {"[GENERAL]\nlanguage=english\nsound=0\ndebugversion=False\n", false, false, false,
         "english", "KravixTool_ger.pdf"},
        {"[General]\nLanguage = English \nDebugVersion=TRUE\nBriskoIstLieb=0\n", false, true, false,
         "English", "KravixTool_en.pdf"},
    };
    for (const Case& k : cases) {
        ControllerHarness h;
        h.writeIni(k.ini);
        h.controller->ReadWriteIni("Read");
        const MainController& c = *h.controller;
        EXPECT_EQ(c.context().SoundActive, k.sound) << k.ini;
        EXPECT_EQ(c.context().FormLogVisible, k.debug) << k.ini;
        // One key drives three things: DebugVersion sets FormLogVisible and shows both endurance
        // buttons.
        EXPECT_EQ(h.view.visible[MainButton::EnduranceTest], k.debug) << k.ini;
        EXPECT_EQ(h.view.visible[MainButton::EnduranceEnd], k.debug) << k.ini;
        EXPECT_EQ(c.context().BriskoIstLieb, k.brisko) << k.ini;
        EXPECT_EQ(c.context().Language, k.language) << k.ini;
        EXPECT_EQ(c.UserGuideName, k.guide) << k.ini;
        EXPECT_TRUE(h.dialogs.messages.isEmpty()) << k.ini;
    }
}

TEST(Configuration, LowerCaseEnglishIsGermanAndIsWrittenBackUnchanged) {
    ControllerHarness h;
    h.writeIni("[General]\nLanguage=english\n");
    h.controller->FormCreate();
    EXPECT_EQ(h.view.texts[UiText::WriteButton], "schreibe Parameter");
    EXPECT_EQ(h.view.texts[UiText::FileOpen], QString::fromUtf8("öffnen"));
    h.controller->FormClose();
    // The value goes back as it was read, neither corrected to "English" nor replaced by
    // "Deutsch".
    EXPECT_EQ(h.iniText(), "[General]\nLanguage=english\n");
}

TEST(Configuration, BadBooleanIsTakenAsOffAndReportedOnceWithKeyAndValue) {
    ControllerHarness h;
    h.writeIni("[General]\nSound=loud\nDebugVersion=\nBriskoIstLieb=1\n");
    h.controller->FormCreate();
    // Two bad values share one message. An empty value, as in DebugVersion=, is bad, while a
    // missing key is not. The valid BriskoIstLieb=1 after them still counts.
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    const QString message = h.dialogs.messages[0];
    EXPECT_TRUE(message.contains("Sound=loud")) << message.toStdString();
    EXPECT_TRUE(message.contains("DebugVersion=")) << message.toStdString();
    EXPECT_TRUE(message.contains("Kravix_Tool.ini")) << message.toStdString();
    EXPECT_FALSE(h.controller->context().SoundActive);
    EXPECT_FALSE(h.controller->context().FormLogVisible);
    EXPECT_TRUE(h.controller->context().BriskoIstLieb);
    // Start-up went on to the end.
    EXPECT_EQ(h.view.lastIcon(), 1);
    EXPECT_EQ(h.view.panels[1], "Kravix WIFI connected");
}

TEST(Configuration, AGermanUserReadsTheConfigurationsProblemsInGerman) {
    ControllerHarness h;
    h.writeIni("[General]\nLanguage=Deutsch\nSound=laut\n");
    h.controller->FormCreate();
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_TRUE(h.dialogs.messages[0].endsWith(
        QString::fromUtf8("Kravix_Tool.ini: kein Wahrheitswert, als aus genommen: Sound=laut")))
        << h.dialogs.messages[0].toStdString();
}

TEST(Configuration, CloseKeepsCommentsOtherKeysAndSectionsAndStoresTheChosenLanguage) {
    ControllerHarness h;
    const QString before =
        "; set up by service\r\n[General]\r\nLanguage=English\r\n; debug on for the line\r\n"
        "DebugVersion=1\r\nSound=1\r\n\r\n[Line]\r\nStation=3\r\n";
    h.writeIni(before);
    h.controller->FormCreate();
    h.controller->Deutsch1Click();
    h.controller->FormClose();
    QString expected = before;
    // The language value is the only difference allowed: comments, blank line, key order, the
    // other section and the CRLF line ends must come back byte for byte.
    expected.replace("Language=English", "Language=Deutsch");
    EXPECT_EQ(h.iniText(), expected);

    ControllerHarness next;
    next.writeIni(h.iniText());
    next.controller->FormCreate();
    EXPECT_EQ(next.controller->context().Language, "Deutsch");
    EXPECT_EQ(next.view.texts[UiText::ReadButton], "lese Parameter");
}

TEST(Configuration, UnwritableFileAtCloseIsReportedAndTheCloseCompletes) {
    ControllerHarness h;
    h.controller->FormCreate();
    h.controller->Deutsch1Click();
    // A directory where the file should be: it cannot be replaced.
    ASSERT_TRUE(QDir(h.programDir()).mkdir("Kravix_Tool.ini"));
    EXPECT_TRUE(h.controller->FormClose());
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_TRUE(h.dialogs.messages[0].contains("Kravix_Tool.ini"));
    EXPECT_EQ(h.driver.count("KX_DllFinish"), 1);
    EXPECT_EQ(h.view.statusWindowsDestroyed, 1);
}

TEST(Configuration, ProductionCycleIsTakenOnlyInItsRangeAndAnyOtherValueIsReported) {
    struct Case {
        const char* line;  // the key's line, or none
        std::optional<quint32> cycle;
        bool reported;
    };
    const Case cases[] = {
        {"", std::nullopt, false},
        {"ProductionCycleMilliseconds=500\n", 500u, false},
        {"productioncyclemilliseconds = 250 \n", 250u, false},
        {"ProductionCycleMilliseconds=3000\n", 3000u, false},
        {"ProductionCycleMilliseconds=249\n", std::nullopt, true},
        {"ProductionCycleMilliseconds=3001\n", std::nullopt, true},
        {"ProductionCycleMilliseconds=0\n", std::nullopt, true},
        {"ProductionCycleMilliseconds=-500\n", std::nullopt, true},
        {"ProductionCycleMilliseconds=0.5\n", std::nullopt, true},
        {"ProductionCycleMilliseconds=500ms\n", std::nullopt, true},
        {"ProductionCycleMilliseconds=\n", std::nullopt, true},
        {"ProductionCycleMilliseconds=99999999999999999999\n", std::nullopt, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        ControllerHarness h;
        h.writeIni(QStringLiteral("[General]\n") + k.line);
        h.controller->ReadWriteIni("Read");
        EXPECT_EQ(h.controller->context().ProductionCycleMs, k.cycle);
        ASSERT_EQ(h.dialogs.messages.size(), k.reported ? 1 : 0);
        if (k.reported) {
            EXPECT_TRUE(h.dialogs.messages[0].contains(QString::fromUtf8(k.line).trimmed()))
                << h.dialogs.messages[0].toStdString();
            EXPECT_TRUE(h.dialogs.messages[0].contains("from 250 to 3000"));
        }
    }
}

// Reading the configuration gives its values and problems and changes nothing by itself.
TEST(Configuration, ReadingGivesTheValuesAndProblemsWithoutApplyingThem) {
    ControllerHarness h;
    h.writeIni(
        "[General]\nLanguage=Deutsch\nVerifyAfterWrite=1\nSound=maybe\nStation=Line 4\n"
        "WebAddress=https://example.org/\n");
    const MainController::Configuration config = h.controller->ReadConfiguration();
    EXPECT_EQ(config.language, "Deutsch");
    EXPECT_TRUE(config.verifyAfterWrite);
    EXPECT_FALSE(config.sound);
    EXPECT_EQ(config.historyStation, "Line 4");
    EXPECT_EQ(config.webAddress, std::optional<QString>("https://example.org/"));
    ASSERT_EQ(config.problems.size(), 1);
    // Told in the language the file chose.
    EXPECT_TRUE(config.problems[0].endsWith("kein Wahrheitswert, als aus genommen: Sound=maybe"))
        << config.problems[0].toStdString();

    const OperationContext& c = h.controller->context();
    EXPECT_FALSE(c.VerifyAfterWrite);
    EXPECT_TRUE(h.controller->HistoryStation.isEmpty());
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    EXPECT_TRUE(h.view.texts.empty());

    h.controller->ReadWriteIni("Read");
    EXPECT_TRUE(c.VerifyAfterWrite);
    EXPECT_EQ(h.controller->HistoryStation, "Line 4");
    EXPECT_EQ(h.controller->MakerWebAddress, "https://example.org/");
    EXPECT_EQ(h.dialogs.messages, config.problems);
}
