/*
 * Settles once, from the program's folder, where configuration and data lie and which folders are
 * searched, and keeps the result in a ProgramPaths. decide() works on the layout and user folders
 * it is given, while forProgram() feeds it those of this build and this user. The lookups read
 * only the stored folder lists but test the disk at each call, so a file added later to a searched
 * folder is found without deciding again.
 */
#include "util/ProgramPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// The build names the installed layout; a build that does not keeps everything beside the program.
#ifndef KX_REL_DRIVER_DIR
#define KX_REL_DRIVER_DIR ""
#endif
#ifndef KX_REL_GUIDE_DIR
#define KX_REL_GUIDE_DIR ""
#endif
#ifndef KX_REL_DESKTOP_ENTRY
#define KX_REL_DESKTOP_ENTRY ""
#endif

namespace {

// The folder below the user's standard locations.
const char* const kUserFolderName = "kravix-tool";

// cleanPath resolves ".." by text alone: /usr/bin with ../lib/x gives /usr/lib/x. Both sides of a
// later comparison must be cleaned this way to match.
QString under(const QString& programDir, const QString& relative) {
    return QDir::cleanPath(QDir(programDir).filePath(relative));
}

// Beside the program first, then the installed folder where there is one of its own.
QStringList searchDirs(const QString& programDir, const QString& relative) {
    QStringList dirs{programDir};
    if (!relative.isEmpty()) {
        const QString installed = under(programDir, relative);
        // A relative path such as "." leads back to the program's folder, which must not be
        // searched twice. The comparison needs programDir already cleaned, as decide() passes it.
        if (installed != programDir) dirs << installed;
    }
    return dirs;
}

QString firstHolding(const QStringList& dirs, const QString& fileName) {
    for (const QString& dir : dirs) {
        const QString path = QDir(dir).filePath(fileName);
        // isFile() passes over a folder of the same name and follows a symbolic link to its
        // target.
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

}  // namespace

InstallLayout InstallLayout::ofThisBuild() {
    return {QStringLiteral(KX_REL_DRIVER_DIR), QStringLiteral(KX_REL_GUIDE_DIR),
            QStringLiteral(KX_REL_DESKTOP_ENTRY)};
}

UserFolders UserFolders::ofThisUser() {
    const QString name = QString::fromLatin1(kUserFolderName);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList system;
    // The standard locations include the writable one, which is already the user's own folder, so
    // it is left out. The rest keep the platform's order of priority.
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        if (dir != config) system << QDir(dir).filePath(name);
    return {
        QDir(config).filePath(name),
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(name),
        system};
}

ProgramPaths ProgramPaths::decide(const QString& programDir, const InstallLayout& layout,
                                  const UserFolders& user) {
    ProgramPaths paths;
    paths.programDir_ = QDir::cleanPath(programDir);
    // With an empty desktopEntry there is no marker to look for, and the write probe alone
    // decides.
    const bool installedLayout = !layout.desktopEntry.isEmpty() &&
                                 QFileInfo(under(paths.programDir_, layout.desktopEntry)).isFile();
    // The order matters: in an installed layout the probe is skipped, so no temporary file is
    // created there even when the user could write.
    paths.portable_ = !installedLayout && canCreateFilesIn(paths.programDir_);
    paths.configDir_ = paths.portable_ ? paths.programDir_ : QDir::cleanPath(user.config);
    paths.dataDir_ = paths.portable_ ? paths.programDir_ : QDir::cleanPath(user.data);
    if (!paths.portable_)
        for (const QString& dir : user.systemConfig)
            paths.systemConfigDirs_ << QDir::cleanPath(dir);
    paths.driverDirs_ = searchDirs(paths.programDir_, layout.driverDir);
    paths.guideDirs_ = searchDirs(paths.programDir_, layout.guideDir);
    return paths;
}

ProgramPaths ProgramPaths::forProgram(const QString& programDir) {
    ProgramPaths paths =
        decide(programDir, InstallLayout::ofThisBuild(), UserFolders::ofThisUser());
    // mkpath also creates missing parents and accepts a folder that already exists, so calling
    // this again, as each opening of the guide does, changes nothing.
    if (!paths.portable_) QDir().mkpath(paths.configDir_);
    return paths;
}

QString ProgramPaths::driverLibrary() const {
    const QString found = findDriverLibrary();
    // The bare name lets the loader add the platform's prefix and suffix, as it always did.
    return found.isEmpty() ? QDir(programDir_).filePath(QStringLiteral("KravixDLL")) : found;
}

QString ProgramPaths::findDriverLibrary() const {
    return findLibrary(driverLibraryFileName());
}

QString ProgramPaths::findLibrary(const QString& fileName) const {
    return firstHolding(driverDirs_, fileName);
}

QString ProgramPaths::guide(const QString& fileName) const {
    const QString found = firstHolding(guideDirs_, fileName);
    return found.isEmpty() ? QDir(programDir_).filePath(fileName) : found;
}

QString driverLibraryFileName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("KravixDLL.dll");
#elif defined(Q_OS_DARWIN)
    return QStringLiteral("libKravixDLL.dylib");
#else
    return QStringLiteral("libKravixDLL.so");
#endif
}

bool canCreateFilesIn(const QString& dir) {
    if (!QFileInfo(dir).isDir()) return false;
    // QTemporaryFile replaces the X's with a unique ending, so two processes probing the same
    // folder do not meet on one name.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".kravix-write-probe-XXXXXX")));
    return probe.open();  // removed again when it goes out of scope
}
