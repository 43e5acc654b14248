// The settings file: one parameter set as an XML EEPROM data set, keyed by EEPROM address.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "ecg/TarnelECGInformations.h"
#include "util/RegularFile.h"
#include "util/TextFile.h"

namespace {

const QString kRootName = QStringLiteral("AT90PWM316_DataSet");
const QString kEntryName = QStringLiteral("EEPROMValue");
const QString kAddressName = QStringLiteral("ByteAddress");
const QString kValueName = QStringLiteral("Value");
const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// A settings file holds nine entries three levels deep, about 1 kB. Anything far beyond that is
// refused before the DOM sees it: the DOM recurses over the depth and slows with its square.
constexpr qint64 kMaxFileSize = kSettingsFileMaxBytes;
constexpr int kMaxDepth = 16;
// A real file's root carries two attributes, no other element any; the reader checks each
// attribute against all before it, so thousands on one element took seconds.
constexpr int kMaxAttributes = 8;
// A real file has 28 elements (a thousand entries of unknown addresses are still reported); the
// DOM builds tens of thousands slowly.
constexpr int kMaxNodes = 5000;

// The problem in both languages; the window shows the one the user reads.
[[noreturn]] void fail(const QString& fileSpec, const QString& problem, const QString& german) {
    const QString file = QDir::toNativeSeparators(fileSpec) + QStringLiteral(": ");
    throw SettingsFileError{file + problem, file + german};
}

QString de(const char* text) {
    return QString::fromUtf8(text);
}

[[noreturn]] void failNotXml(const QString& fileSpec, int line, int column, const QString& error) {
    fail(fileSpec,
         QStringLiteral("not a valid XML file (line %1, column %2): %3")
             .arg(line)
             .arg(column)
             .arg(error),
         de("keine gültige XML-Datei (Zeile %1, Spalte %2): %3").arg(line).arg(column).arg(error));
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

[[noreturn]] void failInvalid(const QString& fileSpec, const QString& reason,
                              const QString& german) {
    fail(fileSpec, QStringLiteral("not a valid settings file: ") + reason,
         de("keine gültige Einstellungsdatei: ") + german);
}

// Reads the whole file, refusing anything but a regular file of a settings file's size. Pipes
// and devices are refused before a read that could wait for ever or never end.
QByteArray readSettingsFile(const QString& fileSpec) {
    QFile file;
#ifdef Q_OS_UNIX
    // Opened without waiting (a FIFO would wait for a writer), then looked at through the handle,
    // so that the file cannot be swapped between the look and the read.
    const RegularFile opened = OpenRegularFile(fileSpec, O_RDONLY);
    if (opened.notRegular)
        failInvalid(fileSpec, QStringLiteral("not a regular file"), de("keine gewöhnliche Datei"));
    if (opened.fd < 0) {
        const QString reason = QString::fromLocal8Bit(strerror(opened.error));
        fail(fileSpec, QStringLiteral("cannot be opened: ") + reason,
             de("lässt sich nicht öffnen: ") + reason);
    }
    const int fd = opened.fd;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(fileSpec, QStringLiteral("cannot be opened: ") + file.errorString(),
             de("lässt sich nicht öffnen: ") + file.errorString());
    }
#else
    const QFileInfo info(fileSpec);
    if (info.exists() && !info.isFile())
        failInvalid(fileSpec, QStringLiteral("not a regular file"), de("keine gewöhnliche Datei"));
    file.setFileName(fileSpec);
    if (!file.open(QIODevice::ReadOnly))
        fail(fileSpec, QStringLiteral("cannot be opened: ") + file.errorString(),
             de("lässt sich nicht öffnen: ") + file.errorString());
#endif
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
    const QString tooLargeDe = de("größer als %1 Bytes").arg(kMaxFileSize);
    if (file.size() > kMaxFileSize) failInvalid(fileSpec, tooLarge, tooLargeDe);
    // In pieces: a buffer of the whole limit for every file of 1 kB cost more than the parse.
    QByteArray data;
    char piece[16 * 1024];
    while (data.size() <= kMaxFileSize) {
        const qint64 got =
            file.read(piece, std::min<qint64>(sizeof piece, kMaxFileSize + 1 - data.size()));
        if (got <= 0) break;
        data.append(piece, qsizetype(got));
    }
    if (data.size() > kMaxFileSize) failInvalid(fileSpec, tooLarge, tooLargeDe);
    return data;
}

// The characters as the stream reader decodes them: in the encoding a byte-order mark or a
// UTF-16/32 '<' shows, else UTF-8, and after an XML declaration in the encoding it names.
QString decodedAsTheReaderDoes(const QByteArray& data) {
    const QStringConverter::Encoding first =
        QStringConverter::encodingForData(data, u'<').value_or(QStringConverter::Utf8);
    QString text = QStringDecoder(first, QStringConverter::Flag::ConvertInitialBom)(data);
    static const QRegularExpression declaration(
        QStringLiteral("^\\x{FEFF}?<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._"
                       "-]*)\\1[^>]*?\\?>"));
    const QRegularExpressionMatch match = declaration.match(text);
    if (!match.hasMatch()) return text;
    QStringDecoder named(match.captured(2).toLatin1().constData());
    if (!named.isValid()) return text;  // the reader refuses it before any element
    const QString head = text.left(match.capturedEnd());
    const qsizetype headBytes = QByteArray(QStringEncoder(first)(head)).size();
    return head + named(QByteArrayView(data).sliced(std::min(headBytes, data.size())));
}

// Refuses markup no settings file holds before the stream reader sees it: a start tag with more
// attributes than kMaxAttributes. Follows comments, CDATA sections, processing instructions, the
// document type and quoted values as XML does, so that none can hide a tag from the count.
void checkMarkupLimits(const QString& fileSpec, const QByteArray& data) {
    const QString text = decodedAsTheReaderDoes(data);
    const QStringView all(text);
    const qsizetype n = all.size();
    // Index just past `close` from `from`, or n when the file ends first.
    const auto skipPast = [&](qsizetype from, QStringView close) {
        const qsizetype at = all.indexOf(close, from);
        return at < 0 ? n : at + close.size();
    };
    const auto skipQuoted = [&](qsizetype quote) {
        const qsizetype at = all.indexOf(all[quote], quote + 1);
        return at < 0 ? n : at + 1;
    };
    qsizetype i = all.indexOf(u'<');
    while (i >= 0 && i < n) {
        const QStringView rest = all.sliced(i);
        if (rest.startsWith(u"<!--")) {
            i = skipPast(i + 4, u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = skipPast(i + 9, u"]]>");
        } else if (rest.startsWith(u"<?")) {
            i = skipPast(i + 2, u"?>");
        } else if (rest.startsWith(u"<!")) {
            // The document type, its internal subset in brackets included.
            int brackets = 0;
            for (i += 2; i < n;) {
                const QStringView at = all.sliced(i);
                const QChar c = all[i];
                if (at.startsWith(u"<!--")) {
                    i = skipPast(i + 4, u"-->");
                } else if (at.startsWith(u"<?")) {
                    i = skipPast(i + 2, u"?>");
                } else if (c == u'"' || c == u'\'') {
                    i = skipQuoted(i);
                } else {
                    ++i;
                    if (c == u'[') ++brackets;
                    if (c == u']') --brackets;
                    if (c == u'>' && brackets <= 0) break;
                }
            }
        } else {
            // A tag; '<' inside one ends the reader's parse, so it ends the count too.
            int attributes = 0;
            for (++i; i < n && all[i] != u'>' && all[i] != u'<';) {
                const QChar c = all[i];
                if (c == u'"' || c == u'\'') {
                    i = skipQuoted(i);
                    continue;
                }
                if (c == u'=' && ++attributes > kMaxAttributes)
                    failInvalid(fileSpec,
                                QStringLiteral("an element with more than %1 attributes")
                                    .arg(kMaxAttributes),
                                de("ein Element mit mehr als %1 Attributen").arg(kMaxAttributes));
                ++i;
            }
        }
        if (i < n) i = all.indexOf(u'<', i);
    }
}

// A first pass over the whole file before any of it is taken: refuses nesting deeper than a
// settings file has, and entities, which would otherwise be dropped unresolved or expanded. Parse
// errors are reported with their place, before any entry's own error.
void checkSettingsXml(const QString& fileSpec, const QByteArray& data) {
    static const QRegularExpression parameterEntityReference(QStringLiteral("%[^\\s%;]+;"));
    checkMarkupLimits(fileSpec, data);
    QXmlStreamReader xml(data);
    int depth = 0;
    int nodes = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if ((token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Comment ||
             token == QXmlStreamReader::ProcessingInstruction || xml.isCDATA()) &&
            ++nodes > kMaxNodes)
            failInvalid(fileSpec,
                        QStringLiteral("more than %1 elements and comments").arg(kMaxNodes),
                        de("mehr als %1 Elemente und Kommentare").arg(kMaxNodes));
        switch (token) {
            case QXmlStreamReader::StartElement:
                if (++depth > kMaxDepth)
                    failInvalid(fileSpec,
                                QStringLiteral("elements nested more than %1 deep").arg(kMaxDepth),
                                de("Elemente mehr als %1 tief verschachtelt").arg(kMaxDepth));
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::DTD:
                if (!xml.entityDeclarations().isEmpty() || !xml.dtdSystemId().isEmpty() ||
                    !xml.dtdPublicId().isEmpty() || xml.text().contains(u"<!ENTITY") ||
                    parameterEntityReference.match(xml.text()).hasMatch())
                    failInvalid(fileSpec,
                                QStringLiteral("the document type declares or references entities"),
                                de("die Dokumenttyp-Deklaration deklariert oder nutzt Entitäten"));
                break;
            case QXmlStreamReader::EntityReference:
                failInvalid(
                    fileSpec,
                    QStringLiteral("entity reference &%1;").arg(excerpt(xml.name().toString())),
                    de("Entitätsreferenz &%1;").arg(excerpt(xml.name().toString())));
            default:
                break;
        }
    }
    if (xml.hasError())
        failNotXml(fileSpec, int(xml.lineNumber()), int(xml.columnNumber()), xml.errorString());
}

// What an entry's first ByteAddress and first Value hold, if it has them.
struct EntryTexts {
    std::optional<QString> address;
    std::optional<QString> value;
};

// The text of the element the reader stands on and of all elements within it, CDATA included,
// without text that is only white space; leaves the reader on the element's end.
QString elementText(QXmlStreamReader& xml) {
    QString text;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
                if (xml.isCDATA() || !xml.isWhitespace()) text += xml.text();
                break;
            default:
                break;
        }
    }
    return text;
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
    const std::array<int32_t, 9> values = EepromFieldValues(ParamInfo);
    std::pair<uint16_t, int32_t> entries[9];
    for (size_t i = 0; i < values.size(); ++i) entries[i] = {kEepromAddresses[i], values[i]};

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
        fail(AFileSpec, QStringLiteral("cannot be written: ") + reason,
             de("lässt sich nicht schreiben: ") + reason);
}

