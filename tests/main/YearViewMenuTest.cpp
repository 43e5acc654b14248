// File > Whole year… on the real main window, offscreen: the window follows the editor, sets the
// virtual midnight into it, and its place is remembered in the configuration file.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "main/KravixTool_Main.h"
#include "windows/AccessibleControls.h"
#include "settings/YearPlace.h"
#include "tests/support/ControllerHarness.h"
#include "windows/YearViewWindow.h"

namespace {

// Looks only at the direct entries of the menu bar's menus, not into submenus, and compares
// ShownText of each caption with text. Gives nullptr when nothing matches, so a caller must be
// sure of the entry before triggering it.
QAction* MenuAction(TFrm_KX_Arch& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* action : menu->menu()->actions())
                if (ShownText(action->text()) == text) return action;
    return nullptr;
}

// Returns void because ASSERT_TRUE leaves the function with a bare return; a failure here ends
// only this helper, not the calling test. The file is flushed and closed when f goes out of scope.
void WriteIni(const FakePorts& p, const QByteArray& bytes) {
    QFile f(QDir(p.programDir()).filePath("Kravix_Tool.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Opened without QIODevice::Text, so CR LF reaches the byte comparisons unchanged. A file that
// can't be opened reads as empty.
QByteArray ReadIni(const FakePorts& p) {
    QFile f(QDir(p.programDir()).filePath("Kravix_Tool.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(YearViewMenu, OpensOverTheEditorsProfileAndFollowsIt) {
    FakePorts p;
    TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
    window.FormCreate();
    // The entry is looked up by its German caption below, so the language has to be switched
    // first.
    window.controller().Deutsch1Click();
    QAction* entry = MenuAction(window, QString::fromUtf8("Ganzes Jahr…"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    TYearViewWindow* view = window.yearView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), "Ganzes Jahr");
    EXPECT_EQ(view->profile()->model().mode(), ProfileMode::Constant);  // the start-up record

    window.controller().English1Click();
    EXPECT_EQ(view->windowTitle(), "Whole year");
    MenuAction(window, QString::fromUtf8("Whole year…"))->trigger();
    EXPECT_EQ(window.yearView(), view);  // raised, not opened twice

    // A record applied to the editor (as File > open does) reaches the year at once.
    window.controller().context().ECGSettings = {0, 254, 127, 63, 24, 48, 12, 12, fwTimer};
    window.controller().parameterEditor().ApplySettings(window.controller().context().ECGSettings);
    EXPECT_EQ(view->profile()->model().mode(), ProfileMode::Timer);
    EXPECT_EQ(view->profile()->model().timeB(), 48);

    // "Set into editor" types the suggestion into the virtual-midnight entry.
    const auto suggested = view->suggestedMidnightMinutes();
    // The suggestion is optional and is dereferenced below, so the test has to stop here when
    // there is none.
    ASSERT_TRUE(suggested.has_value());
    QTest::mouseClick(view->Button_SetMidnight, Qt::LeftButton);
    auto* hours = window.findChild<QLineEdit*>("ED_VM_hours");
    auto* minutes = window.findChild<QLineEdit*>("ED_VM_minutes");
    ASSERT_TRUE(hours && minutes);
    EXPECT_EQ(hours->text() + ":" + minutes->text(), ClockText(*suggested));
    const double tmid = window.controller().parameterEditor().tmid_time;
    // tmid_time counts in days and carries one whole day extra, so (tmid - 1.0) * 1440 gives
    // minutes. The editor is expected to hold whole minutes: a suggestion of 12.6 has to arrive as
    // 13, a tmid_time of about 1.00903.
    EXPECT_NEAR((tmid - 1.0) * 1440, std::lround(*suggested), 1e-6);
}

TEST(YearViewMenu, ChosenPlaceIsRememberedAndEveryOtherByteKept) {
    FakePorts p;
    const QByteArray before =
        "; service settings\r\n[General]\r\nLanguage=English\r\nSound=0\r\n\r\n[Line]\r\nX=1\r\n";
    WriteIni(p, before);
    {
        // Each simulated run has a block of its own, so its window is gone before the file is read
        // and before the next window starts from it.
        TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
        window.FormCreate();
        window.controller().FormClose();
    }
    EXPECT_EQ(ReadIni(p), before);  // the view never chose a place: nothing written

    {
        TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
        window.FormCreate();
        window.showYearView();
        window.yearView()->edt_Latitude->setValue(-33.8688);
        window.yearView()->edt_Longitude->setValue(151.2093);
        window.yearView()->cb_TimeZone->setCurrentText("Australia/Sydney");
        window.controller().FormClose();
    }
    const QByteArray after = ReadIni(p);
    // The four new lines go to the end of [General], before the blank line, with the file's CR LF;
    // the comment, the other keys and [Line] keep their bytes.
    EXPECT_EQ(after,
              "; service settings\r\n[General]\r\nLanguage=English\r\nSound=0\r\nYearPlace=\r\n"
              "YearLatitude=-33.8688\r\nYearLongitude=151.2093\r\n"
              "YearTimeZone=Australia/Sydney\r\n\r\n[Line]\r\nX=1\r\n");

    // The next start opens the view at that place.
    TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
    window.FormCreate();
    window.showYearView();
    EXPECT_EQ(window.yearView()->place().timeZone, "Australia/Sydney");
    EXPECT_NEAR(window.yearView()->place().latitude, -33.8688, 1e-9);
    window.controller().FormClose();
    // Closing again without a new choice leaves the file as it is: the keys are not doubled and
    // their numbers not reformatted.
    EXPECT_EQ(ReadIni(p), after);
}
