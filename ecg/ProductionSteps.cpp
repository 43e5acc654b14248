// The steps of the production mode: battery check, DALI voltage on/off, identification of the
// connected ECG and the signalled write. Each step reports and logs its own failures; the loop
// looks only at the results.

#include <QColor>

#include "main/MainController.h"
#include "util/Hilfsfunktionen.h"

namespace {

// The battery is too weak for reliable bus traffic below this.
constexpr float kMinBatteryVolts = 4.4f;

// The status window's action line and, where the step says so, status panel 7. The status window
// is gone once the main window has closed; then only the panel is written.
void ShowStep(MainController& c, const QString& text, bool panel7) {
    if (c.Form_Status) c.Form_Status->ShowAction(text);
    if (panel7) c.view().setPanelText(7, text);
}

// Four plays that each wait for the end, then one that does not.
void PlayFailureSound(MainController& c) {
    for (int i = 0; i < 4; ++i) c.sound().play(true);
    c.sound().play(false);
}

}  // namespace

int MainController::CheckBatteryVoltage() {
    SetStateIcon(4);
    ShowStep(*this, tr2("read battery voltage ...", "lese Batteriespannung ..."), true);
    iError = driver().KX_GetBatteryVoltage();
    if (iError < 0) {
        AddLogLine(true, QStringLiteral("KX_GetBatteryVoltage ;") + QString::number(iError) +
                             QStringLiteral("; ") + driver().KX_GetKXErrorStr());
        SetStateIcon(3);
        view().setPanelText(6, QStringLiteral("U_Bat=???V"));
        dialogs().showMessage(DriverFailureMessage(false));
        return int(iError);
    }

    const float volts = float(HF_RoundTo(3, (long double)iError / 1000.0L));
    const QString battery = HF_BatteryText(iError);
    view().setPanelText(6, battery);
    AddLogLine(true, battery);
    if (volts < kMinBatteryVolts) {
        SetStateIcon(3);
        dialogs().showMessage(tr2("!Batteryvoltage low, please change batteries!",
                                  "!Batteriespannung niedrig, bitte Batterien tauschen!"));
        return -1;
    }
    return 0;
}

namespace {

int SwitchDaliVoltage(MainController& c, bool on) {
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

int MainController::SwitchOnDaliVoltage() {
    return SwitchDaliVoltage(*this, true);
}

int MainController::SwitchOffDaliVoltage() {
    return SwitchDaliVoltage(*this, false);
}

void MainController::ReadDeviceIdentifier(QString& Identifier) {
    GTIN = 0;
    Identifier.clear();
    SetStateIcon(4);
    ShowStep(*this, tr2("read GTIN ...", "lese GTIN ..."), true);

    // A failed read: no ECG on the bus leaves the identifier empty; any other failure puts the
    // driver's text there, so the loop can tell the two apart.
    auto failed = [&](const QString& call, const QString& noAnswerText,
                      const QString& noAnswerLog) {
        SetStateIcon(3);
        if (driver().KX_DALI_IsDaliError() == 1) {
            ShowStep(*this, noAnswerText, true);
            AddLogLine(true, call + QStringLiteral("; ") + noAnswerLog);
            return;
        }
        const QString code = QString::number(driver().KX_GetKXError());
        const QString text = driver().KX_GetKXErrorStr();
        dialogs().showMessage(DriverFailureMessage(false));
        AddLogLine(true, call + QStringLiteral("; ") + code + QLatin1Char('\n') + text);
        // An empty text would read as "no ECG" and one starting with ";" as an identified ECG;
        // either would hide the failure from the loop.
        Identifier = text.isEmpty() || text.startsWith(QLatin1Char(';'))
                         ? QStringLiteral("driver error ") + code + QStringLiteral(": ") + text
                         : text;
    };

    const qint64 gtin = driver().KX_SC_ReadGTIN(KX_ECG_ADDRESS);
    if (gtin < 0) {
        failed(QStringLiteral("KX_SC_ReadGTIN(255)"), tr2("no GTIN ...", "keine GTIN ..."),
               QStringLiteral("no GTIN"));
        return;
    }
    GTIN = gtin;
    ShowStep(*this, tr2("read Snr ...", "lese Snr ..."), true);

    const qint64 serial = driver().KX_SC_ReadSerialNumber(KX_ECG_ADDRESS);
    if (serial < 0) {
        failed(QStringLiteral("KX_SC_ReadSerialNumber(255)"), tr2("no SNR ...", "keine SNR ..."),
               QStringLiteral("no SNR"));
        return;
    }

    SetStateIcon(1);
    const QString id = QString::number(GTIN) + QLatin1Char(';') + QString::number(serial);
    Identifier = QLatin1Char(';') + id;
    AddLogLine(true, QStringLiteral("ReadDeviceIdentifier; Identifier = ") + id);
}

int MainController::ParametrisationVis() {
    SetStateIcon(4);
    ShowStep(*this, tr2("write values ...", "schreibe Werte ..."), false);
    int result = -1;
    int32_t blink = 0;

    const int written = WriteEepromSet(GTIN);
    switch (written) {
        case 0:
            SetStateIcon(1);
            AddLogLine(true, QStringLiteral("ParametrisationVis : successful parametrised; "));
            result = 0;
            if (Form_Status) {
                Form_Status->ShowStatus(tr2("successful parametrised", "erfolgreich Parametriert"),
                                        QColor(0, 255, 0));
                Form_Status->ShowAction(QString());
            }
            if (SoundActive) sound().play(false);
            blink = driver().KX_Parametrisation_Blink_Success();
            break;
        case -1: {
            // The write's own text: the blink that follows may replace the driver's last error.
            const QString writeError = driver().KX_GetKXErrorStr();
            SetStateIcon(3);
            AddLogLine(true, QStringLiteral("ParametrisationVis; ") + writeError);
            if (SoundActive) PlayFailureSound(*this);
            blink = driver().KX_Parametrisation_Blink_Fail();
            dialogs().showMessage(tr2("Error occurred while parameterizing ECG!",
                                      "Fehler beim Parametrieren aufgetreten!") +
                                  QLatin1Char('\n') + writeError);
            break;
        }
        case -2:
            SetStateIcon(3);
            if (SoundActive) PlayFailureSound(*this);
            AddLogLine(true,
                       QStringLiteral("ParametrisationVis; Tarnel Basic ECG, parameterization not "
                                      "possible!"));
            blink = driver().KX_Parametrisation_Blink_Fail();
            dialogs().showMessage(tr2("Tarnel Basic ECG, parameterization not possible!",
                                      "Tarnel Basic ECG, keine Parametrierung möglich!"));
            result = written;
            break;
        default:  // -3: not one of the maker's ECGs
            SetStateIcon(3);
            if (SoundActive) PlayFailureSound(*this);
            AddLogLine(true, QStringLiteral("ParametrisationVis; No Tarnel ECG connected!"));
            blink = driver().KX_Parametrisation_Blink_Fail();
            dialogs().showMessage(
                tr2("No Tarnel ECG connected!", "Kein Tarnel ECG angeschlossen!"));
            result = written;
            break;
    }

    if (blink < 0) {
        SetStateIcon(3);
        AddLogLine(true, QStringLiteral("ParametrisationVis; ") +
                             QString::number(driver().KX_GetKXError()) + QStringLiteral("; ") +
                             driver().KX_GetKXErrorStr());
        dialogs().showMessage(DriverFailureMessage(true));
    }
    return result;
}
