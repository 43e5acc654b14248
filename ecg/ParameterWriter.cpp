#include "ecg/TarnelECGInformations.h"
#include "main/MainController.h"

int MainController::WriteEepromSet(qint64 AGTIN) {
    const TTarnelECGInformations info;
    if (!info.IsTarnelECGbyGTIN(AGTIN)) return -3;
    if (!info.IsPremiumOrPlusbyGTIN(AGTIN) && !BriskoIstLieb) return -2;
    const EepromWriteImage image = BuildEepromWriteImage(ECGSettings);
    iError =
        driver().KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, image.data(), int32_t(image.size() - 1));
    return iError == 0 ? 0 : -1;
}
