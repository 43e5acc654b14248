#include "main/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX  // (std::numeric_limits<int>::max below)
#endif
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "driver/BoxThread.h"
#include "driver/KravixDll.h"
#include "ecg/TarnelECGInformations.h"
#include "history/HistoryRow.h"
#include "main/ConsolePorts.h"
#include "main/MainController.h"
#include "main/ReportFile.h"
#include "main/TerminateSignal.h"
#include "operations/HistoryRecording.h"
#include "operations/PermanentParametrisation.h"
#include "operations/ReadParameters.h"
#include "operations/WriteParameters.h"
#include "util/TextFile.h"

namespace {

// One result: a JSON object on one line, or a line of text. Everything in it comes from the
// operation's outcome.
struct Result {
    QString operation;
    std::optional<qint64> gtin, serial;
    std::optional<EepromValues> values;
    OperationResult result = OperationResult::Ok;
    QString message;
    std::optional<bool> verified;
    // What became of the luminaire's history row: "stored", "waiting" or "failed".
    QString history;

    static Result of(const LuminaireOutcome& o, RecordOutcome recorded) {
        return Result{historyOperationText(o.operation),
                      o.gtin,
                      o.serial,
                      o.values,
                      o.result,
                      o.message(),
                      o.verified,
                      QString::fromLatin1(historyOutcomeName(recorded))};
    }

