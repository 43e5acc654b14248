#include "main/CommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

#include "driver/BoxThread.h"
#include "driver/KravixDll.h"
#include "ecg/TarnelECGInformations.h"
#include "history/HistoryRow.h"
#include "main/CommandLineInputs.h"
#include "main/CommandLineOptions.h"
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
    // An empty optional means the value is not known: the text line then leaves the part out and
    // JSON shows null, so a number that was not read never looks like 0.
    std::optional<qint64> gtin, serial;
    std::optional<EepromValues> values;
    OperationResult result = OperationResult::Ok;
    QString message;
    // Three states: true and false are the outcome of a read-back, empty means that none ran. Both
    // output forms keep the difference.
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

    // The text form leaves out the values, the message and the history state; they are in the JSON
    // form only. A write with GTIN 4012, no serial and no read-back gives "write;", the result's
    // name and ";GTIN=4012", with nothing in place of the missing parts.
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
        // Written as a string because many readers hold JSON numbers as doubles, exact only up to
        // 2^53: 9007199254740993 would come back as 9007199254740992. An unknown number stays in
        // the object as null, so a script finds the key either way.
        o[QStringLiteral("gtin")] = gtin ? QJsonValue(QString::number(*gtin)) : QJsonValue();
        o[QStringLiteral("serial")] = serial ? QJsonValue(QString::number(*serial)) : QJsonValue();
        QJsonArray nine;
        if (values)
            for (uint8_t v : *values) nine.append(int(v));
        // Null rather than an empty array when no values are known; the array built above is used
        // only when there are some.
        o[QStringLiteral("values")] = values ? QJsonValue(nine) : QJsonValue();
        o[QStringLiteral("result")] = QString::fromLatin1(resultName(result));
        // The code of this one result. The process may still end with another, as finish() turns a
        // success into a file error when the output could not be written.
        o[QStringLiteral("exit")] = resultCode(result);
        o[QStringLiteral("message")] = message;
        o[QStringLiteral("verified")] = verified ? QJsonValue(*verified) : QJsonValue();
        // The one key that is left out instead of being null: results not made from a luminaire,
        // such as the one for a missing box, have no history row to tell of.
        if (!history.isEmpty()) o[QStringLiteral("history")] = history;
        // The compact form has no line breaks of its own and those inside a message are escaped as
        // \n, so one object stays one line even when several messages were joined.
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
    // The text goes to standard error in both modes, so a person sees it even while a script reads
    // the JSON.
    PrintErrorLine(text);
    if (json) {
        QJsonObject o;
        o[QStringLiteral("operation")] = operation.isEmpty() ? QJsonValue() : QJsonValue(operation);
        // The exit status decides the name: for a usage error the result passed in is ignored,
        // which is why the usage helper can pass Ok. Any other status takes the result's own name.
        o[QStringLiteral("result")] = exitStatus == int(ExitStatus::UsageError)
                                          ? QStringLiteral("usage error")
                                          : QString::fromLatin1(resultName(result));
        o[QStringLiteral("exit")] = exitStatus;
        o[QStringLiteral("message")] = text;
        PrintOutputLine(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    // Handed back unchanged so that a caller can refuse and return in one statement.
    return exitStatus;
}

// A Qt warning (a failed seek on a pipe, say) is no message for the person at the terminal.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Qt ends the program after a fatal message, so this text may be the last thing told; every
    // other kind is dropped.
    if (type == QtFatalMsg) PrintErrorLine(text);
}

QString StoppedEarlyText() {
    return QStringLiteral("stopped by a signal before the operation began: nothing was done");
}

// What the command line made of one production luminaire, as the step that told it returns it.
struct ToldLuminaire {
    // The result its line carries.
    OperationResult line = OperationResult::Ok;
    // Written into the ECG, so it has a report line; and whether the report took that line.
    bool written = false;
    bool reported = false;

    bool refusedByReport() const { return written && !reported; }
};

