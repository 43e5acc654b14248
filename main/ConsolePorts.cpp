#include "main/ConsolePorts.h"

#include <QTime>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif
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
    // The pair goes first: "a\r\nb" gives "a | b", where the two single replacements would leave a
    // double separator.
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

// A line as the user reads it: in a Windows console as UTF-16, whatever its code page (a byte
// text would turn "Jürgen" into "J³rgen" there); elsewhere as bytes, UTF-8 on standard output
// and the system's encoding on standard error (UTF-8 too on Windows).
void WriteLine(std::FILE* stream, const QString& line) {
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        const QString text = line + QLatin1Char('\n');
        DWORD written = 0;
        if (!::WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr) ||
            written != DWORD(text.size()))
            g_writeFailed = true;
        return;
    }
    // Redirected: UTF-8, as standard output (the system's code page would turn "Jürgen" into
    // bytes no UTF-8 reader takes, and lose every letter it lacks).
    Write(stream, line.toUtf8() + '\n');
#else
    Write(stream, (stream == stdout ? line.toUtf8() : line.toLocal8Bit()) + '\n');
#endif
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
    WriteLine(stderr, QStringLiteral("KravixTool: ") + OneLine(text));
}

void PrintProgressLine(const QString& text) {
    if (g_options.quiet) return;
    const QString line = OneLine(text);
    if (line == g_lastProgress) return;
    g_lastProgress = line;
    const QString stamp = g_options.timestamps
                              ? QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz "))
                              : QString();
    WriteLine(stderr, stamp + line);
}

void PrintOutputLine(const QString& text) {
    WriteLine(stdout, text);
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
        // Held apart from g_lastProgress: another progress line in between would let an unchanged
        // text through again.
        if (!text.isEmpty() && text != historyText_) PrintProgressLine(text);
        historyText_ = text;
        return;
    }
    if ((panel == StatusPanel::Connection || panel == StatusPanel::Progress) && !text.isEmpty())
        PrintProgressLine(text);
}
