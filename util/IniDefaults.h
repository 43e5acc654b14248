#pragma once
// System-wide defaults under the user's configuration file: a file of the same name in each of
// the system's configuration folders (on Linux each folder of XDG_CONFIG_DIRS, /etc/xdg when it is
// unset), the first folder winning. The user's file wins over all of them, key by key. The
// defaults are only read, never written.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "util/IniFile.h"

class IniDefaults {
  public:
    // Reads each of the files that exists, in order of precedence; one that exists but cannot be
    // read is left out and named with the reason in *errors.
    static IniDefaults load(const QStringList& files, QStringList* errors = nullptr);

    // The user's value; where the user's file lacks the key, the first default that has it.
    std::optional<QString> value(const IniFile& user, const QString& section,
                                 const QString& key) const;

  private:
    std::vector<IniFile> files_;
};
