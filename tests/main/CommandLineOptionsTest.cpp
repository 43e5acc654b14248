// The arguments read into a value, without a box or a file: what each good form asks for, and
// each refusal's text, whether it is told in JSON, and the operation it names there.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "main/CommandLineOptions.h"

namespace {

// Passes argument lists to ParseCommandLine and checks which kind of result comes back: options to
// run, a usage error, or a text to print. The parser gets each argument twice, as a string and as
// the bytes QFile::encodeName makes of it, so both lists must keep the same order and length, with
// the program name first. Tables of cases cover the accepted and refused lines, and a last test
// checks that help and version win over other mistakes.
ParsedCommandLine Parse(const QStringList& args) {
    const QStringList arguments = QStringList{QStringLiteral("KravixTool")} + args;
    QList<QByteArray> raw;
    for (const QString& a : arguments) raw << QFile::encodeName(a);
    return ParseCommandLine(arguments, raw);
}

// Each row states every field, so an option that spills over into another field fails as well as
// one that is lost. Options left out must give empty names, zero limits and false flags.
TEST(CommandLineOptions, GoodFormsGiveTheOperationAndItsValues) {
    struct Case {
        QStringList args;
        LuminaireOperation operation;
        const char* settingsFile;
        const char* readFile;
        const char* reportFile;
        // Zero stands for a limit that was not given. It cannot be mixed up with a typed one,
        // because an explicit 0 is refused.
        qint64 luminaireLimit, secondLimit;
        bool verify, json, quiet, timestamps;
    };
    using Op = LuminaireOperation;
    // The production row uses the largest accepted time: 2147483 s is 2147483000 ms, just within a
    // signed 32-bit count of 2147483647, while one second more would exceed it.
    const Case cases[] = {
        {{"--write", "p.xml"}, Op::Write, "p.xml", "", "", 0, 0, false, false, false, false},
        {{"--json", "--write", "-", "--verify", "--quiet", "--timestamps"},
         Op::Write,
         "-",
         "",
         "",
         0,
         0,
         true,
         true,
         true,
         true},
        {{"--read", "-"}, Op::Read, "", "-", "", 0, 0, false, false, false, false},
        {{"--read=out.xml", "--json"},
         Op::Read,
         "",
         "out.xml",
         "",
         0,
         0,
         false,
         true,
         false,
         false},
        {{"--production", "p.xml", "--report", "r.txt", "--max-luminaires", "3", "--max-seconds",
          "2147483", "--verify"},
         Op::Production,
         "p.xml",
         "",
         "r.txt",
         3,
         2147483,
         true,
         false,
         false,
         false},
        // The "=" form; "-" as the settings file is standard input.
        {{"--production=-", "--report=r.txt"},
         Op::Production,
         "-",
         "",
         "r.txt",
         0,
         0,
         false,
         false,
         false,
         false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.args.join(' ').toStdString());
        const ParsedCommandLine parsed = Parse(tc.args);
        const auto* o = std::get_if<CommandLineOptions>(&parsed);
        // A null pointer means the line gave another kind of result. The row is failed and
        // skipped, where a fatal assertion would return from the test and leave the later rows
        // unchecked.
        if (!o) {
            ADD_FAILURE() << "not read as options to run";
            continue;
        }
        EXPECT_EQ(o->operation, tc.operation);
        EXPECT_EQ(o->settingsFile, QString::fromLatin1(tc.settingsFile));
        EXPECT_EQ(o->readFile, QString::fromLatin1(tc.readFile));
        EXPECT_EQ(o->reportFile, QString::fromLatin1(tc.reportFile));
        EXPECT_EQ(o->luminaireLimit, tc.luminaireLimit);
        EXPECT_EQ(o->secondLimit, tc.secondLimit);
        EXPECT_EQ(o->verify, tc.verify);
        EXPECT_EQ(o->json, tc.json);
        EXPECT_EQ(o->console.quiet, tc.quiet);
        EXPECT_EQ(o->console.timestamps, tc.timestamps);
    }
}

// Before the arguments are read any "--json" asks for the error in JSON (a script that gave it
// reads the answer as JSON); once read, only the option itself does. The operation is named from
// the point where the arguments are known to name one.
TEST(CommandLineOptions, EachRefusalHasItsTextItsJsonAndItsOperation) {
    // The rows also fix which check speaks first when a line could fail several. For example,
    // "--read out.xml --verify --json" is told about --verify, with the operation already known as
    // "read".
    struct Case {
        QStringList args;
        const char* text;
        // True even where --json stands in the place of a missing value: "--read --json" is
        // refused because of it, yet the refusal is still told in JSON.
        bool json;
        // Stays empty when two operations are given, since neither can be named as the one meant;
        // a stray extra argument after "--write p.xml" still names "write".
        const char* operation;
    };
    // A complete, valid production line. Rows add one faulty option to a copy of it, so the
    // refusal can only come from that addition.
    const QStringList production{"--production", "p.xml", "--report", "r.txt"};
    // The number rows separate two refusals. 9223372036854775808 is one more than a qint64 holds,
    // so it is told as no positive number, while 2147484 is a good number that is over the limit
    // and gets the text naming 2147483. A value of -1 is read as a number and refused as such, not
    // taken for an option as --json is.
    const Case cases[] = {
        {{"--write", "p.xml", "--bogus", "--json"}, "Unknown option 'bogus'.", true, ""},
        {{"--write"}, "Missing value after '--write'.", false, ""},
        {{"--read", "--json"}, "--read is missing its value (--json is an option)", true, ""},
        {{"--write", "a.xml", "--write", "b.xml", "--json"},
         "--write is given more than once",
         true,
         ""},
        {production + QStringList{"--report", "-"}, "--report is given more than once", false, ""},
        {{"--production", "p.xml", "--report", "-"},
         "--report takes a file name, not -",
         false,
         ""},
        {{"--write", "p.xml", "extra", "--json"}, "unexpected argument: extra", true, "write"},
        {{"--json"}, "give one of --write, --read, --production", true, ""},
        {{"--write", "p.xml", "--read", "out.xml"},
         "give one of --write, --read, --production",
         false,
         ""},
        {{"--write", "p.xml", "--report", "r.txt"},
         "--production and --report go together",
         false,
         "write"},
        {{"--production", "p.xml"}, "--production and --report go together", false, "production"},
        {{"--read", "out.xml", "--max-seconds", "5"},
         "--max-luminaires and --max-seconds belong to --production",
         false,
         "read"},
        {{"--read", "-", "--json"}, "--read - and --json both want standard output", true, "read"},
        {{"--read", "out.xml", "--verify", "--json"},
         "--verify belongs to --write and --production",
         true,
         "read"},
        {production + QStringList{"--max-luminaires", "0"},
         "--max-luminaires and --max-seconds take a positive number", false, "production"},
        {production + QStringList{"--max-luminaires", "-1"},
         "--max-luminaires and --max-seconds take a positive number", false, "production"},
        {production + QStringList{"--max-seconds", "1.5"},
         "--max-luminaires and --max-seconds take a positive number", false, "production"},
        {production + QStringList{"--max-seconds", "9223372036854775808"},
         "--max-luminaires and --max-seconds take a positive number", false, "production"},
        {production + QStringList{"--max-seconds", "2147484", "--json"},
         "--max-seconds takes at most 2147483 (24 days)", true, "production"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.args.join(' ').toStdString());
        const ParsedCommandLine parsed = Parse(tc.args);
        const auto* e = std::get_if<CommandLineUsageError>(&parsed);
        if (!e) {
            ADD_FAILURE() << "not refused";
            continue;
        }
        // Texts are compared whole, so a change of wording in the parser needs the same change in
        // the table.
        EXPECT_EQ(e->text, QString::fromLatin1(tc.text));
        EXPECT_EQ(e->json, tc.json);
        EXPECT_EQ(e->operation, QString::fromLatin1(tc.operation));
    }
}

// Asked for help, a person gets it whatever else the line holds wrong, short of an option the
// parser does not know.
TEST(CommandLineOptions, HelpAndVersionComeBeforeTheChecksOfTheOperation) {
    // The repeated --write alone would be refused, and --json would ask for that refusal in JSON;
    // with -h the result is still the help text.
    const ParsedCommandLine help = Parse({"--write", "a", "--write", "b", "--json", "-h"});
    const auto* helpText = std::get_if<CommandLineText>(&help);
    // Fatal here, because the pointer is used on the next lines.
    ASSERT_NE(helpText, nullptr);
    EXPECT_TRUE(helpText->text.contains("--max-seconds <S>")) << helpText->text.toStdString();
    EXPECT_TRUE(helpText->text.contains("   2  usage error")) << helpText->text.toStdString();
    // Naming two operations is a usage error by itself, so this shows that --version is answered
    // before that check.
    const ParsedCommandLine version = Parse({"--write", "p.xml", "--read", "-", "--version"});
    const auto* text = std::get_if<CommandLineText>(&version);
    ASSERT_NE(text, nullptr);
    // The expected first line is built from the application's own name and version, so a new
    // version number needs no change here.
    EXPECT_TRUE(text->text.startsWith(QCoreApplication::applicationName() + ' ' +
                                      QCoreApplication::applicationVersion() + '\n'))
        << text->text.toStdString();
    EXPECT_TRUE(text->text.contains("There is NO WARRANTY"));
}

}  // namespace
