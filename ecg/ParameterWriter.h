#pragma once
#include <QtGlobal>

#include "ports/Ports.h"
#include "settings/ECGSettings.h"

// Writes the nine EEPROM bytes of ASettings into the ECG with the given GTIN. 0 written; -1 the
// driver failed (its result in iError); -2 a Basic ECG (unless BriskoIstLieb), -3 not one of the
// maker's ECGs: both refused without a driver call, iError untouched.
int WriteEepromSet(IKravixDriver& driver, const TECGSettings& ASettings, qint64 AGTIN,
                   bool BriskoIstLieb, qint64& iError);
