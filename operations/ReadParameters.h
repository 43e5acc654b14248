#pragma once
// "read parameter": the parameter set stored in the connected ECG becomes the current one.

#include "operations/OperationContext.h"

// Returns what was read (also handed to c.LuminaireDone). The bus stays on, as it always did.
LuminaireOutcome ReadEcgParameters(OperationContext& c);
