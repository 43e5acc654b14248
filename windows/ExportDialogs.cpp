/*
 * Proposes a path for an export and chains its questions: the file name, then, if that file
 * exists, a yes or no; chosen runs last, once wanted() has agreed.
 */
#include "windows/ExportDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProposedExportPath(const QString& fileName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(fileName);
}

void AskExportFile(IExportDialogs& dialogs, const UiLanguage& language, const QString& title,
                   const QString& proposedPath, const QString& filter,
                   const std::function<bool()>& wanted,
                   const std::function<void(const QString&)>& chosen) {
    // The language and both callbacks are copied into the answer, which may run after this
    // function has returned; dialogs is held by reference and must still exist then.
    dialogs.askExportFileName(
        title, proposedPath, filter, [&dialogs, language, wanted, chosen](const QString& path) {
            if (path.isEmpty() || !wanted()) return;
            if (!QFileInfo::exists(path)) return chosen(path);
            dialogs.askYesNo(
                language.pick("%1 already exists. Replace it?", "%1 existiert bereits. Ersetzen?")
                    .arg(QDir::toNativeSeparators(path)),
                [wanted, chosen, path](bool replace) {
                    if (replace && wanted()) chosen(path);
                });
        });
}
