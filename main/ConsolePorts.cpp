#include "main/ConsolePorts.h"

#include <QTime>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

ConsoleOptions g_options;
bool g_writeFailed = false;
QString g_lastProgress;
bool g_closedAtStart[3] = {false, false, false};
int g_errorLines = 0;

QString OneLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    line.replace(QLatin1Char('\r'), QLatin1String(" | "));
    return line;
}

// With SIGPIPE ignored a closed pipe makes the write fail (EPIPE) instead of ending the program.
bool Write(std::FILE* stream, const QByteArray& bytes) {
    if (g_closedAtStart[stream == stdout ? 1 : 2]) {
        g_writeFailed = true;
        return false;
    }
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()) ||
        std::fflush(stream) != 0) {
        g_writeFailed = true;
        std::clearerr(stream);
        return false;
    }
    return true;
}

}  // namespace

void KeepStandardDescriptorsOpen() {
#ifdef Q_OS_UNIX
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        g_closedAtStart[fd] = true;
        // The lowest free descriptor is this one: 0 to 2 are filled in order.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
#endif
}

bool WriteStandardOutput(const QByteArray& bytes) {
    return Write(stdout, bytes);
}

void SetConsoleOptions(const ConsoleOptions& options) {
    g_options = options;
}

bool ConsoleWriteFailed() {
    return g_writeFailed;
}

int ErrorLinesPrinted() {
    return g_errorLines;
}

void PrintErrorLine(const QString& text) {
    ++g_errorLines;
    Write(stderr, (QStringLiteral("KravixTool: ") + OneLine(text)).toLocal8Bit() + '\n');
}

void PrintProgressLine(const QString& text) {
    if (g_options.quiet) return;
    const QString line = OneLine(text);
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
    if (operationRunning)
        PrintProgressLine(text);
    else
        PrintErrorLine(text);
}

void ConsoleView::setPanelText(int panel, const QString& text) {
    // The history's line: told when it changes, so a waiting count shows while the run goes on.
    if (panel == StatusPanel::History) {
        if (!text.isEmpty() && text != historyText_) PrintProgressLine(text);
        historyText_ = text;
        return;
    }
    if ((panel == StatusPanel::Connection || panel == StatusPanel::Progress) && !text.isEmpty())
        PrintProgressLine(text);
}
