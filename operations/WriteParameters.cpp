#include "operations/WriteParameters.h"

#include <exception>

#include "ecg/ParameterWriter.h"
#include "operations/HistoryRecording.h"
#include "operations/VerifyWrite.h"
#include "util/Hilfsfunktionen.h"

namespace {
const char* const kPleaseWait =
    "Parametrisation - Please Wait - Parametrierung - Bitte Warten - Parametrisation - Please "
    "Wait - Parametrierung - Bitte Warten -Parametrisation - Please Wait - Parametrierung - Bitte "
    "Warten ";
}

bool ReadBatteryAndSwitchOnBus(OperationContext& c, const QString& batteryStepText) {
    c.view().setPanelText(7, batteryStepText);
    c.iError = c.driver().KX_GetBatteryVoltage();
    if (c.iError < 0) {
        c.SetStateIcon(3);
        c.dialogs().showMessage(c.DriverFailureMessage(false));
        return false;
    }
    c.view().setPanelText(6, HF_BatteryText(c.iError));

    c.view().setPanelText(7, c.tr2("switch on DALI voltage ...", "DALI Spannung einschalten ..."));
    c.iError = c.driver().KX_SwitchStepUpConverter(1);
    if (c.iError < 0) {
        c.SetStateIcon(3);
        c.dialogs().showMessage(c.DriverFailureMessage(true));
        return false;
    }
    return true;
}

void Send2Luminaire(OperationContext& c) {
    // Declared first, so a close asked for during the write runs after every closing step below.
    const OperationContext::CloseHold closeHold(c);
    HistoryRecorder history(c, HistoryOperation::Write);
    bool success = false;
    c.LastVerified.reset();
    c.LastWriteResult = OperationContext::WriteResult::DriverFailure;
    const QString rememberedCaption = c.Send2LuminaireCaption;
    auto enableButtons = [&c] {
        c.view().setButtonEnabled(MainButton::Send2Luminaire, true);
        c.view().setButtonEnabled(MainButton::PermanentStart, true);
        c.view().setButtonEnabled(MainButton::PermanentStop, true);
    };

    QString raisedError;
    try {
        [&] {
            c.view().setButtonEnabled(MainButton::Send2Luminaire, false);
            c.view().setButtonEnabled(MainButton::PermanentStart, false);
            c.view().setButtonEnabled(MainButton::PermanentStop, false);

            c.SetStateIcon(4);
            if (!ReadBatteryAndSwitchOnBus(
                    c, c.tr2("read battery voltage ...", "lese Batteriespannung ..."))) {
                history.result = c.iError;
                enableButtons();
                return;
            }

            c.view().setPanelText(7, c.tr2("read GTIN ...", "lese GTIN ..."));
            c.GTIN = c.driver().KX_SC_ReadGTIN(KX_ECG_ADDRESS);
            if (c.GTIN < 0) {
                history.result = c.GTIN;
                c.SetStateIcon(3);
                if (c.GTIN == KX_NO_GTIN) {
                    c.LastWriteResult = OperationContext::WriteResult::NoGtin;
                    c.view().setPanelText(7, c.tr2("no GTIN ...", "keine GTIN ..."));
                    c.dialogs().showMessage(c.tr2("no GTIN", "keine GTIN"));
                } else {
                    c.dialogs().showMessage(c.DriverFailureMessage(false));
                }
                enableButtons();
                return;
            }

            history.gtin = c.GTIN;
            history.setWritten(c.ECGSettings);
            c.view().setButtonCaption(MainButton::Send2Luminaire, QString::fromLatin1(kPleaseWait));
            c.view().setPanelText(7, c.tr2("write parameters ...", "schreibe Parameter ..."));
            history.result =
                WriteEepromSet(c.driver(), c.ECGSettings, c.GTIN, c.BriskoIstLieb, c.iError);
            switch (history.result) {
                case 0: {
                    QString verifyFailure;
                    if (c.VerifyAfterWrite && !VerifyWrittenValues(c, verifyFailure)) {
                        c.LastWriteResult = OperationContext::WriteResult::Mismatch;
                        c.SetStateIcon(3);
                        c.dialogs().showMessage(verifyFailure);
                        break;
                    }
                    c.LastWriteResult = OperationContext::WriteResult::Written;
                    c.SetStateIcon(1);
                    success = true;
                    c.dialogs().showMessage(
                        c.tr2("ECG succesfully parameterized!", "ECG erfolgreich parametriert!"));
                    break;
                }
                case -1:
                    c.LastWriteResult = OperationContext::WriteResult::DriverFailure;
                    c.SetStateIcon(3);
                    c.dialogs().showMessage(
                        c.tr2("Error occurred while parameterizing ECG!",
                              "Fehler beim Parametzrieren des ECG aufgetreten!") +
                        QLatin1Char('\n') + c.driver().KX_GetKXErrorStr());
                    break;
                case -2:
                    c.LastWriteResult = OperationContext::WriteResult::Basic;
                    c.SetStateIcon(3);
                    c.dialogs().showMessage(
                        c.tr2("Tarnel Basic ECG, parameterization not possible!",
                              "Tarnel Basic ECG, Parametrierung nicht möglich!"));
                    break;
                case -3:
                    c.LastWriteResult = OperationContext::WriteResult::Foreign;
                    c.SetStateIcon(3);
                    c.dialogs().showMessage(
                        c.tr2("No Tarnel ECG connected!", "Kein Tarnel ECG verbunden!"));
                    break;
                default:
                    break;
            }
        }();
    } catch (const std::exception& e) {
        raisedError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        raisedError = QStringLiteral("unknown error");
    }

    // Whatever happened above: bus off, the box shows the outcome, the window is usable again.
    c.view().setPanelText(7, c.tr2("switch off DALI voltage ...", "schalte DALI Spannung aus.."));
    c.iError = c.driver().KX_SwitchStepUpConverter(0);
    if (c.iError < 0) {
        c.SetStateIcon(3);
        c.dialogs().showMessage(c.DriverFailureMessage(true));
    }
    c.view().setPanelText(7, c.tr2("show kravix status LEDs ...", "schalte Kravix LEDs ..."));
    c.iError = success ? c.driver().KX_Parametrisation_Blink_Success()
                       : c.driver().KX_Parametrisation_Blink_Fail();
    if (c.iError < 0) {
        c.SetStateIcon(3);
        c.dialogs().showMessage(c.DriverFailureMessage(true));
    }
    enableButtons();
    c.view().setButtonCaption(MainButton::Send2Luminaire, rememberedCaption);
    c.view().setPanelText(7, QString());
    if (!raisedError.isEmpty()) c.dialogs().showMessage(raisedError);
    history.record();
}
