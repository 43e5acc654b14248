// A production worker who never touches the mouse: the real main window on the simulated service
// box, offscreen, driven only by keys pressed where the keyboard is (the open menu, the focused
// control, the active window), through a working day: a profile opened, a level changed, two
// writes in a row, a read, a save, a production run started and stopped, the History exported,
// the whole year's suggestion set into the editor, and the program quit. What it did is read
// from the box's trace and the files written.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "driver/KravixDll.h"
#include "ecg/TarnelECGInformations.h"
#include "main/KravixTool_Main.h"
#include "tests/main/ModalScript.h"
#include "tests/support/ControllerHarness.h"
#include "windows/AccessibleControls.h"
#include "windows/EditorControlsQt.h"
#include "windows/HistoryWindow.h"
#include "windows/KravixTool_Info.h"
#include "windows/YearViewWindow.h"

namespace {

// Where a key goes when the user presses it: the open menu, else the focused control, else the
// active window.
QWidget* KeyboardTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = KeyboardTarget();
    ASSERT_NE(target, nullptr) << "no window has the keyboard";
    QTest::keyClick(target, key, modifiers);
}

// The letter a text's mnemonic gives, as the key to press with Alt (or alone in an open menu).
Qt::Key MnemonicKey(const QString& text) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    EXPECT_FALSE(mnemonic.isEmpty()) << "no Alt+letter in " << text.toStdString();
    return mnemonic.isEmpty() ? Qt::Key_unknown
                              : Qt::Key(mnemonic[0].toCombined() & ~Qt::KeyboardModifierMask);
}

// A file dialog answered by typing the whole path into its name box and pressing Return.
ModalScript::Step TypeFileName(const QString& path) {
    return [path](QWidget*) {
        QWidget* box = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QLineEdit*>(box), nullptr) << "the dialog's name box has no focus";
        static_cast<QLineEdit*>(box)->selectAll();
        QTest::keyClicks(box, path);
        QTest::keyClick(box, Qt::Key_Return);
    };
}

// The keyboard is on w once the window system has handed it back (a closed box's window is
// activated again through the event queue), as it is by the time a worker presses the next key.
bool KeyboardOn(QWidget* w) {
    return QTest::qWaitFor([w] { return QApplication::focusWidget() == w; }, 2000);
}

// The keyboard is in window, on one of its controls.
bool KeyboardIn(QWidget* window) {
    return QTest::qWaitFor([window] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == window;
    });
}

const ModalScript::Step kReturn = [](QWidget*) { ModalScript::press(Qt::Key_Return); };

class KeyboardDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile ini(dir.filePath("Kravix_Tool.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nLanguage=English\n");
        ini.close();
        QFile scenario(dir.filePath("scenario.ini"));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        scenario.write("[Sim]\nTrace=trace.txt\n");
        scenario.close();
        qputenv("KRAVIX_SIM_SCENARIO", QFile::encodeName(scenario.fileName()));
        qunsetenv("KRAVIX_SIM_TRACE");
        dll = std::make_unique<KravixDll>(KX_BIN_DIR "/KravixDLL");
        ASSERT_TRUE(dll->isLoaded()) << dll->loadError().toStdString();
        window = std::make_unique<TFrm_KX_Arch>(*dll, sound, ProgramPaths::forProgram(dir.path()));
        window->FormCreate();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        dll.reset();
        qunsetenv("KRAVIX_SIM_SCENARIO");
    }

    int traceCount(const char* call) const {
        QFile f(dir.filePath("trace.txt"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int n = 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(call)) ++n;
        return n;
    }
    // Tab until the keyboard is on w; false when a round of the window's controls never got there.
    static bool TabTo(QWidget* w, int limit = 80) {
        for (int i = 0; i < limit && QApplication::focusWidget() != w; ++i) Press(Qt::Key_Tab);
        return QApplication::focusWidget() == w;
    }
    QAction* menuItem(int menu, const char* shown) const {
        for (QAction* a : window->menuBar()->actions()[menu]->menu()->actions())
            if (ShownText(a->text()) == QString::fromUtf8(shown)) return a;
        return nullptr;
    }
    // Alt+the menu's letter, then the item's letter in the open menu.
    void chooseItem(int menu, const char* shown) {
        QAction* item = menuItem(menu, shown);
        ASSERT_NE(item, nullptr) << shown;
        Press(MnemonicKey(window->menuBar()->actions()[menu]->text()), Qt::AltModifier);
        ASSERT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr)
            << "Alt+letter did not open the menu";
        Press(MnemonicKey(item->text()));
    }
    void chooseFileItem(const char* shown) { chooseItem(0, shown); }
    QPushButton* button(MainButton b) const { return window->button(b); }

    QTemporaryDir dir;
    EventLog log;
    FakeSound sound{log};
    std::unique_ptr<KravixDll> dll;
    std::unique_ptr<TFrm_KX_Arch> window;
};

}  // namespace

