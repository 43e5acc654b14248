// "read parameter": the parameter set stored in the connected ECG becomes the current one.

#include <exception>

#include "main/MainController.h"

void MainController::Button_ReadParametersClick() {
    const MainButton buttons[] = {MainButton::Send2Luminaire, MainButton::PermanentStart,
                                  MainButton::PermanentStop, MainButton::ReadParameters};
    for (MainButton b : buttons) view().setButtonEnabled(b, false);

    QString raisedError;
    try {
        [&] {
            SetStateIcon(4);
            if (!ReadBatteryAndSwitchOnBus(
                    tr2("read battery voltage ...", "lese batteriespannung ...")))
                return;

            view().setPanelText(7, tr2("read parameter ...", "lese parameter ..."));
            iError = driver().KX_SC_ReadParametrising(KX_ECG_ADDRESS);
            if (iError < 0) {
                SetStateIcon(3);
                dialogs().showMessage(DriverFailureMessage(true));
                return;
            }

            auto param = [this](int index) {
                return int32_t(driver().KX_SC_GetParamValue(index) & 0xFF);
            };
            TECGSettings read{};
            read.NumECGinLuminaire = 0;
            read.PON_Level = param(0);
            read.Red_Level_1 = param(1);
            read.Red_Level_2 = param(2);
            read.Time_A = param(3);
            read.Time_B = param(4);
            read.Time_C = param(5);
            read.Time_D = param(6);
            const int32_t high = param(7);
            const int32_t low = param(8);
            read.Feature_Word = high * 256 + low;

            // An ECG that answers nothing but zeros is taken as no (or the wrong) ECG.
            int32_t sum = 0;
            for (int index = 0; index <= 6; ++index) sum += param(index);
            if (sum == 0 && read.Feature_Word == 0) {
                dialogs().showMessage(
                    tr2("no ecg or wrong ecg connected", "kein EVG oder falsches EVG kontaktiert"));
            } else {
                ECGSettings = read;
                ApplySettings(read);
            }
            SetStateIcon(1);
        }();
    } catch (const std::exception& e) {
        raisedError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        raisedError = QStringLiteral("unknown error");
    }

    if (!raisedError.isEmpty()) SetStateIcon(3);
    view().setPanelText(7, tr2("read", "gelesen"));
    for (MainButton b : buttons) view().setButtonEnabled(b, true);
    if (!raisedError.isEmpty()) dialogs().showMessage(raisedError);
}
