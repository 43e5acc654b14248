#pragma once
// The production run ("permanent parametrisation").

#include <QtGlobal>

#include "operations/OperationContext.h"

inline constexpr qint64 MaxSecondsWithoutNewLuminaire = 600;

// Runs until stopped, a step fails or no new luminaire came for MaxSecondsWithoutNewLuminaire.
// Each luminaire's outcome goes to c.LuminaireDone as it is final; the run's is returned.
ProductionRunOutcome PermanentParametrisation_Start(OperationContext& c);
// The stop button: only clears the run flag; the run notices at the end of its cycle.
void PermanentParametrisation_Stop(OperationContext& c);
// The same for another reason (a signal, a caller's limit), which the run's outcome names.
void RequestProductionStop(OperationContext& c, StopReason reason);
