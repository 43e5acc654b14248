#pragma once
// The program's signal sound, played through Qt Multimedia. Without an audio device nothing is
// played and nothing waits.

#include <QString>
#include <memory>

#include "ports/Ports.h"

class SignalSound final : public ISound {
  public:
    // The embedded WAVE resource.
    static QString resourcePath() { return QStringLiteral(":/sound/signal.wav"); }
    // How long a synchronous play may wait beyond the clip's own length (loading, output latency).
    static constexpr int kWaitMarginMs = 700;

    // playWithoutAudioOutput: play even when the system lists no audio output (tests use it to
    // exercise the bounded wait against an output that never reports the end).
    explicit SignalSound(bool playWithoutAudioOutput = false);
    ~SignalSound() override;
    void play(bool synchronous) override;

    // The clip's length as read from the resource's WAVE header; 0 when it cannot be read.
    int clipLengthMs() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
