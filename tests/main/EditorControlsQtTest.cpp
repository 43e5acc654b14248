// The real editor controls, offscreen: the handlers run on real widget changes, and only on
// changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "main/MainController.h"
#include "tests/support/PortFakes.h"
#include "windows/EditorControlsQt.h"

namespace {

class EditorQt : public ::testing::Test {
  protected:
    EditorQt() {
        client.resize(962, 701);
        controls.setEditor(&controller.parameterEditor());
        controller.parameterEditor().TarnelGraphic = std::make_unique<TNSBGDyn>(100, 370, 500, 500);
    }
    ~EditorQt() override { controls.setEditor(nullptr); }

    template <typename T>
    T* child(const char* name) {
        T* w = client.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    FakePorts ports;
    QWidget client;
    EditorControlsQt controls{&client};
    MainController controller{MainControllerPorts{ports.driver, ports.view, controls, ports.dialogs,
                                                  ports.sound,
                                                  ProgramPaths::forProgram(ports.programDir())}};
};

}  // namespace

TEST_F(EditorQt, StartsAsDesigned) {
    auto* pon = child<QSlider>("PON_Level");
    auto* red2 = child<QSlider>("Red_Level_2");
    EXPECT_EQ(pon->geometry(), QRect(70, 41, 33, 196));
    EXPECT_EQ(pon->value(), 0);
    EXPECT_EQ(red2->value(), 191);
    EXPECT_EQ(red2->maximum(), 254);
    EXPECT_FALSE(red2->isEnabled());
    EXPECT_EQ(child<QLineEdit>("edtRed2")->text(), "63");
    EXPECT_EQ(child<QSlider>("scrlTimeC")->maximum(), 102);
    EXPECT_TRUE(child<QRadioButton>("rgRedModeItem0")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("CB_CLFC")->isChecked());
    for (const char* name : {"scrlTimeA", "lblTimeD_h", "ED_VM_hours", "Label1", "L_virtMidnight"})
        EXPECT_FALSE(child<QWidget>(name)->isVisibleTo(&client)) << name;
    EXPECT_EQ(child<QLineEdit>("ED_VM_minutes")->text(), "30");
    EXPECT_EQ(controls.modeItem(), 0);
}

TEST_F(EditorQt, RealSliderChangesRunTheHandler) {
    auto* pon = child<QSlider>("PON_Level");
    // The thumb moves down with the down key: a lower level.
    QTest::keyClick(pon, Qt::Key_Down);
    EXPECT_EQ(controller.context().ECGSettings.PON_Level, 253);
    EXPECT_EQ(child<QLineEdit>("edtPON")->text(), "253");
    EXPECT_EQ(ports.clock.processEventsCalls, 1);

    // A click near the top of the groove moves the thumb up, towards a higher level.
    controls.setSliderPosition(EditorSlider::PON, 127);
    ASSERT_EQ(controller.context().ECGSettings.PON_Level, 127);
    QTest::mouseClick(pon, Qt::LeftButton, {}, QPoint(pon->width() / 2, 4));
    EXPECT_LT(pon->value(), 127);
    EXPECT_EQ(controller.context().ECGSettings.PON_Level, 254 - pon->value());

    // Setting the position it already has runs nothing.
    const int shows = ports.view.profileShows;
    controls.setSliderPosition(EditorSlider::PON, pon->value());
    EXPECT_EQ(ports.view.profileShows, shows);

    // A level box shows the level that is written and nothing else: it takes no typing and no Tab
    // stop.
    auto* edtPON = child<QLineEdit>("edtPON");
    const QString shown = edtPON->text();
    QTest::keyClicks(edtPON, "100");
    EXPECT_EQ(edtPON->text(), shown);
    EXPECT_EQ(edtPON->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(shown, QString::number(controller.context().ECGSettings.PON_Level));
    EXPECT_EQ(controller.context().ECGSettings.PON_Level, 254 - pon->value());
    EXPECT_EQ(pon->value(), 254 - controller.context().ECGSettings.PON_Level);
}

TEST_F(EditorQt, PowerOnLevelLetsTheEventsAlreadyQueuedRunBeforeItReturns) {
    HF_SetClock(nullptr);  // the program's own clock: Qt's event loop
    QObject receiver;
    int32_t levelSeen = -1;
    int showsSeen = -1;
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            levelSeen = controller.context().ECGSettings.PON_Level;
            showsSeen = ports.view.profileShows;
        },
        Qt::QueuedConnection);
    const int shows = ports.view.profileShows;
    controls.setSliderPosition(EditorSlider::PON, 4);
    // It ran inside the change, after the level was stored and drawn.
    EXPECT_EQ(levelSeen, 250);
    EXPECT_EQ(showsSeen, shows + 1);

