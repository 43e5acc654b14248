// Language switching: the menu commands re-text the window and redraw the graph; texts written
// before a switch keep their language.
#include <gtest/gtest.h>

#include "tests/support/ControllerHarness.h"

namespace {

// One text of the window with its wording in both languages. The strings are UTF-8, so a reader
// has to decode them as such ("öffnen", "Historie…").
struct Row {
    UiText target;
    const char* english;
    const char* german;
};

// Every text of the main window that follows the language.
const Row kRows[] = {
    {UiText::FileMenu, "File", "Datei"},
    {UiText::FileOpen, "open", "öffnen"},
    {UiText::FileSave, "save", "speichern"},
    {UiText::FileHistory, "History…", "Historie…"},
    {UiText::FileYearView, "Whole year…", "Ganzes Jahr…"},
    {UiText::FileExit, "exit", "beenden"},
    {UiText::HelpMenu, "help", "Hilfe"},
    {UiText::HelpAbout, "about", "Info"},
    {UiText::LanguageMenu, "Language", "Sprache"},
    {UiText::HelpUserGuide, "operation instruction", "Bedienungsanleitung"},
    {UiText::PowerOnLevelLabel, "Power On Level", "Einschaltwert"},
    {UiText::Reduction1LevelLabel, "Reduction Level 1", "Reduzierwert 1"},
    {UiText::Reduction2LevelLabel, "Reduction Level 2", "Reduzierwert 2"},
    {UiText::Reduction1StartLabel, "Reduction 1 start:", "Reduzierung 1 Beginn:"},
    {UiText::Reduction1EndLabel, "Reduction 1 end:", "Reduzierung 1 Ende:"},
    {UiText::Reduction2StartLabel, "Reduction 2 start:", "Reduzierung 2 Beginn:"},
    {UiText::Reduction2EndLabel, "Reduction 2 end:", "Reduzierung 2 Ende:"},
    {UiText::WriteButton, "write parameter", "schreibe Parameter"},
    {UiText::ModeGroup, "Reduction Mode", "Reduzierbetrieb"},
    {UiText::ModeOff, "Reduction Off", "Reduzierbetrieb aus"},
    {UiText::ModeSignal0V, "Reduction at Signal 0V", "Reduzierung bei Signal 0V"},
    {UiText::ModeSignal230V, "Reduction at Signal 230V", "Reduzierung bei Signal 230V"},
    {UiText::ModeTimer, "Reduction by Timer", "Reduzierung durch int. Timer"},
    {UiText::ConstantLumenCheck, "Constant Lumen Output", "Konstantlichtstrom"},
    {UiText::ProductionStartButton, "permanent parametrisation start", "Dauerparametrierung Start"},
    {UiText::ProductionStopButton, "permanent parametrisation stop", "Dauerparametrierung Stop"},
    {UiText::ReadButton, "read parameter", "lese Parameter"},
    {UiText::VirtualMidnightLabel, "artificial midnight (annual average)",
     "virtuelle Mitternacht (Jahresmittel)"},
};

// The size check catches a text the view holds but the table lacks; the lookups catch the reverse.
// A new window text therefore needs a row in kRows, and a target listed twice there would make the
// sizes differ.
void ExpectTexts(const FakeView& view, bool english) {
    EXPECT_EQ(view.texts.size(), std::size(kRows));
    for (const Row& r : kRows) {
        auto it = view.texts.find(r.target);
        // Stops before the end iterator is dereferenced. It leaves only this helper: the calling
        // test is marked failed but runs on.
        ASSERT_NE(it, view.texts.end()) << r.english;
        EXPECT_EQ(it->second, QString::fromUtf8(english ? r.english : r.german));
    }
}

}  // namespace

TEST(Language, MenuCommandsSwitchEveryTextBothWaysAndRedrawTheGraph) {
    ControllerHarness h;
    MainController& c = *h.controller;
    c.FormCreate();
    ExpectTexts(h.view, true);

    // The second round starts from an English reached by a switch, not from the one set at
    // start-up, so state left over from the first round would show.
    for (int round = 0; round < 2; ++round) {
        // Counted from here because earlier steps may already have drawn the graph; each command
        // must add exactly one drawing.
        int shows = h.view.profileShows;
        c.Deutsch1Click();
        EXPECT_EQ(c.context().Language, "Deutsch");
        ExpectTexts(h.view, false);
        EXPECT_EQ(c.UserGuideName, "KravixTool_ger.pdf");
        EXPECT_EQ(c.context().Send2LuminaireCaption, "schreibe Parameter");
        // The graph carries a Language of its own, so it is checked apart from the context's.
        EXPECT_EQ(c.parameterEditor().TarnelGraphic->Language, "Deutsch");
        EXPECT_EQ(h.view.profileShows, shows + 1);

        shows = h.view.profileShows;
        c.English1Click();
        EXPECT_EQ(c.context().Language, "English");
        ExpectTexts(h.view, true);
        EXPECT_EQ(c.UserGuideName, "KravixTool_en.pdf");
        EXPECT_EQ(c.context().Send2LuminaireCaption, "write parameter");
        EXPECT_EQ(c.parameterEditor().TarnelGraphic->Language, "English");
        EXPECT_EQ(h.view.profileShows, shows + 1);
    }
    // Choosing the active language again applies the same texts and redraws.
    const int shows = h.view.profileShows;
    c.English1Click();
    ExpectTexts(h.view, true);
    EXPECT_EQ(h.view.profileShows, shows + 1);
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
}

TEST(Language, TextsWrittenBeforeASwitchKeepTheirLanguage) {
    ControllerHarness h;
    MainController& c = *h.controller;
    c.FormCreate();
    // Makes sure a text was written before the switch; with empty panels the comparison below
    // would prove nothing.
    ASSERT_EQ(h.view.panels[1], "Kravix WIFI connected");
    // A copy, so the switch cannot change what the panels are compared with.
    const auto panelsBefore = h.view.panels;

    c.Deutsch1Click();
    EXPECT_EQ(h.view.panels, panelsBefore);
    // The next text chosen is German.
    c.context().ECGSettings.Feature_Word = 5;
    // 5 has two bits set (4 + 1), which brings up the message about several features active at
    // once.
    c.parameterEditor().ApplySettings(c.context().ECGSettings);
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"Verschiedene Features zur gleichen Zeit aktiviert!"});
}

// The comparison is case-sensitive and German is the fallback: "english" differs only in case and
// "Francais" is no known language, yet both give German texts.
TEST(Language, OnlyTheExactWordEnglishGivesEnglish) {
    for (const char* value : {"english", "ENGLISH", "Deutsch", "Francais"}) {
        SCOPED_TRACE(value);
        ControllerHarness h;
        // Must be written before FormCreate, which takes the language from it; hence also a new
        // harness for each value.
        h.writeIni(QString("[General]\nLanguage=%1\n").arg(value));
        h.controller->FormCreate();
        ExpectTexts(h.view, false);
        EXPECT_EQ(h.controller->UserGuideName, "KravixTool_ger.pdf");
        EXPECT_EQ(h.controller->context().tr2("yes", "ja"), "ja");
        // Compared with the context's value, not with "Deutsch": for "Francais" the test leaves
        // open which word is kept, only that both agree.
        EXPECT_EQ(h.controller->parameterEditor().TarnelGraphic->Language,
                  h.controller->context().Language);
    }
}
