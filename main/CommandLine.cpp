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
#include "operations/PermanentParametrisation.h"
#include "operations/ReadParameters.h"
#include "operations/WriteParameters.h"
#include "util/TextFile.h"

namespace {

using WriteResult = OperationContext::WriteResult;

int Code(ExitStatus s) {
    return int(s);
}

ExitStatus StatusOf(WriteResult r) {
    switch (r) {
        case WriteResult::Written:
            return ExitStatus::Success;
        case WriteResult::NoGtin:
            return ExitStatus::NoGtin;
        case WriteResult::Basic:
            return ExitStatus::BasicRefused;
        case WriteResult::Foreign:
            return ExitStatus::ForeignEcg;
        case WriteResult::Mismatch:
            return ExitStatus::VerifyMismatch;
        case WriteResult::NotRun:
        case WriteResult::DriverFailure:
            break;
    }
    return ExitStatus::DriverFailure;
}

const char* ResultName(ExitStatus s) {
    switch (s) {
        case ExitStatus::Success:
            return "ok";
        case ExitStatus::UsageError:
            return "usage error";
        case ExitStatus::FileError:
            return "file error";
        case ExitStatus::NoBox:
            return "no box";
        case ExitStatus::NoGtin:
            return "no GTIN";
        case ExitStatus::BasicRefused:
            return "Basic ECG refused";
        case ExitStatus::ForeignEcg:
            return "foreign ECG";
        case ExitStatus::DriverFailure:
            return "driver failure";
        case ExitStatus::VerifyMismatch:
            return "verification mismatch";
        case ExitStatus::Interrupted:
            return "interrupted";
    }
    return "";
}

void PrintOutputLine(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

std::array<int, 9> ValuesOf(const TECGSettings& s) {
    return {s.PON_Level, s.Red_Level_1,        s.Red_Level_2,       s.Time_A, s.Time_B, s.Time_C,
            s.Time_D,    s.Feature_Word / 256, s.Feature_Word % 256};
}

// One result: a JSON object on one line, or a line of text.
struct Result {
    QString operation;
    std::optional<qint64> gtin, serial;
    std::optional<TECGSettings> values;
    ExitStatus status = ExitStatus::Success;
    QString message;
    std::optional<bool> verified;

    void print(bool json) const {
        if (!json) {
            QString line = operation + QLatin1Char(';') + QString::fromLatin1(ResultName(status));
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
            for (int v : ValuesOf(*values)) nine.append(v);
        o[QStringLiteral("values")] = values ? QJsonValue(nine) : QJsonValue();
        o[QStringLiteral("result")] = QString::fromLatin1(ResultName(status));
        o[QStringLiteral("exit")] = Code(status);
        o[QStringLiteral("message")] = message;
        o[QStringLiteral("verified")] = verified ? QJsonValue(*verified) : QJsonValue();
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

QString LastMessage(const ConsoleDialogs& d) {
    return d.messages.isEmpty() ? QString() : d.messages.last();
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
        return Code(ExitStatus::UsageError);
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
        if (!profile) return Code(ExitStatus::FileError);
    }

    KravixDll driver;
    ConsoleView view;
    ConsoleEditorControls editor;
    ConsoleDialogs dialogs;
    SilentSound sound;
    MainController controller(MainControllerPorts{driver, view, editor, dialogs, sound,
                                                  QCoreApplication::applicationDirPath()});
    OperationContext& c = controller.context();
    // SIGINT and SIGTERM stop a production run at its next check; the run then cleans up as the
    // stop button's run does. Other operations are short and finish first.
    HandleTerminateSignal(&app, [&c] { PermanentParametrisation_Stop(c); });

    // Every end goes through the window's close: the bus off if left on, the driver released.
    auto finish = [&](ExitStatus status) {
        controller.FormClose();
        return Code(Interrupted() ? ExitStatus::Interrupted : status);
    };

    controller.FormCreate();
    if (Interrupted()) return finish(ExitStatus::Interrupted);
    if (!controller.connected()) {
        Result{parser.isSet(write)  ? QStringLiteral("write")
               : parser.isSet(read) ? QStringLiteral("read")
                                    : QStringLiteral("production"),
               {},
               {},
               {},
               ExitStatus::NoBox,
               LastMessage(dialogs),
               {}}
            .print(asJson);
        return finish(ExitStatus::NoBox);
    }
    if (parser.isSet(verify)) c.VerifyAfterWrite = true;

    if (parser.isSet(write)) {
        c.ECGSettings = *profile;
        Send2Luminaire(c);
        Result r{QStringLiteral("write"),
                 {},
                 {},
                 *profile,
                 StatusOf(c.LastWriteResult),
                 LastMessage(dialogs),
                 c.LastVerified};
        if (c.GTIN > 0) r.gtin = c.GTIN;
        r.print(asJson);
        return finish(r.status);
    }

    if (parser.isSet(read)) {
        std::optional<TECGSettings> readBack;
        c.ApplySettings = [&readBack](const TECGSettings& s) { readBack = s; };
        ReadEcgParameters(c);
        Result r{QStringLiteral("read"), {}, {}, readBack, ExitStatus::Success, {}, {}};
        if (!readBack) {
            r.status = view.stateIcon == 3 ? ExitStatus::DriverFailure : ExitStatus::NoGtin;
        } else {
            try {
                TTarnelECGInformations().GetFileFromGUI(*readBack, parser.value(read));
            } catch (const SettingsFileError& e) {
                PrintErrorLine(e.message);
                r.status = ExitStatus::FileError;
                r.message = e.message;
            }
        }
        if (r.message.isEmpty()) r.message = LastMessage(dialogs);
        r.print(asJson);
        return finish(r.status);
    }

    // The production run: each luminaire's line goes into the report as it is written.
    c.ECGSettings = *profile;
    QFile reportFile(parser.value(report));
    if (!reportFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        PrintErrorLine(
            QStringLiteral("%1: %2").arg(parser.value(report), reportFile.errorString()));
        return finish(ExitStatus::FileError);
    }
    qint64 written = 0;
    bool reportFailed = false;
    c.LuminaireWritten = [&](const QString& line) {
        ++written;
        const QByteArray bytes = CrLfLinesInSystemCodePage({line});
        if (reportFile.write(bytes) != bytes.size() || !reportFile.flush()) {
            PrintErrorLine(
                QStringLiteral("%1: %2").arg(parser.value(report), reportFile.errorString()));
            reportFailed = true;
            PermanentParametrisation_Stop(c);
        }
        const QStringList parts = line.split(QLatin1Char(';'));
        Result r{QStringLiteral("production"),
                 {},
                 {},
                 c.ECGSettings,
                 ExitStatus::Success,
                 {},
                 c.LastVerified};
        if (parts.size() >= 4) {
            r.gtin = parts[2].toLongLong();
            r.serial = parts[3].toLongLong();
        }
        r.print(asJson);
        if (*luminaireLimit > 0 && written >= *luminaireLimit) PermanentParametrisation_Stop(c);
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&c] { PermanentParametrisation_Stop(c); });
    if (*secondLimit > 0) deadline.start(std::chrono::seconds(*secondLimit));

    c.LastWriteResult = WriteResult::NotRun;
    PermanentParametrisation_Start(c);
    reportFile.close();

    ExitStatus status = ExitStatus::Success;
    if (reportFailed)
        status = ExitStatus::FileError;
    else if (c.LastWriteResult != WriteResult::NotRun && c.LastWriteResult != WriteResult::Written)
        status = StatusOf(c.LastWriteResult);
    else if (c.iError < 0 || c.ProductionEndedByFailure)
        status = ExitStatus::DriverFailure;
    if (status != ExitStatus::Success)
        Result{QStringLiteral("production"),
               c.GTIN > 0 ? std::optional<qint64>(c.GTIN) : std::nullopt,
               {},
               c.ECGSettings,
               status,
               LastMessage(dialogs),
               c.LastVerified}
            .print(asJson);
    return finish(status);
}