    // With nothing queued the change does not wait for a next event.
    QElapsedTimer elapsed;
    elapsed.start();
    controls.setSliderPosition(EditorSlider::PON, 5);
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(controller.context().ECGSettings.PON_Level, 249);

    // The reduction levels let nothing run.
    bool ran = false;
    QMetaObject::invokeMethod(
        &receiver, [&] { ran = true; }, Qt::QueuedConnection);
    controls.setSliderPosition(EditorSlider::Red1, 30);
    EXPECT_EQ(controller.context().ECGSettings.Red_Level_1, 224);
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(EditorQt, ModeFromCodeAndByClick) {
    controls.setModeItem(3);
    EXPECT_EQ(controller.context().ECGSettings.Feature_Word, 65);
    EXPECT_TRUE(child<QRadioButton>("rgRedModeItem3")->isChecked());
    for (const char* name : {"scrlTimeA", "lblTimeA_H", "lblTimeD", "ED_VM_minutes", "Label1"}) {
        EXPECT_TRUE(child<QWidget>(name)->isVisibleTo(&client)) << name;
        EXPECT_TRUE(child<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(child<QSlider>("Red_Level_2")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("rgRedMode")->isEnabled());

    // A click on the selected item changes nothing, so nothing runs.
    controller.context().ECGSettings.Feature_Word = 99;
    QTest::mouseClick(child<QRadioButton>("rgRedModeItem3"), Qt::LeftButton);
    EXPECT_EQ(controller.context().ECGSettings.Feature_Word, 99);

    QTest::mouseClick(child<QRadioButton>("rgRedModeItem1"), Qt::LeftButton);
    EXPECT_EQ(controls.modeItem(), 1);
    EXPECT_EQ(controller.context().ECGSettings.Feature_Word, 68);
    EXPECT_FALSE(child<QWidget>("scrlTimeA")->isVisibleTo(&client));
    EXPECT_FALSE(child<QSlider>("Red_Level_2")->isEnabled());
    EXPECT_TRUE(child<QSlider>("Red_Level_1")->isEnabled());

    QTest::mouseClick(child<QCheckBox>("CB_CLFC"), Qt::LeftButton);
    EXPECT_FALSE(controls.clfcChecked());
    EXPECT_EQ(controller.context().ECGSettings.Feature_Word, 4);
    controls.setClfcChecked(true);
    EXPECT_EQ(controller.context().ECGSettings.Feature_Word, 68);
    EXPECT_TRUE(child<QCheckBox>("CB_CLFC")->isEnabled());
}

TEST_F(EditorQt, VirtualMidnightEditsTakeDigitsOnlyAndTurnRedWhenInvalid) {
    controls.setModeItem(3);
    auto* hours = child<QLineEdit>("ED_VM_hours");
    auto* minutes = child<QLineEdit>("ED_VM_minutes");
    QTest::keyClicks(hours, "x");
    EXPECT_EQ(hours->text(), "00");
    QTest::keyClicks(hours, "5");
    EXPECT_EQ(hours->text(), "005");

    auto background = [](QLineEdit* edit) {
        return edit->grab().toImage().pixelColor(edit->width() / 2, edit->height() - 4);
    };
    const QColor normal = background(hours);
    hours->setText("24");
    EXPECT_EQ(controller.parameterEditor().tmid_time, 1.0);
    EXPECT_EQ(background(hours), QColor(Qt::red));
    EXPECT_EQ(background(minutes), QColor(Qt::red));

    hours->setText("23");
    EXPECT_NEAR(controller.parameterEditor().tmid_time, 0.9792, 1e-4);
    EXPECT_EQ(background(hours), normal);
    EXPECT_EQ(background(minutes), normal);

    child<QSlider>("scrlTimeA")->setValue(30);
    EXPECT_EQ(controller.context().ECGSettings.Time_A, 30);
    EXPECT_EQ(child<QLabel>("lblTimeA_H")->text(), "21:00");
}

TEST_F(EditorQt, LanguageTextsReachTheirControlsAndSdiStays) {
    // The texts the window hands on after a switch to German.
    controller.Deutsch1Click();
    int taken = 0;
    for (const auto& [target, text] : ports.view.texts)
        taken += controls.setText(target, text) ? 1 : 0;
    EXPECT_EQ(taken, 14);
    EXPECT_EQ(child<QGroupBox>("rgRedMode")->title(), "Reduzierbetrieb");
    EXPECT_EQ(child<QRadioButton>("rgRedModeItem0")->text(), "Reduzierbetrieb aus");
    EXPECT_EQ(child<QRadioButton>("rgRedModeItem3")->text(), "Reduzierung durch int. Timer");
    EXPECT_EQ(child<QRadioButton>("rgRedModeItem4")->text(), "SDI");
    EXPECT_EQ(child<QCheckBox>("CB_CLFC")->text(), "Konstantlichtstrom");
    EXPECT_EQ(child<QLabel>("lblTimeC")->text(), "Reduzierung 2 Beginn:");
    EXPECT_EQ(child<QLabel>("L_virtMidnight")->text(), "virtuelle Mitternacht (Jahresmittel)");
    EXPECT_EQ(child<QLabel>("PowerOnLevel")->text(), "Einschaltwert");
    EXPECT_FALSE(controls.setText(UiText::FileMenu, "Datei"));
}

TEST_F(EditorQt, NoHandlerRunsWithoutAController) {
    controls.setEditor(nullptr);
    controls.setSliderPosition(EditorSlider::Red1, 0);
    controls.setModeItem(3);
    EXPECT_EQ(controller.context().ECGSettings, kStartupSettings);
    EXPECT_EQ(ports.view.profileShows, 0);
    // The control itself changed; hooking the controller back on runs the next change.
    EXPECT_EQ(controls.sliderPosition(EditorSlider::Red1), 0);
    controls.setEditor(&controller.parameterEditor());
    controls.setSliderPosition(EditorSlider::Red1, 4);
    EXPECT_EQ(controller.context().ECGSettings.Red_Level_1, 250);
}

// Tab into the mode group lands on the mode chosen, not on the first item; the arrow keys choose.
TEST_F(EditorQt, TabIntoTheModeGroupLandsOnTheChosenMode) {
    client.show();
    client.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&client));
    child<QRadioButton>("rgRedModeItem3")->click();
    auto* clfc = child<QCheckBox>("CB_CLFC");
    auto* red2 = child<QSlider>("Red_Level_2");
    red2->setFocus();
    QTest::keyClick(red2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QRadioButton>("rgRedModeItem3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), clfc);  // the other items are no Tab stops
    QTest::keyClick(clfc, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(child<QRadioButton>("rgRedModeItem4")->isChecked());
    EXPECT_EQ(controller.context().ECGSettings.Feature_Word, 72);
}

// The keys the guides list for a level slider, and the level each leaves.
TEST_F(EditorQt, LevelSliderKeysAsTheGuidesListThem) {
    auto* pon = child<QSlider>("PON_Level");
    const struct {
        Qt::Key key;
        int level;
    } steps[] = {{Qt::Key_Down, 253},   {Qt::Key_Up, 254}, {Qt::Key_PageDown, 244},
                 {Qt::Key_PageUp, 254}, {Qt::Key_End, 0},  {Qt::Key_Home, 254}};
    for (const auto& s : steps) {
        QTest::keyClick(pon, s.key);
        EXPECT_EQ(controller.context().ECGSettings.PON_Level, s.level) << s.key;
        EXPECT_EQ(child<QLineEdit>("edtPON")->text(), QString::number(s.level)) << s.key;
    }
}
