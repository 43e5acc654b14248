// Placeholder until this unit is written.
#include "windows/SignalSound.h"
struct SignalSound::Impl {};
SignalSound::SignalSound() = default;
SignalSound::~SignalSound() = default;
void SignalSound::play(bool) {}
