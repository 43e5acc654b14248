#include "main/CommandLineInputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // (std::min below)
#endif
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "ecg/TarnelECGInformations.h"
#include "main/ConsolePorts.h"

namespace {

// Standard input ("-") kept in a file of its own, which the reader then reads as any file. Read
// no further than a settings file may be long: /dev/zero has no end. Empty text: copied.
QString StandardInputAsFile(QTemporaryFile& copy) {
    const QString couldNot = QStringLiteral("standard input could not be read");
    if (!copy.open()) return couldNot;
    qint64 total = 0;
    char piece[16 * 1024];
    // The C library's own read: Qt's file on standard input took the end of a Windows pipe for
    // an error.
    for (;;) {
        const qint64 got = qint64(std::fread(
            piece, 1, size_t(std::min<qint64>(sizeof piece, kSettingsFileMaxBytes + 1 - total)),
            stdin));
        if (got == 0) {
            if (std::ferror(stdin)) return couldNot;
            break;
        }
        total += got;
        if (total > kSettingsFileMaxBytes)
            return QStringLiteral("standard input: not a valid settings file: larger than %1 bytes")
                .arg(kSettingsFileMaxBytes);
        if (copy.write(piece, got) != got) return couldNot;
    }
    return copy.flush() ? QString() : couldNot;
}

// The settings file as File > open reads it, with the same refusals, and one more: a value the
// file does not set would reach the ECG as 0 where no one sees the editor. Empty text: read.
QString ReadSettingsFile(const QString& fileName, const QString& shownName,
                         std::optional<TECGSettings>& profile) {
    const QFileInfo info(fileName);
    if (info.isDir()) return QStringLiteral("%1: is a folder, not a settings file").arg(shownName);
    if (!info.exists()) return QStringLiteral("%1: no such file").arg(shownName);
    int unknown = 0;
    std::vector<uint16_t> set;
    try {
        profile = TTarnelECGInformations().GetECGSettingFromfile(
            fileName, [&unknown](int) { ++unknown; }, &set);
    } catch (const SettingsFileError& e) {
        return e.message;
    }
    if (unknown > 0)
        PrintErrorLine(QStringLiteral("invalid parameter in file: %1 entries with unknown "
                                      "addresses")
                           .arg(unknown));
    QStringList missing;
    for (const uint16_t address : kEepromAddresses)
        if (std::find(set.begin(), set.end(), address) == set.end())
            missing << QString::number(address);
    if (missing.isEmpty()) return {};
    profile.reset();
    return QStringLiteral("%1: sets no value for address %2 (each of the nine must be set: %3)")
        .arg(shownName, missing.join(QStringLiteral(", ")), [] {
            QStringList all;
            for (const uint16_t a : kEepromAddresses) all << QString::number(a);
            return all.join(QStringLiteral(", "));
        }());
}

// Where the read's file goes is checked before the ECG is read: an existing folder to write in,
// and a name the system can create there, with room for the temporary name it is written under
// before it replaces the file.
QString CheckReadTarget(const QString& fileName) {
    if (fileName == QLatin1String("-")) return {};
    const QFileInfo info(fileName);
    if (info.isDir()) return QStringLiteral("%1: is a folder").arg(fileName);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) return QStringLiteral("%1: the folder does not exist").arg(fileName);
    if (!folder.isWritable()) return QStringLiteral("%1: the folder is not writable").arg(fileName);
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1: not a regular file").arg(fileName);
    constexpr qsizetype kTemporarySuffix = 8;  // QSaveFile's ".XXXXXX"
#ifdef Q_OS_UNIX
    // In bytes of the system's encoding.
    const long nameMax =
        ::pathconf(QFile::encodeName(folder.absoluteFilePath()).constData(), _PC_NAME_MAX);
    const qsizetype nameLength = QFile::encodeName(info.fileName()).size();
    const QString unit = QStringLiteral("bytes");
#elif defined(Q_OS_WIN)
    // In UTF-16 units, as the volume of the folder counts them (255 on NTFS and FAT32).
    long nameMax = 0;
    const std::wstring folderName =
        QDir::toNativeSeparators(folder.absoluteFilePath()).toStdWString();
    wchar_t root[MAX_PATH + 1] = {};
    DWORD maxComponent = 0;
    if (::GetVolumePathNameW(folderName.c_str(), root, MAX_PATH + 1) &&
        ::GetVolumeInformationW(root, nullptr, 0, nullptr, &maxComponent, nullptr, nullptr, 0))
        nameMax = static_cast<long>(maxComponent);
    const qsizetype nameLength = info.fileName().size();
    const QString unit = QStringLiteral("characters");
#else
    const long nameMax = 0;
    const qsizetype nameLength = 0;
    const QString unit;
#endif
    if (nameMax > 0 && nameLength + kTemporarySuffix > nameMax)
        return QStringLiteral("%1: the file name is longer than the folder allows (%2 %3)")
            .arg(fileName.left(60) + QStringLiteral("..."))
            .arg(nameMax - kTemporarySuffix)
            .arg(unit);
    return {};
}

}  // namespace

QString CheckCommandLineInputs(const CommandLineOptions& options, CommandLineInputs& inputs) {
    if (options.operation != LuminaireOperation::Read) {
        const QString& given = options.settingsFile;
        inputs.settingsFile = given;
        const bool fromStandardInput = given == QLatin1String("-");
        if (fromStandardInput) {
            const QString problem = StandardInputAsFile(inputs.standardInput);
            if (!problem.isEmpty()) return problem;
            inputs.settingsFile = inputs.standardInput.fileName();
        }
        QString problem = ReadSettingsFile(
            inputs.settingsFile, fromStandardInput ? QStringLiteral("standard input") : given,
            inputs.profile);
        // The reader names the file it read: for standard input that is our own copy.
        const QString copyName =
            QDir::toNativeSeparators(inputs.settingsFile) + QStringLiteral(": ");
        if (fromStandardInput && problem.startsWith(copyName))
            problem = QStringLiteral("standard input: ") + problem.mid(copyName.size());
        if (!problem.isEmpty()) return problem;
    } else if (const QString problem = CheckReadTarget(options.readFile); !problem.isEmpty()) {
        return problem;
    }
    QString error;
    if (options.operation == LuminaireOperation::Production &&
        !inputs.report.open(options.reportFile, inputs.settingsFile, &error))
        return QStringLiteral("%1: %2").arg(options.reportFile, error);
    return {};
}
