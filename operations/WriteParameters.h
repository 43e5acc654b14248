#pragma once
// "write parameter": the current settings into the one connected ECG.

#include <QString>
#include <QStringList>

#include "operations/OperationContext.h"

// Writes, switches the bus off, blinks; returns what happened (also handed to c.LuminaireDone).
LuminaireOutcome Send2Luminaire(OperationContext& c);

// The first steps of "write parameter" and "read parameter": the battery into panel 6, then the
// DALI voltage on. False (after its message, kept in told) when either driver call failed.
bool ReadBatteryAndSwitchOnBus(OperationContext& c, const QString& batteryStepText,
                               QStringList& told);
