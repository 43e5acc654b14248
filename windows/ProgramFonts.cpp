#include "windows/ProgramFonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "settings/DesignFont.h"

void InstallProgramFonts() {
    // The windows name the installed stand-ins of their design faces (DesignFace); a face named
    // anywhere else finds the same stand-ins.
    for (const char* face : {"Tahoma", "Arial", "Verdana", "Courier New"})
        QFont::insertSubstitutions(QString::fromLatin1(face),
                                   DesignFaceStandIns(QString::fromLatin1(face)));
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
