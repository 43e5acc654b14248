#pragma once
// What the program knows about the maker's ECGs: which GTINs are the maker's, which of them are
// Premium or Plus, where the night-setback parameters lie in the EEPROM, and the settings file.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "settings/ECGSettings.h"
#include "util/UiLanguage.h"

// The catalogue (TarnelECGCatalogueData.cpp): the GTIN-13 numbers of the maker's ECGs.
extern const std::array<int64_t, 25> BasicECGGTINs;
extern const std::array<int64_t, 26> PremiumPlusECGGTINs1;
extern const std::array<int64_t, 19> PremiumPlusECGGTINs2;

// The nine EEPROM cells of a parameter set, in the order of the write image, the settings file
// and the driver's read-back indices 0 to 8: power-on level, reduction levels 1 and 2, times A to
// D, feature word high and low byte.
inline constexpr std::array<uint16_t, 9> kEepromAddresses = {1,   419, 420, 426, 427,
                                                             428, 429, 439, 440};
// The largest settings file read (a real one has about 1.5 kB): anything beyond is refused.
inline constexpr qint64 kSettingsFileMaxBytes = 256 * 1024;
// The nine bytes of those cells.
using EepromValues = std::array<uint8_t, 9>;
// What each of those cells holds of the record: a field, or a byte of the feature word with its
// weight (256 the high byte, 1 the low). The write image, the read-back and the settings file
// all take the order from here.
struct EepromField {
    int32_t TECGSettings::*field;  // null: a byte of the feature word
    uint32_t featureFactor;
};
inline constexpr std::array<EepromField, 9> kEepromFields = {{
    {&TECGSettings::PON_Level, 0},
    {&TECGSettings::Red_Level_1, 0},
    {&TECGSettings::Red_Level_2, 0},
    {&TECGSettings::Time_A, 0},
    {&TECGSettings::Time_B, 0},
    {&TECGSettings::Time_C, 0},
    {&TECGSettings::Time_D, 0},
    {nullptr, 256},
    {nullptr, 1},
}};
// The record's nine values in that order, as the record holds them (not cut to a byte).
std::array<int32_t, 9> EepromFieldValues(const TECGSettings& settings);
// The same cut to bytes: what a write puts into the EEPROM.
EepromValues EepromValuesOf(const TECGSettings& settings);
// The record nine EEPROM bytes stand for (NumECGinLuminaire 0).
TECGSettings SettingsFromEepromValues(const EepromValues& values);

// A settings file that cannot be read or written.
struct SettingsFileError {
    explicit SettingsFileError(QString english, QString inGerman = {})
        : message(std::move(english)), german(std::move(inGerman)) {}
    QString message;  // names the file and the problem
    QString german;   // the same in German, where the program has it
    const QString& text(const UiLanguage& language) const {
        return language.isEnglish() || german.isEmpty() ? message : german;
    }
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
    // addressesSet, where given, receives the address of each entry that set one of the nine (a
    // value the file leaves out stays 0).
    TECGSettings GetECGSettingFromfile(const QString& AFileSpec,
                                       const std::function<void(int address)>& unknownAddress,
                                       std::vector<uint16_t>* addressesSet = nullptr) const;

    uint16_t GetEEAddressPon() const { return kEepromAddresses[0]; }
    uint16_t GetEEAddressRed1() const { return kEepromAddresses[1]; }
    uint16_t GetEEAddressRed2() const { return kEepromAddresses[2]; }
    uint16_t GetEEAddressTimeA() const { return kEepromAddresses[3]; }
    uint16_t GetEEAddressTimeB() const { return kEepromAddresses[4]; }
    uint16_t GetEEAddressTimeC() const { return kEepromAddresses[5]; }
    uint16_t GetEEAddressTimeD() const { return kEepromAddresses[6]; }
    uint16_t GetEEAddressFW_H() const { return kEepromAddresses[7]; }
    uint16_t GetEEAddressFW_L() const { return kEepromAddresses[8]; }
};

// The 27-byte image that KX_SC_WriteEepValues takes: nine triples of EEPROM address high byte,
// low byte and value, in the order Pon, Red1, Red2, TimeA-D, feature word high, low.
using EepromWriteImage = std::array<uint8_t, 27>;
EepromWriteImage BuildEepromWriteImage(const TECGSettings& settings);
