// Placeholder until this unit is written.
#include "main/MainController.h"
void MainController::Speichern1Click() {}
void MainController::ffnen2Click() {}
