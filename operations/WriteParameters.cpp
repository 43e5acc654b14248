#include "operations/WriteParameters.h"

#include <exception>

#include "ecg/ParameterWriter.h"
#include "operations/OperationTexts.h"
#include "operations/VerifyWrite.h"
#include "util/Hilfsfunktionen.h"

StepResult ReadBatteryAndSwitchOnBus(OperationContext& c, const QString& batteryStepText,
                                     QStringList& told) {
    auto failed = [&](bool twoBlanks) {
        c.SetStateIcon(StateIcon::Red);
        const StepResult step{c.iError, c.DriverFailureMessage(twoBlanks)};
        c.Tell(told, step.text);
        return step;
    };
    c.view().setPanelText(StatusPanel::Progress, batteryStepText);
    c.iError = c.driver().KX_GetBatteryVoltage();
    if (c.iError < 0) return failed(false);
    c.view().setPanelText(StatusPanel::Battery, HF_BatteryText(c.iError));

    c.view().setPanelText(StatusPanel::Progress, c.Language.pick("switch on DALI voltage ...",
                                                                 "DALI Spannung einschalten ..."));
    c.iError = c.driver().KX_SwitchStepUpConverter(1);
    if (c.iError < 0) return failed(true);
    return {c.iError, {}};
}

LuminaireOutcome Send2Luminaire(OperationContext& c) {
    // Declared first, so a close asked for during the write runs after every closing step below.
    const OperationContext::CloseHold closeHold(c);
    LuminaireOutcome outcome;
    outcome.operation = LuminaireOperation::Write;
    outcome.result = OperationResult::DriverFailure;
    const QString rememberedCaption = c.Send2LuminaireCaption;
    auto enableButtons = [&c] {
        c.view().setButtonEnabled(MainButton::Send2Luminaire, true);
        c.view().setButtonEnabled(MainButton::PermanentStart, true);
        c.view().setButtonEnabled(MainButton::PermanentStop, true);
    };
    auto driverFailed = [&outcome](qint64 code) {
        outcome.result = OperationResult::DriverFailure;
        outcome.driverCode = code;
    };

    QString raisedError;
    try {
        [&] {
            c.view().setButtonEnabled(MainButton::Send2Luminaire, false);
            c.view().setButtonEnabled(MainButton::PermanentStart, false);
            c.view().setButtonEnabled(MainButton::PermanentStop, false);

            c.SetStateIcon(StateIcon::Yellow);
            if (const StepResult bus = ReadBatteryAndSwitchOnBus(
                    c, c.Language.pick("read battery voltage ...", "lese Batteriespannung ..."),
                    outcome.messages);
                !bus.ok()) {
                driverFailed(bus.code);
                enableButtons();
                return;
            }

            c.view().setPanelText(StatusPanel::Progress,
                                  c.Language.pick("read GTIN ...", "lese GTIN ..."));
            c.GTIN = c.driver().KX_SC_ReadGTIN(KX_ECG_ADDRESS);
            if (c.GTIN < 0) {
                c.SetStateIcon(StateIcon::Red);
                if (c.GTIN == KX_NO_GTIN) {
                    outcome.result = OperationResult::NoEcg;
                    c.view().setPanelText(StatusPanel::Progress,
                                          c.Language.pick("no GTIN ...", "keine GTIN ..."));
                    c.Tell(outcome.messages, c.Language.pick("no GTIN", "keine GTIN"));
                } else {
                    driverFailed(c.GTIN);
                    c.Tell(outcome.messages, c.DriverFailureMessage(false));
                }
                enableButtons();
                return;
            }

            outcome.gtin = c.GTIN;
            outcome.values = EepromValuesOf(c.ECGSettings);
            c.view().setButtonCaption(MainButton::Send2Luminaire,
                                      QString::fromLatin1(kPleaseWaitWrite));
            c.view().setPanelText(StatusPanel::Progress, c.Language.pick("write parameters ...",
                                                                         "schreibe Parameter ..."));
            if (c.LuminaireWriting && !c.LuminaireWriting(outcome)) {
                outcome.result = OperationResult::FileError;
                c.SetStateIcon(StateIcon::Red);
                c.Tell(outcome.messages,
                       c.Language.pick(kHistoryRequiredEnglish, kHistoryRequiredGerman));
                return;
            }
            const EepromWrite write =
                WriteEepromSet(c.driver(), c.ECGSettings, c.GTIN, c.BriskoIstLieb);
            if (write.driverResult) c.iError = *write.driverResult;
            outcome.writeSent = write.sent();
            outcome.result = resultOfWrite(write.result);
            switch (write.result) {
                case EepromWriteResult::Written: {
                    if (c.VerifyAfterWrite) {
                        const WriteVerification check = VerifyWrittenValues(c);
                        outcome.verified = check.verified;
                        if (!check.verified) {
                            outcome.result = OperationResult::VerifyMismatch;
                            outcome.driverCode = check.readFailed ? check.readCode : 0;
                            c.SetStateIcon(StateIcon::Red);
                            c.Tell(outcome.messages, check.failureText);
                            break;
                        }
                    }
                    c.SetStateIcon(StateIcon::Green);
                    c.Tell(outcome.messages, c.Language.pick("ECG succesfully parameterized!",
                                                             "ECG erfolgreich parametriert!"));
                    break;
                }
                case EepromWriteResult::DriverFailed:
                    driverFailed(*write.driverResult);
                    c.SetStateIcon(StateIcon::Red);
                    c.Tell(outcome.messages,
                           c.Language.pick("Error occurred while parameterizing ECG!",
                                           "Fehler beim Parametzrieren des ECG aufgetreten!") +
                               QLatin1Char('\n') + c.driver().KX_GetKXErrorStr());
                    break;
                case EepromWriteResult::BasicRefused:
                    c.SetStateIcon(StateIcon::Red);
                    c.Tell(outcome.messages,
                           c.Language.pick("Tarnel Basic ECG, parameterization not possible!",
                                           "Tarnel Basic ECG, Parametrierung nicht möglich!"));
                    break;
                case EepromWriteResult::NotTarnel:
                    c.SetStateIcon(StateIcon::Red);
                    c.Tell(outcome.messages, c.Language.pick("No Tarnel ECG connected!",
                                                             "Kein Tarnel ECG verbunden!"));
                    break;
            }
        }();
    } catch (const std::exception& e) {
        raisedError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        raisedError = QStringLiteral("unknown error");
    }

    // Whatever happened above: bus off, the box shows the outcome, the window is usable again.
    // A failure here fails an operation that had succeeded: the box said so, and so does the
    // outcome.
    const bool success = outcome.ok() && raisedError.isEmpty();
    c.view().setPanelText(StatusPanel::Progress, c.Language.pick("switch off DALI voltage ...",
                                                                 "schalte DALI Spannung aus.."));
    c.iError = c.driver().KX_SwitchStepUpConverter(0);
    outcome.busOff = c.iError >= 0;
    if (c.iError < 0) {
        if (outcome.ok()) driverFailed(c.iError);
        c.SetStateIcon(StateIcon::Red);
        c.Tell(outcome.messages, c.DriverFailureMessage(true));
    }
    c.view().setPanelText(StatusPanel::Progress, c.Language.pick("show kravix status LEDs ...",
                                                                 "schalte Kravix LEDs ..."));
    c.iError = success ? c.driver().KX_Parametrisation_Blink_Success()
                       : c.driver().KX_Parametrisation_Blink_Fail();
    if (c.iError < 0) {
        if (outcome.ok()) driverFailed(c.iError);
        c.SetStateIcon(StateIcon::Red);
        c.Tell(outcome.messages, c.DriverFailureMessage(true));
    }
    enableButtons();
    c.view().setButtonCaption(MainButton::Send2Luminaire, rememberedCaption);
    c.view().setPanelText(StatusPanel::Progress, QString());
    if (!raisedError.isEmpty()) {
        if (outcome.ok()) outcome.result = OperationResult::DriverFailure;
        c.Tell(outcome.messages, raisedError);
    }
    if (c.LuminaireDone) c.LuminaireDone(outcome);
    return outcome;
}
