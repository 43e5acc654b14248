#include "windows/ProgramFonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

void InstallProgramFonts() {
    // Where the faces are missing, the metric-compatible or closest free faces keep captions
    // inside their controls.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    // Verdana is missing here too: DejaVu Sans is the face the font search picks for it, named
    // so that it is found without that search.
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono"),
                                                               QStringLiteral("DejaVu Sans Mono")});
#ifdef Q_OS_WIN
    // A Windows without Tahoma (Wine) draws its stand-in through the system's rasteriser, and
    // without font smoothing that drops the single-pixel stem of a fully hinted 8-point capital
    // I: "WIFI" read "W F". Smoothed, every stem has its ink; with Tahoma there, as on every
    // Windows the program is used on, the system's own choice stays.
    // The whole application's font, so that the classes the system gives fonts of their own
    // (the status bar among them) take it too.
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        QFont font = QApplication::font();
        font.setStyleStrategy(QFont::PreferAntialias);
        QApplication::setFont(font);
    }
#endif
}
