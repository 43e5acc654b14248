#include <gtest/gtest.h>

#include "tests/support/Fakes.h"
#include "util/Hilfsfunktionen.h"

TEST(Hilfsfunktionen, IntToStrZeroPadsOnlyShortTexts) {
    EXPECT_EQ(HF_IntToStrZero(7, 2), "07");
    EXPECT_EQ(HF_IntToStrZero(2016, 4), "2016");
    EXPECT_EQ(HF_IntToStrZero(123, 2), "123");
    EXPECT_EQ(HF_IntToStrZero(5, 0), "5");
}
