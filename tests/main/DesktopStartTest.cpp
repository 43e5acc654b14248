// What a start from the desktop brings: a settings file to open, the history opened once the
// window is up, and nothing left in the temporary folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ecg/TarnelECGInformations.h"
#include "tests/support/ControllerHarness.h"

namespace {

struct DesktopStart : ::testing::Test {
    ControllerHarness h;
    MainController& c = *h.controller;
};

}  // namespace

// A double-clicked profile reaches the window as File > open's file does: values and editor,
// and the same message for a broken file; a name that is no file is told.
TEST_F(DesktopStart, AProfileNamedAtTheStartIsLoadedAsFileOpenLoadsIt) {
    c.FormCreate();
    TECGSettings night{0, 200, 100, 50, 12, 30, 40, 60, fwTimer | fwConstantLumen};
    const QString file = QDir(h.programDir()).filePath("Night profile.xml");
    TTarnelECGInformations().GetFileFromGUI(night, file);

    c.OpenProfileFile(file);
    EXPECT_TRUE(h.dialogs.messages.isEmpty()) << h.dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(c.context().ECGSettings, night);
    EXPECT_EQ(h.editor.levelEdits, (std::array<QString, 3>{"200", "100", "50"}));
    EXPECT_EQ(h.editor.mode, 3);  // reduction by timer

    const QString broken = QDir(h.programDir()).filePath("broken.xml");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<AT90PWM316_DataSet><EEPROMValue>");
    f.close();
    ControllerHarness byMenu;
    byMenu.controller->FormCreate();
    byMenu.dialogs.openAnswers.push_back(broken);
    byMenu.controller->ffnen2Click();
    c.OpenProfileFile(broken);
    ASSERT_EQ(h.dialogs.messages.size(), 1);
    EXPECT_EQ(h.dialogs.messages, byMenu.dialogs.messages);
    EXPECT_EQ(c.context().ECGSettings, night);  // unchanged

    h.dialogs.messages.clear();
    c.OpenProfileFile(QDir(h.programDir()).filePath("gone.xml"));
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"The file " +
                          QDir::toNativeSeparators(QDir(h.programDir()).filePath("gone.xml")) +
                          " does not exist."});
}

// The window opens before the history does: the database costs start-up time.
TEST_F(DesktopStart, TheHistoryCanWaitUntilTheWindowIsShownAndOpensOnce) {
    c.HistoryOpensAfterShow = true;
    c.FormCreate();
    EXPECT_EQ(c.history(), nullptr);
    EXPECT_FALSE(QFile::exists(QDir(h.programDir()).filePath("KravixHistory.db")));
    EXPECT_EQ(h.driver.count("KX_GetBatteryVoltage"), 1);  // the box is reached all the same

    c.OpenHistoryNow();
    IHistory* opened = c.history();
    ASSERT_NE(opened, nullptr);
    c.OpenHistoryNow();
    EXPECT_EQ(c.history(), opened);
    c.Btn_Send2LuminaireClick();
    EXPECT_TRUE(QFile::exists(QDir(h.programDir()).filePath("KravixHistory.db")));
}

#ifdef Q_OS_UNIX
// Without a runtime folder (su, ssh) the endurance report's private folder would go into the
// temporary folder: only the endurance test makes it, when it writes its report.
TEST(EnduranceReportFolder, IsNotMadeByAStartThatRunsNoEnduranceTest) {
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    {
        FakePorts p;
        FakeEditorControls editor;
        MainController controller(MainControllerPorts{p.driver, p.view, editor, p.dialogs, p.sound,
                                                      ProgramPaths::forProgram(p.programDir())});
        editor.logic = &controller.parameterEditor();
        controller.FormCreate();
        controller.FormClose();
        editor.logic = nullptr;
        EXPECT_TRUE(controller.context().EnduranceReportPath.isEmpty());
    }
    EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << QDir(tmp.path())
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               .join(' ')
               .toStdString();
    qputenv("TMPDIR", oldTmp);
    if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
    if (hadRuntime) qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
#endif
