#pragma once
// The endurance test (debug mode): random profiles into the connected ECG until stopped.

#include <QString>

#include "operations/OperationContext.h"

void EnduranceTest_Start(OperationContext& c);
// Only sets stoptest; the test notices after its cycle's wait.
void EnduranceTest_End(OperationContext& c);
// Appends one time-stamped line to the report at c.EnduranceReportPath; false (and the reason in
// *error) when the file cannot be written.
bool AppendEnduranceReport(const OperationContext& c, const QString& entry,
                           QString* error = nullptr);

// "C:\Temp\KX2EnduranceTest.txt" on Windows; elsewhere the same name in the user's runtime folder
// or a per-user folder in the temporary folder, one no one else can write into.
QString DefaultEnduranceReportPath();
