#pragma once
// Qt's own texts (the file dialogs' buttons and labels, "All Files (*)", the Yes and No of a
// question) in the program's language, whatever the system's locale: Qt's German catalogue
// (qtbase_de.qm) is installed while the program speaks German and removed when it turns English.

#include "util/UiLanguage.h"

// Where the catalogue is looked for: beside the program ("translations/" or the program's folder
// itself, as a Windows installation ships it), then where Qt keeps its own (Debian's
// qt6-translations-l10n). Returns whether Qt's texts are now in `language`.
bool UseQtTranslation(const UiLanguage& language);
