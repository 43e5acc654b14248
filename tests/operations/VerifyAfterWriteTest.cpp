/*
 * Checks the optional read-back that follows a parameter write, both for Send2Luminaire and for
 * the production step ParametrisationVis. The fake driver answers the read-back from its params
 * array, so a test simulates a write that did not stick by changing an element there. The
 * read-back has to take place after the write and before the DALI voltage is switched off. Its
 * verdict decides the blink, the icon, the message and the recorded outcome.
 */
#include <gtest/gtest.h>

#include "operations/ProductionSteps.h"
#include "operations/WriteParameters.h"
#include "tests/support/OperationHarness.h"

namespace {

// What the start-up settings write, in read order.
const std::array<int32_t, 9> kStartupValues{0xFE, 0x7F, 0x3F, 0, 0, 0, 0, 0, 0x40};

// One call starts the read-back, then nine calls fetch the values at index 0 to 8, in the order of
// kStartupValues.
std::vector<std::string> ReadBackCalls() {
    std::vector<std::string> out{"KX_SC_ReadParametrising(255)"};
    for (int i = 0; i <= 8; ++i) out.push_back("KX_SC_GetParamValue(" + std::to_string(i) + ")");
    return out;
}

struct VerifyAfterWrite : ::testing::Test {
    OperationHarness h;
    OperationContext& c = h.ctx;

    void SetUp() override {
        c.VerifyAfterWrite = true;
        // The driver holds exactly what the start-up settings write, so verification succeeds
        // unless a test changes a value.
        h.driver.params = kStartupValues;
        h.driver.errorCode = -12;
        h.driver.errorText = "bus fault";
    }
    // The calls between the write and the bus going off.
    std::vector<std::string> callsAfterWrite() const {
        const auto& calls = h.driver.calls;
        auto write = std::find_if(calls.begin(), calls.end(), [](const std::string& s) {
            // Searching only from position 0 makes this a prefix test, needed because the
            // arguments follow the name in the recorded call.
            return s.rfind("KX_SC_WriteEepValues", 0) == 0;
        });
        auto off = std::find(calls.begin(), calls.end(), "KX_SwitchStepUpConverter(0)");
        // A missing call or a switch-off ahead of the write gives an empty list. That avoids an
        // invalid range and makes the comparison with ReadBackCalls fail.
        if (write == calls.end() || off == calls.end() || off < write) return {};
        return {write + 1, off};
    }
};

}  // namespace

TEST_F(VerifyAfterWrite, MatchingValuesAreReadBackBeforeTheBusGoesOffAndTheWriteSucceeds) {
    const LuminaireOutcome outcome = Send2Luminaire(c);
    EXPECT_EQ(callsAfterWrite(), ReadBackCalls());
    EXPECT_EQ(h.driver.calls.back(), "KX_Parametrisation_Blink_Success()");
    EXPECT_EQ(h.dialogs.messages, QStringList{"ECG succesfully parameterized!"});
    EXPECT_EQ(outcome.verified, std::optional<bool>(true));
    EXPECT_EQ(outcome.result, OperationResult::Ok);
    EXPECT_EQ(outcome.messages, h.dialogs.messages);
}

TEST_F(VerifyAfterWrite, WithTheKeyOffNothingIsReadBack) {
    c.VerifyAfterWrite = false;
    const LuminaireOutcome outcome = Send2Luminaire(c);
    EXPECT_EQ(h.driver.count("KX_SC_ReadParametrising"), 0);
    // An empty optional means that no verification took place, which is kept apart from false for
    // one that failed.
    EXPECT_EQ(outcome.verified, std::nullopt);
    EXPECT_EQ(h.driver.calls.back(), "KX_Parametrisation_Blink_Success()");
}

