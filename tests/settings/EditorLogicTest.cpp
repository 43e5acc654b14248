// The parameter editor's logic against the fake controls, which run a handler whenever a value
// really changes, as the real controls do.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/EditorFakes.h"
#include "tests/support/PortFakes.h"

namespace {

// The record and language an editor keeps current, on the fakes, without an operations context.
struct EditorPorts : FakePorts {
    struct {
        TECGSettings ECGSettings = kStartupSettings;
        UiLanguage Language;
    } ctx;
};

class Editor : public ::testing::Test {
  protected:
    Editor() { ed.logic.CreateGraph(); }

    // The record and language the editor keeps current.
    EditorPorts h;
    EditorHarness ed{h.ctx, h.view, h.dialogs};
    FakeEditorControls& e = ed.controls;
};

// "hh:nn" of a number of minutes, wrapped to the day.
QString Clock(int minutes) {
    minutes = ((minutes % 1440) + 1440) % 1440;
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

}  // namespace

TEST_F(Editor, FeatureWordAndControlGroupsFollowItemAndBox) {
    struct Row {
        int item;
        int32_t withBox, withoutBox;
        bool timeControls, red1, red2;
    };
    const Row rows[] = {
        {1, 68, 4, false, true, false},  {2, 66, 2, false, true, false},
        {3, 65, 1, true, true, true},    {4, 72, 8, false, false, false},
        {0, 64, 0, false, false, false},
    };
    // A word from elsewhere does not survive: each handling derives it afresh.
    h.ctx.ECGSettings.Feature_Word = 0x7FF3;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        e.setModeItem(r.item);
        EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, r.withBox);
        EXPECT_EQ(e.timeControlsShown, r.timeControls);
        EXPECT_EQ(e.reduction1Enabled, r.red1);
        EXPECT_EQ(e.reduction2Enabled, r.red2);
        e.setClfcChecked(false);
        EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, r.withoutBox);
        e.setClfcChecked(true);
        EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, r.withBox);
        // The box changes only bit 64; the mode and its controls stay.
        EXPECT_EQ(e.mode, r.item);
        EXPECT_EQ(e.timeControlsShown, r.timeControls);
    }
    // Items chosen while the box is unchecked give the words without bit 64.
    e.setClfcChecked(false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        e.setModeItem(r.item);
        EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, r.withoutBox);
    }
    EXPECT_TRUE(e.modeEnabled);
    EXPECT_TRUE(e.clfcEnabled);
}

TEST_F(Editor, ModeHandlingDisablesItsSenderWhileItRunsAndShowsANoModeAnswer) {
    // No item selected keeps the word; 16 is no mode the graph knows, so the repaint inside the
    // handling answers with a message, and the message shows which control was disabled then.
    h.ctx.ECGSettings.Feature_Word = 16;
    std::vector<std::pair<bool, bool>> enabledDuringMessage;  // mode group, box
    h.dialogs.onMessage = [&](const QString&) {
        enabledDuringMessage.emplace_back(e.modeEnabled, e.clfcEnabled);
    };
    e.setModeItem(-1);
    e.setClfcChecked(false);  // clears bit 64 only, after the repaint
    ASSERT_EQ(h.dialogs.messages,
              QStringList({"No operation mode was defined!", "No operation mode was defined!"}));
    EXPECT_EQ(enabledDuringMessage,
              (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
    EXPECT_TRUE(e.modeEnabled);
    EXPECT_TRUE(e.clfcEnabled);
    EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, 16);

    h.ctx.Language = "Deutsch";
    ed.logic.RepaintProfile();
    EXPECT_EQ(h.dialogs.messages.last(), "Kein Steuerungsmodus definiert!");
    // Only the low 16 bits reach the graph: 0x10040 is plain constant lumen there.
    h.dialogs.messages.clear();
    h.ctx.ECGSettings.Feature_Word = 0x10040;
    ed.logic.RepaintProfile();
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
}

TEST_F(Editor, LevelSlidersAreInvertedAndTheBoxFollows) {
    struct Row {
        EditorSlider slider;
        int position;
        int32_t TECGSettings::*field;
        int32_t level;
    };
    const Row rows[] = {
        {EditorSlider::Red2, 0, &TECGSettings::Red_Level_2, 254},
        {EditorSlider::Red2, 191, &TECGSettings::Red_Level_2, 63},
        {EditorSlider::Red1, 254, &TECGSettings::Red_Level_1, 0},
        {EditorSlider::PON, 10, &TECGSettings::PON_Level, 244},
        {EditorSlider::PON, 400, &TECGSettings::PON_Level, 0},  // the slider clamps
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.position);
        const int shows = h.view.profileShows;
        e.userSetSlider(r.slider, r.position);
        EXPECT_EQ(h.ctx.ECGSettings.*r.field, r.level);
        EXPECT_EQ(e.levelEdits[size_t(r.slider)], QString::number(r.level));
        EXPECT_EQ(h.view.profileShows, shows + 1);
    }
    // Text typed into a level box is never read and goes at the slider's next change.
    e.levelEdits[0] = "100";
    e.userSetSlider(EditorSlider::PON, 4);
    EXPECT_EQ(h.ctx.ECGSettings.PON_Level, 250);
    EXPECT_EQ(e.levelEdits[0], "250");
}

