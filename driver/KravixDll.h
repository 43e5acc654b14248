#pragma once
// The loader that resolves the library's 20 C functions at run time.

#include <QString>
#include <cstdint>
#include <memory>

#include "driver/KravixDllApi.h"
#include "ports/Ports.h"
#include "util/ProgramPaths.h"

// The driver library loaded at run time. A library that is missing, cannot be loaded or lacks a
// function does not stop the program: every call then fails like a driver failure, with
// KX_GetKXError giving kLoadErrorCode and KX_GetKXErrorStr naming the file and what is missing.
class KravixDll final : public IKravixDriver {
  public:
    static constexpr int32_t kLoadErrorCode = -9000;

    // "KravixDLL" with the platform's suffix: beside the program, else in the folder an
    // installation puts it in (util/ProgramPaths.h).
    static QString defaultLibraryPath();

    // The library beside the program or in the installed driver folder; when neither holds it,
    // the error names both folders.
    KravixDll();
    // The same in the folders the program decided on at start-up.
    explicit KravixDll(const ProgramPaths& paths);
    explicit KravixDll(const QString& libraryPath);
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
    void load(const QString& libraryPath);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Copies the driver's NUL-terminated UTF-16 text; null gives an empty text. The driver's text is
// outside input: at most kErrorTextMaxUnits code units are read (an unterminated text ends
// there), a leading U+FEFF or U+FFFE is a character like any other (no byte order is guessed),
// and lone surrogates, noncharacters and control characters other than tab, line feed and
// carriage return become U+FFFD, so no escape sequence reaches a terminal.
inline constexpr qsizetype kErrorTextMaxUnits = 1024;
QString KX_CopyErrorText(const char16_t* text);
