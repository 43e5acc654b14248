#pragma once
// What the program knows about the maker's ECGs: which GTINs are the maker's, which of them are
// Premium or Plus, where the night-setback parameters lie in the EEPROM, and the settings file.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "settings/ECGSettings.h"

// The catalogue (TarnelECGCatalogueData.cpp): the GTIN-13 numbers of the maker's ECGs.
extern const std::array<int64_t, 25> BasicECGGTINs;
extern const std::array<int64_t, 26> PremiumPlusECGGTINs1;
extern const std::array<int64_t, 19> PremiumPlusECGGTINs2;

// A settings file that cannot be read or written.
struct SettingsFileError {
    QString message;  // names the file and the problem
};

class TTarnelECGInformations {
  public:
    TTarnelECGInformations() = default;
    virtual ~TTarnelECGInformations() = default;

    bool IsTarnelECGbyGTIN(int64_t AGTIN) const;
    bool IsPremiumOrPlusbyGTIN(int64_t AGTIN) const;

    // Writes ParamInfo as an XML EEPROM data set. Throws SettingsFileError.
    void GetFileFromGUI(TECGSettings ParamInfo, const QString& AFileSpec) const;
    // Reads a settings file. unknownAddress runs once per entry whose address is not one of the
    // nine, with that address. Throws SettingsFileError, also for a file that cannot be a settings
    // file (not a regular file, too large, nested too deep, entities) and for a value that does
    // not fit its byte (the feature word: its two bytes together).
    TECGSettings GetECGSettingFromfile(
        const QString& AFileSpec, const std::function<void(int address)>& unknownAddress) const;

    uint16_t GetEEAddressPon() const { return 1; }
    uint16_t GetEEAddressRed1() const { return 419; }
    uint16_t GetEEAddressRed2() const { return 420; }
    uint16_t GetEEAddressTimeA() const { return 426; }
    uint16_t GetEEAddressTimeB() const { return 427; }
    uint16_t GetEEAddressTimeC() const { return 428; }
    uint16_t GetEEAddressTimeD() const { return 429; }
    uint16_t GetEEAddressFW_H() const { return 439; }
    uint16_t GetEEAddressFW_L() const { return 440; }
};

// The 27-byte image that KX_SC_WriteEepValues takes: nine triples of EEPROM address high byte,
// low byte and value, in the order Pon, Red1, Red2, TimeA-D, feature word high, low.
using EepromWriteImage = std::array<uint8_t, 27>;
EepromWriteImage BuildEepromWriteImage(const TECGSettings& settings);
