#pragma once
// The questions a window's export asks (the History window's CSV, the whole-year window's PNG and
// CSV): which file, whether to replace one that exists, and a failure to tell. Each opens its
// dialog and returns at once, never in a nested event loop (a production run goes on meanwhile);
// the answer comes later. Tests answer them at once.

#include <QString>
#include <functional>

#include "util/UiLanguage.h"

class IExportDialogs {
  public:
    virtual ~IExportDialogs() = default;
    // chosen gets the file to write, or an empty text when the user cancelled. The dialog itself
    // does not ask about an existing file: AskExportFile does, through askYesNo.
    virtual void askExportFileName(const QString& title, const QString& proposedPath,
                                   const QString& filter,
                                   const std::function<void(const QString&)>& chosen) = 0;
    virtual void askYesNo(const QString& question, const std::function<void(bool)>& answered) = 0;
    virtual void showMessage(const QString& text) = 0;
};

// fileName in the user's documents folder (the home folder where there is none): what an export
// proposes.
QString ProposedExportPath(const QString& fileName);

// Asks for the export's file, then, when it exists, whether to replace it; chosen gets the file
// only when the user wants it written. The answers come later: wanted() is asked before each
// next step, so a window that has gone (or already exports) is never called. The question is in
// the language of the export's start (the dialog is modal over the window, and the language is
// chosen in the main window behind it); dialogs is used only from its own answers.
void AskExportFile(IExportDialogs& dialogs, const UiLanguage& language, const QString& title,
                   const QString& proposedPath, const QString& filter,
                   const std::function<bool()>& wanted,
                   const std::function<void(const QString&)>& chosen);