TEST_F(Editor, VirtualMidnightAndClockLabels) {
    e.userSetVm("23", "30");
    e.userSetSlider(EditorSlider::TimeA, 30);
    e.userSetSlider(EditorSlider::TimeB, 60);
    EXPECT_NEAR(ed.logic.tmid_time, 0.9792, 1e-4);
    EXPECT_EQ(e.clockLabels[0], "21:00");
    EXPECT_EQ(e.clockLabels[1], "04:30");
    EXPECT_EQ(h.ctx.ECGSettings.Time_A, 30);
    EXPECT_EQ(h.ctx.ECGSettings.Time_B, 60);
    EXPECT_FALSE(e.vmInvalid);

    e.userSetVm("00", "30");
    e.userSetSlider(EditorSlider::TimeC, 102);
    e.userSetSlider(EditorSlider::TimeD, 102);
    EXPECT_NEAR(ed.logic.tmid_time, 1.0208, 1e-4);
    EXPECT_EQ(e.clockLabels[2], "16:00");
    EXPECT_EQ(e.clockLabels[3], "09:00");
    // Each update stores all four positions, not only the moved one.
    EXPECT_EQ(h.ctx.ECGSettings.Time_A, 30);
    EXPECT_EQ(h.ctx.ECGSettings.Time_D, 102);
}

TEST_F(Editor, VirtualMidnightIsStoredAfterNoonOrAsTheNextDay) {
    const struct {
        const char *hours, *minutes;
        double tmid;
    } rows[] = {
        {"12", "00", 1.5},           {"12", "01", 721.0 / 1440},   {"00", "00", 1.0},
        {"23", "59", 1439.0 / 1440}, {"0", "5", 1.0 + 5.0 / 1440},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.hours) + ":" + r.minutes);
        e.userSetVm(r.hours, r.minutes);
        EXPECT_DOUBLE_EQ(ed.logic.tmid_time, r.tmid);
        EXPECT_FALSE(e.vmInvalid);
    }
}

