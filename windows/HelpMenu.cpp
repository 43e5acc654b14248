// Help > about, Help > operating instructions, and the web address of the About window.

#include <QDir>

#include "main/MainController.h"
#include "util/ProgramPaths.h"

void MainController::About1Click() {
    // The blanks line the three values up in the window's proportional font.
    const QString info = QStringLiteral("SW Release:") + QString(18, QLatin1Char(' ')) +
                         QString::fromLatin1(kSoftwareRelease) + QStringLiteral("\r\n") +
                         QStringLiteral("HelpFileRelease:") + QString(10, QLatin1Char(' ')) +
                         UserGuideName + QStringLiteral("\r\n") + QStringLiteral("Date:") +
                         QString(32, QLatin1Char(' ')) + QString::fromLatin1(kReleaseDate);
    // Every click opens a window of its own, in the language of that moment.
    view().showAboutWindow(Language, info);
}

void MainController::Bedienungsanleitung1Click() {
    // From the program's folder or the installed guide folder, never the current directory.
    dialogs().openWithDesktop(ProgramPaths::forProgram(programDir()).guide(UserGuideName));
}

void MainController::lblLinkClick() {
    dialogs().openWithDesktop(MakerWebAddress);
}
