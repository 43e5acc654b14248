#pragma once
// The files the command line's operation reads and writes besides the box, checked before the box
// is touched: the settings file (or standard input), the read's target, the production report.

#include <QString>
#include <QTemporaryFile>
#include <optional>

#include "main/CommandLineOptions.h"
#include "main/ReportFile.h"
#include "settings/ECGSettings.h"

// Kept while the operation runs: the report stays open, the copy of standard input exists.
struct CommandLineInputs {
    std::optional<TECGSettings> profile;
    // The settings file as read: for standard input, the copy it was kept in.
    QString settingsFile;
    QTemporaryFile standardInput;
    ReportFile report;
};

// Reads the settings file and opens the report into inputs. Empty text: all can be used; else
// the file error to tell.
QString CheckCommandLineInputs(const CommandLineOptions& options, CommandLineInputs& inputs);
