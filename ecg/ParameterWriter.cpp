#include "ecg/ParameterWriter.h"

#include "ecg/TarnelECGInformations.h"

int WriteEepromSet(IKravixDriver& driver, const TECGSettings& ASettings, qint64 AGTIN,
                   bool BriskoIstLieb, qint64& iError) {
    const TTarnelECGInformations info;
    if (!info.IsTarnelECGbyGTIN(AGTIN)) return -3;
    if (!info.IsPremiumOrPlusbyGTIN(AGTIN) && !BriskoIstLieb) return -2;
    const EepromWriteImage image = BuildEepromWriteImage(ASettings);
    iError =
        driver.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, image.data(), int32_t(image.size() - 1));
    return iError == 0 ? 0 : -1;
}
