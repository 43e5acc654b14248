#pragma once
// File > save and File > open: the current settings to and from a settings file.

#include "operations/OperationContext.h"

void SaveSettingsFile(OperationContext& c);
void OpenSettingsFile(OperationContext& c);
