#include <exception>

#include "main/MainController.h"
#include "util/Hilfsfunktionen.h"

namespace {
const char* const kPleaseWait =
    "Parametrisation - Please Wait - Parametrierung - Bitte Warten - Parametrisation - Please "
    "Wait - Parametrierung - Bitte Warten -Parametrisation - Please Wait - Parametrierung - Bitte "
    "Warten ";
}

bool MainController::ReadBatteryAndSwitchOnBus(const QString& batteryStepText) {
    view().setPanelText(7, batteryStepText);
    iError = driver().KX_GetBatteryVoltage();
    if (iError < 0) {
        SetStateIcon(3);
        dialogs().showMessage(DriverFailureMessage(false));
        return false;
    }
    view().setPanelText(6, HF_BatteryText(iError));

    view().setPanelText(7, tr2("switch on DALI voltage ...", "DALI Spannung einschalten ..."));
    iError = driver().KX_SwitchStepUpConverter(1);
    if (iError < 0) {
        SetStateIcon(3);
        dialogs().showMessage(DriverFailureMessage(true));
        return false;
    }
    return true;
}

void MainController::Btn_Send2LuminaireClick() {
    // Declared first, so a close asked for during the write runs after every closing step below.
    const CloseHold closeHold(*this);
    bool success = false;
    const QString rememberedCaption = Send2LuminaireCaption;
    auto enableButtons = [this] {
        view().setButtonEnabled(MainButton::Send2Luminaire, true);
        view().setButtonEnabled(MainButton::PermanentStart, true);
        view().setButtonEnabled(MainButton::PermanentStop, true);
    };

    QString raisedError;
    try {
        [&] {
            view().setButtonEnabled(MainButton::Send2Luminaire, false);
            view().setButtonEnabled(MainButton::PermanentStart, false);
            view().setButtonEnabled(MainButton::PermanentStop, false);

            SetStateIcon(4);
            if (!ReadBatteryAndSwitchOnBus(
                    tr2("read battery voltage ...", "lese Batteriespannung ..."))) {
                enableButtons();
                return;
            }

            view().setPanelText(7, tr2("read GTIN ...", "lese GTIN ..."));
            GTIN = driver().KX_SC_ReadGTIN(KX_ECG_ADDRESS);
            if (GTIN < 0) {
                SetStateIcon(3);
                if (GTIN == KX_NO_GTIN) {
                    view().setPanelText(7, tr2("no GTIN ...", "keine GTIN ..."));
                    dialogs().showMessage(tr2("no GTIN", "keine GTIN"));
                } else {
                    dialogs().showMessage(DriverFailureMessage(false));
                }
                enableButtons();
                return;
            }

            view().setButtonCaption(MainButton::Send2Luminaire, QString::fromLatin1(kPleaseWait));
            view().setPanelText(7, tr2("write parameters ...", "schreibe Parameter ..."));
            switch (WriteEepromSet(GTIN)) {
                case 0:
                    SetStateIcon(1);
                    success = true;
                    dialogs().showMessage(
                        tr2("ECG succesfully parameterized!", "ECG erfolgreich parametriert!"));
                    break;
                case -1:
                    SetStateIcon(3);
                    dialogs().showMessage(tr2("Error occurred while parameterizing ECG!",
                                              "Fehler beim Parametzrieren des ECG aufgetreten!") +
                                          QLatin1Char('\n') + driver().KX_GetKXErrorStr());
                    break;
                case -2:
                    SetStateIcon(3);
                    dialogs().showMessage(tr2("Tarnel Basic ECG, parameterization not possible!",
                                              "Tarnel Basic ECG, Parametrierung nicht möglich!"));
                    break;
                case -3:
                    SetStateIcon(3);
                    dialogs().showMessage(
                        tr2("No Tarnel ECG connected!", "Kein Tarnel ECG verbunden!"));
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
    view().setPanelText(7, tr2("switch off DALI voltage ...", "schalte DALI Spannung aus.."));
    iError = driver().KX_SwitchStepUpConverter(0);
    if (iError < 0) {
        SetStateIcon(3);
        dialogs().showMessage(DriverFailureMessage(true));
    }
    view().setPanelText(7, tr2("show kravix status LEDs ...", "schalte Kravix LEDs ..."));
    iError = success ? driver().KX_Parametrisation_Blink_Success()
                     : driver().KX_Parametrisation_Blink_Fail();
    if (iError < 0) {
        SetStateIcon(3);
        dialogs().showMessage(DriverFailureMessage(true));
    }
    enableButtons();
    view().setButtonCaption(MainButton::Send2Luminaire, rememberedCaption);
    view().setPanelText(7, QString());
    if (!raisedError.isEmpty()) dialogs().showMessage(raisedError);
}
