// Shared main of the test programs: a headless application, then GoogleTest.
#include <gtest/gtest.h>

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

int main(int argc, char** argv) {
    // Test discovery runs these programs at build time, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is 800 x 600 unless told otherwise, smaller than the windows' design,
    // which then shrink to it: the tests run on a common desktop screen instead.
    QTemporaryFile screen;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screen.open()) {
        screen.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920,
                         "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
        screen.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.fileName().toLocal8Bit());
    }
    QLocale::setDefault(QLocale::c());
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
