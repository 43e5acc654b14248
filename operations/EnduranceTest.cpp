// Placeholder until this unit is written.
#include "main/MainController.h"
void MainController::Btn_EnduranceTestClick() {}
void MainController::Btn_EnduranceEndClick() { stoptest = true; }
void MainController::AppendEnduranceReport(const QString&) {}