    void print(bool json) const {
        if (!json) {
            QString line = operation + QLatin1Char(';') + QString::fromLatin1(resultName(result));
            if (gtin) line += QStringLiteral(";GTIN=") + QString::number(*gtin);
            if (serial) line += QStringLiteral(";SNR=") + QString::number(*serial);
            if (verified)
                line += *verified ? QStringLiteral(";verified") : QStringLiteral(";not verified");
            PrintOutputLine(line);
            return;
        }
        QJsonObject o;
        o[QStringLiteral("operation")] = operation;
        o[QStringLiteral("gtin")] = gtin ? QJsonValue(QString::number(*gtin)) : QJsonValue();
        o[QStringLiteral("serial")] = serial ? QJsonValue(QString::number(*serial)) : QJsonValue();
        QJsonArray nine;
        if (values)
            for (uint8_t v : *values) nine.append(int(v));
        o[QStringLiteral("values")] = values ? QJsonValue(nine) : QJsonValue();
        o[QStringLiteral("result")] = QString::fromLatin1(resultName(result));
        o[QStringLiteral("exit")] = resultCode(result);
        o[QStringLiteral("message")] = message;
        o[QStringLiteral("verified")] = verified ? QJsonValue(*verified) : QJsonValue();
        if (!history.isEmpty()) o[QStringLiteral("history")] = history;
        PrintOutputLine(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
};

bool Interrupted() {
    return TerminateRequested();
}

// A usage or file error: the line on standard error and, under --json, an object on standard
// output a script can read as it reads results.
int Refuse(bool json, OperationResult result, int exitStatus, const QString& operation,
           const QString& text) {
    PrintErrorLine(text);
    if (json) {
        QJsonObject o;
        o[QStringLiteral("operation")] = operation.isEmpty() ? QJsonValue() : QJsonValue(operation);
        o[QStringLiteral("result")] = exitStatus == int(ExitStatus::UsageError)
                                          ? QStringLiteral("usage error")
                                          : QString::fromLatin1(resultName(result));
        o[QStringLiteral("exit")] = exitStatus;
        o[QStringLiteral("message")] = text;
        PrintOutputLine(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    return exitStatus;
}

// Standard input ("-") kept in a file of its own, which the reader then reads as any file. Read
// no further than a settings file may be long: /dev/zero has no end. Empty text: copied.
QString StandardInputAsFile(QTemporaryFile& copy) {
    const QString couldNot = QStringLiteral("standard input could not be read");
    if (!copy.open()) return couldNot;
    qint64 total = 0;
    char piece[16 * 1024];
    // The C library's own read: Qt's file on standard input took the end of a Windows pipe for
    // an error.
    for (;;) {
        const qint64 got = qint64(std::fread(
            piece, 1, size_t(std::min<qint64>(sizeof piece, kSettingsFileMaxBytes + 1 - total)),
            stdin));
        if (got == 0) {
            if (std::ferror(stdin)) return couldNot;
            break;
        }
        total += got;
        if (total > kSettingsFileMaxBytes)
            return QStringLiteral("standard input: not a valid settings file: larger than %1 bytes")
                .arg(kSettingsFileMaxBytes);
        if (copy.write(piece, got) != got) return couldNot;
    }
    return copy.flush() ? QString() : couldNot;
}

// The settings file as File > open reads it, with the same refusals, and one more: a value the
// file does not set would reach the ECG as 0 where no one sees the editor. Empty text: read.
QString ReadSettingsFile(const QString& fileName, const QString& shownName,
                         std::optional<TECGSettings>& profile) {
    const QFileInfo info(fileName);
    if (info.isDir()) return QStringLiteral("%1: is a folder, not a settings file").arg(shownName);
    if (!info.exists()) return QStringLiteral("%1: no such file").arg(shownName);
    int unknown = 0;
    std::vector<uint16_t> set;
    try {
        profile = TTarnelECGInformations().GetECGSettingFromfile(
            fileName, [&unknown](int) { ++unknown; }, &set);
    } catch (const SettingsFileError& e) {
        return e.message;
    }
    if (unknown > 0)
        PrintErrorLine(QStringLiteral("invalid parameter in file: %1 entries with unknown "
                                      "addresses")
                           .arg(unknown));
    QStringList missing;
    for (const uint16_t address : kEepromAddresses)
        if (std::find(set.begin(), set.end(), address) == set.end())
            missing << QString::number(address);
    if (missing.isEmpty()) return {};
    profile.reset();
    return QStringLiteral("%1: sets no value for address %2 (each of the nine must be set: %3)")
        .arg(shownName, missing.join(QStringLiteral(", ")), [] {
            QStringList all;
            for (const uint16_t a : kEepromAddresses) all << QString::number(a);
            return all.join(QStringLiteral(", "));
        }());
}

// Where the read's file goes is checked before the ECG is read: an existing folder to write in,
// and a name the system can create there, with room for the temporary name it is written under
// before it replaces the file.
QString CheckReadTarget(const QString& fileName) {
    if (fileName == QLatin1String("-")) return {};
    const QFileInfo info(fileName);
    if (info.isDir()) return QStringLiteral("%1: is a folder").arg(fileName);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) return QStringLiteral("%1: the folder does not exist").arg(fileName);
    if (!folder.isWritable()) return QStringLiteral("%1: the folder is not writable").arg(fileName);
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1: not a regular file").arg(fileName);
    constexpr qsizetype kTemporarySuffix = 8;  // QSaveFile's ".XXXXXX"
#ifdef Q_OS_UNIX
    // In bytes of the system's encoding.
    const long nameMax =
        ::pathconf(QFile::encodeName(folder.absoluteFilePath()).constData(), _PC_NAME_MAX);
    const qsizetype nameLength = QFile::encodeName(info.fileName()).size();
    const QString unit = QStringLiteral("bytes");
#elif defined(Q_OS_WIN)
    // In UTF-16 units, as the volume of the folder counts them (255 on NTFS and FAT32).
    long nameMax = 0;
    const std::wstring folderName =
        QDir::toNativeSeparators(folder.absoluteFilePath()).toStdWString();
    wchar_t root[MAX_PATH + 1] = {};
    DWORD maxComponent = 0;
    if (::GetVolumePathNameW(folderName.c_str(), root, MAX_PATH + 1) &&
        ::GetVolumeInformationW(root, nullptr, 0, nullptr, &maxComponent, nullptr, nullptr, 0))
        nameMax = static_cast<long>(maxComponent);
    const qsizetype nameLength = info.fileName().size();
    const QString unit = QStringLiteral("characters");
#else
    const long nameMax = 0;
    const qsizetype nameLength = 0;
    const QString unit;
#endif
    if (nameMax > 0 && nameLength + kTemporarySuffix > nameMax)
        return QStringLiteral("%1: the file name is longer than the folder allows (%2 %3)")
            .arg(fileName.left(60) + QStringLiteral("..."))
            .arg(nameMax - kTemporarySuffix)
            .arg(unit);
    return {};
}

// A file name whose bytes are no text in the system's encoding would reach the system as another
// name (a byte 0xFF as U+FFFD): refused rather than written elsewhere.
bool NameKeepsItsBytes(const char* argument) {
    const QByteArray bytes(argument);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// A Qt warning (a failed seek on a pipe, say) is no message for the person at the terminal.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) PrintErrorLine(text);
}

// The longest time limit a timer can hold (milliseconds in an int): about 24 days.
constexpr qint64 kMaxSeconds = std::numeric_limits<int>::max() / 1000;

const char* const kHelpEpilogue = R"(
Result lines (standard output), one per luminaire, and for a production run that did not succeed
one more for the run:
  OPERATION;RESULT[;GTIN=N][;SNR=N][;verified|;not verified]
With --json one object per line: "operation" (string: write, read, production, or null),
"gtin" and "serial" (strings of digits, or null: 64-bit numbers lose digits in many JSON
readers), "values" (array of nine numbers 0-255, or null), "result" (string), "exit" (number),
"message" (string), "verified" (true, false, or null where no read-back ran). Usage and file
errors give an object with "operation", "result", "exit" and "message" only.
--read - writes the settings file to standard output; a settings file - is read from standard
input. Progress goes to standard error; the program's own errors start with "KravixTool: ".

)";

// The exit statuses: the result codes' table, with the usage error in its place.
QString ExitStatusHelp() {
    QString text = QStringLiteral("Exit status (also the JSON exit field):\n");
    const auto line = [&text](int code, const char* meaning) {
        text += QStringLiteral("%1  %2\n").arg(code, 4).arg(QString::fromLatin1(meaning));
    };
    for (const ResultCodeEntry& entry : kResultCodes) {
        line(int(entry.code), entry.meaning);
        if (entry.code == ResultCode::Ok) line(int(ExitStatus::UsageError), "usage error");
    }
    return text + QStringLiteral(
                      "Whatever ends the program, the bus is switched off and the driver released "
                      "first.");
}

}  // namespace

bool IsCommandLine(int argc, char* argv[]) {
    Q_UNUSED(argv);
    return argc > 1;
}

int RunCommandLine(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    // Bytes as they are: a settings file through "-" keeps its line ends (text mode would make
    // CR LF of each LF, and end standard input at a Ctrl+Z byte).
    for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
#endif
    QLocale::setDefault(QLocale::c());
    qInstallMessageHandler(QuietQtMessages);
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KravixTool"));
    app.setApplicationVersion(QString::fromLatin1(kSoftwareRelease));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes night-setback profiles into DALI ECGs through the Kravix service "
                       "box. Without arguments the window opens."));
    // Our own help option: Qt's would advertise a --help-all with Qt's options no one needs here.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on the options, the result lines "
                                                 "and the exit statuses."));
    parser.addOption(help);
    parser.addVersionOption();
    const QCommandLineOption write(
        QStringLiteral("write"),
        QStringLiteral("Write the settings file into the connected ECG (- reads standard input)."),
        QStringLiteral("FILE.xml"));
    const QCommandLineOption read(
        QStringLiteral("read"),
        QStringLiteral("Read the connected ECG's values into a settings file (- writes standard "
                       "output)."),
        QStringLiteral("OUT.xml"));
    const QCommandLineOption production(
        QStringLiteral("production"),
        QStringLiteral("Write the settings file into luminaire after luminaire (needs --report)."),
        QStringLiteral("FILE.xml"));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Append each written luminaire's line to this regular file."),
        QStringLiteral("REPORT.txt"));
    const QCommandLineOption maxLuminaires(
        QStringLiteral("max-luminaires"),
        QStringLiteral("End the production run after N luminaires."), QStringLiteral("N"));
    const QCommandLineOption maxSeconds(
        QStringLiteral("max-seconds"),
        QStringLiteral("End the production run after S seconds (at most %1).").arg(kMaxSeconds),
        QStringLiteral("S"));
    const QCommandLineOption verify(QStringLiteral("verify"),
                                    QStringLiteral("Read the values back after each write."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Results as one JSON object per line."));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No progress lines: results and errors only."));
    const QCommandLineOption timestamps(QStringLiteral("timestamps"),
                                        QStringLiteral("Start each progress line with the time."));
    parser.addOptions({write, read, production, report, maxLuminaires, maxSeconds, verify, json,
                       quiet, timestamps});

    // Known before the arguments are checked: a usage error is told in JSON too.
    bool asJson = app.arguments().contains(QStringLiteral("--json"));
    QString operationName;
    auto usage = [&](const QString& text) {
        const int status =
            Refuse(asJson, OperationResult::Ok, int(ExitStatus::UsageError), operationName, text);
        PrintErrorLine(QStringLiteral("KravixTool --help lists the options."));
        return status;
    };
    auto fileError = [&](const QString& text) {
        return Refuse(asJson, OperationResult::FileError, resultCode(OperationResult::FileError),
                      operationName, text);
    };
    if (!parser.parse(app.arguments())) return usage(parser.errorText());
    if (parser.isSet(help)) {
        PrintOutputLine(parser.helpText().trimmed() + QLatin1Char('\n') +
                        QString::fromLatin1(kHelpEpilogue) + ExitStatusHelp());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        // The GNU form, which help2man makes the manual page's copyright section of.
        PrintOutputLine(app.applicationName() + QLatin1Char(' ') + app.applicationVersion() +
                        QStringLiteral("\nCopyright (C) 2015 Tarnel\n"
                                       "License: proprietary; use with Tarnel's service box and "
                                       "ECGs only.\nThere is NO WARRANTY, to the extent "
                                       "permitted by law."));
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (!NameKeepsItsBytes(argv[i]))
            return usage(QStringLiteral("argument %1 is not valid text in the system's encoding "
                                        "(UTF-8): file names must be")
                             .arg(i));
    // An option given twice would silently lose one value; a value that looks like an option is
    // the next option swallowed (--read --json would write a file named --json); - is standard
    // input or output only where the operation's file may be one.
    for (const QCommandLineOption* o :
         {&write, &read, &production, &report, &maxLuminaires, &maxSeconds}) {
        const QString name = QStringLiteral("--") + o->names().first();
        const QStringList given = parser.values(*o);
        if (given.size() > 1) return usage(QStringLiteral("%1 is given more than once").arg(name));
        if (given.isEmpty()) continue;
        const bool dashAllowed = o == &write || o == &read || o == &production;
        if (given.first().startsWith(QLatin1Char('-')) &&
            !(dashAllowed && given.first() == QLatin1String("-")) &&
            !(o == &maxLuminaires || o == &maxSeconds))
            return usage(given.first() == QLatin1String("-")
                             ? QStringLiteral("%1 takes a file name, not -").arg(name)
                             : QStringLiteral("%1 is missing its value (%2 is an option)")
                                   .arg(name, given.first()));
    }
    asJson = parser.isSet(json);
    SetConsoleOptions({parser.isSet(quiet), parser.isSet(timestamps)});
    operationName = parser.isSet(write)        ? QStringLiteral("write")
                    : parser.isSet(read)       ? QStringLiteral("read")
                    : parser.isSet(production) ? QStringLiteral("production")
                                               : QString();
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument: ") +
                     parser.positionalArguments().first());
    const int operations =
        int(parser.isSet(write)) + int(parser.isSet(read)) + int(parser.isSet(production));
    if (operations != 1) {
        operationName.clear();
        return usage(QStringLiteral("give one of --write, --read, --production"));
    }
    if (parser.isSet(production) != parser.isSet(report))
        return usage(QStringLiteral("--production and --report go together"));
    if (!parser.isSet(production) && (parser.isSet(maxLuminaires) || parser.isSet(maxSeconds)))
        return usage(QStringLiteral("--max-luminaires and --max-seconds belong to --production"));
    if (parser.isSet(read) && parser.value(read) == QLatin1String("-") && asJson)
        return usage(QStringLiteral("--read - and --json both want standard output"));
    if (parser.isSet(read) && parser.isSet(verify))
        return usage(QStringLiteral("--verify belongs to --write and --production"));
    auto positive = [&parser](const QCommandLineOption& o) -> std::optional<qint64> {
        if (!parser.isSet(o)) return qint64(0);
        bool ok = false;
        const qint64 n = parser.value(o).toLongLong(&ok);
        if (!ok || n <= 0) return std::nullopt;
        return n;
    };
    const std::optional<qint64> luminaireLimit = positive(maxLuminaires);
    const std::optional<qint64> secondLimit = positive(maxSeconds);
    if (!luminaireLimit || !secondLimit)
        return usage(QStringLiteral("--max-luminaires and --max-seconds take a positive number"));
    if (*secondLimit > kMaxSeconds)
        return usage(QStringLiteral("--max-seconds takes at most %1 (24 days)").arg(kMaxSeconds));

    // The files are checked before the box is touched.
    std::optional<TECGSettings> profile;
    QString settingsFile;
    QTemporaryFile standardInput;
    if (parser.isSet(write) || parser.isSet(production)) {
        const QString given = parser.value(parser.isSet(write) ? write : production);
        settingsFile = given;
        const bool fromStandardInput = given == QLatin1String("-");
        if (fromStandardInput) {
            const QString problem = StandardInputAsFile(standardInput);
            if (!problem.isEmpty()) return fileError(problem);
            settingsFile = standardInput.fileName();
        }
        QString problem = ReadSettingsFile(
            settingsFile, fromStandardInput ? QStringLiteral("standard input") : given, profile);
        // The reader names the file it read: for standard input that is our own copy.
        const QString copyName = QDir::toNativeSeparators(settingsFile) + QStringLiteral(": ");
        if (fromStandardInput && problem.startsWith(copyName))
            problem = QStringLiteral("standard input: ") + problem.mid(copyName.size());
        if (!problem.isEmpty()) return fileError(problem);
    }
    if (parser.isSet(read)) {
        const QString problem = CheckReadTarget(parser.value(read));
        if (!problem.isEmpty()) return fileError(problem);
    }
    ReportFile reportFile;
    if (parser.isSet(report)) {
        QString error;
        if (!reportFile.open(parser.value(report), settingsFile, &error))
            return fileError(QStringLiteral("%1: %2").arg(parser.value(report), error));
    }
    // A stop request that came this early: nothing was done yet.
    const QString stoppedEarly =
        QStringLiteral("stopped by a signal before the operation began: nothing was done");
    if (Interrupted())
        return Refuse(asJson, OperationResult::Interrupted,
                      resultCode(OperationResult::Interrupted), operationName, stoppedEarly);

    const ProgramPaths paths = ProgramPaths::forProgram(QCoreApplication::applicationDirPath());
    // The same box thread as the window's, so the driver sees the same calls from one thread.
    BoxThread driver([&paths] { return std::make_unique<KravixDll>(paths); });
    ConsoleView view;
    ConsoleEditorControls editor;
    ConsoleDialogs dialogs;
    SilentSound sound;
    MainController controller(MainControllerPorts{driver, view, editor, dialogs, sound, paths});
    // A line controller's run changes nothing a person set: the configuration is only read.
    controller.WritesConfiguration = false;
    OperationContext& c = controller.context();
    // A stop request (a signal, or an output no one reads any more) stops a production run at its
    // next check, also one made while the run was busy in the driver; the run then cleans up as
    // the stop button's run does. Other operations are short and finish first.
    HandleTerminateSignal(&app, [&c] { RequestProductionStop(c, StopReason::Interrupt); });
    c.PollStopRequest = [&c] {
        if (TerminateRequested() || ConsoleWriteFailed())
            RequestProductionStop(c, StopReason::Interrupt);
    };

    // Every end goes through the window's close: the bus off if left on, the driver released.
    // A close whose driver calls failed fails an operation that had succeeded; what was done but
    // could not be told is a file error. The result line is printed after that, so its "exit" is
    // the process's status.
    QStringList closeFailures;
    // The program's own error lines before the operation (start-up, the history) are failures of
    // their own.
    int errorLinesBefore = ErrorLinesPrinted();
    // Every failure has one line of the program's own on standard error, also under --quiet.
    auto tellFailure = [&](OperationResult result, const QString& message) {
        if (result != OperationResult::Ok && ErrorLinesPrinted() == errorLinesBefore)
            PrintErrorLine(
                QStringLiteral("%1: %2").arg(QString::fromLatin1(resultName(result)), message));
    };
    auto settle = [&](OperationResult result) {
        if (!controller.isClosed()) {
            controller.FormClose();
            closeFailures = controller.closeFailures();
            for (const QString& failure : closeFailures) PrintErrorLine(failure);
        }
        if (!closeFailures.isEmpty()) {
            if (result == OperationResult::Ok || result == OperationResult::Interrupted)
                result = OperationResult::DriverFailure;
        }
        if (ConsoleWriteFailed() &&
            (result == OperationResult::Ok || result == OperationResult::Interrupted)) {
            PrintErrorLine(
                QStringLiteral("standard output or standard error could not be "
                               "written"));
            result = OperationResult::FileError;
        }
        return result;
    };
    // printLine false: the result is told by the status and the error line only (--read -).
    auto finish = [&](OperationResult operationResult, Result line, bool printLine = true) {
        const OperationResult result = settle(operationResult);
        if (line.result != result) {
            line.result = result;
            if (!closeFailures.isEmpty())
                line.message += QLatin1Char('\n') + closeFailures.join(QLatin1Char('\n'));
        }
        tellFailure(result, line.message);
        if (printLine) line.print(asJson);
        return resultCode(result);
    };

    const MainController::Connection connection = controller.FormCreate();
    // A signal during start-up: nothing was done yet.
    if (Interrupted())
        return finish(
            OperationResult::Interrupted,
            Result{operationName, {}, {}, {}, OperationResult::Interrupted, stoppedEarly, {}, {}});
    // Start-up told its failure as a message already ("Setport2 : ...") or not at all.
    if (!connection.connected && !dialogs.messages.contains(connection.failure))
        errorLinesBefore = ErrorLinesPrinted();
    if (!connection.connected)
        return finish(
            OperationResult::NoBox,
            Result{operationName, {}, {}, {}, OperationResult::NoBox, connection.failure, {}, {}});
    errorLinesBefore = ErrorLinesPrinted();
    if (parser.isSet(verify)) c.VerifyAfterWrite = true;
    RecordOutcome recorded = RecordOutcome::Lost;
    // What the history has to tell about a row is the program's own error, not the operation's.
    auto record = [&](const LuminaireOutcome& outcome) {
        const bool running = std::exchange(dialogs.operationRunning, false);
        recorded = RecordInHistory(c, outcome);
        dialogs.operationRunning = running;
    };
    c.LuminaireDone = record;

    // What an operation did is reported as it was, even when a signal came meanwhile.
    if (parser.isSet(write)) {
        c.ECGSettings = *profile;
        dialogs.operationRunning = true;
        const LuminaireOutcome outcome = Send2Luminaire(c);
        dialogs.operationRunning = false;
        return finish(outcome.result, Result::of(outcome, recorded));
    }

    if (parser.isSet(read)) {
        c.ApplySettings = [](const TECGSettings&) {};
        dialogs.operationRunning = true;
        const LuminaireOutcome outcome = ReadEcgParameters(c);
        dialogs.operationRunning = false;
        Result r = Result::of(outcome, recorded);
        if (outcome.ok()) {
            try {
                const TECGSettings values = SettingsFromEepromValues(*outcome.values);
                if (parser.value(read) == QLatin1String("-")) {
                    // The file is written as any settings file (replaced in one step), then
                    // copied out.
                    QTemporaryDir folder;
                    const QString name = folder.filePath(QStringLiteral("read.xml"));
                    if (!folder.isValid()) throw SettingsFileError{folder.errorString()};
                    TTarnelECGInformations().GetFileFromGUI(values, name);
                    QFile file(name);
                    if (!file.open(QIODevice::ReadOnly))
                        throw SettingsFileError{file.errorString()};
                    if (!WriteStandardOutput(file.readAll()))
                        throw SettingsFileError{
                            QStringLiteral("standard output could not be "
                                           "written")};
                } else {
                    TTarnelECGInformations().GetFileFromGUI(values, parser.value(read));
                }
            } catch (const SettingsFileError& e) {
                PrintErrorLine(e.message);
                r.result = OperationResult::FileError;
                r.message = e.message;
            }
        }
        // With the file on standard output the exit status and the error line tell the result.
        return finish(r.result, r, parser.value(read) != QLatin1String("-"));
    }

    // The production run: each luminaire's line goes into the report as it is written.
    c.ECGSettings = *profile;
    qint64 written = 0;
    bool reportFailed = false;
    // The result of the last line printed: the run gets a line of its own when its verdict
    // differs, so that the last line always carries the exit status.
    std::optional<OperationResult> lastLine;
    c.LuminaireDone = [&](const LuminaireOutcome& outcome) {
        record(outcome);
        Result line = Result::of(outcome, recorded);
        if (!outcome.reportLine.isEmpty()) {
            ++written;
            QString error;
            if (!reportFile.append(CrLfLinesInSystemCodePage({outcome.reportLine}), &error)) {
                const QString text = QStringLiteral("%1: %2").arg(parser.value(report), error);
                PrintErrorLine(text);
                reportFailed = true;
                PermanentParametrisation_Stop(c);
                // Written into the ECG, but not in the report: not a success for the script.
                if (line.result == OperationResult::Ok) line.result = OperationResult::FileError;
                line.message += QLatin1Char('\n') + text;
            }
        }
        line.print(asJson);
        lastLine = line.result;
        if (ConsoleWriteFailed()) RequestProductionStop(c, StopReason::Interrupt);
        if (*luminaireLimit > 0 && written >= *luminaireLimit)
            RequestProductionStop(c, StopReason::Limit);
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout,
                     [&c] { RequestProductionStop(c, StopReason::Limit); });
    if (*secondLimit > 0) deadline.start(std::chrono::seconds(*secondLimit));

    dialogs.operationRunning = true;
    const ProductionRunOutcome run = PermanentParametrisation_Start(c);
    dialogs.operationRunning = false;
    reportFile.close();

    OperationResult result = settle(reportFailed ? OperationResult::FileError : run.result);
    QString runMessage = (run.messages + closeFailures).join(QLatin1Char('\n'));
    tellFailure(result, runMessage.isEmpty() && !run.luminaires.empty()
                            ? run.luminaires.back().message()
                            : runMessage);
    // The last progress line says why the run ended, and at what pace the line ran; a failure to
    // write it counts too.
    QString ended = QStringLiteral("production run ended: %1, %2 luminaire(s) written, result %3")
                        .arg(QString::fromLatin1(runEndName(run.end)))
                        .arg(run.written())
                        .arg(QString::fromLatin1(resultName(result)));
    if (const QString pace = ProductionPaceText(PaceOf(run.luminaires), UiLanguage::english());
        !pace.isEmpty())
        ended += QStringLiteral(", ") + pace;
    PrintProgressLine(ended);
    result = settle(result);
    if (lastLine != result || !closeFailures.isEmpty())
        Result{operationName, {}, {}, EepromValuesOf(c.ECGSettings), result, runMessage, {}, {}}
            .print(asJson);
    return resultCode(result);
}
