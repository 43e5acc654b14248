/*
 * Drives the Help menu handlers and checks what they hand to the outside: about windows, opened
 * files or addresses, and messages. Most tests run the controller on a harness whose view and
 * dialogs record each request, so nothing real opens; the last one builds the real main window and
 * inspects its child windows. In the harness tests start() has to come before the clicks, and the
 * guide files exist only after putGuides(), which lets a test choose between a present and a
 * missing guide.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "main/KravixTool_Main.h"
#include "windows/AccessibleControls.h"
#include "tests/support/ControllerHarness.h"
#include "windows/KravixTool_Info.h"

namespace {

// The three lines as the About window shows them; the blanks line the values up.
const char* const kEnglishInfo =
    "SW Release:                  4.02\r\n"
    "HelpFileRelease:          KravixTool_en.pdf\r\n"
    "Date:                                20.11.2015";
const char* const kGermanInfo =
    "SW Release:                  4.02\r\n"
    "HelpFileRelease:          KravixTool_ger.pdf\r\n"
    "Date:                                20.11.2015";

struct HelpMenu : ::testing::Test {
    ControllerHarness h;
    // Bound to the controller inside h, so h has to stay declared above it: members are
    // initialised in declaration order.
    MainController& c = *h.controller;
    // The INI text must be on disk before FormCreate, which takes the language and web address
    // from it. With an empty argument no file is written, and the tests then expect English.
    void start(const QString& ini = {}) {
        if (!ini.isEmpty()) h.writeIni(ini);
        c.FormCreate();
    }
    // The two guides beside the program, as the build puts them there.
    void putGuides() {
        for (const char* name : {"KravixTool_en.pdf", "KravixTool_ger.pdf"}) {
            QFile f(QDir(h.programDir()).filePath(QString::fromLatin1(name)));
            // A failed ASSERT in this helper only leaves the helper; the calling test runs on,
            // though it is marked as failed.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n");
        }
    }
};

// Restores the current directory however the test ends.
struct CurrentDirGuard {
    QString saved = QDir::currentPath();
    ~CurrentDirGuard() { QDir::setCurrent(saved); }
};

}  // namespace

TEST_F(HelpMenu, EachAboutClickOpensAWindowWithReleaseGuideAndDate) {
    start();
    c.About1Click();
    c.Deutsch1Click();
    c.About1Click();

    // ASSERT rather than EXPECT, because the lines below index both entries. Each entry pairs the
    // language at the click with the text shown.
    ASSERT_EQ(h.view.aboutWindows.size(), 2u);
    EXPECT_EQ(h.view.aboutWindows[0].first, "English");
    EXPECT_EQ(h.view.aboutWindows[0].second.toStdString(), kEnglishInfo);
    EXPECT_EQ(h.view.aboutWindows[1].first, "Deutsch");
    EXPECT_EQ(h.view.aboutWindows[1].second.toStdString(), kGermanInfo);
}

TEST_F(HelpMenu, GuideOfTheCurrentLanguageOpensFromTheProgramFolder) {
    start();
    putGuides();
    QTemporaryDir elsewhere;
    // Declared after elsewhere, so it is destroyed first: the current directory is moved back
    // before the temporary folder is removed.
    CurrentDirGuard guard;
    // With the current directory elsewhere, a guide path built relative to it would not match the
    // program folder expected below.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    c.Bedienungsanleitung1Click();
    c.Deutsch1Click();
    c.Bedienungsanleitung1Click();

    const QString folder = h.programDir();
    // List equality also checks the order, English before German. The extra parentheses keep the
    // macro from splitting the braced list at its comma.
    EXPECT_EQ(h.dialogs.opened, (QStringList{QDir(folder).filePath("KravixTool_en.pdf"),
                                             QDir(folder).filePath("KravixTool_ger.pdf")}));
    for (const QString& path : h.dialogs.opened) EXPECT_TRUE(QDir::isAbsolutePath(path));
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
}

TEST_F(HelpMenu, GermanConfigurationChoosesTheGermanGuide) {
    start(QStringLiteral("[General]\r\nLanguage=english\r\n"));  // only "English" is English
    putGuides();
    c.Bedienungsanleitung1Click();
    ASSERT_EQ(h.dialogs.opened.size(), 1);
    EXPECT_TRUE(h.dialogs.opened[0].endsWith("/KravixTool_ger.pdf"));
}

// The guide that cannot be shown is told, naming the file, in the language of the moment: a
// missing file is never handed to the desktop, and a desktop without a PDF viewer is reported.
TEST_F(HelpMenu, AGuideThatCannotBeShownIsToldNamingTheFile) {
    start();
    // Messages show the path with the platform's separators, while the paths recorded in opened
    // keep Qt's forward slashes.
    const QString en = QDir::toNativeSeparators(QDir(h.programDir()).filePath("KravixTool_en.pdf"));
    const QString ger =
        QDir::toNativeSeparators(QDir(h.programDir()).filePath("KravixTool_ger.pdf"));

    c.Bedienungsanleitung1Click();
    c.Deutsch1Click();
    c.Bedienungsanleitung1Click();
    EXPECT_TRUE(h.dialogs.opened.isEmpty());
    EXPECT_EQ(
        h.dialogs.messages,
        (QStringList{
            "The operating instructions cannot be shown: the file " + en + " is missing.",
            "Die Bedienungsanleitung kann nicht angezeigt werden: Die Datei " + ger + " fehlt."}));

    putGuides();
    h.dialogs.messages.clear();
    h.dialogs.openFails = true;
    // The language is still German from the clicks above, so the German message comes first this
    // time.
    c.Bedienungsanleitung1Click();
    c.English1Click();
    c.Bedienungsanleitung1Click();
    // The fake records an attempt even when it fails, so two entries prove that existing files do
    // reach the desktop.
    EXPECT_EQ(h.dialogs.opened.size(), 2);
    EXPECT_EQ(h.dialogs.messages,
              (QStringList{"Die Bedienungsanleitung " + ger +
                               " kann nicht angezeigt werden: Kein Programm für PDF-Dateien "
                               "konnte sie öffnen. Bitte einen PDF-Betrachter installieren.",
                           "The operating instructions " + en +
                               " cannot be shown: no program for PDF files could open them. "
                               "Please install a PDF viewer."}));
}

TEST_F(HelpMenu, LinkOpensTheConfiguredWebAddress) {
    start(QStringLiteral("[General]\r\nWebAddress=https://lights.example.org/kravix\r\n"));
    c.lblLinkClick();
    EXPECT_EQ(h.dialogs.opened, QStringList{"https://lights.example.org/kravix"});
}

TEST(HelpMenuWindow, AboutWindowsStayWithTheMainWindowOnePerClick) {
    ControllerHarness h;  // driver, sound and clock for the real window
    TFrm_KX_Arch window(h.driver, h.sound, ProgramPaths::forProgram(h.programDir()));
    // The language is set straight in the context before each click. The first window keeps its
    // German button after the switch to English, so a window's language is fixed when it opens.
    window.controller().context().Language = QStringLiteral("Deutsch");
    window.controller().About1Click();
    window.controller().context().Language = QStringLiteral("English");
    window.controller().About1Click();

    const QList<TFrm_Info*> infos = window.findChildren<TFrm_Info*>();
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(ShownText(infos[0]->btnExit->text()), QStringLiteral("Schließen"));
    EXPECT_EQ(ShownText(infos[1]->btnExit->text()), QStringLiteral("Close"));
    for (TFrm_Info* info : infos) {
        EXPECT_TRUE(info->isVisible());
        EXPECT_TRUE(info->lblInfo->text().startsWith("SW Release:"));
        EXPECT_EQ(info->lblLink->text(), window.controller().MakerWebAddress);
    }
    infos[0]->btnExit->click();
    EXPECT_FALSE(infos[0]->isVisible());
    EXPECT_EQ(window.findChildren<TFrm_Info*>().size(), 2);  // hidden, not destroyed
}
