// The steps of the production mode: battery check, DALI voltage on/off, identification of the
// connected ECG and the signalled write. Each step reports and logs its own failures; the loop
// looks only at the results.

#include "operations/ProductionSteps.h"

#include <QColor>

#include "ecg/ParameterWriter.h"
#include "operations/OperationTexts.h"
#include "operations/VerifyWrite.h"
#include "util/Hilfsfunktionen.h"

namespace {

// The battery is too weak for reliable bus traffic below this.
constexpr float kMinBatteryVolts = 4.4f;

// The status window's action line and, where the step says so, status panel 7. The status window
// is gone once the main window has closed; then only the panel is written.
void ShowStep(OperationContext& c, const QString& text, bool panel7) {
    if (c.Form_Status) c.Form_Status->ShowAction(text);
    if (panel7) c.view().setPanelText(StatusPanel::Progress, text);
}

// A box shown by a step, kept where the caller collects what the run told.
void Tell(OperationContext& c, QStringList* told, const QString& text) {
    // A null told drops only the collected copy; the box is shown either way.
    if (told) *told << text;
    c.dialogs().showMessage(text);
}

// Four plays that each wait for the end, then one that does not.
void PlayFailureSound(OperationContext& c) {
    // The caller is held for four full plays, so in ParametrisationVis the fail blink and the
    // message come only after them.
    for (int i = 0; i < 4; ++i) c.sound().play(true);
    c.sound().play(false);
}

}  // namespace

// The driver answers in millivolts, or with a negative error, and c.iError takes either. After a
// good check it therefore holds the reading, not 0: 5120 means 5.12 V.
OperationResult CheckBatteryVoltage(OperationContext& c, QStringList* told) {
    c.SetStateIcon(StateIcon::Yellow);
    ShowStep(c, c.Language.pick("read battery voltage ...", "lese Batteriespannung ..."), true);
    c.iError = c.driver().KX_GetBatteryVoltage();
    // Only a negative answer is a failed read. A reading of 0 passes here and ends as BatteryLow,
    // with its value shown.
    if (c.iError < 0) {
        c.AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage ;") + QString::number(c.iError) +
                               QStringLiteral("; ") + c.driver().KX_GetKXErrorStr());
        c.SetStateIcon(StateIcon::Red);
        c.view().setPanelText(StatusPanel::Battery, QStringLiteral("U_Bat=???V"));
        Tell(c, told, c.DriverFailureMessage(false));
        return OperationResult::DriverFailure;
    }

    // Narrowed to float because the limit is one: 4.4f lies slightly above 4.4, so a wider 4.4
    // would compare as too low. A reading of 4400 passes, 4399 is low.
    const float volts = float(HF_RoundTo(3, (long double)c.iError / 1000.0L));
    const QString battery = HF_BatteryText(c.iError);
    // Shown and logged ahead of the limit check, so a battery that is refused still leaves its
    // measured voltage in the panel and the log.
    c.view().setPanelText(StatusPanel::Battery, battery);
    c.AddLogLine(true, battery);
    if (volts < kMinBatteryVolts) {
        c.SetStateIcon(StateIcon::Red);
        Tell(c, told,
             c.Language.pick("!Batteryvoltage low, please change batteries!",
                             "!Batteriespannung niedrig, bitte Batterien tauschen!"));
        return OperationResult::BatteryLow;
    }
    return OperationResult::Ok;
}

namespace {

int SwitchDaliVoltage(OperationContext& c, bool on, QStringList* told) {
    c.SetStateIcon(StateIcon::Yellow);
    ShowStep(c,
             on ? c.Language.pick("switch on DALI voltage ...", "DALI Spannung einschalten ...")
                : c.Language.pick("switch off DALI voltage ...", "DALI Spannung ausschalten ..."),
             true);
    c.iError = c.driver().KX_SwitchStepUpConverter(on ? 1 : 0);
    // Logged for success and failure alike, with the driver's error code and text fetched right
    // after the switch call.
    c.AddLogLine(true, (on ? QStringLiteral("KX_SwitchStepUpConverter(1); ")
                           : QStringLiteral("KX_SwitchStepUpConverter(0); ")) +
                           QString::number(c.driver().KX_GetKXError()) + QStringLiteral("; ") +
                           c.driver().KX_GetKXErrorStr());
    int result = 0;
    if (c.iError < 0) {
        c.SetStateIcon(StateIcon::Red);
        Tell(c, told, c.DriverFailureMessage(true));
        result = int(c.iError);
    }
    c.SetStateIcon(StateIcon::Green);
    return result;
}

}  // namespace

int SwitchOnDaliVoltage(OperationContext& c, QStringList* told) {
    return SwitchDaliVoltage(c, true, told);
}

int SwitchOffDaliVoltage(OperationContext& c, QStringList* told) {
    return SwitchDaliVoltage(c, false, told);
}

