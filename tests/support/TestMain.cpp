// Shared main of the test programs: a headless QApplication, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "main/ProgramFonts.h"

int main(int argc, char** argv) {
    // Test discovery runs these programs at build time, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    // The faces the program uses, so that text is measured as the user sees it.
    InstallProgramFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
