#pragma once
// Reading the nine values back after a write, for makers who want to know that the EEPROM took
// them (INI key VerifyAfterWrite).

#include <QString>

#include "operations/OperationContext.h"

// Reads the nine values with the calls "read parameter" uses and compares them with the bytes
// c.ECGSettings writes. Sets c.LastVerified. On false, failureText tells the user which addresses
// differ, or that the values could not be read back.
bool VerifyWrittenValues(OperationContext& c, QString& failureText);
