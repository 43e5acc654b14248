/*
 * Turns the program's arguments into one of three results: the options of one run, a help or
 * version text to print, or a usage error. Nothing is opened or written here, so a wrong command
 * line is told before a file or the box is touched. Control passes through a fixed order of
 * checks: syntax, help and version, the bytes of the arguments, the values one by one, then the
 * rules between options. The first check that fails decides the text told, and only a command line
 * that passes them all fills in the options.
 */
#include "main/CommandLineOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <limits>
#include <optional>

#include "main/CommandLine.h"

namespace {

// The longest time limit a timer can hold (milliseconds in an int): about 24 days.
constexpr qint64 kMaxSeconds = std::numeric_limits<int>::max() / 1000;

// A file name whose bytes are no text in the system's encoding would reach the system as another
// name (a byte 0xFF as U+FFFD): refused rather than written elsewhere.
bool NameKeepsItsBytes(const QByteArray& bytes) {
    // The round trip is the test: a byte 0xFF decodes to U+FFFD, which encodes to three other
    // bytes in UTF-8, so the two sides differ. Plain ASCII comes back unchanged.
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// The text is read with fromLatin1, so a character outside Latin-1 would come out wrong. It starts
// with a line break and ends with an empty line, which sets it off from Qt's help above and from
// the exit statuses that are appended to it.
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
    // The code is right-aligned in four columns, so 2 is printed as three spaces and the digit,
    // and the meanings line up.
    const auto line = [&text](int code, const char* meaning) {
        text += QStringLiteral("%1  %2\n").arg(code, 4).arg(QString::fromLatin1(meaning));
    };
    for (const ResultCodeEntry& entry : kResultCodes) {
        line(int(entry.code), entry.meaning);
        // The usage error is no ResultCode, so the table cannot supply its line; it is put in
        // directly after Ok's.
        if (entry.code == ResultCode::Ok) line(int(ExitStatus::UsageError), "usage error");
    }
    return text + QStringLiteral(
                      "Whatever ends the program, the bus is switched off and the driver released "
                      "first.");
}

// Name and version come from the application object, so both have to be set there before the
// arguments are parsed.
QString VersionText() {
    // The GNU form, which help2man makes the manual page's copyright section of.
    return QCoreApplication::applicationName() + QLatin1Char(' ') +
           QCoreApplication::applicationVersion() +
           QStringLiteral(
               "\nCopyright (C) 2015 Tarnel\n"
               "License: proprietary; use with Tarnel's service box and "
               "ECGs only.\nThere is NO WARRANTY, to the extent "
               "permitted by law.");
}

}  // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments,
                                   const QList<QByteArray>& rawArguments) {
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

    // Until the arguments are read, any --json asks for a usage error in JSON too; afterwards
    // only a --json that is the option, not another option's value.
    bool asJson = arguments.contains(QStringLiteral("--json"));
    QString operationName;
    // Both variables are captured by reference: an error carries the JSON choice and the
    // operation's name as they stand when it is found, not as they were when this lambda was made.
    const auto usage = [&](const QString& text) {
        return CommandLineUsageError{text, asJson, operationName};
    };
    // parse() only reports a failure, while process() would print the error and end the program
    // itself, past the JSON form and this program's own exit status.
    if (!parser.parse(arguments)) return usage(parser.errorText());
    // Help and version are answered before the remaining checks, so --help beside two operations
    // still prints the help. An unknown option has already failed in parse().
    if (parser.isSet(help))
        return CommandLineText{parser.helpText().trimmed() + QLatin1Char('\n') +
                               QString::fromLatin1(kHelpEpilogue) + ExitStatusHelp()};
    if (parser.isSet(QStringLiteral("version"))) return CommandLineText{VersionText()};
    // Index 0 is the program's own name and is skipped, so the number in the message counts the
    // arguments as the user typed them.
    for (qsizetype i = 1; i < rawArguments.size(); ++i)
        if (!NameKeepsItsBytes(rawArguments[i]))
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
        // The two number options are let through here, so that "--max-seconds -5" is told below
        // that it needs a positive number, not that its value is missing. "--report -" gets the
        // first text, "--read --json" the second.
        if (given.first().startsWith(QLatin1Char('-')) &&
            !(dashAllowed && given.first() == QLatin1String("-")) &&
            !(o == &maxLuminaires || o == &maxSeconds))
            return usage(given.first() == QLatin1String("-")
                             ? QStringLiteral("%1 takes a file name, not -").arg(name)
                             : QStringLiteral("%1 is missing its value (%2 is an option)")
                                   .arg(name, given.first()));
    }

    CommandLineOptions options;
    asJson = options.json = parser.isSet(json);
    options.console = {parser.isSet(quiet), parser.isSet(timestamps)};
    // With several operations, or none, this still picks one; the count below refuses those cases
    // before the options are returned.
    options.operation = parser.isSet(write)  ? LuminaireOperation::Write
                        : parser.isSet(read) ? LuminaireOperation::Read
                                             : LuminaireOperation::Production;
    // Set before the next checks so that their errors can name the operation. It is cleared again
    // if more than one was given, as no single name would be true then.
    if (parser.isSet(write) || parser.isSet(read) || parser.isSet(production))
        operationName = options.operationName();
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument: ") +
                     parser.positionalArguments().first());
    const int operations =
        int(parser.isSet(write)) + int(parser.isSet(read)) + int(parser.isSet(production));
    if (operations != 1) {
        operationName.clear();
        return usage(QStringLiteral("give one of --write, --read, --production"));
    }
    // Unequal means that exactly one of the two was given, so either one alone is refused.
    if (parser.isSet(production) != parser.isSet(report))
        return usage(QStringLiteral("--production and --report go together"));
    if (!parser.isSet(production) && (parser.isSet(maxLuminaires) || parser.isSet(maxSeconds)))
        return usage(QStringLiteral("--max-luminaires and --max-seconds belong to --production"));
    if (parser.isSet(read) && parser.value(read) == QLatin1String("-") && asJson)
        return usage(QStringLiteral("--read - and --json both want standard output"));
    if (parser.isSet(read) && parser.isSet(verify))
        return usage(QStringLiteral("--verify belongs to --write and --production"));
    // Three outcomes: 0 for an option not given, which means no limit; the number itself; or
    // nullopt for a value to refuse. A typed 0 is refused, as it would otherwise pass for no
    // limit. Text that is no number, or one too large for 64 bits, leaves ok false.
    const auto positive = [&parser](const QCommandLineOption& o) -> std::optional<qint64> {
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
    // The bound is 2147483647 / 1000 = 2147483 seconds. That many still fit an int as milliseconds
    // (2147483000), one second more would not (2147484000).
    if (*secondLimit > kMaxSeconds)
        return usage(QStringLiteral("--max-seconds takes at most %1 (24 days)").arg(kMaxSeconds));

    options.luminaireLimit = *luminaireLimit;
    options.secondLimit = *secondLimit;
    options.verify = parser.isSet(verify);
    // For --read neither option is set, and value() of an option not given is an empty string, so
    // settingsFile stays empty. The same holds for readFile and reportFile in the other
    // operations.
    options.settingsFile = parser.value(parser.isSet(write) ? write : production);
    options.readFile = parser.value(read);
    options.reportFile = parser.value(report);
    return options;
}
