#pragma once
// Reading the nine values back after a write, for makers who want to know that the EEPROM took
// them (INI key VerifyAfterWrite).

#include <QString>

#include "operations/OperationContext.h"

struct WriteVerification {
    bool verified = false;
    // The values could not be read back; readCode is the driver's answer that said so.
    bool readFailed = false;
    qint64 readCode = 0;
    // For the user: which addresses differ, or that the values could not be read back.
    QString failureText;
};

// Reads the nine values with the calls "read parameter" uses and compares them with the bytes
// c.ECGSettings writes. c.iError is left with the read's driver result.
WriteVerification VerifyWrittenValues(OperationContext& c);
