/*
 * Checks the ECG catalogue's GTIN tables and lookups, its EEPROM addresses, and the bytes
 * BuildEepromWriteImage makes from settings. Addresses and image bytes are written out here as
 * literals, so a change in the code under test shows up as a difference. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "ecg/TarnelECGInformations.h"

namespace {
// The first twelve digits are weighted 1, 3, 1, 3 and so on from the left, and the last must fill
// the sum up to a multiple of ten. For 4006381333931 the sum is 89, so the check digit is 1.
bool validGtin13(int64_t gtin) {
    const std::string digits = std::to_string(gtin);
    if (digits.size() != 13) return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (digits[size_t(i)] - '0') * (i % 2 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum already ends in 0.
    return (10 - sum % 10) % 10 == digits[12] - '0';
}
}  // namespace

TEST(Catalogue, TablesHoldDistinctValidGtin13Numbers) {
    // A set drops repeats, so the 70 below counts distinct numbers across the three tables.
    std::set<int64_t> all;
    for (int64_t g : BasicECGGTINs) all.insert(g);
    for (int64_t g : PremiumPlusECGGTINs1) all.insert(g);
    for (int64_t g : PremiumPlusECGGTINs2) all.insert(g);
    EXPECT_EQ(all.size(), 70u);
    for (int64_t g : all) EXPECT_TRUE(validGtin13(g)) << g;
}

TEST(Catalogue, LookupsClassifyBasicPremiumAndForeign) {
    const TTarnelECGInformations info;
    struct Case {
        int64_t gtin;
        bool tarnel, premium;
    };
    // -114 is the simulated box's kNoGtin, a result code that must not pass for a GTIN.
    // 4006381333931 has a valid check digit, so it is refused for not being listed.
    const Case cases[] = {
        {BasicECGGTINs.front(), true, false},
        {BasicECGGTINs.back(), true, false},
        {PremiumPlusECGGTINs1.front(), true, true},
        {PremiumPlusECGGTINs1.back(), true, true},
        {PremiumPlusECGGTINs2.back(), true, true},
        {0, false, false},
        {-114, false, false},
        {-PremiumPlusECGGTINs1.front(), false, false},
        {PremiumPlusECGGTINs1.front() * 10, false, false},  // 14 digits
        {4006381333931, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(info.IsTarnelECGbyGTIN(c.gtin), c.tarnel) << c.gtin;
        EXPECT_EQ(info.IsPremiumOrPlusbyGTIN(c.gtin), c.premium) << c.gtin;
    }
}

TEST(Catalogue, EepromAddresses) {
    const TTarnelECGInformations info;
    const uint16_t addresses[] = {
        info.GetEEAddressPon(),   info.GetEEAddressRed1(),  info.GetEEAddressRed2(),
        info.GetEEAddressTimeA(), info.GetEEAddressTimeB(), info.GetEEAddressTimeC(),
        info.GetEEAddressTimeD(), info.GetEEAddressFW_H(),  info.GetEEAddressFW_L()};
    // The same order as kEepromAddresses in the simulator.
    const uint16_t expected[] = {1, 419, 420, 426, 427, 428, 429, 439, 440};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(addresses[i], expected[i]);
}

TEST(EepromWriteImage, PacksNineTriplesOfAddressAndLowByte) {
    struct Case {
        TECGSettings settings;
        std::array<uint8_t, 9> values;
    };
    // The first setting does not reach the image: the 7 in the fifth case leaves no trace. The
    // last setting fills two bytes, high before low. For -257 the quotient by 256 and the
    // remainder are both -1, giving FF twice, where a right shift by eight would give FE for the
    // high byte.
    const Case cases[] = {
        {{0, 254, 127, 63, 6, 12, 18, 24, 0x1234}, {0xFE, 0x7F, 0x3F, 6, 12, 18, 24, 0x12, 0x34}},
        {{0, 254, 127, 63, 0, 0, 0, 0, 64}, {0xFE, 0x7F, 0x3F, 0, 0, 0, 0, 0x00, 0x40}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 255}, {0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 256}, {0, 0, 0, 0, 0, 0, 0, 0x01, 0x00}},
        // Out-of-range fields: their low byte, whatever the value.
        {{7, 256, -1, 300, -2, 1000, INT32_MAX, INT32_MIN, 0x10000},
         {0x00, 0xFF, 0x2C, 0xFE, 0xE8, 0xFF, 0x00, 0x00, 0x00}},
        // Negative feature word: truncating division and remainder, then the low bytes.
        {{0, 0, 0, 0, 0, 0, 0, 0, -257}, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
    };
    // High byte first: 419 is 0x01A3, hence 01 and A3.
    const uint8_t addressBytes[9][2] = {{0x00, 0x01}, {0x01, 0xA3}, {0x01, 0xA4},
                                        {0x01, 0xAA}, {0x01, 0xAB}, {0x01, 0xAC},
                                        {0x01, 0xAD}, {0x01, 0xB7}, {0x01, 0xB8}};
    for (const Case& c : cases) {
        const EepromWriteImage image = BuildEepromWriteImage(c.settings);
        // Triple i starts at i * 3, so the last one fills bytes 24 to 26.
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(image[i * 3], addressBytes[i][0]);
            EXPECT_EQ(image[i * 3 + 1], addressBytes[i][1]);
            EXPECT_EQ(image[i * 3 + 2], c.values[i])
                << "triple " << i << " of FW " << c.settings.Feature_Word;
        }
    }
}
