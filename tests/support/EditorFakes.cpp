/*
 * Imitates how real controls answer a change: a setter compares, stores the new value, then calls
 * the matching handler of the parameter editor if one is attached. Without one, the value is only
 * stored.
 */
#include "tests/support/EditorFakes.h"

#include <algorithm>

// ---- FakeEditorControls ----

void FakeEditorControls::setSliderPosition(EditorSlider slider, int position) {
    // Relies on EditorSlider listing the three levels before the times; the two groups have
    // different upper limits.
    const bool level = int(slider) <= int(EditorSlider::Red2);
    position = std::clamp(position, 0, level ? kMaxLevel : kMaxTimeSteps);
    int& current = positions[size_t(slider)];
    if (current == position) return;
    // Stored before the handler runs, so a handler that reads the slider gets the new position,
    // and one that sets the same position again ends at the comparison above.
    current = position;
    if (!logic) return;
    switch (slider) {
        case EditorSlider::PON:
            logic->PON_LevelChange();
            break;
        case EditorSlider::Red1:
            logic->Red_Level_1Change();
            break;
        case EditorSlider::Red2:
            logic->Red_Level_2Change();
            break;
        case EditorSlider::TimeA:
            logic->scrlTimeAChange();
            break;
        case EditorSlider::TimeB:
            logic->scrlTimeBChange();
            break;
        case EditorSlider::TimeC:
            logic->scrlTimeCChange();
            break;
        case EditorSlider::TimeD:
            logic->scrlTimeDChange();
            break;
    }
}

// The hours handler runs while the minutes are still old: from 00:30 to 01:15 it sees 01:30.
void FakeEditorControls::userSetVm(const QString& hours, const QString& minutes) {
    if (vmHours != hours) {
        vmHours = hours;
        if (logic) logic->ED_VM_hoursChange();
    }
    if (vmMinutes != minutes) {
        vmMinutes = minutes;
        if (logic) logic->ED_VM_minutesChange();
    }
}

void FakeEditorControls::setClfcChecked(bool checked) {
    if (clfc == checked) return;
    clfc = checked;
    if (logic) logic->CB_CLFCClick();
}

void FakeEditorControls::setModeItem(int item) {
    if (mode == item) return;
    mode = item;
    if (logic) logic->rgRedModeClick();
}
