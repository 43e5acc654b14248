// "read parameter": the parameter set stored in the connected ECG becomes the current one.

#include "operations/ReadParameters.h"

#include <exception>

#include "ecg/ParameterWriter.h"
#include "operations/WriteParameters.h"

// Locks the buttons, switches the bus on, reads the values, checks them and only then makes them
// the current settings, so a failure during reading leaves c.ECGSettings as it was. Good or bad,
// the outcome goes through the same end: buttons back, messages told, LuminaireDone called.
LuminaireOutcome ReadEcgParameters(OperationContext& c) {
    const OperationContext::CloseHold closeHold(c);  // a close waits until the buttons are back
    LuminaireOutcome outcome;
    outcome.operation = LuminaireOperation::Read;
    // The starting value is what early returns report; only the NoEcg and Ok branches replace it.
    outcome.result = OperationResult::DriverFailure;
    const MainButton buttons[] = {MainButton::Send2Luminaire, MainButton::PermanentStart,
                                  MainButton::PermanentStop, MainButton::ReadParameters};
    for (MainButton b : buttons) c.view().setButtonEnabled(b, false);

    QString raisedError;
    try {
        // The steps sit in a lambda so that a return on failure leaves only the reading, not the
        // clean-up below.
        [&] {
            c.SetStateIcon(StateIcon::Yellow);
            if (const StepResult bus = ReadBatteryAndSwitchOnBus(
                    c, c.Language.pick("read battery voltage ...", "lese batteriespannung ..."),
                    outcome.messages);
                !bus.ok()) {
                outcome.driverCode = bus.code;
                return;
            }

            c.view().setPanelText(StatusPanel::Progress,
                                  c.Language.pick("read parameter ...", "lese parameter ..."));
            auto fail = [&] {
                // Takes the code from c.iError, so each caller must store the driver's answer
                // there first.
                outcome.driverCode = c.iError;
                c.SetStateIcon(StateIcon::Red);
                c.Tell(outcome.messages, c.DriverFailureMessage(true));
                // Asked after the code and text were fetched, so they stay the read's own.
                if (c.driver().KX_DALI_IsDaliError() == 1) outcome.result = OperationResult::NoEcg;
            };
            // An answer that is no byte is no value: the read failed, and says what came.
            auto notAByte = [&](const QString& text) {
                c.SetStateIcon(StateIcon::Red);
                c.Tell(outcome.messages, text);
            };
            const EepromRead fetched = ReadEepromValues(c.driver());
            c.iError = fetched.driverResult;
            // Tested before the missing values, so that an unusable answer is reported with its
            // own text and not as a driver error.
            if (!fetched.notAByte.isEmpty()) return notAByte(fetched.notAByte);
            const std::optional<EepromValues>& values = fetched.values;
            if (!values) return fail();
            outcome.values = values;
            // An ECG that answers nothing but zeros is taken as no (or the wrong) ECG.
            bool allZero = true;
            // Goes through all seven even after a non-zero one, because each answer is also
            // checked for being a byte. One non-zero value, say 0, 0, 0, 0, 0, 0, 12, is enough to
            // clear allZero.
            for (int index = 0; index <= 6; ++index) {
                const int32_t again = c.driver().KX_SC_GetParamValue(index);
                if (again < 0) {
                    c.iError = again;
                    return fail();
                }
                if (const QString text = ParamValueNotAByte(index, again); !text.isEmpty()) {
                    outcome.values.reset();
                    return notAByte(text);
                }
                allZero = allZero && again == 0;
            }

            const TECGSettings read = SettingsFromEepromValues(*values);
            // Seven zeros alone are not enough: an ECG with a non-zero Feature_Word is still
            // accepted.
            if (allZero && read.Feature_Word == 0) {
                outcome.result = OperationResult::NoEcg;
                c.Tell(outcome.messages, c.Language.pick("no ecg or wrong ecg connected",
                                                         "kein EVG oder falsches EVG kontaktiert"));
            } else {
                outcome.result = OperationResult::Ok;
                c.ECGSettings = read;
                // Passes the local copy, as the editor's handlers change c.ECGSettings while the
                // values are applied.
                c.ApplySettings(read);
            }
            c.SetStateIcon(StateIcon::Green);
        }();
    } catch (const std::exception& e) {
        raisedError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        raisedError = QStringLiteral("unknown error");
    }

    if (!raisedError.isEmpty()) c.SetStateIcon(StateIcon::Red);
    c.view().setPanelText(StatusPanel::Progress, c.Language.pick("read", "gelesen"));
    // Also reached after an exception, which the handlers above hold back; otherwise the buttons
    // would stay disabled.
    for (MainButton b : buttons) c.view().setButtonEnabled(b, true);
    if (!raisedError.isEmpty()) {
        // Replaces even an Ok, which is already set when ApplySettings throws.
        outcome.result = OperationResult::DriverFailure;
        c.Tell(outcome.messages, raisedError);
    }
    // Comes last, so the receiver gets the final result with all messages.
    if (c.LuminaireDone) c.LuminaireDone(outcome);
    return outcome;
}
