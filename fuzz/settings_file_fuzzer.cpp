// Feeds arbitrary bytes to the settings-file reader. Besides crashes, hangs and sanitizer reports
// it checks two properties: whatever a file loads as fits the bytes it is written to, and is saved
// and loaded again unchanged.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ecg/TarnelECGInformations.h"

namespace {

// On tmpfs when there is one: the save syncs the file to disk, which would cost most of the time.
QString tempFile(const char* name) {
    const QDir shm(QStringLiteral("/dev/shm"));
    return (shm.exists() ? shm : QDir(QDir::tempPath()))
        .filePath(
            QStringLiteral("kx_fuzz_%1_%2").arg(QCoreApplication::applicationPid()).arg(name));
}

const QString& inputFile() {
    static const QString path = tempFile("input.xml");
    return path;
}
const QString& resavedFile() {
    static const QString path = tempFile("resaved.xml");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The names exist before the handler is registered, so they are destroyed after it has run
    // (made at the first input instead, they were gone when it ran: a crash at exit on Windows).
    inputFile();
    resavedFile();
    std::atexit([] {
        QFile::remove(inputFile());
        QFile::remove(resavedFile());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& input = inputFile();
    const QString& resaved = resavedFile();
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
        if (f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) abort();
    }

    const TTarnelECGInformations info;
    int invalid = 0;
    TECGSettings loaded;
    try {
        loaded = info.GetECGSettingFromfile(input, [&](int) { ++invalid; });
    } catch (const SettingsFileError& e) {
        if (e.message.isEmpty()) abort();
        return 0;
    }
    if (loaded.NumECGinLuminaire != 0) abort();
    for (int32_t byte : {loaded.PON_Level, loaded.Red_Level_1, loaded.Red_Level_2, loaded.Time_A,
                         loaded.Time_B, loaded.Time_C, loaded.Time_D}) {
        if (byte < 0 || byte > 0xFF) {
            fprintf(stderr, "a value beyond its byte was loaded: %d\n", byte);
            abort();
        }
    }
    if (loaded.Feature_Word < 0 || loaded.Feature_Word > 0xFFFF) {
        fprintf(stderr, "a feature word beyond 16 bits was loaded: %d\n", loaded.Feature_Word);
        abort();
    }

    try {
        info.GetFileFromGUI(loaded, resaved);
        int invalidAgain = 0;
        const TECGSettings again =
            info.GetECGSettingFromfile(resaved, [&](int) { ++invalidAgain; });
        if (!(again == loaded) || invalidAgain != 0) {
            fprintf(stderr, "settings changed on save and load\n");
            abort();
        }
    } catch (const SettingsFileError& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message));
        abort();
    }
    return 0;
}
