#pragma once
// One operation's world: an OperationContext on the fakes. No window and no controller, so the
// operations' tests link nothing above operations/. The fakes themselves: PortFakes.h (and the
// editor's, for a test whose result the editor shows: EditorFakes.h).

#include "operations/OperationContext.h"
#include "tests/support/PortFakes.h"

struct OperationHarness : FakePorts {
    OperationHarness();
    OperationContext ctx;
};

// The context the operations run on, whichever harness holds it (ControllerHarness.h has the
// controller's).
inline OperationContext& contextOf(OperationHarness& h) {
    return h.ctx;
}