TECGSettings TTarnelECGInformations::GetECGSettingFromfile(
    const QString& AFileSpec, const std::function<void(int)>& unknownAddress,
    std::vector<uint16_t>* addressesSet) const {
    TECGSettings result{};

    const QByteArray data = readSettingsFile(AFileSpec);
    checkSettingsXml(AFileSpec, data);

    // The entries' texts are gathered first and judged after the whole file has been read. The
    // schema named in the root is not loaded.
    QXmlStreamReader xml(data);
    xml.setNamespaceProcessing(false);
    const QString rootName =
        xml.readNextStartElement() ? xml.qualifiedName().toString() : QString();
    std::vector<EntryTexts> entries;
    if (!rootName.isEmpty()) {
        while (xml.readNextStartElement()) {
            EntryTexts& entry = entries.emplace_back();
            while (xml.readNextStartElement()) {
                const QStringView name = xml.qualifiedName();
                const QString text = elementText(xml);
                if (name == kAddressName && !entry.address) entry.address = text;
                if (name == kValueName && !entry.value) entry.value = text;
            }
        }
    }
    if (xml.hasError())
        failNotXml(AFileSpec, int(xml.lineNumber()), int(xml.columnNumber()), xml.errorString());
    if (rootName != kRootName)
        fail(AFileSpec,
             QStringLiteral("the top element is <%1>, not <%2>").arg(excerpt(rootName), kRootName),
             de("das oberste Element ist <%1>, nicht <%2>").arg(excerpt(rootName), kRootName));

    struct Entry {
        uint16_t address;
        int32_t TECGSettings::*field;  // null: a byte of the feature word
        uint32_t featureFactor;
    };
    std::array<Entry, kEepromFields.size()> map{};
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = {kEepromAddresses[i], kEepromFields[i].field, kEepromFields[i].featureFactor};
    // Repeated feature-word entries add up; 64 bits hold any sum the file can bring.
    uint64_t featureWord = 0;
    int entryNumber = 0;
    for (const EntryTexts& entry : entries) {
        ++entryNumber;
        // The entry's number before the problem, in both languages.
        const auto failEntry = [&](const QString& problem, const QString& german) {
            fail(AFileSpec, QStringLiteral("entry %1: ").arg(entryNumber) + problem,
                 de("Eintrag %1: ").arg(entryNumber) + german);
        };

        if (!entry.address) failEntry(QStringLiteral("no ByteAddress"), de("keine ByteAddress"));
        const QString addressText = entry.address->trimmed();
        bool ok = false;
        const int address = addressText.toInt(&ok, 10);
        if (!allDecimalDigits(addressText) || !ok)
            failEntry(QStringLiteral("ByteAddress \"%1\" is not a decimal number")
                          .arg(excerpt(addressText)),
                      de("ByteAddress \"%1\" ist keine Dezimalzahl").arg(excerpt(addressText)));

        const auto known = std::find_if(std::begin(map), std::end(map),
                                        [&](const Entry& e) { return int(e.address) == address; });
        if (known == std::end(map)) {
            if (unknownAddress) unknownAddress(address);
            continue;
        }

        if (!entry.value) failEntry(QStringLiteral("no Value"), de("kein Value"));
        const QString valueText = entry.value->trimmed();
        if (!allHexDigits(valueText))
            failEntry(
                QStringLiteral("Value \"%1\" is not a hexadecimal number").arg(excerpt(valueText)),
                de("Value \"%1\" ist keine Hexadezimalzahl").arg(excerpt(valueText)));
        // A value that does not fit where it goes would reach the ECG as another value.
        const auto outOfRange = [&](const QString& limit, const QString& german) {
            failEntry(QStringLiteral("address %1: Value \"%2\" is out of range, %3")
                          .arg(address)
                          .arg(excerpt(valueText), limit),
                      de("Adresse %1: Value \"%2\" liegt außerhalb des Bereichs, %3")
                          .arg(address)
                          .arg(excerpt(valueText), german));
        };
        QStringView digits(valueText);
        while (digits.size() > 1 && digits.front() == u'0') digits = digits.sliced(1);
        const uint64_t value = digits.size() <= 8 ? digits.toULongLong(nullptr, 16) : UINT64_MAX;

        if (addressesSet) addressesSet->push_back(known->address);
        if (known->field) {
            if (value > 0xFF)
                outOfRange(QStringLiteral("a byte holds 00 to FF"), de("ein Byte fasst 00 bis FF"));
            result.*(known->field) = int32_t(value);
        } else {
            if (value > 0xFFFF || (featureWord += value * known->featureFactor) > 0xFFFF)
                outOfRange(
                    QStringLiteral("the feature word (addresses %1 and %2) holds 0000 to FFFF")
                        .arg(GetEEAddressFW_H())
                        .arg(GetEEAddressFW_L()),
                    de("das Feature-Wort (Adressen %1 und %2) fasst 0000 bis FFFF")
                        .arg(GetEEAddressFW_H())
                        .arg(GetEEAddressFW_L()));
        }
    }
    result.Feature_Word = int32_t(featureWord);
    return result;
}
