#pragma once
#include <QtGlobal>
#include <optional>

#include "driver/KravixDllApi.h"
#include "ecg/TarnelECGInformations.h"
#include "ports/Ports.h"
#include "settings/ECGSettings.h"

// What WriteEepromSet did; the numbers are the writer's codes the operations' texts go by.
enum class EepromWriteResult : int {
    Written = 0,
    DriverFailed = -1,  // the driver's answer was not 0
    BasicRefused = -2,  // one of the maker's Basic ECGs, and BriskoIstLieb is off
    NotTarnel = -3,     // not one of the maker's ECGs
};

struct EepromWrite {
    EepromWriteResult result = EepromWriteResult::NotTarnel;
    // KX_SC_WriteEepValues's answer; none when the ECG was refused without a driver call.
    std::optional<qint64> driverResult;

    bool written() const { return result == EepromWriteResult::Written; }
    // The image went out to the ECG, whatever came of it.
    bool sent() const { return driverResult.has_value(); }
};

// Writes the nine EEPROM bytes of ASettings into the ECG with the given GTIN. A Basic ECG
// (unless BriskoIstLieb) and one not of the maker are refused without a driver call.
EepromWrite WriteEepromSet(IKravixDriver& driver, const TECGSettings& ASettings, qint64 AGTIN,
                           bool BriskoIstLieb);

struct EepromRead {
    // None when no set was read.
    std::optional<EepromValues> values;
    // KX_SC_ReadParametrising's answer, or the negative answer of KX_SC_GetParamValue that ended
    // the read; 0 after a whole read.
    qint64 driverResult = 0;
    // What was answered instead of a byte, when that ended the read.
    QString notAByte;
};

// Reads back the nine values the ECG holds: KX_SC_ReadParametrising, then KX_SC_GetParamValue for
// the indices 0 to 8. Only 0 from the first call means a set was read, and a negative answer is
// the driver's failure: either gives none, with that answer in driverResult. An answer beyond a
// byte (0x1FE for 0xFE) is no value either: none, with driverResult 0 and what was answered in
// notAByte.
EepromRead ReadEepromValues(IKravixDriver& driver);
// The text for a read-back answer that is not a byte; empty for one from 0 to 255.
QString ParamValueNotAByte(int32_t index, int32_t answer);
