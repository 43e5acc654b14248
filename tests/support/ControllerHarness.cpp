/*
 * Builds a MainController on the fakes inside the temporary folder and links its parameter editor
 * to the fake controls, which need the controller to exist first. The ini helpers work on one file
 * in that same folder.
 */
#include <QDir>
#include <QFile>

#include "tests/support/ControllerHarness.h"

ControllerHarness::ControllerHarness() {
    controller = std::make_unique<MainController>(MainControllerPorts{
        driver, view, editor, dialogs, sound, ProgramPaths::forProgram(dir.path())});
    controller->context().EnduranceReportPath =
        QDir(dir.path()).filePath(QStringLiteral("endurance.txt"));
    editor.logic = &controller->parameterEditor();
}

ControllerHarness::~ControllerHarness() {
    // Unhooked before the controller goes, so a control set during teardown finds no handler.
    editor.logic = nullptr;
    controller.reset();
}

void ControllerHarness::writeIni(const QString& text) {
    QFile f(QDir(dir.path()).filePath(QStringLiteral("Kravix_Tool.ini")));
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
}

QString ControllerHarness::iniText() const {
    QFile f(QDir(dir.path()).filePath(QStringLiteral("Kravix_Tool.ini")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}
