// Placeholder until this unit is written.
#include "main/MainController.h"
#include "ecg/TarnelECGInformations.h"
void TTarnelECGInformations::GetFileFromGUI(TECGSettings, const QString&) const {}
TECGSettings TTarnelECGInformations::GetECGSettingFromfile(const QString&, const std::function<void()>&) const { return {}; }
