#include "driver/LibraryMachine.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

uint32_t LittleEndian(const QByteArray& bytes, int at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// "32-bit" or "64-bit" for the two machine types a Kravix Tool is built for; empty otherwise.
QString Bitness(uint16_t machine) {
    switch (machine) {
        case kPeMachineI386:
            return QStringLiteral("32-bit");
        case kPeMachineAmd64:
            return QStringLiteral("64-bit");
        default:
            return {};
    }
}

}  // namespace

PeHeader ReadPeHeader(QIODevice& device) {
    // The DOS stub: "MZ", and at 0x3C the offset of the PE signature.
    const QByteArray stub = device.read(0x40);
    if (stub.size() < 2 || stub[0] != 'M' || stub[1] != 'Z') return {};
    PeHeader truncated{PeHeader::Kind::Truncated, 0};
    if (stub.size() < 0x40) return truncated;
    const qint64 peOffset = LittleEndian(stub, 0x3C, 4);
    // "PE\0\0" followed by the COFF header's first field, the machine type.
    if (!device.seek(peOffset)) return truncated;
    const QByteArray pe = device.read(6);
    if (pe.size() < 6 || !pe.startsWith(QByteArray("PE\0\0", 4))) return truncated;
    return {PeHeader::Kind::Pe, uint16_t(LittleEndian(pe, 4, 2))};
}

PeHeader ReadPeHeader(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadPeHeader(buffer);
}

uint16_t ThisProgramPeMachine() {
#if defined(__x86_64__) || defined(_M_X64)
    return kPeMachineAmd64;
#elif defined(__i386__) || defined(_M_IX86)
    return kPeMachineI386;
#else
    return 0;
#endif
}

QString LibraryMachineMismatch(const QString& path, uint16_t programMachine) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const PeHeader header = ReadPeHeader(file);
    const QString name = QFileInfo(path).fileName();
    if (header.kind == PeHeader::Kind::Truncated)
        return QStringLiteral(
                   "%1 is not a whole library: its header is missing or cut short "
                   "(%2 bytes); copy the library again")
            .arg(name)
            .arg(file.size());
    if (header.kind != PeHeader::Kind::Pe || header.machine == programMachine) return {};
    const QString program = Bitness(programMachine);
    const QString library = Bitness(header.machine);
    if (program.isEmpty()) return {};
    if (library.isEmpty())
        return QStringLiteral(
                   "%1 is built for another processor (machine type 0x%2); this "
                   "Kravix Tool is %3")
            .arg(name, QString::number(header.machine, 16).toUpper().rightJustified(4, u'0'),
                 program);
    return QStringLiteral("%1 is a %2 library; this Kravix Tool is %3: install the %2 Kravix Tool")
        .arg(name, library, program);
}
