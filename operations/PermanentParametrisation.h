#pragma once
// The production run ("permanent parametrisation").

#include <QtGlobal>

#include "operations/OperationContext.h"

inline constexpr qint64 MaxSecondsWithoutNewLuminaire = 600;

// Runs until stopped, a step fails or no new luminaire came for MaxSecondsWithoutNewLuminaire.
void PermanentParametrisation_Start(OperationContext& c);
// Only clears the run flag; the run notices at the end of its cycle.
void PermanentParametrisation_Stop(OperationContext& c);
