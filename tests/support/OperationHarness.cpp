/*
 * Builds an operation's context on the fakes, with its endurance report in the temporary folder.
 */
#include <QDir>

#include "tests/support/OperationHarness.h"

// ---- OperationHarness ----

OperationHarness::OperationHarness() : ctx(driver, view, dialogs, sound) {
    ctx.EnduranceReportPath = QDir(dir.path()).filePath(QStringLiteral("endurance.txt"));
}
