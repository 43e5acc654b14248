#pragma once
// File > save and File > open: the current settings to and from a settings file.

#include "operations/OperationContext.h"

void SaveSettingsFile(OperationContext& c);
void OpenSettingsFile(OperationContext& c);
// What File > open does with the file chosen: the settings file read into the editor, its
// problems told. A missing file or a folder changes nothing.
void LoadSettingsFile(OperationContext& c, const QString& fileName);
