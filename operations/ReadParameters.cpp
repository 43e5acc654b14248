// Placeholder until this unit is written.
#include "main/MainController.h"
void MainController::Button_ReadParametersClick() {}
