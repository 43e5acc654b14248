// Placeholder until this unit is written.
#include "main/MainController.h"
int MainController::CheckBatteryVoltage() { return 0; }
int MainController::SwitchOnDaliVoltage() { return 0; }
int MainController::SwitchOffDaliVoltage() { return 0; }
void MainController::ReadDeviceIdentifier(QString&) {}
int MainController::ParametrisationVis() { return -1; }
