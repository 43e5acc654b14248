#pragma once
// The steps of the production mode. Each reports and logs its own failures; the loop looks only
// at the results.

#include <QString>

#include "operations/OperationContext.h"

int CheckBatteryVoltage(OperationContext& c);
int SwitchOnDaliVoltage(OperationContext& c);
int SwitchOffDaliVoltage(OperationContext& c);
// Empty: no ECG answered; ";GTIN;serial": identified; anything else: the driver's failure text.
void ReadDeviceIdentifier(OperationContext& c, QString& Identifier);
// 0 written; -1 the driver failed; -2 a Basic ECG, -3 not one of the maker's ECGs (refused,
// nothing written: the bus itself is fine); -4 written, but the values read back differ or could
// not be read (VerifyAfterWrite).
int ParametrisationVis(OperationContext& c);