TEST_F(VerifyAfterWrite, ASingleWriteThatDidNotStickOrCannotBeReadBackFails) {
    struct Case {
        const char* name;
        const char* language;
        std::function<void(FakeDriver&)> arrange;
        QString message;
    };
    // Index 2 belongs to address 0x01A4 and index 8 to 0x01B8, and only differing bytes are
    // listed. A start result of 1 counts as a failure, as does a negative value. 0x1FE is 510: its
    // low byte 0xFE would match the written value, so the full answer has to be checked before it
    // is cut to a byte.
    const Case cases[] = {
        {"two bytes differ", "English",
         [](FakeDriver& d) {
             d.params[2] = 0x96;
             d.params[8] = 0x01;
         },
         "Verification failed, the ECG holds other values:\n"
         "address 0x01A4: written 0x3F / read 0x96\n"
         "address 0x01B8: written 0x40 / read 0x01"},
        {"German", "Deutsch", [](FakeDriver& d) { d.params[0] = 0x00; },
         "Prüfung fehlgeschlagen, das EVG enthält andere Werte:\n"
         "Adresse 0x0001: geschrieben 0xFE / gelesen 0x00"},
        {"read-back answers a positive result", "English",
         [](FakeDriver& d) { d.set("KX_SC_ReadParametrising", 1); },
         "Verification failed: the values could not be read back.\n"
         "!spontaneous massive existence failure! : -12\nbus fault"},
        {"a value cannot be read", "English", [](FakeDriver& d) { d.params[5] = -12; },
         "Verification failed: the values could not be read back.\n"
         "!spontaneous massive existence failure! : -12\nbus fault"},
        // Its low byte is what was written, the answer is not.
        {"an answer beyond a byte", "English", [](FakeDriver& d) { d.params[0] = 0x1FE; },
         "Verification failed: the values could not be read back.\n"
         "KX_SC_GetParamValue(0) answered 510, not a byte (0 to 255)"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each case gets its own harness, so changed driver answers and recorded calls cannot leak
        // into the next one. SetUp prepares only the fixture's harness, hence the repeated
        // preparation here.
        OperationHarness fresh;
        fresh.ctx.VerifyAfterWrite = true;
        fresh.ctx.Language = tc.language;
        fresh.driver.params = kStartupValues;
        fresh.driver.errorCode = -12;
        fresh.driver.errorText = "bus fault";
        tc.arrange(fresh.driver);
        const LuminaireOutcome outcome = Send2Luminaire(fresh.ctx);

        ASSERT_EQ(fresh.dialogs.messages.size(), 1);
        EXPECT_EQ(fresh.dialogs.messages[0], tc.message);
        EXPECT_EQ(fresh.view.lastIcon(), 3);
        const auto& calls = fresh.driver.calls;
        ASSERT_GE(calls.size(), 2u);
        // A failed verification still switches the voltage off before the fail blink.
        EXPECT_EQ(calls[calls.size() - 2], "KX_SwitchStepUpConverter(0)");
        EXPECT_EQ(calls.back(), "KX_Parametrisation_Blink_Fail()");
        EXPECT_EQ(outcome.verified, std::optional<bool>(false));
        EXPECT_EQ(outcome.result, OperationResult::VerifyMismatch);
    }
}

TEST_F(VerifyAfterWrite, AProductionWriteThatDidNotStickIsAFailedWrite) {
    // Index 3 belongs to address 0x01AA, where the start-up settings write 0.
    h.driver.params[3] = 0x18;
    c.GTIN = 4012345000016;
    LuminaireOutcome luminaire;
    luminaire.gtin = c.GTIN;
    EXPECT_EQ(ParametrisationVis(c, luminaire), OperationResult::VerifyMismatch);
    EXPECT_EQ(h.driver.calls.back(), "KX_Parametrisation_Blink_Fail()");
    EXPECT_EQ(h.dialogs.messages, QStringList{"Verification failed, the ECG holds other values:\n"
                                              "address 0x01AA: written 0x00 / read 0x18"});
    EXPECT_EQ(h.view.lastIcon(), 3);
    // The mismatch has to be both returned and stored in the luminaire's record.
    EXPECT_EQ(luminaire.verified, std::optional<bool>(false));
    EXPECT_EQ(luminaire.result, OperationResult::VerifyMismatch);

    // The second luminaire runs in the same context, which shows that an earlier mismatch does not
    // carry over.
    h.driver.params = kStartupValues;
    h.dialogs.messages.clear();
    LuminaireOutcome next;
    next.gtin = c.GTIN;
    EXPECT_EQ(ParametrisationVis(c, next), OperationResult::Ok);
    EXPECT_EQ(h.driver.calls.back(), "KX_Parametrisation_Blink_Success()");
    EXPECT_EQ(next.verified, std::optional<bool>(true));
}
