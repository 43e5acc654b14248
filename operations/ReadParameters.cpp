// "read parameter": the parameter set stored in the connected ECG becomes the current one.

#include <array>
#include <exception>

#include "main/MainController.h"

void MainController::Button_ReadParametersClick() {
    const CloseHold closeHold(*this);  // a close waits until the buttons are back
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
            auto fail = [this] {
                SetStateIcon(3);
                dialogs().showMessage(DriverFailureMessage(true));
            };
            // Only 0 means the values were read: a positive result leaves nothing to fetch.
            if (iError != 0) return fail();

            // A negative answer is the driver's failure, not a value whose low byte could be
            // taken: it fails the read before anything reaches the record or the editor.
            auto fetch = [this](int index, int32_t& value) {
                const int32_t answer = driver().KX_SC_GetParamValue(index);
                if (answer < 0) {
                    iError = answer;
                    return false;
                }
                value = answer & 0xFF;
                return true;
            };
            std::array<int32_t, 9> param{};
            for (int index = 0; index <= 8; ++index)
                if (!fetch(index, param[size_t(index)])) return fail();
            // An ECG that answers nothing but zeros is taken as no (or the wrong) ECG.
            int32_t sum = 0;
            for (int index = 0; index <= 6; ++index) {
                int32_t again = 0;
                if (!fetch(index, again)) return fail();
                sum += again;
            }

            TECGSettings read{};
            read.NumECGinLuminaire = 0;
            read.PON_Level = param[0];
            read.Red_Level_1 = param[1];
            read.Red_Level_2 = param[2];
            read.Time_A = param[3];
            read.Time_B = param[4];
            read.Time_C = param[5];
            read.Time_D = param[6];
            read.Feature_Word = param[7] * 256 + param[8];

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
