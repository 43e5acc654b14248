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

std::optional<EepromValues> ReadEepromValues(IKravixDriver& driver, qint64& iError,
                                             QString* notAByte) {
    iError = driver.KX_SC_ReadParametrising(KX_ECG_ADDRESS);
    if (iError != 0) return std::nullopt;
    EepromValues values{};
    for (size_t index = 0; index < values.size(); ++index) {
        const int32_t answer = driver.KX_SC_GetParamValue(int32_t(index));
        if (answer < 0) {
            iError = answer;
            return std::nullopt;
        }
        if (const QString text = ParamValueNotAByte(int32_t(index), answer); !text.isEmpty()) {
            iError = 0;
            if (notAByte) *notAByte = text;
            return std::nullopt;
        }
        values[index] = uint8_t(answer);
    }
    return values;
}

QString ParamValueNotAByte(int32_t index, int32_t answer) {
    if (answer >= 0 && answer <= 0xFF) return {};
    return QStringLiteral("KX_SC_GetParamValue(%1) answered %2, not a byte (0 to 255)")
        .arg(index)
        .arg(answer);
}
