#pragma once
// "write parameter": the current settings into the one connected ECG.

#include <QString>

#include "operations/OperationContext.h"

void Send2Luminaire(OperationContext& c);

// The first steps of "write parameter" and "read parameter": the battery into panel 6, then the
// DALI voltage on. False (after its message) when either driver call failed.
bool ReadBatteryAndSwitchOnBus(OperationContext& c, const QString& batteryStepText);
