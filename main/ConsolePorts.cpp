/*
 * Turns what a run reports into lines on standard error and standard output. The console ports
 * hand their texts to the print functions, which share the options, the last progress line and a
 * failure flag at file level. Options apply from the next line on.
 */
#include "main/ConsolePorts.h"

#include <QTime>
#include <cstdio>

namespace {

ConsoleOptions g_options;
bool g_writeFailed = false;
QString g_lastProgress;

QString OneLine(const QString& text) {
    QString line = text;
    // The pair goes first: "a\r\nb" gives "a | b", where the two single replacements would leave a
    // double separator.
    line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    line.replace(QLatin1Char('\r'), QLatin1String(" | "));
    return line;
}

// With SIGPIPE ignored a closed pipe makes the write fail (EPIPE) instead of ending the program.
void Write(std::FILE* stream, const QByteArray& bytes) {
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()) ||
        std::fflush(stream) != 0) {
        g_writeFailed = true;
        // Clears the stream's error so that later lines are still tried; g_writeFailed stays true.
        std::clearerr(stream);
    }
}

}  // namespace

void SetConsoleOptions(const ConsoleOptions& options) {
    g_options = options;
}

bool ConsoleWriteFailed() {
    return g_writeFailed;
}

void PrintErrorLine(const QString& text) {
    Write(stderr, (QStringLiteral("KravixTool: ") + OneLine(text)).toLocal8Bit() + '\n');
}

void PrintProgressLine(const QString& text) {
    if (g_options.quiet) return;
    const QString line = OneLine(text);
    // Compared before the time is added, or a changing stamp would make a repeated line look new.
    if (line == g_lastProgress) return;
    g_lastProgress = line;
    const QString stamp = g_options.timestamps
                              ? QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz "))
                              : QString();
    Write(stderr, (stamp + line).toLocal8Bit() + '\n');
}

void PrintOutputLine(const QString& text) {
    Write(stdout, text.toUtf8() + '\n');
}

void ConsoleDialogs::showMessage(const QString& text) {
    messages << text;
    PrintProgressLine(text);
}

void ConsoleView::setPanelText(int panel, const QString& text) {
    // The history's line: told when it changes, so a waiting count shows while the run goes on.
    if (panel == StatusPanel::History) {
        // Held apart from g_lastProgress: another progress line in between would let an unchanged
        // text through again.
        if (!text.isEmpty() && text != historyText_) PrintProgressLine(text);
        historyText_ = text;
        return;
    }
    if ((panel == StatusPanel::Connection || panel == StatusPanel::Progress) && !text.isEmpty())
        PrintProgressLine(text);
}
