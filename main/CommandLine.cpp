#include "main/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>
#include <array>
#include <cstdio>
#include <optional>

#include "driver/KravixDll.h"
#include "ecg/TarnelECGInformations.h"
#include "main/ConsolePorts.h"
#include "main/MainController.h"
#include "main/TerminateSignal.h"
#include "operations/HistoryRecording.h"
#include "operations/PermanentParametrisation.h"
#include "operations/ReadParameters.h"
#include "operations/WriteParameters.h"
#include "util/TextFile.h"

namespace {

void PrintOutputLine(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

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
        static const char* const names[] = {"write", "production", "read"};
        return Result{QString::fromLatin1(names[int(o.operation)]),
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

// The settings file as File > open reads it, with the same refusals.
std::optional<TECGSettings> ReadSettingsFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        PrintErrorLine(QStringLiteral("%1: no such file").arg(fileName));
        return std::nullopt;
    }
    int unknown = 0;
    try {
        const TECGSettings loaded = TTarnelECGInformations().GetECGSettingFromfile(
            fileName, [&unknown](int) { ++unknown; });
        if (unknown > 0)
            PrintErrorLine(QStringLiteral("invalid parameter in file: %1 entries with unknown "
                                          "addresses")
                               .arg(unknown));
        return loaded;
    } catch (const SettingsFileError& e) {
        PrintErrorLine(e.message);
        return std::nullopt;
    }
}

}  // namespace

bool IsCommandLine(int argc, char* argv[]) {
    Q_UNUSED(argv);
    return argc > 1;
}

int RunCommandLine(int argc, char* argv[]) {
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KravixTool"));
    app.setApplicationVersion(QString::fromLatin1(kSoftwareRelease));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes night-setback profiles into DALI ECGs through the Kravix service "
                       "box. Without arguments the window opens."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption write(
        QStringLiteral("write"), QStringLiteral("Write the settings file into the connected ECG."),
        QStringLiteral("FILE.xml"));
    const QCommandLineOption read(
        QStringLiteral("read"),
        QStringLiteral("Read the connected ECG's values into a settings file."),
        QStringLiteral("OUT.xml"));
    const QCommandLineOption production(
        QStringLiteral("production"),
        QStringLiteral("Write the settings file into luminaire after luminaire (needs --report)."),
        QStringLiteral("FILE.xml"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Append each written luminaire's line here."),
                                    QStringLiteral("REPORT.txt"));
    const QCommandLineOption maxLuminaires(
        QStringLiteral("max-luminaires"),
        QStringLiteral("End the production run after N luminaires."), QStringLiteral("N"));
    const QCommandLineOption maxSeconds(QStringLiteral("max-seconds"),
                                        QStringLiteral("End the production run after S seconds."),
                                        QStringLiteral("S"));
    const QCommandLineOption verify(QStringLiteral("verify"),
                                    QStringLiteral("Read the values back after each write."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Results as one JSON object per line."));
    parser.addOptions({write, read, production, report, maxLuminaires, maxSeconds, verify, json});

    auto usage = [](const QString& text) {
        PrintErrorLine(text);
        PrintErrorLine(QStringLiteral("KravixTool --help lists the options."));
        return int(ExitStatus::UsageError);
    };
    if (!parser.parse(app.arguments())) return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        PrintOutputLine(parser.helpText().trimmed());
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
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument: ") +
                     parser.positionalArguments().first());
    const int operations =
        int(parser.isSet(write)) + int(parser.isSet(read)) + int(parser.isSet(production));
    if (operations != 1) return usage(QStringLiteral("give one of --write, --read, --production"));
    if (parser.isSet(production) != parser.isSet(report))
        return usage(QStringLiteral("--production and --report go together"));
    if (!parser.isSet(production) && (parser.isSet(maxLuminaires) || parser.isSet(maxSeconds)))
        return usage(QStringLiteral("--max-luminaires and --max-seconds belong to --production"));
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
    const bool asJson = parser.isSet(json);

    // The settings file is checked before the box is touched.
    std::optional<TECGSettings> profile;
    if (parser.isSet(write) || parser.isSet(production)) {
        profile = ReadSettingsFile(parser.value(parser.isSet(write) ? write : production));
        if (!profile) return resultCode(OperationResult::FileError);
    }

    const ProgramPaths paths = ProgramPaths::forProgram(QCoreApplication::applicationDirPath());
    KravixDll driver(paths);
    ConsoleView view;
    ConsoleEditorControls editor;
    ConsoleDialogs dialogs;
    SilentSound sound;
    MainController controller(MainControllerPorts{driver, view, editor, dialogs, sound, paths});
    OperationContext& c = controller.context();
    // SIGINT and SIGTERM stop a production run at its next check; the run then cleans up as the
    // stop button's run does. Other operations are short and finish first.
    HandleTerminateSignal(&app, [&c] { RequestProductionStop(c, StopReason::Interrupt); });

    // Every end goes through the window's close: the bus off if left on, the driver released.
    auto finish = [&](OperationResult result) {
        controller.FormClose();
        return resultCode(result);
    };
    const QString operationName = parser.isSet(write)  ? QStringLiteral("write")
                                  : parser.isSet(read) ? QStringLiteral("read")
                                                       : QStringLiteral("production");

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
                TTarnelECGInformations().GetFileFromGUI(SettingsFromEepromValues(*outcome.values),
                                                        parser.value(read));
            } catch (const SettingsFileError& e) {
                PrintErrorLine(e.message);
                r.result = OperationResult::FileError;
                r.message = e.message;
            }
        }
        r.print(asJson);
        return finish(r.result);
    }

    // The production run: each luminaire's line goes into the report as it is written.
    c.ECGSettings = *profile;
    QFile reportFile(parser.value(report));
    if (!reportFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        PrintErrorLine(
            QStringLiteral("%1: %2").arg(parser.value(report), reportFile.errorString()));
        return finish(OperationResult::FileError);
    }
    qint64 written = 0;
    bool reportFailed = false;
    c.LuminaireDone = [&](const LuminaireOutcome& outcome) {
        recorded = RecordInHistory(c, outcome);
        if (!outcome.reportLine.isEmpty()) {
            ++written;
            const QByteArray bytes = CrLfLinesInSystemCodePage({outcome.reportLine});
            if (reportFile.write(bytes) != bytes.size() || !reportFile.flush()) {
                PrintErrorLine(
                    QStringLiteral("%1: %2").arg(parser.value(report), reportFile.errorString()));
                reportFailed = true;
                PermanentParametrisation_Stop(c);
            }
        }
        Result::of(outcome, recorded).print(asJson);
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
    return finish(result);
}