// A production run's totals, built from its luminaires' steps and nothing else.
struct ProductionTotals {
    qint64 written = 0;
    bool reportFailed = false;
    // The run gets a line of its own when its verdict differs from the last line printed, so that
    // the last line always carries the exit status.
    std::optional<OperationResult> lastLine;

    void add(const ToldLuminaire& luminaire) {
        if (luminaire.written) ++written;
        if (luminaire.refusedByReport()) reportFailed = true;
        lastLine = luminaire.line;
    }
};

// One operation on the box, from the start-up to the close. Every end goes through the window's
// close: the bus off if left on, the driver released. A close whose driver calls failed fails an
// operation that had succeeded; what was done but could not be told is a file error. The result
// line is printed after that, so its "exit" is the process's status.
class Session {
  public:
    Session(QCoreApplication& app, const CommandLineOptions& options, CommandLineInputs& inputs)
        : options_(options),
          inputs_(inputs),
          paths_(ProgramPaths::forProgram(QCoreApplication::applicationDirPath())),
          // The same box thread as the window's, so the driver sees the same calls from one
          // thread.
          driver_([this] { return std::make_unique<KravixDll>(paths_); }),
          controller_(MainControllerPorts{driver_, view_, editor_, dialogs_, sound_, paths_}),
          c_(controller_.context()) {
        // A line controller's run changes nothing a person set: the configuration is only read.
        controller_.WritesConfiguration = false;
        // A stop request (a signal, or an output no one reads any more) stops a production run
        // at its next check, also one made while the run was busy in the driver; the run then
        // cleans up as the stop button's run does. Other operations are short and finish first.
        HandleTerminateSignal(&app, [this] { RequestProductionStop(c_, StopReason::Interrupt); });
        c_.PollStopRequest = [this] {
            if (TerminateRequested() || ConsoleWriteFailed())
                RequestProductionStop(c_, StopReason::Interrupt);
        };
        errorLinesBefore_ = ErrorLinesPrinted();
    }

    int run() {
        const MainController::Connection connection = controller_.FormCreate();
        // A signal during start-up: nothing was done yet.
        if (Interrupted())
            return finish(OperationResult::Interrupted,
                          runLine(OperationResult::Interrupted, StoppedEarlyText()));
        // Start-up told its failure as a message already ("Setport2 : ...") or not at all.
        if (!connection.connected && !dialogs_.messages.contains(connection.failure))
            errorLinesBefore_ = ErrorLinesPrinted();
        if (!connection.connected)
            return finish(OperationResult::NoBox,
                          runLine(OperationResult::NoBox, connection.failure));
        errorLinesBefore_ = ErrorLinesPrinted();
        if (options_.verify) c_.VerifyAfterWrite = true;
        switch (options_.operation) {
            case LuminaireOperation::Write:
                return write();
            case LuminaireOperation::Read:
                return read();
            case LuminaireOperation::Production:
                break;
        }
        return production();
    }

  private:
    // A line of the operation's own, about no luminaire.
    Result runLine(OperationResult result, const QString& message) const {
        return Result{options_.operationName(), {}, {}, {}, result, message, {}, {}};
    }

    // What the history has to tell about a row is the program's own error, not the operation's.
    RecordOutcome record(const LuminaireOutcome& outcome) {
        const bool running = std::exchange(dialogs_.operationRunning, false);
        const RecordOutcome recorded = RecordInHistory(c_, outcome);
        dialogs_.operationRunning = running;
        return recorded;
    }

    // The operation's messages are progress while it runs.
    template <typename Operation>
    LuminaireOutcome runOperation(Operation operation) {
        dialogs_.operationRunning = true;
        const LuminaireOutcome outcome = operation(c_);
        dialogs_.operationRunning = false;
        return outcome;
    }

