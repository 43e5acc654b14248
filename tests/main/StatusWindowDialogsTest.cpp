// The real main window with its real status window and Qt's own boxes and dialogs, offscreen:
// what the worker at the screen meets when the production mode reports something.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "main/KravixTool_Main.h"
#include "main/QtDialogs.h"
#include "tests/main/ModalScript.h"
#include "tests/support/ControllerHarness.h"
#include "windows/KravixTool_StatusForm.h"

namespace {

// What a modal box or dialog looked like when it came up.
struct Seen {
    QString text;
    bool statusShown = false;  // the always-on-top status window was on the screen
    bool aboveStatus = false;  // owned by it, so stacked above it
    bool onTopHint = false;
    bool active = false;
    bool keyboard = false;  // the keyboard focus is inside it
};

class ProductionWindow : public ::testing::Test {
  protected:
    ProductionWindow() {
        HF_SetClock(&clock);
        window.FormCreate();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~ProductionWindow() override { HF_SetClock(nullptr); }

    TForm_Status* statusWindow() { return window.statusWindow(); }

    Seen look(QWidget* modal) {
        Seen s;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            s.text = box->text();
        else
            s.text = QString::fromLatin1(modal->metaObject()->className());
        const TForm_Status* status = statusWindow();
        s.statusShown = status && status->isVisible();
        s.aboveStatus = status && modal->windowHandle() && status->windowHandle() &&
                        modal->windowHandle()->transientParent() == status->windowHandle();
        s.onTopHint = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        s.active = QApplication::activeWindow() == modal;
        const QWidget* focus = QApplication::focusWidget();
        s.keyboard = focus && (focus == modal || modal->isAncestorOf(focus));
        return s;
    }
    // A step that notes what the box looks like and presses a key where the keyboard is.
    ModalScript::Step lookAndPress(Qt::Key key) {
        return [this, key](QWidget* modal) {
            seen.push_back(look(modal));
            ModalScript::press(key);
        };
    }
    void clickStart() { window.button(MainButton::PermanentStart)->click(); }

    QTemporaryDir dir;
    EventLog log;
    FakeDriver driver;
    FakeSound sound{log};
    FakeClock clock;
    TFrm_KX_Arch window{driver, sound, ProgramPaths::forProgram(dir.path())};
    std::vector<Seen> seen;
};

}  // namespace

TEST_F(ProductionWindow, BoxesShownWhileTheStatusWindowIsUpAreAboveItAndHaveTheKeyboard) {
    // A driver failure while the ECG is identified: the step's box, then the loop's box, both
    // while the status window is up; then the report dialog once it has gone.
    driver.set("KX_SC_ReadGTIN", -9);
    driver.set("KX_DALI_IsDaliError", 0);
    ModalScript script(
        {lookAndPress(Qt::Key_Return), lookAndPress(Qt::Key_Return), lookAndPress(Qt::Key_Escape)});
    clickStart();

    EXPECT_EQ(script.unexpected, 0);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].text, "!spontaneous massive existence failure! : -42\nfake driver error");
        EXPECT_TRUE(seen[i].statusShown);
        EXPECT_TRUE(seen[i].aboveStatus);
        EXPECT_TRUE(seen[i].onTopHint);
        EXPECT_TRUE(seen[i].active);
        EXPECT_TRUE(seen[i].keyboard);
    }
    EXPECT_EQ(seen[2].text, "QFileDialog");
    EXPECT_FALSE(seen[2].statusShown);
    EXPECT_TRUE(seen[2].active);
    EXPECT_TRUE(seen[2].keyboard);
    // Return closed each box: the run went on to its clean-up and gave the window back.
    EXPECT_EQ(driver.count("KX_SwitchStepUpConverter(0)"), 1);
    EXPECT_TRUE(window.button(MainButton::PermanentStart)->isEnabled());
}

TEST_F(ProductionWindow, ReportDialogAsksBeforeReplacingAnEarlierReport) {
    driver.set("KX_GetBatteryVoltage", 4000);  // the run ends at once, with an empty report
    const QString earlier = dir.filePath("Param_14122026_0509.txt");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("14.12.26;09:01:00;4012345000016;11\r\n");
        }
        QString question;
        std::vector<ModalScript::Step> steps = {
            [](QWidget*) { ModalScript::press(Qt::Key_Return); },  // the low-battery box
            [&](QWidget* modal) {
                qobject_cast<QFileDialog*>(modal)->selectFile(earlier);
                ModalScript::press(Qt::Key_Return);
            },
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                question = box->text();
                if (replace)
                    box->button(QMessageBox::Yes)->click();
                else
                    ModalScript::press(Qt::Key_Return);  // the default answer keeps the file
            },
        };
        if (!replace)  // back in the dialog: cancel, the report is discarded
            steps.push_back([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        ModalScript script(steps);
        clickStart();

        EXPECT_EQ(script.unexpected, 0);
        EXPECT_EQ(script.stepsRun(), int(steps.size()));
        EXPECT_TRUE(question.contains("Param_14122026_0509.txt")) << question.toStdString();
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(),
                  replace ? QByteArray() : QByteArray("14.12.26;09:01:00;4012345000016;11\r\n"));
    }
}

TEST(QtDialogsSave, OtherSaveDialogsReplaceWithoutAsking) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("LumConf.xml");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QWidget owner;
    QtDialogs dialogs(&owner);
    FileDialogRequest request;
    request.fileName = existing;
    request.filter = "xml files|*.xml";
    ModalScript script({[](QWidget*) { ModalScript::press(Qt::Key_Return); }});
    EXPECT_EQ(dialogs.askSaveFileName(request), existing);
    EXPECT_EQ(script.unexpected, 0);
}
