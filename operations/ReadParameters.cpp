// "read parameter": the parameter set stored in the connected ECG becomes the current one.

#include "operations/ReadParameters.h"

#include <array>
#include <exception>

#include "operations/HistoryRecording.h"
#include "operations/WriteParameters.h"

void ReadEcgParameters(OperationContext& c) {
    const OperationContext::CloseHold closeHold(c);  // a close waits until the buttons are back
    HistoryRecorder history(c, HistoryOperation::Read);
    const MainButton buttons[] = {MainButton::Send2Luminaire, MainButton::PermanentStart,
                                  MainButton::PermanentStop, MainButton::ReadParameters};
    for (MainButton b : buttons) c.view().setButtonEnabled(b, false);

    QString raisedError;
    try {
        [&] {
            c.SetStateIcon(4);
            if (!ReadBatteryAndSwitchOnBus(
                    c, c.tr2("read battery voltage ...", "lese batteriespannung ...")))
                return;

            c.view().setPanelText(7, c.tr2("read parameter ...", "lese parameter ..."));
            c.iError = c.driver().KX_SC_ReadParametrising(KX_ECG_ADDRESS);
            auto fail = [&c] {
                c.SetStateIcon(3);
                c.dialogs().showMessage(c.DriverFailureMessage(true));
            };
            // Only 0 means the values were read: a positive result leaves nothing to fetch.
            if (c.iError != 0) return fail();

            // A negative answer is the driver's failure, not a value whose low byte could be
            // taken: it fails the read before anything reaches the record or the editor.
            auto fetch = [&c](int index, int32_t& value) {
                const int32_t answer = c.driver().KX_SC_GetParamValue(index);
                if (answer < 0) {
                    c.iError = answer;
                    return false;
                }
                value = answer & 0xFF;
                return true;
            };
            std::array<int32_t, 9> param{};
            for (int index = 0; index <= 8; ++index)
                if (!fetch(index, param[size_t(index)])) return fail();
            history.eeprom.emplace();
            for (size_t i = 0; i < param.size(); ++i) (*history.eeprom)[i] = quint8(param[i]);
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
                c.dialogs().showMessage(c.tr2("no ecg or wrong ecg connected",
                                              "kein EVG oder falsches EVG kontaktiert"));
            } else {
                c.ECGSettings = read;
                c.ApplySettings(read);
            }
            c.SetStateIcon(1);
        }();
    } catch (const std::exception& e) {
        raisedError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        raisedError = QStringLiteral("unknown error");
    }

    if (!raisedError.isEmpty()) c.SetStateIcon(3);
    c.view().setPanelText(7, c.tr2("read", "gelesen"));
    for (MainButton b : buttons) c.view().setButtonEnabled(b, true);
    if (!raisedError.isEmpty()) c.dialogs().showMessage(raisedError);
    history.result = raisedError.isEmpty() ? c.iError : -1;
    history.record();
}
