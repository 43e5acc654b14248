// Shared main of the test programs: a headless application, then GoogleTest.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#ifdef KX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
// A test of logic links no widgets: a QGuiApplication serves its fonts, images and painting.
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#ifdef KX_TEST_WIDGETS
#include "windows/ProgramFonts.h"
#endif

int main(int argc, char** argv) {
    // Test discovery runs these programs at build time, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is 800 x 600 unless told otherwise, smaller than the windows' design,
    // which then shrink to it: the tests run on a common desktop screen instead.
    // A plain file of this process's own, named relative to the working folder: Qt splits the
    // platform's arguments at every colon, so a Windows path ("C:/…") would be cut at its drive,
    // and the offscreen platform of Windows fails hard on a file it cannot open, as a temporary
    // file held open is there.
    const QString screen =
        QStringLiteral("kx-test-screen-%1.json").arg(QCoreApplication::applicationPid());
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile file(screen);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920,
                         "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen));
        }
    }
    QLocale::setDefault(QLocale::c());
    TestApplication app(argc, argv);
#ifdef KX_TEST_WIDGETS
    // The faces the program uses, so that text is measured as the user sees it.
    InstallProgramFonts();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QFile::remove(screen);
    return result;
}