    // What an operation did is reported as it was, even when a signal came meanwhile. A single
    // write or read hands its outcome to no observer: the last thing it does is return it, and
    // it is recorded then.
    int write() {
        c_.ECGSettings = *inputs_.profile;
        c_.LuminaireDone = {};
        const LuminaireOutcome outcome = runOperation(Send2Luminaire);
        return finish(outcome.result, Result::of(outcome, record(outcome)));
    }

    int read() {
        c_.ApplySettings = [](const TECGSettings&) {};
        c_.LuminaireDone = {};
        const LuminaireOutcome outcome = runOperation(ReadEcgParameters);
        Result r = Result::of(outcome, record(outcome));
        const bool toStandardOutput = options_.readFile == QLatin1String("-");
        if (outcome.ok()) {
            try {
                const TECGSettings values = SettingsFromEepromValues(*outcome.values);
                if (toStandardOutput) {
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
                            QStringLiteral("standard output could not be written")};
                } else {
                    TTarnelECGInformations().GetFileFromGUI(values, options_.readFile);
                }
            } catch (const SettingsFileError& e) {
                PrintErrorLine(e.message);
                r.result = OperationResult::FileError;
                r.message = e.message;
            }
        }
        // With the file on standard output the exit status and the error line tell the result.
        return finish(r.result, r, !toStandardOutput);
    }

    // One luminaire of the run: recorded, its line put into the report as it is written, and its
    // result line printed.
    ToldLuminaire tellLuminaire(const LuminaireOutcome& outcome) {
        Result line = Result::of(outcome, record(outcome));
        ToldLuminaire told;
        told.written = !outcome.reportLine.isEmpty();
        if (told.written) {
            QString error;
            told.reported =
                inputs_.report.append(CrLfLinesInSystemCodePage({outcome.reportLine}), &error);
            if (!told.reported) {
                const QString text = QStringLiteral("%1: %2").arg(options_.reportFile, error);
                PrintErrorLine(text);
                // Written into the ECG, but not in the report: not a success for the script.
                if (line.result == OperationResult::Ok) line.result = OperationResult::FileError;
                line.message += QLatin1Char('\n') + text;
            }
        }
        line.print(options_.json);
        told.line = line.result;
        return told;
    }

    int production() {
        c_.ECGSettings = *inputs_.profile;
        ProductionTotals totals;
        c_.LuminaireDone = [&](const LuminaireOutcome& outcome) {
            const ToldLuminaire told = tellLuminaire(outcome);
            totals.add(told);
            // The report must hold every luminaire written: one it refused ends the run.
            if (told.refusedByReport()) PermanentParametrisation_Stop(c_);
            if (ConsoleWriteFailed()) RequestProductionStop(c_, StopReason::Interrupt);
            if (options_.luminaireLimit > 0 && totals.written >= options_.luminaireLimit)
                RequestProductionStop(c_, StopReason::Limit);
        };
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout,
                         [this] { RequestProductionStop(c_, StopReason::Limit); });
        if (options_.secondLimit > 0) deadline.start(std::chrono::seconds(options_.secondLimit));

        dialogs_.operationRunning = true;
        const ProductionRunOutcome run = PermanentParametrisation_Start(c_);
        dialogs_.operationRunning = false;
        inputs_.report.close();

        OperationResult result =
            settle(totals.reportFailed ? OperationResult::FileError : run.result);
        const QString runMessage = (run.messages + closeFailures_).join(QLatin1Char('\n'));
        tellFailure(result, runMessage.isEmpty() && !run.luminaires.empty()
                                ? run.luminaires.back().message()
                                : runMessage);
        // The last progress line says why the run ended, and at what pace the line ran; a
        // failure to write it counts too.
        QString ended =
            QStringLiteral("production run ended: %1, %2 luminaire(s) written, result %3")
                .arg(QString::fromLatin1(runEndName(run.end)))
                .arg(totals.written)
                .arg(QString::fromLatin1(resultName(result)));
        if (const QString pace = ProductionPaceText(PaceOf(run.luminaires), UiLanguage::english());
            !pace.isEmpty())
            ended += QStringLiteral(", ") + pace;
        PrintProgressLine(ended);
        result = settle(result);
        if (totals.lastLine != result || !closeFailures_.isEmpty()) {
            Result line = runLine(result, runMessage);
            line.values = EepromValuesOf(c_.ECGSettings);
            line.print(options_.json);
        }
        return resultCode(result);
    }

    // Every failure has one line of the program's own on standard error, also under --quiet.
    void tellFailure(OperationResult result, const QString& message) const {
        if (result != OperationResult::Ok && ErrorLinesPrinted() == errorLinesBefore_)
            PrintErrorLine(
                QStringLiteral("%1: %2").arg(QString::fromLatin1(resultName(result)), message));
    }

    OperationResult settle(OperationResult result) {
        if (!controller_.isClosed()) {
            controller_.FormClose();
            closeFailures_ = controller_.closeFailures();
            for (const QString& failure : closeFailures_) PrintErrorLine(failure);
        }
        if (!closeFailures_.isEmpty() &&
            (result == OperationResult::Ok || result == OperationResult::Interrupted))
            result = OperationResult::DriverFailure;
        if (ConsoleWriteFailed() &&
            (result == OperationResult::Ok || result == OperationResult::Interrupted)) {
            PrintErrorLine(
                QStringLiteral("standard output or standard error could not be "
                               "written"));
            result = OperationResult::FileError;
        }
        return result;
    }

    // printLine false: the result is told by the status and the error line only (--read -).
    int finish(OperationResult operationResult, Result line, bool printLine = true) {
        const OperationResult result = settle(operationResult);
        if (line.result != result) {
            line.result = result;
            if (!closeFailures_.isEmpty())
                line.message += QLatin1Char('\n') + closeFailures_.join(QLatin1Char('\n'));
        }
        tellFailure(result, line.message);
        if (printLine) line.print(options_.json);
        return resultCode(result);
    }

    const CommandLineOptions& options_;
    CommandLineInputs& inputs_;
    const ProgramPaths paths_;
    BoxThread driver_;
    ConsoleView view_;
    ConsoleEditorControls editor_;
    ConsoleDialogs dialogs_;
    SilentSound sound_;
    MainController controller_;
    OperationContext& c_;
    QStringList closeFailures_;
    // The program's own error lines before the operation (start-up, the history) are failures
    // of their own.
    int errorLinesBefore_ = 0;
};

}  // namespace

