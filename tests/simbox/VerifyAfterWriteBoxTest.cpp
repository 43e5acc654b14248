// Verification after the write against the simulated box, whose EEPROM can be told to keep a byte
// although the write reports success.

#include <QFileInfo>

#include "operations/PermanentParametrisation.h"
#include "operations/WriteParameters.h"
#include "tests/simbox/SimBoxTestSupport.h"
#include "tests/support/PortFakes.h"

namespace {

// Joins the simulated box to fake view, dialogs and sound, so that the program's real operations
// run from start to end and can be judged by their messages, their outcome and the calls in the
// trace.
struct VerifyOnBox : SimBoxTest {
    FakePorts ports;

    // The trace's calls from the first one starting with `from`.
    QStringList callsFrom(const QString& from) const {
        const QStringList calls = traceCalls();
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (calls[i].startsWith(from)) return calls.mid(i);
        // No match gives an empty list, so a test must check the size before it indexes.
        return {};
    }
};

// 0x01A4 is 420 in decimal. 0x3F is the third value of the startup image, and 0x96 is the factory
// byte that stays in the cell.
const QString kMismatch420 = QStringLiteral(
    "Verification failed, the ECG holds other values:\naddress 0x01A4: written 0x3F / read 0x96");

}  // namespace

TEST_F(VerifyOnBox, AByteTheEepromDidNotTakeFailsTheSingleWrite) {
    KravixDll& kx = connect("[Line]\nIgnoreWritesAt=420\n");
    OperationContext c(kx, ports.view, ports.dialogs, ports.sound);
    c.VerifyAfterWrite = true;
    const LuminaireOutcome outcome = Send2Luminaire(c);

    EXPECT_EQ(ports.dialogs.messages, QStringList{kMismatch420});
    EXPECT_EQ(outcome.verified, std::optional<bool>(false));
    EXPECT_EQ(outcome.result, OperationResult::VerifyMismatch);
    const QStringList after = callsFrom("KX_SC_WriteEepValues");
    // Thirteen calls at least: the write, the read, nine parameter values, the switch-off and the
    // fail blink.
    ASSERT_GE(after.size(), 13);
    EXPECT_EQ(after[0].right(4), "-> 0");  // the box reported the write as done
    EXPECT_EQ(after[1], "KX_SC_ReadParametrising(255) -> 0");
    // The values start at position 2, so position 4 is parameter 2; 150 is the factory byte 0x96.
    EXPECT_TRUE(after[4].startsWith("KX_SC_GetParamValue(2) -> 150")) << after[4].toStdString();
    // The bus is switched off before the blink, and the blink must be the failing one although the
    // write returned 0.
    EXPECT_EQ(after.mid(after.size() - 2), (QStringList{"KX_SwitchStepUpConverter(0) -> 0",
                                                        "KX_Parametrisation_Blink_Fail() -> 0"}));
}

// The counterpart to the test above: without the ignored cell the same path must report success,
// so the mismatch there comes from the cell and not from the comparison.
TEST_F(VerifyOnBox, TheSameWriteWithEveryCellWorkingPasses) {
    KravixDll& kx = connect();
    OperationContext c(kx, ports.view, ports.dialogs, ports.sound);
    c.VerifyAfterWrite = true;
    const LuminaireOutcome outcome = Send2Luminaire(c);
    EXPECT_EQ(ports.dialogs.messages, QStringList{"ECG succesfully parameterized!"});
    EXPECT_EQ(outcome.verified, std::optional<bool>(true));
    EXPECT_EQ(traceCalls().last(), "KX_Parametrisation_Blink_Success() -> 0");
}

// Here the ninth cell, 440 or 0x01B8, keeps its byte. The run must stop at this luminaire instead
// of going on to the next one.
TEST_F(VerifyOnBox, AProductionRunEndsAtTheLuminaireThatDidNotTakeItsValues) {
    KravixDll& kx = connect("[Line]\nIgnoreWritesAt=440\n[Sim]\nSecondsPerCall=0.1\n");
    OperationContext c(kx, ports.view, ports.dialogs, ports.sound);
    c.VerifyAfterWrite = true;
    // The answer to the dialog that asks for a file; the report must stay empty because no
    // luminaire was completed.
    ports.dialogs.saveAnswers = {path("report.txt")};
    const ProductionRunOutcome run = PermanentParametrisation_Start(c);

    EXPECT_EQ(run.written(), 0);
    EXPECT_EQ(run.end, RunEnd::Failure);
    EXPECT_EQ(run.result, OperationResult::VerifyMismatch);
    EXPECT_EQ(QFileInfo(path("report.txt")).size(), 0);
    ASSERT_FALSE(ports.dialogs.messages.isEmpty());
    EXPECT_EQ(ports.dialogs.messages[0],
              "Verification failed, the ECG holds other values:\naddress 0x01B8: written 0x40 / "
              "read 0x01");
    const QStringList calls = traceCalls();
    // One write and one fail blink: the run neither tries the luminaire again nor starts another.
    EXPECT_EQ(calls.filter("KX_SC_WriteEepValues").size(), 1);
    EXPECT_EQ(calls.filter("KX_Parametrisation_Blink_Fail").size(), 1);
    // The last call that changes the box (asking for its error text changes nothing).
    QStringList acting = calls;
    // The prefix covers both KX_GetKXError and KX_GetKXErrorStr.
    acting.removeIf([](const QString& call) { return call.startsWith("KX_GetKXError"); });
    EXPECT_EQ(acting.last(), "KX_SwitchStepUpConverter(0) -> 0");
}
