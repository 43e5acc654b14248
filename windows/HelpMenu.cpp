// Placeholder until this unit is written.
#include "main/MainController.h"
void MainController::About1Click() {}
void MainController::Bedienungsanleitung1Click() {}
void MainController::lblLinkClick() {}
