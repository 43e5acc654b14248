#pragma once
// What processor a Windows library was built for, read from its PE header before it is loaded:
// a 64-bit program cannot load a 32-bit library (nor the other way round), and the loader's own
// answer ("not a valid Win32 application") tells the user nothing of what to do.

#include <QByteArray>
#include <QString>
#include <cstdint>

class QIODevice;

// The header fields that matter here.
struct PeHeader {
    enum class Kind {
        NotPe,      // no "MZ" stub: another kind of file (an ELF library on Linux, say)
        Truncated,  // an "MZ" stub whose PE header is missing or cut short
        Pe,         // machine holds the header's machine type
    };
    Kind kind = Kind::NotPe;
    uint16_t machine = 0;
};

constexpr uint16_t kPeMachineI386 = 0x014c;
constexpr uint16_t kPeMachineAmd64 = 0x8664;

// Reads the header from the device's start; leaves the device at an undefined position.
PeHeader ReadPeHeader(QIODevice& device);
PeHeader ReadPeHeader(const QByteArray& bytes);

// The machine type this program was built for; 0 where it is neither x86 nor x86-64.
uint16_t ThisProgramPeMachine();

// Why the library at path cannot be loaded into a program built for programMachine, told so that
// the user knows what to install; empty when nothing speaks against loading it (the file is no PE
// file, cannot be opened, or fits).
QString LibraryMachineMismatch(const QString& path, uint16_t programMachine);
