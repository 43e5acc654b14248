/*
 * Looks GTINs up in the catalogue tables and converts a settings record to and from the nine bytes
 * kept in the EEPROM. The conversions walk kEepromFields by index, so fields, addresses and values
 * must stay in one order. A write goes from record to full-width values, then to bytes, then to
 * address triples.
 */
#include "ecg/TarnelECGInformations.h"

#include <algorithm>

namespace {
template <size_t N>
bool contains(const std::array<int64_t, N>& table, int64_t gtin) {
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
    std::array<int32_t, 9> fields{};
    for (size_t i = 0; i < fields.size(); ++i) {
        const EepromField& f = kEepromFields[i];
        // Integer division and remainder truncate toward zero, as the ECG tooling always did.
        fields[i] = f.field                  ? s.*f.field
                    : f.featureFactor == 256 ? s.Feature_Word / 256
                                             : s.Feature_Word % 256;
    }
    return fields;
}

EepromValues EepromValuesOf(const TECGSettings& settings) {
    const std::array<int32_t, 9> fields = EepromFieldValues(settings);
    EepromValues values{};
    // Only the low eight bits survive: 256 becomes 0 and -1 becomes 255.
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(uint32_t(fields[i]) & 0xFF);
    return values;
}

TECGSettings SettingsFromEepromValues(const EepromValues& v) {
    // Feature_Word has to start at 0 because its two bytes are added up: 1 and 64 give 1 * 256 +
    // 64 = 320.
    TECGSettings s{};
    s.NumECGinLuminaire = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const EepromField& f = kEepromFields[i];
        if (f.field)
            s.*f.field = v[i];
        else
            s.Feature_Word += v[i] * int32_t(f.featureFactor);
    }
    return s;
}

EepromWriteImage BuildEepromWriteImage(const TECGSettings& s) {
    const EepromValues values = EepromValuesOf(s);
    EepromWriteImage image{};
    for (size_t i = 0; i < values.size(); ++i) {
        // High byte first: address 419 is 0x01A3, so image[3] is 0x01 and image[4] is 0xA3.
        image[i * 3] = uint8_t(kEepromAddresses[i] >> 8);
        image[i * 3 + 1] = uint8_t(kEepromAddresses[i] & 0xFF);
        image[i * 3 + 2] = values[i];
    }
    return image;
}
