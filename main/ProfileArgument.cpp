/*
 * Turns a lone argument, neither empty nor starting with '-', into an absolute path.
 */
#include "main/ProfileArgument.h"

#include <QFile>
#include <QFileInfo>

std::optional<QString> ProfileFileArgument(int argc, char* argv[]) {
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') return std::nullopt;
    return QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath();
}
