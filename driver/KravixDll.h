#pragma once
// The service box's driver library: its 20 C functions, declared once here, and the C++ interface
// through which the rest of the program (and the tests) reach them.

#include <QString>
#include <cstdint>
#include <memory>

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

class IKravixDriver {
public:
    virtual ~IKravixDriver() = default;
    virtual int32_t KX_SetPort2(int32_t port, int32_t kind) = 0;
    virtual int32_t KX_WIFI_Ping_Form(int32_t timeoutMs) = 0;
    virtual int32_t KX_WIFI_Connect_Form(int32_t timeoutMs) = 0;
    virtual int32_t KX_GetDllVersion() = 0;
    virtual int32_t KX_ReadTypeOfHW() = 0;
    virtual int32_t KX_ReadVersionFW() = 0;
    virtual int64_t KX_ReadSnr() = 0;
    virtual int32_t KX_GetBatteryVoltage() = 0;
    virtual int32_t KX_SwitchStepUpConverter(int32_t on) = 0;
    virtual int64_t KX_SC_ReadGTIN(int32_t address) = 0;
    virtual int64_t KX_SC_ReadSerialNumber(int32_t address) = 0;
    virtual int32_t KX_DALI_IsDaliError() = 0;
    virtual int32_t KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                         int32_t highIndex) = 0;
    virtual int32_t KX_SC_ReadParametrising(int32_t address) = 0;
    virtual int32_t KX_SC_GetParamValue(int32_t index) = 0;
    virtual int32_t KX_Parametrisation_Blink_Success() = 0;
    virtual int32_t KX_Parametrisation_Blink_Fail() = 0;
    virtual int32_t KX_GetKXError() = 0;
    // The library's text, copied at once; a null pointer is an empty text.
    virtual QString KX_GetKXErrorStr() = 0;
    virtual int32_t KX_DllFinish() = 0;
};

// The driver library loaded at run time. A library that is missing, cannot be loaded or lacks a
// function does not stop the program: every call then fails like a driver failure, with
// KX_GetKXError giving kLoadErrorCode and KX_GetKXErrorStr naming the file and what is missing.
class KravixDll final : public IKravixDriver {
public:
    static constexpr int32_t kLoadErrorCode = -9000;

    // "KravixDLL" with the platform's suffix, in the program's own folder.
    static QString defaultLibraryPath();

    explicit KravixDll(const QString& libraryPath = defaultLibraryPath());
    ~KravixDll() override;

    bool isLoaded() const;
    QString loadError() const;

    int32_t KX_SetPort2(int32_t port, int32_t kind) override;
    int32_t KX_WIFI_Ping_Form(int32_t timeoutMs) override;
    int32_t KX_WIFI_Connect_Form(int32_t timeoutMs) override;
    int32_t KX_GetDllVersion() override;
    int32_t KX_ReadTypeOfHW() override;
    int32_t KX_ReadVersionFW() override;
    int64_t KX_ReadSnr() override;
    int32_t KX_GetBatteryVoltage() override;
    int32_t KX_SwitchStepUpConverter(int32_t on) override;
    int64_t KX_SC_ReadGTIN(int32_t address) override;
    int64_t KX_SC_ReadSerialNumber(int32_t address) override;
    int32_t KX_DALI_IsDaliError() override;
    int32_t KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                 int32_t highIndex) override;
    int32_t KX_SC_ReadParametrising(int32_t address) override;
    int32_t KX_SC_GetParamValue(int32_t index) override;
    int32_t KX_Parametrisation_Blink_Success() override;
    int32_t KX_Parametrisation_Blink_Fail() override;
    int32_t KX_GetKXError() override;
    QString KX_GetKXErrorStr() override;
    int32_t KX_DllFinish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Copies a NUL-terminated UTF-16 text; null gives an empty text.
QString KX_CopyErrorText(const char16_t* text);
