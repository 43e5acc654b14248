#pragma once
#include <QtGlobal>
#include <optional>

#include "driver/KravixDllApi.h"
#include "ecg/TarnelECGInformations.h"
#include "ports/Ports.h"
#include "settings/ECGSettings.h"

// Writes the nine EEPROM bytes of ASettings into the ECG with the given GTIN. 0 written; -1 the
// driver failed (its result in iError); -2 a Basic ECG (unless BriskoIstLieb), -3 not one of the
// maker's ECGs: both refused without a driver call, iError untouched.
int WriteEepromSet(IKravixDriver& driver, const TECGSettings& ASettings, qint64 AGTIN,
                   bool BriskoIstLieb, qint64& iError);

// Reads back the nine values the ECG holds: KX_SC_ReadParametrising, then KX_SC_GetParamValue for
// the indices 0 to 8. Only 0 from the first call means a set was read, and a negative answer is
// the driver's failure: either gives none, with that answer in iError. An answer beyond a byte
// (0x1FE for 0xFE) is no value either: none, with iError 0 and what was answered in notAByte.
std::optional<EepromValues> ReadEepromValues(IKravixDriver& driver, qint64& iError,
                                             QString* notAByte = nullptr);
// The text for a read-back answer that is not a byte; empty for one from 0 to 255.
QString ParamValueNotAByte(int32_t index, int32_t answer);
