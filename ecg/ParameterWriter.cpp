#include "ecg/ParameterWriter.h"

#include "ecg/TarnelECGInformations.h"

EepromWrite WriteEepromSet(IKravixDriver& driver, const TECGSettings& ASettings, qint64 AGTIN,
                           bool BriskoIstLieb) {
    const TTarnelECGInformations info;
    if (!info.IsTarnelECGbyGTIN(AGTIN)) return {EepromWriteResult::NotTarnel, std::nullopt};
    if (!info.IsPremiumOrPlusbyGTIN(AGTIN) && !BriskoIstLieb)
        return {EepromWriteResult::BasicRefused, std::nullopt};
    const EepromWriteImage image = BuildEepromWriteImage(ASettings);
    const qint64 answer =
        driver.KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, image.data(), int32_t(image.size() - 1));
    return {answer == 0 ? EepromWriteResult::Written : EepromWriteResult::DriverFailed, answer};
}

EepromRead ReadEepromValues(IKravixDriver& driver) {
    EepromRead read;
    read.driverResult = driver.KX_SC_ReadParametrising(KX_ECG_ADDRESS);
    if (read.driverResult != 0) return read;
    EepromValues values{};
    for (size_t index = 0; index < values.size(); ++index) {
        const int32_t answer = driver.KX_SC_GetParamValue(int32_t(index));
        if (answer < 0) {
            read.driverResult = answer;
            return read;
        }
        if (const QString text = ParamValueNotAByte(int32_t(index), answer); !text.isEmpty()) {
            read.notAByte = text;
            return read;
        }
        values[index] = uint8_t(answer);
    }
    read.values = values;
    return read;
}

QString ParamValueNotAByte(int32_t index, int32_t answer) {
    if (answer >= 0 && answer <= 0xFF) return {};
    return QStringLiteral("KX_SC_GetParamValue(%1) answered %2, not a byte (0 to 255)")
        .arg(index)
        .arg(answer);
}
