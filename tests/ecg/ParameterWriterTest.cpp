/*
 * Runs WriteEepromSet against a FakeDriver that answers with a preset value and records its calls
 * as text. One table pairs GTIN, brisko flag and driver answer with the expected result code; the
 * second test pins the exact image and arguments the driver receives.
 */
#include <gtest/gtest.h>

#include "ecg/ParameterWriter.h"
#include "ecg/TarnelECGInformations.h"
#include "tests/support/PortFakes.h"

TEST(WriteEepromSet, ResultsByGtinKindAndDriverResult) {
    struct Case {
        int64_t gtin;
        bool brisko;
        int64_t driverResult;
        int expected;
        bool driverCalled;
    };
    const Case cases[] = {
        {PremiumPlusECGGTINs1[3], false, 0, 0, true},
        {PremiumPlusECGGTINs2.back(), false, -17, -1, true},
        {PremiumPlusECGGTINs1[0], false, 1, -1, true},  // positive is a failure too
        {BasicECGGTINs[0], false, 0, -2, false},
        {BasicECGGTINs[0], true, 0, 0, true},
        {BasicECGGTINs.back(), true, 5, -1, true},
        {0, false, 0, -3, false},
        {0, true, 0, -3, false},
        {4006381333931, true, 0, -3, false},
    };
    for (const Case& c : cases) {
        FakeDriver driver;
        driver.set("KX_SC_WriteEepValues", c.driverResult);
        const EepromWrite write = WriteEepromSet(driver, kStartupSettings, c.gtin, c.brisko);
        EXPECT_EQ(int(write.result), c.expected) << c.gtin;
        // Results -2 and -3 are decided before the driver is reached, so the count stays 0 and
        // driverResult stays empty.
        EXPECT_EQ(driver.count("KX_SC_WriteEepValues"), c.driverCalled ? 1 : 0) << c.gtin;
        EXPECT_EQ(write.driverResult,
                  c.driverCalled ? std::optional<qint64>(c.driverResult) : std::nullopt)
            << c.gtin;
    }
}

TEST(WriteEepromSet, PassesTheImageOfTheCurrentSettingsInOneCall) {
    FakeDriver driver;
    const TECGSettings settings{0, 254, 127, 63, 6, 12, 18, 24, 0x1234};
    ASSERT_TRUE(WriteEepromSet(driver, settings, PremiumPlusECGGTINs1[0], false).written());
    ASSERT_EQ(driver.calls.size(), 1u);
    // The image is triples of big-endian address and value: 01 A3 7F puts 127 at 419, and 0x1234
    // is split into 12 at 439 and 34 at 440.
    EXPECT_EQ(driver.calls[0],
              "KX_SC_WriteEepValues(255, 9, 00 01 FE 01 A3 7F 01 A4 3F 01 AA 06 01 AB 0C 01 AC 12 "
              "01 AD 18 01 B7 12 01 B8 34, 26)");
}
