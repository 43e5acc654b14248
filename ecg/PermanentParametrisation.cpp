// Placeholder until this unit is written.
#include "main/MainController.h"
void MainController::Button_PermanentParametrisation_StartClick() { FinishPendingClose(); }
void MainController::Button_PermanentParametrisation_StopClick() { EnduranceProgrammingRunning = false; }
