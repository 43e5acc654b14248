// Shared main of the test programs: a headless application, then GoogleTest.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>
#ifdef KX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
// A test of logic links no widgets: a QGuiApplication serves its fonts, images and painting.
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

// On Windows the platform's arguments, separated by ':', leave no room for a drive letter: the
// screen's file lies in the current folder and is named relative to it.
static QString screenFileTemplate() {
#ifdef Q_OS_WIN
    return QStringLiteral("kx-test-screen-XXXXXX.json");
#else
    return QDir::temp().filePath(QStringLiteral("kx-test-screen-XXXXXX.json"));
#endif
}

int main(int argc, char** argv) {
    // Test discovery runs these programs at build time, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is 800 x 600 unless told otherwise, smaller than the windows' design,
    // which then shrink to it: the tests run on a common desktop screen instead.
    QTemporaryFile screen(screenFileTemplate());
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screen.open()) {
        screen.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920,
                         "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
        screen.flush();
        QString name = screen.fileName();
#ifdef Q_OS_WIN
        name = QDir::current().relativeFilePath(name);
#endif
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(name));
    }
    QLocale::setDefault(QLocale::c());
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