// The program's own name counts as one, so a single argument is enough. Its content does not
// matter: a mistyped option also leads to RunCommandLine and is answered with a usage error.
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

    QList<QByteArray> rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments << QByteArray(argv[i]);
    const ParsedCommandLine parsed = ParseCommandLine(app.arguments(), rawArguments);
    if (const auto* text = std::get_if<CommandLineText>(&parsed)) {
        PrintOutputLine(text->text);
        return int(ExitStatus::Success);
    }
    if (const auto* error = std::get_if<CommandLineUsageError>(&parsed)) {
        const int status = Refuse(error->json, OperationResult::Ok, int(ExitStatus::UsageError),
                                  error->operation, error->text);
        PrintErrorLine(QStringLiteral("KravixTool --help lists the options."));
        return status;
    }
    const CommandLineOptions& options = std::get<CommandLineOptions>(parsed);
    SetConsoleOptions(options.console);

    CommandLineInputs inputs;
    if (const QString problem = CheckCommandLineInputs(options, inputs); !problem.isEmpty())
        return Refuse(options.json, OperationResult::FileError,
                      resultCode(OperationResult::FileError), options.operationName(), problem);
    // A stop request that came this early: nothing was done yet.
    if (Interrupted())
        return Refuse(options.json, OperationResult::Interrupted,
                      resultCode(OperationResult::Interrupted), options.operationName(),
                      StoppedEarlyText());
    Session session(app, options, inputs);
    return session.run();
}
