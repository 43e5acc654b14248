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

EepromWriteImage BuildEepromWriteImage(const TECGSettings& s) {
    const TTarnelECGInformations info;
    const std::pair<uint16_t, int32_t> entries[9] = {
        {info.GetEEAddressPon(), s.PON_Level},
        {info.GetEEAddressRed1(), s.Red_Level_1},
        {info.GetEEAddressRed2(), s.Red_Level_2},
        {info.GetEEAddressTimeA(), s.Time_A},
        {info.GetEEAddressTimeB(), s.Time_B},
        {info.GetEEAddressTimeC(), s.Time_C},
        {info.GetEEAddressTimeD(), s.Time_D},
        // Integer division and remainder truncate toward zero, as the ECG tooling always did.
        {info.GetEEAddressFW_H(), s.Feature_Word / 256},
        {info.GetEEAddressFW_L(), s.Feature_Word % 256},
    };
    EepromWriteImage image{};
    for (size_t i = 0; i < 9; ++i) {
        image[i * 3] = uint8_t(entries[i].first >> 8);
        image[i * 3 + 1] = uint8_t(entries[i].first & 0xFF);
        image[i * 3 + 2] = uint8_t(uint32_t(entries[i].second) & 0xFF);
    }
    return image;
}
