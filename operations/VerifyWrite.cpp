#include "operations/VerifyWrite.h"

#include "ecg/ParameterWriter.h"
#include "ecg/TarnelECGInformations.h"

namespace {

// Pads but never shortens: 10 with two digits gives 0x0A, 300 gives 0x12C.
QString Hex(unsigned value, int digits) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(digits, '0');
}

}  // namespace

WriteVerification VerifyWrittenValues(OperationContext& c) {
    WriteVerification check;
    const EepromValues written = EepromValuesOf(c.ECGSettings);

    // A read that fails proves nothing about the EEPROM: never a silent pass.
    const EepromRead back = ReadEepromValues(c.driver());
    c.iError = back.driverResult;
    const std::optional<EepromValues>& read = back.values;
    if (!read) {
        check.readFailed = true;
        check.readCode = back.driverResult;
        check.failureText =
            c.Language.pick(
                "Verification failed: the values could not be read back.",
                "Prüfung fehlgeschlagen: die Werte konnten nicht zurückgelesen werden.") +
            QLatin1Char('\n') +
            (back.notAByte.isEmpty() ? c.DriverFailureMessage(false) : back.notAByte);
        return check;
    }

    QStringList differences;
    for (size_t i = 0; i < written.size(); ++i)
        if (written[i] != (*read)[i])
            differences << c.Language
                               .pick("address %1: written %2 / read %3",
                                     "Adresse %1: geschrieben %2 / gelesen %3")
                               .arg(Hex(kEepromAddresses[i], 4), Hex(written[i], 2),
                                    Hex((*read)[i], 2));
    if (!differences.isEmpty()) {
        check.failureText =
            c.Language.pick("Verification failed, the ECG holds other values:",
                            "Prüfung fehlgeschlagen, das EVG enthält andere Werte:") +
            QLatin1Char('\n') + differences.join(QLatin1Char('\n'));
        return check;
    }
    check.verified = true;
    return check;
}
