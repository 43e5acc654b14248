// File > save and File > open: the current settings to and from a settings file.

#include "operations/SettingsFileCommands.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <algorithm>

#include "ecg/TarnelECGInformations.h"

// Both open their dialog without a nested event loop and act when it is answered: a production
// run goes on meanwhile, and a file opened applies to the luminaires written after it.
void SaveSettingsFile(OperationContext& c) {
    FileDialogRequest request;
    request.fileName = QStringLiteral("LumConf.xml");
    request.filter = QStringLiteral("xml files|*.xml");
    c.dialogs().chooseSaveFileName(request, [&c](const QString& chosen) {
        if (chosen.isEmpty()) return;
        QString fileName = chosen;
        // Case-sensitive on purpose: "a.XML" becomes "a.XML.xml", "report.xml.bak" stays as it is.
        if (!fileName.contains(QLatin1String(".xml"))) fileName += QLatin1String(".xml");
        try {
            // What is saved is the settings of the moment the file was chosen.
            TTarnelECGInformations().GetFileFromGUI(c.ECGSettings, fileName);
        } catch (const SettingsFileError& e) {
            c.dialogs().tell(e.text(c.Language));
        }
    });
}

void OpenSettingsFile(OperationContext& c) {
    c.dialogs().chooseOpenFileName(FileDialogRequest{}, [&c](const QString& fileName) {
        if (!fileName.isEmpty()) LoadSettingsFile(c, fileName);
    });
}

void LoadSettingsFile(OperationContext& c, const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) return;

    // Unknown addresses are reported together after the read: a file may hold thousands.
    QList<int> unknown;
    const auto reportUnknown = [&] {
        if (unknown.isEmpty()) return;
        if (unknown.size() == 1) {
            c.dialogs().tell(QStringLiteral("invalid parameter in file"));
            return;
        }
        constexpr int kNamed = 5;
        QStringList named;
        for (int address : unknown.first(std::min<qsizetype>(unknown.size(), kNamed)))
            named << QString::number(address);
        if (unknown.size() > kNamed) named << QStringLiteral("...");
        c.dialogs().tell(
            c.Language
                .pick("invalid parameter in file: %1 entries with unknown addresses (%2)",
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
        c.dialogs().tell(e.text(c.Language));
        return;
    }
    reportUnknown();
    c.ECGSettings = loaded;
    // The editor's handlers change ECGSettings while it applies, so it gets a copy of its own.
    c.ApplySettings(loaded);
}
