#include "main/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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

// Standard input ("-") kept in a file of its own, which the reader then reads as any file.
std::optional<QString> StandardInputAsFile(QTemporaryFile& copy) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || !copy.open()) return std::nullopt;
    const QByteArray data = in.readAll();
    if (copy.write(data) != data.size() || !copy.flush()) return std::nullopt;
    return copy.fileName();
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

// Where the read's file goes is checked before the ECG is read: an existing folder to write in.
QString CheckReadTarget(const QString& fileName) {
    if (fileName == QLatin1String("-")) return {};
    const QFileInfo info(fileName);
    if (info.isDir()) return QStringLiteral("%1: is a folder").arg(fileName);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) return QStringLiteral("%1: the folder does not exist").arg(fileName);
    if (!folder.isWritable()) return QStringLiteral("%1: the folder is not writable").arg(fileName);
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1: not a regular file").arg(fileName);
    return {};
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
        if (given == QLatin1String("-")) {
            const std::optional<QString> copy = StandardInputAsFile(standardInput);
            if (!copy) return fileError(QStringLiteral("standard input could not be read"));
            settingsFile = *copy;
        }
        const QString problem = ReadSettingsFile(
            settingsFile, given == QLatin1String("-") ? QStringLiteral("standard input") : given,
            profile);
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
    if (Interrupted()) return resultCode(OperationResult::Interrupted);

    const ProgramPaths paths = ProgramPaths::forProgram(QCoreApplication::applicationDirPath());
    KravixDll driver(paths);
    ConsoleView view;
    ConsoleEditorControls editor;
    ConsoleDialogs dialogs;
    SilentSound sound;
    MainController controller(MainControllerPorts{driver, view, editor, dialogs, sound, paths});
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
    // What was done but could not be told is a file error.
    auto finish = [&](OperationResult result) {
        controller.FormClose();
        if (ConsoleWriteFailed() &&
            (result == OperationResult::Ok || result == OperationResult::Interrupted)) {
            PrintErrorLine(
                QStringLiteral("standard output or standard error could not be "
                               "written"));
            result = OperationResult::FileError;
        }
        return resultCode(result);
    };

    controller.FormCreate();
    // A signal during start-up: nothing was done yet.
    if (Interrupted()) return finish(OperationResult::Interrupted);
    if (!controller.connected()) {
        Result{operationName,
               {},
               {},
               {},
               OperationResult::NoBox,
               controller.connectionFailure(),
               {},
               {}}
            .print(asJson);
        return finish(OperationResult::NoBox);
    }
    if (parser.isSet(verify)) c.VerifyAfterWrite = true;
    RecordOutcome recorded = RecordOutcome::Lost;
    c.LuminaireDone = [&](const LuminaireOutcome& outcome) {
        recorded = RecordInHistory(c, outcome);
    };

    // What an operation did is reported as it was, even when a signal came meanwhile.
    if (parser.isSet(write)) {
        c.ECGSettings = *profile;
        const LuminaireOutcome outcome = Send2Luminaire(c);
        Result::of(outcome, recorded).print(asJson);
        return finish(outcome.result);
    }

    if (parser.isSet(read)) {
        c.ApplySettings = [](const TECGSettings&) {};
        const LuminaireOutcome outcome = ReadEcgParameters(c);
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
                    const QByteArray bytes = file.readAll();
                    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) !=
                            size_t(bytes.size()) ||
                        std::fflush(stdout) != 0)
                        throw SettingsFileError{QStringLiteral("standard output: ") +
                                                QString::fromLocal8Bit(std::strerror(errno))};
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
        if (parser.value(read) != QLatin1String("-"))
            r.print(asJson);
        else if (r.result != OperationResult::Ok && r.result != OperationResult::FileError)
            PrintErrorLine(
                QStringLiteral("%1: %2").arg(QString::fromLatin1(resultName(r.result)), r.message));
        return finish(r.result);
    }

    // The production run: each luminaire's line goes into the report as it is written.
    c.ECGSettings = *profile;
    qint64 written = 0;
    bool reportFailed = false;
    c.LuminaireDone = [&](const LuminaireOutcome& outcome) {
        recorded = RecordInHistory(c, outcome);
        if (!outcome.reportLine.isEmpty()) {
            ++written;
            QString error;
            if (!reportFile.append(CrLfLinesInSystemCodePage({outcome.reportLine}), &error)) {
                PrintErrorLine(QStringLiteral("%1: %2").arg(parser.value(report), error));
                reportFailed = true;
                PermanentParametrisation_Stop(c);
            }
        }
        Result::of(outcome, recorded).print(asJson);
        if (ConsoleWriteFailed()) RequestProductionStop(c, StopReason::Interrupt);
        if (*luminaireLimit > 0 && written >= *luminaireLimit)
            RequestProductionStop(c, StopReason::Limit);
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout,
                     [&c] { RequestProductionStop(c, StopReason::Limit); });
    if (*secondLimit > 0) deadline.start(std::chrono::seconds(*secondLimit));

    const ProductionRunOutcome run = PermanentParametrisation_Start(c);
    reportFile.close();

    OperationResult result = reportFailed ? OperationResult::FileError : run.result;
    // A luminaire that failed has had its own line; a run that failed otherwise gets one.
    const bool luminaireTold = !run.luminaires.empty() && !run.luminaires.back().ok();
    if (result != OperationResult::Ok && !(run.end == RunEnd::Failure && luminaireTold) &&
        !reportFailed)
        Result{operationName,
               {},
               {},
               EepromValuesOf(c.ECGSettings),
               result,
               run.messages.join(QLatin1Char('\n')),
               {},
               {}}
            .print(asJson);
    // The last progress line says why the run ended, and at what pace the line ran.
    QString ended = QStringLiteral("production run ended: %1, %2 luminaire(s) written, result %3")
                        .arg(QString::fromLatin1(runEndName(run.end)))
                        .arg(run.written())
                        .arg(QString::fromLatin1(resultName(result)));
    if (const QString pace = ProductionPaceText(PaceOf(run.luminaires), UiLanguage::english());
        !pace.isEmpty())
        ended += QStringLiteral(", ") + pace;
    PrintProgressLine(ended);
    return finish(result);
}
