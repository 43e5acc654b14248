#pragma once
// The C functions of the service box's driver library, as the library exports them. Plain C
// types only, so the simulated box can implement them without Qt.

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define KX_CALL __stdcall
#else
#define KX_CALL
#endif

// The ECG address that every ECG-level call passes.
inline constexpr int32_t KX_ECG_ADDRESS = 255;
// KX_SC_ReadGTIN's answer when no ECG gave a GTIN.
inline constexpr int64_t KX_NO_GTIN = -114;

extern "C" {
using KX_SetPort2_fn = int32_t(KX_CALL*)(int32_t port, int32_t kind);
using KX_WIFI_Ping_Form_fn = int32_t(KX_CALL*)(int32_t timeoutMs);
using KX_WIFI_Connect_Form_fn = int32_t(KX_CALL*)(int32_t timeoutMs);
using KX_GetDllVersion_fn = int32_t(KX_CALL*)();
using KX_ReadTypeOfHW_fn = int32_t(KX_CALL*)();
using KX_ReadVersionFW_fn = int32_t(KX_CALL*)();
using KX_ReadSnr_fn = int64_t(KX_CALL*)();
using KX_GetBatteryVoltage_fn = int32_t(KX_CALL*)();
using KX_SwitchStepUpConverter_fn = int32_t(KX_CALL*)(int32_t on);
using KX_SC_ReadGTIN_fn = int64_t(KX_CALL*)(int32_t address);
using KX_SC_ReadSerialNumber_fn = int64_t(KX_CALL*)(int32_t address);
using KX_DALI_IsDaliError_fn = int32_t(KX_CALL*)();
// data points to count triples (address high, address low, value); highIndex is the last index.
using KX_SC_WriteEepValues_fn = int32_t(KX_CALL*)(int32_t address, int32_t count,
                                                  const uint8_t* data, int32_t highIndex);
using KX_SC_ReadParametrising_fn = int32_t(KX_CALL*)(int32_t address);
using KX_SC_GetParamValue_fn = int32_t(KX_CALL*)(int32_t index);
using KX_Parametrisation_Blink_Success_fn = int32_t(KX_CALL*)();
using KX_Parametrisation_Blink_Fail_fn = int32_t(KX_CALL*)();
using KX_GetKXError_fn = int32_t(KX_CALL*)();
// NUL-terminated UTF-16 text owned by the library.
using KX_GetKXErrorStr_fn = const char16_t*(KX_CALL*)();
using KX_DllFinish_fn = int32_t(KX_CALL*)();
}
