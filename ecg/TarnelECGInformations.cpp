/*
 * Looks GTINs up in fixed tables and converts a settings record to and from its nine EEPROM bytes.
 * A write passes through EepromFieldValues, EepromValuesOf and BuildEepromWriteImage in turn;
 * SettingsFromEepromValues goes the other way. These conversions share the element order of
 * kEepromAddresses, so a reordering must reach each of them.
 */
#include "ecg/TarnelECGInformations.h"

#include <algorithm>

namespace {
template <size_t N>
bool contains(const std::array<int64_t, N>& table, int64_t gtin) {
    // A linear search, so the tables need not be sorted.
    return std::find(table.begin(), table.end(), gtin) != table.end();
}
}  // namespace

bool TTarnelECGInformations::IsTarnelECGbyGTIN(int64_t AGTIN) const {
    return contains(BasicECGGTINs, AGTIN) || contains(PremiumPlusECGGTINs1, AGTIN) ||
           contains(PremiumPlusECGGTINs2, AGTIN);
}

bool TTarnelECGInformations::IsPremiumOrPlusbyGTIN(int64_t AGTIN) const {
    return contains(PremiumPlusECGGTINs1, AGTIN) || contains(PremiumPlusECGGTINs2, AGTIN);
}

std::array<int32_t, 9> EepromFieldValues(const TECGSettings& s) {
    // Integer division and remainder truncate toward zero, as the ECG tooling always did.
    return {s.PON_Level, s.Red_Level_1,        s.Red_Level_2,       s.Time_A, s.Time_B, s.Time_C,
            s.Time_D,    s.Feature_Word / 256, s.Feature_Word % 256};
}

EepromValues EepromValuesOf(const TECGSettings& settings) {
    const std::array<int32_t, 9> fields = EepromFieldValues(settings);
    EepromValues values{};
    // Keeps the low eight bits without a range check: 300 becomes 44, -1 becomes 255.
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(uint32_t(fields[i]) & 0xFF);
    return values;
}

TECGSettings SettingsFromEepromValues(const EepromValues& v) {
    TECGSettings s{};
    s.NumECGinLuminaire = 0;
    s.PON_Level = v[0];
    s.Red_Level_1 = v[1];
    s.Red_Level_2 = v[2];
    s.Time_A = v[3];
    s.Time_B = v[4];
    s.Time_C = v[5];
    s.Time_D = v[6];
    // A negative word does not survive the round trip: -1 splits into 0 and -1, is stored as 0 and
    // 255, and returns as 255.
    s.Feature_Word = v[7] * 256 + v[8];
    return s;
}

EepromWriteImage BuildEepromWriteImage(const TECGSettings& s) {
    const EepromValues values = EepromValuesOf(s);
    EepromWriteImage image{};
    for (size_t i = 0; i < values.size(); ++i) {
        // High byte first: address 419 becomes 1, 163.
        image[i * 3] = uint8_t(kEepromAddresses[i] >> 8);
        image[i * 3 + 1] = uint8_t(kEepromAddresses[i] & 0xFF);
        image[i * 3 + 2] = values[i];
    }
    return image;
}
