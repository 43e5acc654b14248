#pragma once
// "write parameter": the current settings into the one connected ECG.

#include <QString>
#include <QStringList>

#include "operations/OperationContext.h"

// Writes, switches the bus off, blinks; returns what happened (also handed to c.LuminaireDone).
LuminaireOutcome Send2Luminaire(OperationContext& c);

// The first steps of "write parameter" and "read parameter": the battery into panel 6, then the
// DALI voltage on. A failure of either driver call gives its code and the message shown (also
// kept in told); c.iError holds the last call's result, as the operations' steps name it.
StepResult ReadBatteryAndSwitchOnBus(OperationContext& c, const QString& batteryStepText,
                                     QStringList& told);
