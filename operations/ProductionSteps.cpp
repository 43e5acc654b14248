// The steps of the production mode: battery check, DALI voltage on/off, identification of the
// connected ECG and the signalled write. Each step reports and logs its own failures; the loop
// looks only at the results.

#include "operations/ProductionSteps.h"

#include <QColor>

#include "ecg/ParameterWriter.h"
#include "operations/VerifyWrite.h"
#include "util/Hilfsfunktionen.h"

namespace {

// The battery is too weak for reliable bus traffic below this.
constexpr float kMinBatteryVolts = 4.4f;

// The status window's action line and, where the step says so, status panel 7. The status window
// is gone once the main window has closed; then only the panel is written.
void ShowStep(OperationContext& c, const QString& text, bool panel7) {
    if (c.Form_Status) c.Form_Status->ShowAction(text);
    if (panel7) c.view().setPanelText(7, text);
}

// Four plays that each wait for the end, then one that does not.
void PlayFailureSound(OperationContext& c) {
    for (int i = 0; i < 4; ++i) c.sound().play(true);
    c.sound().play(false);
}

}  // namespace

int CheckBatteryVoltage(OperationContext& c) {
    c.SetStateIcon(4);
    ShowStep(c, c.tr2("read battery voltage ...", "lese Batteriespannung ..."), true);
    c.iError = c.driver().KX_GetBatteryVoltage();
    if (c.iError < 0) {
        c.AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage ;") + QString::number(c.iError) +
                               QStringLiteral("; ") + c.driver().KX_GetKXErrorStr());
        c.SetStateIcon(3);
        c.view().setPanelText(6, QStringLiteral("U_Bat=???V"));
        c.dialogs().showMessage(c.DriverFailureMessage(false));
        return int(c.iError);
    }

    const float volts = float(HF_RoundTo(3, (long double)c.iError / 1000.0L));
    const QString battery = HF_BatteryText(c.iError);
    c.view().setPanelText(6, battery);
    c.AddLogLine(true, battery);
    if (volts < kMinBatteryVolts) {
        c.SetStateIcon(3);
        c.dialogs().showMessage(c.tr2("!Batteryvoltage low, please change batteries!",
                                      "!Batteriespannung niedrig, bitte Batterien tauschen!"));
        return -1;
    }
    return 0;
}

namespace {

int SwitchDaliVoltage(OperationContext& c, bool on) {
    c.SetStateIcon(4);
    ShowStep(c,
             on ? c.tr2("switch on DALI voltage ...", "DALI Spannung einschalten ...")
                : c.tr2("switch off DALI voltage ...", "DALI Spannung ausschalten ..."),
             true);
    c.iError = c.driver().KX_SwitchStepUpConverter(on ? 1 : 0);
    c.AddLogLine(true, (on ? QStringLiteral("KX_SwitchStepUpConverter(1); ")
                           : QStringLiteral("KX_SwitchStepUpConverter(0); ")) +
                           QString::number(c.driver().KX_GetKXError()) + QStringLiteral("; ") +
                           c.driver().KX_GetKXErrorStr());
    int result = 0;
    if (c.iError < 0) {
        c.SetStateIcon(3);
        c.dialogs().showMessage(c.DriverFailureMessage(true));
        result = int(c.iError);
    }
    c.SetStateIcon(1);
    return result;
}

}  // namespace

int SwitchOnDaliVoltage(OperationContext& c) {
    return SwitchDaliVoltage(c, true);
}

int SwitchOffDaliVoltage(OperationContext& c) {
    return SwitchDaliVoltage(c, false);
}

void ReadDeviceIdentifier(OperationContext& c, QString& Identifier) {
    c.GTIN = 0;
    Identifier.clear();
    c.SetStateIcon(4);
    ShowStep(c, c.tr2("read GTIN ...", "lese GTIN ..."), true);

    // A failed read: no ECG on the bus leaves the identifier empty; any other failure puts the
    // driver's text there, so the loop can tell the two apart.
    auto failed = [&](const QString& call, const QString& noAnswerText,
                      const QString& noAnswerLog) {
        c.SetStateIcon(3);
        if (c.driver().KX_DALI_IsDaliError() == 1) {
            ShowStep(c, noAnswerText, true);
            c.AddLogLine(true, call + QStringLiteral("; ") + noAnswerLog);
            return;
        }
        const QString code = QString::number(c.driver().KX_GetKXError());
        const QString text = c.driver().KX_GetKXErrorStr();
        c.dialogs().showMessage(c.DriverFailureMessage(false));
        c.AddLogLine(true, call + QStringLiteral("; ") + code + QLatin1Char('\n') + text);
        // An empty text would read as "no ECG" and one starting with ";" as an identified ECG;
        // either would hide the failure from the loop.
        Identifier = text.isEmpty() || text.startsWith(QLatin1Char(';'))
                         ? QStringLiteral("driver error ") + code + QStringLiteral(": ") + text
                         : text;
    };

    const qint64 gtin = c.driver().KX_SC_ReadGTIN(KX_ECG_ADDRESS);
    if (gtin < 0) {
        failed(QStringLiteral("KX_SC_ReadGTIN(255)"), c.tr2("no GTIN ...", "keine GTIN ..."),
               QStringLiteral("no GTIN"));
        return;
    }
    c.GTIN = gtin;
    ShowStep(c, c.tr2("read Snr ...", "lese Snr ..."), true);

    const qint64 serial = c.driver().KX_SC_ReadSerialNumber(KX_ECG_ADDRESS);
    if (serial < 0) {
        failed(QStringLiteral("KX_SC_ReadSerialNumber(255)"), c.tr2("no SNR ...", "keine SNR ..."),
               QStringLiteral("no SNR"));
        return;
    }

    c.SetStateIcon(1);
    const QString id = QString::number(c.GTIN) + QLatin1Char(';') + QString::number(serial);
    Identifier = QLatin1Char(';') + id;
    c.AddLogLine(true, QStringLiteral("ReadDeviceIdentifier; Identifier = ") + id);
}