TEST_F(Editor, EveryClockLabelIsTheExactFiveMinuteStep) {
    // Fractions of a day are not exact in binary; a label must never fall a minute short.
    const struct {
        const char *hours, *minutes;
        int vmMinutes;
    } vms[] = {{"23", "30", 1410}, {"00", "30", 30}, {"12", "00", 720}, {"12", "01", 721}};
    const EditorSlider sliders[] = {EditorSlider::TimeA, EditorSlider::TimeB, EditorSlider::TimeC,
                                    EditorSlider::TimeD};
    for (const auto& vm : vms) {
        e.userSetVm(vm.hours, vm.minutes);
        for (int s = 0; s < 4; ++s) {
            const int sign = s % 2 == 0 ? -1 : 1;  // A and C before, B and D after
            for (int steps = 0; steps <= 102; ++steps) {
                e.userSetSlider(sliders[s], steps);
                ASSERT_EQ(e.clockLabels[size_t(s)], Clock(vm.vmMinutes + sign * 5 * steps))
                    << vm.hours << ":" << vm.minutes << " slider " << s << " at " << steps;
            }
        }
    }
}

TEST_F(Editor, InvalidVirtualMidnightFreezesTimesUntilItIsValidAgain) {
    e.userSetVm("23", "30");
    e.userSetSlider(EditorSlider::TimeA, 30);
    ASSERT_EQ(e.clockLabels[0], "21:00");

    for (const auto& [hours, minutes] :
         {std::pair{"24", "30"}, {"", "30"}, {"23", "60"}, {"23", ""}}) {
        SCOPED_TRACE(std::string(hours) + ":" + minutes);
        e.userSetVm("23", "30");
        e.userSetVm(hours, minutes);
        EXPECT_TRUE(e.vmInvalid);
        EXPECT_EQ(ed.logic.tmid_time, 1.0);
    }

    e.userSetVm("24", "30");
    const int shows = h.view.profileShows;
    e.userSetSlider(EditorSlider::TimeA, 50);
    EXPECT_EQ(h.ctx.ECGSettings.Time_A, 30);
    EXPECT_EQ(e.clockLabels[0], "21:00");
    EXPECT_EQ(h.view.profileShows, shows);
    EXPECT_EQ(ed.logic.tmid_time, 1.0);

    e.userSetVm("22", "30");
    EXPECT_FALSE(e.vmInvalid);
    EXPECT_EQ(h.ctx.ECGSettings.Time_A, 50);
    EXPECT_EQ(e.clockLabels[0], "18:20");
    EXPECT_EQ(h.view.profileShows, shows + 1);
}

TEST_F(Editor, ApplySettingsShowsARecordAsCallersStoreIt) {
    const TECGSettings r{0, 200, 100, 50, 10, 20, 5, 6, 65};
    h.ctx.ECGSettings = r;
    ed.logic.ApplySettings(h.ctx.ECGSettings);  // the caller's own field, rewritten by the handlers
    EXPECT_EQ(h.ctx.ECGSettings, r);
    EXPECT_EQ(e.positions, (std::array<int, 7>{54, 154, 204, 10, 20, 5, 6}));
    EXPECT_EQ(e.levelEdits, (std::array<QString, 3>{"200", "100", "50"}));
    EXPECT_EQ(e.mode, 3);
    EXPECT_TRUE(e.clfc);
    EXPECT_TRUE(e.timeControlsShown);
    EXPECT_TRUE(e.reduction2Enabled);
    EXPECT_TRUE(h.dialogs.messages.isEmpty());

    // Timer again, without constant lumen: only the box changes and the item stays selected.
    const TECGSettings r2{0, 200, 100, 50, 10, 20, 5, 6, 1};
    h.ctx.ECGSettings = r2;
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, 1);
    EXPECT_FALSE(e.clfc);
    EXPECT_TRUE(e.timeControlsShown);
    // The same record once more: no control changes, no handling runs, and the time controls,
    // hidden first thing, must still come back.
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    EXPECT_EQ(h.ctx.ECGSettings, r2);
    EXPECT_TRUE(e.timeControlsShown);

    const TECGSettings r3{0, 254, 0, 0, 0, 0, 0, 0, 4};
    h.ctx.ECGSettings = r3;
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    EXPECT_EQ(e.mode, 1);
    EXPECT_FALSE(e.timeControlsShown);
    EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, 4);
    EXPECT_EQ(h.ctx.ECGSettings.Time_A, 0);
}

