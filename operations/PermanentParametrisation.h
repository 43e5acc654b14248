#pragma once
// The production run ("permanent parametrisation").

#include <QtGlobal>

#include "operations/OperationContext.h"

inline constexpr qint64 MaxSecondsWithoutNewLuminaire = 600;
// The range of OperationContext::ProductionCycleMs (INI ProductionCycleMilliseconds).
inline constexpr quint32 kMinProductionCycleMs = 250;
inline constexpr quint32 kMaxProductionCycleMs = 3000;
// A cycle that spent its period in the driver still waits this long, so that the stop button and
// the one-second counter get their turn.
inline constexpr quint32 kMinCycleWaitMs = 100;

// Runs until stopped, a step fails or no new luminaire came for MaxSecondsWithoutNewLuminaire.
// Each luminaire's outcome goes to c.LuminaireDone as it is final; the run's is returned.
ProductionRunOutcome PermanentParametrisation_Start(OperationContext& c);
// The stop button: only clears the run flag; the run notices at the end of its cycle.
void PermanentParametrisation_Stop(OperationContext& c);
// The same for another reason (a signal, a caller's limit), which the run's outcome names.
void RequestProductionStop(OperationContext& c, StopReason reason);
