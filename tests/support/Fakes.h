#pragma once
// The test harnesses above the editor: one operation's world on the fakes, and the
// MainController wired to them. The fakes themselves: PortFakes.h, EditorFakes.h.

#include <memory>

#include "main/MainController.h"
#include "operations/OperationContext.h"
#include "tests/support/EditorFakes.h"
#include "tests/support/PortFakes.h"

// A MainController wired to the fakes.
struct ControllerHarness : FakePorts {
    ControllerHarness();
    ~ControllerHarness();
    // Writes Kravix_Tool.ini into the program folder.
    void writeIni(const QString& text);
    QString iniText() const;

    FakeEditorControls editor;
    std::unique_ptr<MainController> controller;
};

// One operation's world: an OperationContext on the fakes. No window, no editor, no controller.
struct OperationHarness : FakePorts {
    OperationHarness();
    OperationContext ctx;
};

// The context the operations run on, whichever harness holds it.
inline OperationContext& contextOf(OperationHarness& h) {
    return h.ctx;
}
inline OperationContext& contextOf(ControllerHarness& h) {
    return h.controller->context();
}
