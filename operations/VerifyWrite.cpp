#include "operations/VerifyWrite.h"

#include "ecg/TarnelECGInformations.h"

namespace {

QString Hex(unsigned value, int digits) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(digits, '0');
}

}  // namespace

bool VerifyWrittenValues(OperationContext& c, QString& failureText) {
    c.LastVerified = false;
    const EepromWriteImage image = BuildEepromWriteImage(c.ECGSettings);

    // A read that fails proves nothing about the EEPROM: never a silent pass.
    auto readFailed = [&c, &failureText](int64_t answer) {
        c.iError = answer;
        failureText =
            c.tr2("Verification failed: the values could not be read back.",
                  "Prüfung fehlgeschlagen: die Werte konnten nicht zurückgelesen werden.") +
            QLatin1Char('\n') + c.DriverFailureMessage(false);
        return false;
    };
    const int32_t readResult = c.driver().KX_SC_ReadParametrising(KX_ECG_ADDRESS);
    if (readResult != 0) return readFailed(readResult);

    QStringList differences;
    for (int index = 0; index <= 8; ++index) {
        const int32_t answer = c.driver().KX_SC_GetParamValue(index);
        if (answer < 0) return readFailed(answer);
        const size_t at = size_t(index) * 3;
        const unsigned address = unsigned(image[at]) << 8 | image[at + 1];
        const unsigned written = image[at + 2];
        const unsigned read = unsigned(answer) & 0xFF;
        if (written != read)
            differences << c.tr2("address %1: written %2 / read %3",
                                 "Adresse %1: geschrieben %2 / gelesen %3")
                               .arg(Hex(address, 4), Hex(written, 2), Hex(read, 2));
    }
    if (!differences.isEmpty()) {
        failureText = c.tr2("Verification failed, the ECG holds other values:",
                            "Prüfung fehlgeschlagen, das ECG enthält andere Werte:") +
                      QLatin1Char('\n') + differences.join(QLatin1Char('\n'));
        return false;
    }
    c.LastVerified = true;
    return true;
}
