#pragma once
// Reading the nine values back after a write, for makers who want to know that the EEPROM took
// them (INI key VerifyAfterWrite).

#include <QString>

#include "operations/OperationContext.h"

struct WriteVerification {
    bool verified = false;
    // The values could not be read back (the driver's answer is in iError).
    bool readFailed = false;
    // For the user: which addresses differ, or that the values could not be read back.
    QString failureText;
};

// Reads the nine values with the calls "read parameter" uses and compares them with the bytes
// c.ECGSettings writes.
WriteVerification VerifyWrittenValues(OperationContext& c);
