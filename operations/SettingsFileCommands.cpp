// File > save and File > open: the current settings to and from a settings file.

#include "operations/SettingsFileCommands.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <algorithm>

#include "ecg/TarnelECGInformations.h"

void SaveSettingsFile(OperationContext& c) {
    FileDialogRequest request;
    request.fileName = QStringLiteral("LumConf.xml");
    request.filter = QStringLiteral("xml files|*.xml");
    QString fileName = c.dialogs().askSaveFileName(request);
    if (fileName.isEmpty()) return;
    // Case-sensitive on purpose: "a.XML" becomes "a.XML.xml", "report.xml.bak" stays as it is.
    if (!fileName.contains(QLatin1String(".xml"))) fileName += QLatin1String(".xml");

    try {
        TTarnelECGInformations().GetFileFromGUI(c.ECGSettings, fileName);
    } catch (const SettingsFileError& e) {
        c.dialogs().showMessage(e.text(c.Language));
    }
}

void OpenSettingsFile(OperationContext& c) {
    const QString fileName = c.dialogs().askOpenFileName(FileDialogRequest{});
    if (fileName.isEmpty()) return;
    LoadSettingsFile(c, fileName);
}

void LoadSettingsFile(OperationContext& c, const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) return;

    // Unknown addresses are reported together after the read: a file may hold thousands.
    QList<int> unknown;
    const auto reportUnknown = [&] {
        if (unknown.isEmpty()) return;
        if (unknown.size() == 1) {
            c.dialogs().showMessage(QStringLiteral("invalid parameter in file"));
            return;
        }
        constexpr int kNamed = 5;
        QStringList named;
        for (int address : unknown.first(std::min<qsizetype>(unknown.size(), kNamed)))
            named << QString::number(address);
        if (unknown.size() > kNamed) named << QStringLiteral("...");
        c.dialogs().showMessage(
            c.tr2("invalid parameter in file: %1 entries with unknown addresses (%2)",
                  "ungültige Parameter in der Datei: %1 Einträge mit unbekannten Adressen (%2)")
                .arg(unknown.size())
                .arg(named.join(QStringLiteral(", "))));
    };

    TECGSettings loaded;
    try {
        loaded = TTarnelECGInformations().GetECGSettingFromfile(
            fileName, [&](int address) { unknown.append(address); });
    } catch (const SettingsFileError& e) {
        reportUnknown();
        c.dialogs().showMessage(e.text(c.Language));
        return;
    }
    reportUnknown();
    c.ECGSettings = loaded;
    // The editor's handlers change ECGSettings while it applies, so it gets a copy of its own.
    c.ApplySettings(loaded);
}