TEST_F(Editor, ApplyingSeveralModeBitsWarnsAndStillAppliesTheRest) {
    e.setModeItem(3);
    h.ctx.ECGSettings = TECGSettings{0, 200, 100, 50, 10, 20, 5, 6, 3};
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    EXPECT_EQ(h.dialogs.messages, QStringList{"Several features activated at same time!"});
    EXPECT_EQ(e.mode, 3);
    EXPECT_TRUE(e.timeControlsShown);
    EXPECT_FALSE(e.clfc);
    EXPECT_EQ(h.ctx.ECGSettings.PON_Level, 200);
    EXPECT_EQ(h.ctx.ECGSettings.Red_Level_2, 50);
    EXPECT_EQ(h.ctx.ECGSettings.Time_D, 6);
    EXPECT_EQ(e.positions[0], 54);
    // The unchecked box ran the handling with item 3: the word is the item's word now.
    EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, 1);

    // Nothing changes in the controls: the word keeps the caller's value, several bits and all.
    h.dialogs.messages.clear();
    h.ctx.Language = "Deutsch";
    e.setModeItem(2);
    h.ctx.ECGSettings.Feature_Word = 6;
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"Verschiedene Features zur gleichen Zeit aktiviert!"});
    EXPECT_EQ(e.mode, 2);
    EXPECT_FALSE(e.timeControlsShown);
    EXPECT_EQ(h.ctx.ECGSettings.Feature_Word, 6);
}

TEST_F(Editor, ApplySettingsClampsAndKeepsFieldsOfSlidersThatDidNotMove) {
    TECGSettings r{0, 255, 127, 63, 200, 0, 0, 0, 64};
    h.ctx.ECGSettings = r;
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    // PON already at the top: nothing ran, the field keeps 255 while the box shows 254.
    EXPECT_EQ(e.positions[0], 0);
    EXPECT_EQ(h.ctx.ECGSettings.PON_Level, 255);
    EXPECT_EQ(e.levelEdits[0], "254");
    EXPECT_EQ(e.positions[3], 102);
    EXPECT_EQ(h.ctx.ECGSettings.Time_A, 102);

    // With an invalid entry the moved slider is not taken over.
    e.userSetVm("24", "00");
    r.Time_A = 0;
    r.Time_B = 300;
    h.ctx.ECGSettings = r;
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    EXPECT_EQ(e.positions[3], 0);
    EXPECT_EQ(e.positions[4], 102);
    EXPECT_EQ(h.ctx.ECGSettings.Time_A, 0);
    EXPECT_EQ(h.ctx.ECGSettings.Time_B, 300);

    // Any 32-bit value may come from a file; the positions stay in range.
    h.ctx.ECGSettings = TECGSettings{0, INT_MIN, INT_MAX, -1, INT_MIN, INT_MAX, 0, 0, 64};
    ed.logic.ApplySettings(h.ctx.ECGSettings);
    EXPECT_EQ(e.positions[0], 254);
    EXPECT_EQ(e.positions[1], 0);
    EXPECT_EQ(e.positions[2], 254);
    EXPECT_EQ(h.ctx.ECGSettings.PON_Level, 0);
    EXPECT_EQ(e.positions[3], 0);
    EXPECT_EQ(e.positions[4], 102);
}

TEST(EditorWithoutGraph, ChangesBeforeStartUpDrawNothing) {
    EditorPorts h;
    EditorHarness ed{h.ctx, h.view, h.dialogs};
    ed.controls.userSetSlider(EditorSlider::Red1, 0);
    ed.controls.userSetSlider(EditorSlider::TimeB, 7);
    EXPECT_EQ(h.ctx.ECGSettings.Red_Level_1, 254);
    EXPECT_EQ(h.ctx.ECGSettings.Time_B, 7);
    EXPECT_EQ(h.view.profileShows, 0);
    EXPECT_TRUE(h.dialogs.messages.isEmpty());
}
