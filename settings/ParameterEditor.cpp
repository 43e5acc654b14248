// Placeholder until this unit is written.
#include "main/MainController.h"
void MainController::PON_LevelChange() {}
void MainController::Red_Level_1Change() {}
void MainController::Red_Level_2Change() {}
void MainController::rgRedModeClick() {}
void MainController::CB_CLFCClick() {}
void MainController::ED_VM_hoursChange() {}
void MainController::ED_VM_minutesChange() {}
void MainController::scrlTimeAChange() {}
void MainController::scrlTimeBChange() {}
void MainController::scrlTimeCChange() {}
void MainController::scrlTimeDChange() {}
void MainController::ApplySettings(const TECGSettings&) {}
void MainController::RepaintProfile() {
    if (!TarnelGraphic) return;
    TarnelGraphic->PaintProfile(int8_t(ECGSettings.Time_A), int8_t(ECGSettings.Time_B), int8_t(ECGSettings.Time_C), int8_t(ECGSettings.Time_D), uint8_t(ECGSettings.PON_Level), uint8_t(ECGSettings.Red_Level_1), uint8_t(ECGSettings.Red_Level_2), uint16_t(ECGSettings.Feature_Word), Language);
    view().showProfile(TarnelGraphic->scene());
}
void MainController::UpdateTimes() {}
void MainController::ShowFeatureWord(int) {}
void MainController::ShowTimeControls(bool) {}
void MainController::EnableReduction1(bool) {}
void MainController::EnableReduction2(bool) {}
void MainController::ModeHandling(ModeSender) {}
void MainController::LevelChange(EditorSlider, int32_t TECGSettings::*) {}