int ParametrisationVis(OperationContext& c) {
    c.SetStateIcon(4);
    ShowStep(c, c.tr2("write values ...", "schreibe Werte ..."), false);
    int result = -1;
    int32_t blink = 0;
    c.LastVerified.reset();

    const int written =
        WriteEepromSet(c.driver(), c.ECGSettings, c.GTIN, c.BriskoIstLieb, c.iError);
    QString verifyFailure;
    const bool verified =
        written != 0 || !c.VerifyAfterWrite || VerifyWrittenValues(c, verifyFailure);
    c.LastWriteResult = written == 0    ? (verified ? OperationContext::WriteResult::Written
                                                    : OperationContext::WriteResult::Mismatch)
                        : written == -1 ? OperationContext::WriteResult::DriverFailure
                        : written == -2 ? OperationContext::WriteResult::Basic
                                        : OperationContext::WriteResult::Foreign;
    switch (verified ? written : -4) {
        case 0:
            c.SetStateIcon(1);
            c.AddLogLine(true, QStringLiteral("ParametrisationVis : successful parametrised; "));
            result = 0;
            if (c.Form_Status) {
                c.Form_Status->ShowStatus(
                    c.tr2("successful parametrised", "erfolgreich Parametriert"),
                    QColor(0, 255, 0));
                c.Form_Status->ShowAction(QString());
            }
            if (c.SoundActive) c.sound().play(false);
            blink = c.driver().KX_Parametrisation_Blink_Success();
            break;
        case -1: {
            // The write's own text: the blink that follows may replace the driver's last error.
            const QString writeError = c.driver().KX_GetKXErrorStr();
            c.SetStateIcon(3);
            c.AddLogLine(true, QStringLiteral("ParametrisationVis; ") + writeError);
            if (c.SoundActive) PlayFailureSound(c);
            blink = c.driver().KX_Parametrisation_Blink_Fail();
            c.dialogs().showMessage(c.tr2("Error occurred while parameterizing ECG!",
                                          "Fehler beim Parametrieren aufgetreten!") +
                                    QLatin1Char('\n') + writeError);
            break;
        }
        case -4:
            // The bus works; the ECG did not keep what was written.
            c.SetStateIcon(3);
            c.AddLogLine(true, QStringLiteral("ParametrisationVis; ") + verifyFailure);
            if (c.SoundActive) PlayFailureSound(c);
            blink = c.driver().KX_Parametrisation_Blink_Fail();
            c.dialogs().showMessage(verifyFailure);
            result = -4;
            break;
        case -2:
            c.SetStateIcon(3);
            if (c.SoundActive) PlayFailureSound(c);
            c.AddLogLine(
                true, QStringLiteral("ParametrisationVis; Tarnel Basic ECG, parameterization not "
                                     "possible!"));
            blink = c.driver().KX_Parametrisation_Blink_Fail();
            c.dialogs().showMessage(c.tr2("Tarnel Basic ECG, parameterization not possible!",
                                          "Tarnel Basic ECG, keine Parametrierung möglich!"));
            result = written;
            break;
        default:  // -3: not one of the maker's ECGs
            c.SetStateIcon(3);
            if (c.SoundActive) PlayFailureSound(c);
            c.AddLogLine(true, QStringLiteral("ParametrisationVis; No Tarnel ECG connected!"));
            blink = c.driver().KX_Parametrisation_Blink_Fail();
            c.dialogs().showMessage(
                c.tr2("No Tarnel ECG connected!", "Kein Tarnel ECG angeschlossen!"));
            result = written;
            break;
    }

    if (blink < 0) {
        c.SetStateIcon(3);
        c.AddLogLine(true, QStringLiteral("ParametrisationVis; ") +
                               QString::number(c.driver().KX_GetKXError()) + QStringLiteral("; ") +
                               c.driver().KX_GetKXErrorStr());
        c.dialogs().showMessage(c.DriverFailureMessage(true));
    }
    return result;
}