// Identified needs both reads, GTIN first and then serial number. c.GTIN is cleared at the start
// so that a failed GTIN read does not leave the previous luminaire's number in the context.
// Callers must go by the state: when only the serial read fails, c.GTIN already holds the new
// number while the returned gtin is still 0.
DeviceIdentifier ReadDeviceIdentifier(OperationContext& c) {
    c.GTIN = 0;
    DeviceIdentifier Identifier;
    c.SetStateIcon(StateIcon::Yellow);
    ShowStep(c, c.Language.pick("read GTIN ...", "lese GTIN ..."), true);

    // A failed read: no ECG on the bus is no luminaire yet; any other failure is the driver's.
    auto failed = [&](const QString& call, const QString& noAnswerText,
                      const QString& noAnswerLog) {
        c.SetStateIcon(StateIcon::Red);
        // The state is left at its initial NoEcg and no box is shown, so waiting for the next
        // luminaire does not raise a message on each attempt.
        if (c.driver().KX_DALI_IsDaliError() == 1) {
            ShowStep(c, noAnswerText, true);
            c.AddLogLine(true, call + QStringLiteral("; ") + noAnswerLog);
            return Identifier;
        }
        // Code and text are taken before the message goes out, so the log line and driverCode
        // describe this read even if the driver's last error changes afterwards.
        const qint64 code = c.driver().KX_GetKXError();
        const QString text = c.driver().KX_GetKXErrorStr();
        c.Tell(Identifier.messages, c.DriverFailureMessage(false));
        c.AddLogLine(
            true, call + QStringLiteral("; ") + QString::number(code) + QLatin1Char('\n') + text);
        Identifier.state = DeviceIdentifier::State::Failed;
        Identifier.driverCode = code;
        return Identifier;
    };

    const qint64 gtin = c.driver().KX_SC_ReadGTIN(KX_ECG_ADDRESS);
    if (gtin < 0) {
        return failed(QStringLiteral("KX_SC_ReadGTIN(255)"),
                      c.Language.pick("no GTIN ...", "keine GTIN ..."), QStringLiteral("no GTIN"));
    }
    c.GTIN = gtin;
    ShowStep(c, c.Language.pick("read Snr ...", "lese Snr ..."), true);

    const qint64 serial = c.driver().KX_SC_ReadSerialNumber(KX_ECG_ADDRESS);
    if (serial < 0) {
        return failed(QStringLiteral("KX_SC_ReadSerialNumber(255)"),
                      c.Language.pick("no SNR ...", "keine SNR ..."), QStringLiteral("no SNR"));
    }

    c.SetStateIcon(StateIcon::Green);
    // Filled in only now that both numbers are known, so sameLuminaire cannot match on a GTIN
    // alone.
    Identifier.state = DeviceIdentifier::State::Identified;
    Identifier.gtin = c.GTIN;
    Identifier.serial = serial;
    c.AddLogLine(true, QStringLiteral("ReadDeviceIdentifier; Identifier = ") +
                           QString::number(c.GTIN) + QLatin1Char(';') + QString::number(serial));
    return Identifier;
}