TEST_F(KeyboardDrive, AWorkingDayWithoutTheMouse) {
    TECGSettings profile = kStartupSettings;
    profile.PON_Level = 230;
    profile.Red_Level_1 = 120;
    profile.Red_Level_2 = 60;
    profile.Time_A = 30;
    profile.Time_B = 60;
    profile.Time_C = 12;
    profile.Time_D = 24;
    profile.Feature_Word = 65;
    const QString profileFile = dir.filePath("night.xml");
    TTarnelECGInformations().GetFileFromGUI(profile, profileFile);
    TECGSettings& shown = window->controller().context().ECGSettings;

    // File > open by its Alt+letters, the file typed into Qt's own dialog.
    {
        ModalScript script({TypeFileName(profileFile)});
        chooseFileItem("open");
        EXPECT_TRUE(script.waitUntilDone());
        EXPECT_EQ(script.unexpected, 0);
    }
    EXPECT_EQ(shown.PON_Level, 230);
    EXPECT_EQ(shown.Feature_Word, 65);

    // A level changed on its slider: one step down is one level less.
    auto* pon = static_cast<QSlider*>(window->editorControls().widget(EditorSlider::PON));
    ASSERT_TRUE(TabTo(pon));
    Press(Qt::Key_Down);
    EXPECT_EQ(shown.PON_Level, 229);
    EXPECT_EQ(window->findChild<QLineEdit*>("edtPON")->text(), "229");

    // Write, confirm the box with Return, and Space writes the next luminaire: the keyboard
    // came back to "write parameter".
    ASSERT_TRUE(TabTo(button(MainButton::Send2Luminaire)));
    for (int write = 1; write <= 2; ++write) {
        SCOPED_TRACE(write);
        ModalScript script({kReturn});  // "ECG succesfully parameterized!"
        Press(Qt::Key_Space);
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_EQ(traceCount("KX_SC_WriteEepValues"), write);
        EXPECT_EQ(traceCount("KX_SC_ReadParametrising"), 0);
        EXPECT_TRUE(KeyboardOn(button(MainButton::Send2Luminaire)));
    }

    // Read: Tab to the next button, Space; the keyboard stays on it.
    Press(Qt::Key_Tab);
    ASSERT_TRUE(KeyboardOn(button(MainButton::ReadParameters)));
    {
        ModalScript noBoxes({});
        Press(Qt::Key_Space);
        EXPECT_EQ(noBoxes.unexpected, 0);
    }
    EXPECT_EQ(traceCount("KX_SC_ReadParametrising"), 1);
    EXPECT_EQ(shown.PON_Level, 229);  // what the ECG holds now
    EXPECT_TRUE(KeyboardOn(button(MainButton::ReadParameters)));

    // Save with the platform's key for it.
    const QString saved = dir.filePath("saved.xml");
    {
        ModalScript script({TypeFileName(saved)});
        Press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(script.waitUntilDone());
        EXPECT_EQ(script.unexpected, 0);
    }
    std::vector<uint16_t> set;
    EXPECT_EQ(TTarnelECGInformations().GetECGSettingFromfile(saved, {}, &set).PON_Level, 229);
    EXPECT_TRUE(KeyboardOn(button(MainButton::ReadParameters)));

    // Production: started by the button's Alt+letter, stopped by the stop button's once the first
    // luminaire is written; the report is saved through the dialog that follows.
    const QString report = dir.filePath("report.txt");
    const int writesBefore = traceCount("KX_SC_WriteEepValues");
    QTimer stopper;
    bool stopPressed = false;
    stopper.callOnTimeout([&] {
        if (stopPressed) return;
        if (traceCount("KX_SC_WriteEepValues") <= writesBefore) return;
        if (QApplication::activeModalWidget()) return;
        stopPressed = true;
        Press(MnemonicKey(button(MainButton::PermanentStop)->text()), Qt::AltModifier);
    });
    stopper.start(50);
    {
        ModalScript script({TypeFileName(report)});
        Press(MnemonicKey(button(MainButton::PermanentStart)->text()), Qt::AltModifier);
        // The mnemonic clicks after a short animation; the run lasts until it is stopped.
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.stepsRun() == 1; }, 60000));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return button(MainButton::PermanentStart)->isEnabled(); }));
        EXPECT_EQ(script.unexpected, 0);
    }
    stopper.stop();
    EXPECT_TRUE(stopPressed);
    EXPECT_GT(traceCount("KX_SC_WriteEepValues"), writesBefore);
    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    EXPECT_GE(reportFile.readAll().count("\r\n"), 1);
    // The next Space would start the next run.
    EXPECT_TRUE(KeyboardOn(button(MainButton::PermanentStart)))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "none")
        << " active "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                         : "none")
        << " fw "
        << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "none");

    // History: opened from the File menu, its export reached by Tab through the table; the window
    // stays in front with its line of what was exported, and Escape closes it.
    chooseFileItem("History…");
    THistoryWindow* history = window->historyWindow();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(KeyboardIn(history));
    ASSERT_TRUE(TabTo(history->Button_ExportCsv));
    const QString csv = dir.filePath("history.csv");
    {
        ModalScript script({TypeFileName(csv)});
        Press(Qt::Key_Space);
        EXPECT_TRUE(script.waitUntilDone());
        EXPECT_EQ(script.unexpected, 0);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return history->lbl_Export->text().startsWith("Exported"); }, 20000));
    EXPECT_TRUE(QFile::exists(csv));
    EXPECT_EQ(QApplication::activeWindow(), history);
    EXPECT_TRUE(history->lbl_Export->isVisible());
    EXPECT_TRUE(KeyboardOn(history->Button_ExportCsv));
    Press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->historyWindow() == nullptr; }));

    // Whole year: "Set into editor" reached by Tab through the figures, then the window's Close.
    EXPECT_TRUE(KeyboardIn(window.get()));
    chooseFileItem("Whole year…");
    TYearViewWindow* year = window->yearView();
    ASSERT_NE(year, nullptr);
    ASSERT_TRUE(KeyboardIn(year));
    ASSERT_TRUE(TabTo(year->Button_SetMidnight));
    Press(Qt::Key_Space);
    const auto suggested = year->suggestedMidnightMinutes();
    ASSERT_TRUE(suggested.has_value());
    const int minutes = int(std::lround(*suggested)) % 1440;
    EXPECT_EQ(window->findChild<QLineEdit*>("ED_VM_hours")->text().toInt(), minutes / 60);
    EXPECT_EQ(window->findChild<QLineEdit*>("ED_VM_minutes")->text().toInt(), minutes % 60);
    ASSERT_TRUE(TabTo(year->Button_Close));
    Press(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->yearView() == nullptr; }));

    // Help > about: the window opens with the keyboard in it; Escape closes it.
    chooseItem(2, "about");
    const QList<TFrm_Info*> infos = window->findChildren<TFrm_Info*>();
    ASSERT_EQ(infos.size(), 1);
    ASSERT_TRUE(KeyboardIn(infos[0]));
    Press(Qt::Key_Escape);
    EXPECT_FALSE(infos[0]->isVisible());

    // Quit by File > exit (Ctrl+Q is the same command where the platform has it; Windows closes
    // a window with Alt+F4 through its title bar): the driver is released.
    EXPECT_TRUE(KeyboardIn(window.get()));
    chooseFileItem("exit");
    EXPECT_TRUE(window->controller().isClosed());
    EXPECT_EQ(traceCount("KX_DllFinish"), 1);
}
