/*
 * Checks how a library's machine type is read from its header, how a mismatch is worded and that
 * KravixDll refuses such a library. No real library is needed: PeFile builds the few header bytes
 * that matter, the tests cut or alter them, and WriteFile puts them into a temporary folder where
 * a path is required. The cases go from the bytes alone, through files on disk, to the loader
 * itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "driver/KravixDll.h"
#include "driver/LibraryMachine.h"

namespace {

// The first bytes of a Windows library: the DOS stub with the PE header's offset at 0x3C, then
// "PE\0\0" and the machine type.
QByteArray PeFile(uint16_t machine, uint32_t peOffset = 0x80) {
    // Room for the 4-byte signature and the 20-byte file header behind it; with the default offset
    // that is 128 + 24 = 152 bytes.
    QByteArray bytes(int(peOffset) + 24, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The offset is stored low byte first: 0x10000 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = char((peOffset >> (8 * i)) & 0xFF);
    // The length is given because the signature holds NUL bytes, at which a plain literal would
    // end.
    bytes.replace(int(peOffset), 4, QByteArray("PE\0\0", 4));
    bytes[peOffset + 4] = char(machine & 0xFF);
    bytes[peOffset + 5] = char(machine >> 8);
    return bytes;
}

// A failed open is recorded as a test failure, but the path is still returned. The file is closed
// on return, so its bytes are written out before the path is used.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    // QFile does not create folders, and a name such as "x64/KravixDLL.dll" needs one.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

TEST(LibraryMachine, HeaderTellsTheMachineOrWhyNot) {
    using Kind = PeHeader::Kind;
    // The literal is split after \x7F because the E of "ELF" is a hex digit and would be read as
    // part of the escape.
    const QByteArray elf = QByteArray(
                               "\x7F"
                               "ELF\x02\x01\x01",
                               7) +
                           QByteArray(120, '\0');
    // Only one signature byte changes and the machine field stays valid, so the signature alone
    // decides this case.
    QByteArray wrongSignature = PeFile(kPeMachineAmd64);
    wrongSignature[0x80] = 'N';
    // 0x40 bytes end just after the offset field, which is then set to 0x7FFFFFF0. Adding the 24
    // header bytes to that exceeds a signed 32-bit number, so the case also catches a bounds check
    // that overflows.
    QByteArray beyondTheEnd = PeFile(kPeMachineI386).left(0x40);
    beyondTheEnd.replace(0x3C, 4, QByteArray("\xF0\xFF\xFF\x7F", 4));
    const struct {
        const char* what;
        QByteArray bytes;
        Kind kind;
        uint16_t machine;
    } cases[] = {
        {"32-bit library", PeFile(kPeMachineI386), Kind::Pe, kPeMachineI386},
        {"64-bit library", PeFile(kPeMachineAmd64), Kind::Pe, kPeMachineAmd64},
        {"ARM64 library", PeFile(0xAA64), Kind::Pe, 0xAA64},
        {"PE header far into the file", PeFile(kPeMachineI386, 0x10000), Kind::Pe, kPeMachineI386},
        {"ELF library", elf, Kind::NotPe, 0},
        {"text file", QByteArray("MODULE KravixDLL\r\n"), Kind::NotPe, 0},
        {"empty file", QByteArray(), Kind::NotPe, 0},
        {"one byte", QByteArray("M"), Kind::NotPe, 0},
        {"DOS stub cut short", PeFile(kPeMachineI386).left(0x30), Kind::Truncated, 0},
        {"cut inside the PE header", PeFile(kPeMachineI386).left(0x84), Kind::Truncated, 0},
        {"PE offset beyond the end", beyondTheEnd, Kind::Truncated, 0},
        {"no PE signature", wrongSignature, Kind::Truncated, 0},
    };
    // The cuts sit on the edges: 0x30 ends before the offset field at 0x3C, and 0x84 ends after
    // the signature, just short of the machine type. Machine is 0 in every case that is not Pe.
    for (const auto& c : cases) {
        const PeHeader header = ReadPeHeader(c.bytes);
        EXPECT_EQ(header.kind, c.kind) << c.what;
        EXPECT_EQ(header.machine, c.machine) << c.what;
    }
}

TEST(LibraryMachine, MismatchNamesBothBitnessesAndTheRemedy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString x86 = WriteFile(dir, "KravixDLL.dll", PeFile(kPeMachineI386));
    // The same file name in a subfolder, so both messages start alike and differ only in the
    // bitness.
    const QString x64 = WriteFile(dir, "x64/KravixDLL.dll", PeFile(kPeMachineAmd64));
    EXPECT_EQ(LibraryMachineMismatch(x86, kPeMachineAmd64),
              "KravixDLL.dll is a 32-bit library; this Kravix Tool is 64-bit: install the 32-bit "
              "Kravix Tool");
    EXPECT_EQ(LibraryMachineMismatch(x64, kPeMachineI386),
              "KravixDLL.dll is a 64-bit library; this Kravix Tool is 32-bit: install the 64-bit "
              "Kravix Tool");
    // A library that fits, a file of another kind and a missing one: the loader has its say.
    EXPECT_EQ(LibraryMachineMismatch(x86, kPeMachineI386), "");
    EXPECT_EQ(LibraryMachineMismatch(x64, kPeMachineAmd64), "");
    EXPECT_EQ(LibraryMachineMismatch(WriteFile(dir, "libKravixDLL.so",
                                               "\x7F"
                                               "ELF"),
                                     kPeMachineAmd64),
              "");
    EXPECT_EQ(LibraryMachineMismatch(dir.filePath("absent.dll"), kPeMachineAmd64), "");
    EXPECT_EQ(LibraryMachineMismatch(WriteFile(dir, "arm.dll", PeFile(0xAA64)), kPeMachineAmd64),
              "arm.dll is built for another processor (machine type 0xAA64); this Kravix Tool "
              "is 64-bit");
    // Cut at 0x50, which is the 80 bytes the message reports: the offset field is there but points
    // to 0x80, past the end.
    EXPECT_EQ(LibraryMachineMismatch(WriteFile(dir, "cut.dll", PeFile(kPeMachineI386).left(0x50)),
                                     kPeMachineAmd64),
              "cut.dll is not a whole library: its header is missing or cut short (80 bytes); "
              "copy the library again");
}

TEST(LibraryMachine, LoaderRefusesALibraryOfTheOtherBitnessBeforeLoadingIt) {
    // The test needs a counterpart to this program's own machine, and that is defined only between
    // the two x86 types.
    if (ThisProgramPeMachine() == 0) GTEST_SKIP() << "built for neither x86 nor x86-64";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const uint16_t other =
        ThisProgramPeMachine() == kPeMachineAmd64 ? kPeMachineI386 : kPeMachineAmd64;
    // Only a header: were it loaded, the system would refuse it with its own words.
    KravixDll kx(WriteFile(dir, "KravixDLL.dll", PeFile(other)));
    EXPECT_FALSE(kx.isLoaded());
    EXPECT_EQ(kx.KX_SetPort2(1, 1), KravixDll::kLoadErrorCode);
    // The loader must pass the mismatch text on unchanged. The file is read again here, so the
    // temporary folder has to exist until this point.
    EXPECT_EQ(kx.KX_GetKXErrorStr(),
              LibraryMachineMismatch(dir.filePath("KravixDLL.dll"), ThisProgramPeMachine()));
    // Guards the comparison above, which two empty texts would also pass.
    EXPECT_TRUE(kx.KX_GetKXErrorStr().startsWith("KravixDLL.dll is a "))
        << kx.loadError().toStdString();
}
