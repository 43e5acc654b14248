#pragma once
// "read parameter": the parameter set stored in the connected ECG becomes the current one.

#include "operations/OperationContext.h"

void ReadEcgParameters(OperationContext& c);
