#pragma once
// The program's signal sound, played through Qt Multimedia. Without an audio device nothing is
// played and nothing waits.

#include <memory>

#include "main/MainPorts.h"

class SignalSound final : public ISound {
public:
    SignalSound();
    ~SignalSound() override;
    void play(bool synchronous) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
