#include "main/ConsolePorts.h"

#include <cstdio>

void PrintErrorLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    line.replace(QLatin1Char('\r'), QLatin1String(" | "));
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void ConsoleDialogs::showMessage(const QString& text) {
    messages << text;
    PrintErrorLine(text);
}

void ConsoleView::setPanelText(int panel, const QString& text) {
    // The history's line: told when it changes, so a waiting count shows while the run goes on.
    if (panel == StatusPanel::History) {
        if (!text.isEmpty() && text != historyText_) PrintErrorLine(text);
        historyText_ = text;
        return;
    }
    if ((panel == StatusPanel::Connection || panel == StatusPanel::Progress) && !text.isEmpty())
        PrintErrorLine(text);
}
