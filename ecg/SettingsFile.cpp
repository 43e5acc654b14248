// The settings file: one parameter set as an XML EEPROM data set, keyed by EEPROM address.

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>
#include <algorithm>

#include "ecg/TarnelECGInformations.h"
#include "util/TextFile.h"

namespace {

const QString kRootName = QStringLiteral("AT90PWM316_DataSet");
const QString kEntryName = QStringLiteral("EEPROMValue");
const QString kAddressName = QStringLiteral("ByteAddress");
const QString kValueName = QStringLiteral("Value");
const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

[[noreturn]] void fail(const QString& fileSpec, const QString& problem) {
    throw SettingsFileError{QDir::toNativeSeparators(fileSpec) + QStringLiteral(": ") + problem};
}

// At least two upper-case hex digits. A negative field is written as its 32-bit pattern so that
// it reads back as the same value.
QString hexText(int32_t value) {
    return QStringLiteral("%1").arg(uint32_t(value), 2, 16, QLatin1Char('0')).toUpper();
}

// A file may hold anything; a message quotes only the start of it.
QString excerpt(const QString& text) {
    return text.size() <= 40 ? text : text.left(40) + QStringLiteral("...");
}

bool allHexDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

bool allDecimalDigits(const QString& text) {
    qsizetype i = 0;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) i = 1;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

void TTarnelECGInformations::GetFileFromGUI(TECGSettings ParamInfo,
                                            const QString& AFileSpec) const {
    const std::pair<uint16_t, int32_t> entries[] = {
        {GetEEAddressPon(), ParamInfo.PON_Level},
        {GetEEAddressRed1(), ParamInfo.Red_Level_1},
        {GetEEAddressRed2(), ParamInfo.Red_Level_2},
        {GetEEAddressTimeA(), ParamInfo.Time_A},
        {GetEEAddressTimeB(), ParamInfo.Time_B},
        {GetEEAddressTimeC(), ParamInfo.Time_C},
        {GetEEAddressTimeD(), ParamInfo.Time_D},
        {GetEEAddressFW_H(), ParamInfo.Feature_Word / 256},
        {GetEEAddressFW_L(), ParamInfo.Feature_Word % 256},
    };

    // The stream writer keeps the root's attributes in the order given; the DOM serialiser
    // orders them by a per-process hash, which would make the file differ from run to run.
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(kRootName);
    xml.writeNamespace(kXsiNamespace, QStringLiteral("xsi"));
    xml.writeAttribute(kXsiNamespace, QStringLiteral("noNamespaceSchemaLocation"),
                       QStringLiteral("AT90PWM316_DataSetHex.xsd"));
    for (const auto& [address, value] : entries) {
        xml.writeStartElement(kEntryName);
        xml.writeTextElement(kAddressName, QString::number(address));
        xml.writeTextElement(kValueName, hexText(value));
        xml.writeEndElement();
    }
    xml.writeEndDocument();

    // The old file is replaced only once the new one is complete on disk.
    QString reason;
    if (!WriteFileAtomically(AFileSpec, text, &reason))
        fail(AFileSpec, QStringLiteral("cannot be written: ") + reason);
}

TECGSettings TTarnelECGInformations::GetECGSettingFromfile(
    const QString& AFileSpec, const std::function<void()>& invalidEntry) const {
    TECGSettings result{};

    QFile file(AFileSpec);
    if (!file.open(QIODevice::ReadOnly))
        fail(AFileSpec, QStringLiteral("cannot be opened: ") + file.errorString());

    // Qt's DOM reader neither resolves external entities nor loads the schema named in the root,
    // and refuses entity expansions beyond its limit.
    QDomDocument doc;
    QString parseError;
    int line = 0, column = 0;
    if (!doc.setContent(&file, false, &parseError, &line, &column))
        fail(AFileSpec, QStringLiteral("not a valid XML file (line %1, column %2): %3")
                            .arg(line)
                            .arg(column)
                            .arg(parseError));
    file.close();

    const QDomElement root = doc.documentElement();
    if (root.isNull() || root.tagName() != kRootName)
        fail(AFileSpec, QStringLiteral("the top element is <%1>, not <%2>")
                            .arg(excerpt(root.tagName()), kRootName));

    struct Entry {
        uint16_t address;
        int32_t TECGSettings::*field;  // null: a byte of the feature word
        uint32_t featureFactor;
    };
    const Entry map[] = {
        {GetEEAddressPon(), &TECGSettings::PON_Level, 0},
        {GetEEAddressRed1(), &TECGSettings::Red_Level_1, 0},
        {GetEEAddressRed2(), &TECGSettings::Red_Level_2, 0},
        {GetEEAddressTimeA(), &TECGSettings::Time_A, 0},
        {GetEEAddressTimeB(), &TECGSettings::Time_B, 0},
        {GetEEAddressTimeC(), &TECGSettings::Time_C, 0},
        {GetEEAddressTimeD(), &TECGSettings::Time_D, 0},
        {GetEEAddressFW_H(), nullptr, 256},
        {GetEEAddressFW_L(), nullptr, 1},
    };
    // Unsigned so that any values the file holds wrap around instead of overflowing; repeated
    // feature-word entries add up.
    uint32_t featureWord = 0;
    int entryNumber = 0;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement()) continue;  // comments, processing instructions, stray text
        ++entryNumber;
        const QDomElement entry = node.toElement();
        const auto where = [&] { return QStringLiteral("entry %1: ").arg(entryNumber); };

        const QDomElement addressElement = entry.firstChildElement(kAddressName);
        if (addressElement.isNull()) fail(AFileSpec, where() + QStringLiteral("no ByteAddress"));
        const QString addressText = addressElement.text().trimmed();
        bool ok = false;
        const int address = addressText.toInt(&ok, 10);
        if (!allDecimalDigits(addressText) || !ok)
            fail(AFileSpec, where() + QStringLiteral("ByteAddress \"%1\" is not a decimal number")
                                          .arg(excerpt(addressText)));

        const auto known = std::find_if(std::begin(map), std::end(map),
                                        [&](const Entry& e) { return int(e.address) == address; });
        if (known == std::end(map)) {
            if (invalidEntry) invalidEntry();
            continue;
        }

        const QDomElement valueElement = entry.firstChildElement(kValueName);
        if (valueElement.isNull()) fail(AFileSpec, where() + QStringLiteral("no Value"));
        const QString valueText = valueElement.text().trimmed();
        const uint32_t value = valueText.toUInt(&ok, 16);
        if (!allHexDigits(valueText) || !ok)
            fail(AFileSpec,
                 where() + QStringLiteral("Value \"%1\" is not a hexadecimal number of 32 bits")
                               .arg(excerpt(valueText)));

        if (known->field)
            result.*(known->field) = int32_t(value);
        else
            featureWord += value * known->featureFactor;
    }
    result.Feature_Word = int32_t(featureWord);
    return result;
}
