// File > save and File > open: the current settings to and from a settings file.

#include <QFileInfo>

#include "ecg/TarnelECGInformations.h"
#include "main/MainController.h"

void MainController::Speichern1Click() {
    FileDialogRequest request;
    request.fileName = QStringLiteral("LumConf.xml");
    request.filter = QStringLiteral("xml files|*.xml");
    QString fileName = dialogs().askSaveFileName(request);
    if (fileName.isEmpty()) return;
    // Case-sensitive on purpose: "a.XML" becomes "a.XML.xml", "report.xml.bak" stays as it is.
    if (!fileName.contains(QLatin1String(".xml"))) fileName += QLatin1String(".xml");

    try {
        TTarnelECGInformations().GetFileFromGUI(ECGSettings, fileName);
    } catch (const SettingsFileError& e) {
        dialogs().showMessage(e.message);
    }
}

void MainController::ffnen2Click() {
    const QString fileName = dialogs().askOpenFileName(FileDialogRequest{});
    if (fileName.isEmpty()) return;
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) return;

    TECGSettings loaded;
    try {
        loaded = TTarnelECGInformations().GetECGSettingFromfile(fileName, [this] {
            dialogs().showMessage(QStringLiteral("invalid parameter in file"));
        });
    } catch (const SettingsFileError& e) {
        dialogs().showMessage(e.message);
        return;
    }
    ECGSettings = loaded;
    // The editor's handlers change ECGSettings while it applies, so it gets a copy of its own.
    ApplySettings(loaded);
}
