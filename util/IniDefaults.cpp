/*
 * Loads the readable default files in the order given and looks a key up first in the user's file,
 * then in these, stopping at the first that has it.
 */
#include "util/IniDefaults.h"

#include <QDir>
#include <QFileInfo>

IniDefaults IniDefaults::load(const QStringList& files, QStringList* errors) {
    IniDefaults defaults;
    for (const QString& path : files) {
        if (!QFileInfo::exists(path)) continue;
        IniFile file;
        QString error;
        if (!file.load(path, &error)) {
            if (errors)
                *errors << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error);
            continue;
        }
        defaults.files_.push_back(std::move(file));
    }
    return defaults;
}

std::optional<QString> IniDefaults::value(const IniFile& user, const QString& section,
                                          const QString& key) const {
    // A key present with an empty value still counts as found and hides the defaults.
    if (auto own = user.value(section, key)) return own;
    for (const IniFile& file : files_)
        if (auto fallback = file.value(section, key)) return fallback;
    return std::nullopt;
}
