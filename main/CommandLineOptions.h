#pragma once
// The command line's arguments read into one value before anything is opened or touched: what to
// run, the help or version text to print, or the usage error to tell.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

#include "main/ConsolePorts.h"
#include "operations/Outcome.h"

struct CommandLineOptions {
    // --write, --read or --production: the history's names for them are the command line's.
    LuminaireOperation operation = LuminaireOperation::Write;
    // --write's or --production's file ("-": standard input).
    QString settingsFile;
    // --read's file ("-": standard output).
    QString readFile;
    // --production's report.
    QString reportFile;
    // 0: no limit.
    qint64 luminaireLimit = 0;
    qint64 secondLimit = 0;
    bool verify = false;
    bool json = false;
    ConsoleOptions console;

    QString operationName() const { return historyOperationText(operation); }
};

// --help or --version: printed on standard output, and the program ends with status 0.
struct CommandLineText {
    QString text;
};

// A usage error (exit status 2), told under --json as an object too, with the operation where
// the arguments had named it by the time the error was found.
struct CommandLineUsageError {
    QString text;
    bool json = false;
    QString operation;
};

using ParsedCommandLine = std::variant<CommandLineOptions, CommandLineText, CommandLineUsageError>;

// arguments: as QCoreApplication::arguments() gives them, the program first; rawArguments: argv's
// bytes, in the same order, for the check that each file name reaches the system as given.
ParsedCommandLine ParseCommandLine(const QStringList& arguments,
                                   const QList<QByteArray>& rawArguments);