// Runs in a fixed order: permission from LuminaireWriting, write, optional read-back, signalling,
// LED result. The caller must have put the identified GTIN into luminaire. Two results come out:
// the returned one describes the write, luminaire.result may additionally turn bad through the
// LEDs.
OperationResult ParametrisationVis(OperationContext& c, LuminaireOutcome& luminaire) {
    c.SetStateIcon(StateIcon::Yellow);
    ShowStep(c, c.Language.pick("write values ...", "schreibe Werte ..."), false);
    int32_t blink = 0;
    // These are the values about to be written, recorded before LuminaireWriting sees the
    // luminaire; they are not read back from the ECG.
    luminaire.values = EepromValuesOf(c.ECGSettings);
    // Stays empty unless a read-back takes place, so "not checked" can be told from "checked and
    // wrong".
    luminaire.verified.reset();
    // Asked before anything is sent: a false answer leaves the ECG as it was, and neither sound
    // nor blink follows. Without a callback the write goes ahead.
    if (c.LuminaireWriting && !c.LuminaireWriting(luminaire)) {
        luminaire.result = OperationResult::FileError;
        c.SetStateIcon(StateIcon::Red);
        c.AddLogLine(true, QStringLiteral("ParametrisationVis; ") +
                               QString::fromLatin1(kHistoryRequiredEnglish));
        c.Tell(luminaire.messages,
               c.Language.pick(kHistoryRequiredEnglish, kHistoryRequiredGerman));
        return luminaire.result;
    }

    // The ECG this luminaire was identified as, not whatever the context last read.
    const EepromWrite write =
        WriteEepromSet(c.driver(), c.ECGSettings, luminaire.gtin.value_or(0), c.BriskoIstLieb);
    // When the write brought no driver result, c.iError keeps the value of an earlier call.
    if (write.driverResult) c.iError = *write.driverResult;
    luminaire.writeSent = write.sent();
    WriteVerification check;
    // Read back only after a complete write; after a refused or failed one there is nothing to
    // compare, and check keeps its defaults.
    if (write.written() && c.VerifyAfterWrite) {
        check = VerifyWrittenValues(c);
        luminaire.verified = check.verified;
    }
    // Written, but the ECG did not keep it: a step of its own, before the write's results.
    const bool mismatch = write.written() && c.VerifyAfterWrite && !check.verified;
    // The bus works in a mismatch; the ECG did not keep what was written.
    luminaire.result = mismatch ? OperationResult::VerifyMismatch : resultOfWrite(write.result);
    // write.result is still Written in this case, so the switch must be skipped or it would signal
    // success. A read-back that failed counts as a mismatch too, since the values could not be
    // confirmed.
    if (mismatch) {
        // Only a failed read-back has a driver code; values that merely differ come without one.
        if (check.readFailed) luminaire.driverCode = check.readCode;
        c.SetStateIcon(StateIcon::Red);
        c.AddLogLine(true, QStringLiteral("ParametrisationVis; ") + check.failureText);
        if (c.SoundActive) PlayFailureSound(c);
        blink = c.driver().KX_Parametrisation_Blink_Fail();
        c.Tell(luminaire.messages, check.failureText);
    } else
        switch (write.result) {
            // Reached only if the read-back agreed or was not asked for.
            case EepromWriteResult::Written:
                c.SetStateIcon(StateIcon::Green);
                c.AddLogLine(true,
                             QStringLiteral("ParametrisationVis : successful parametrised; "));
                luminaire.statusText =
                    c.Language.pick("successful parametrised", "erfolgreich Parametriert");
                if (c.Form_Status) {
                    c.Form_Status->ShowStatus(luminaire.statusText, QColor(0, 255, 0));
                    // Clears the "write values ..." line, which would otherwise stand beside the
                    // success text.
                    c.Form_Status->ShowAction(QString());
                }
                // Does not wait for the end, unlike the failure sound, so the success blink starts
                // without delay.
                if (c.SoundActive) c.sound().play(false);
                blink = c.driver().KX_Parametrisation_Blink_Success();
                break;
            case EepromWriteResult::DriverFailed: {
                // Relies on DriverFailed always coming with a driver result; a new way to fail in
                // the writer must keep to that, as the optional is read unchecked.
                luminaire.driverCode = *write.driverResult;
                // The write's own text: the blink that follows may replace the driver's last error.
                const QString writeError = c.driver().KX_GetKXErrorStr();
                c.SetStateIcon(StateIcon::Red);
                c.AddLogLine(true, QStringLiteral("ParametrisationVis; ") + writeError);
                if (c.SoundActive) PlayFailureSound(c);
                blink = c.driver().KX_Parametrisation_Blink_Fail();
                c.Tell(luminaire.messages,
                       c.Language.pick("Error occurred while parameterizing ECG!",
                                       "Fehler beim Parametrieren aufgetreten!") +
                           QLatin1Char('\n') + writeError);
                break;
            }
            // The two refusals set no driverCode, because no driver call failed.
            case EepromWriteResult::BasicRefused:
                c.SetStateIcon(StateIcon::Red);
                if (c.SoundActive) PlayFailureSound(c);
                c.AddLogLine(true, QStringLiteral(
                                       "ParametrisationVis; Tarnel Basic ECG, parameterization not "
                                       "possible!"));
                blink = c.driver().KX_Parametrisation_Blink_Fail();
                c.Tell(luminaire.messages,
                       c.Language.pick("Tarnel Basic ECG, parameterization not possible!",
                                       "Tarnel Basic ECG, keine Parametrierung möglich!"));
                break;
            case EepromWriteResult::NotTarnel:
                c.SetStateIcon(StateIcon::Red);
                if (c.SoundActive) PlayFailureSound(c);
                c.AddLogLine(true, QStringLiteral("ParametrisationVis; No Tarnel ECG connected!"));
                blink = c.driver().KX_Parametrisation_Blink_Fail();
                c.Tell(luminaire.messages, c.Language.pick("No Tarnel ECG connected!",
                                                           "Kein Tarnel ECG angeschlossen!"));
                break;
        }

    // The run goes on by what the write did; the luminaire's outcome also counts the LEDs.
    const OperationResult writeResult = luminaire.result;
    // Example: a good write whose blink returns -5 leaves luminaire.result at DriverFailure with
    // driverCode -5, yet the function returns the write's good result and the run goes on. After a
    // bad write, its own result and code are kept and the blink failure is only logged and told.
    if (blink < 0) {
        if (luminaire.ok()) {
            luminaire.result = OperationResult::DriverFailure;
            luminaire.driverCode = blink;
        }
        // Overrides the green icon that a good write has already set.
        c.SetStateIcon(StateIcon::Red);
        c.AddLogLine(true, QStringLiteral("ParametrisationVis; ") +
                               QString::number(c.driver().KX_GetKXError()) + QStringLiteral("; ") +
                               c.driver().KX_GetKXErrorStr());
        c.Tell(luminaire.messages, c.DriverFailureMessage(true));
    }
    return writeResult;
}
