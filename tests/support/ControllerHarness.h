#pragma once
// The whole MainController wired to the fakes: for the tests of main/ (start-up, close, language,
// configuration, the window's buttons during an operation).

#include <memory>

#include "main/MainController.h"
#include "operations/OperationContext.h"
#include "tests/support/EditorFakes.h"
#include "tests/support/PortFakes.h"

struct ControllerHarness : FakePorts {
    ControllerHarness();
    ~ControllerHarness();
    // Writes Kravix_Tool.ini into the program folder.
    void writeIni(const QString& text);
    QString iniText() const;

    FakeEditorControls editor;
    std::unique_ptr<MainController> controller;
};

// The context the operations run on, whichever harness holds it (OperationHarness.h has the
// operation's own).
inline OperationContext& contextOf(ControllerHarness& h) {
    return h.controller->context();
}
